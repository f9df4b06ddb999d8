/*
 * Checks that stringFromUntrustedUtf8 copies well-formed UTF-8 unchanged, turns each byte of a
 * malformed sequence into U+FFFD, and stops at a zero byte. The result must also pass JUCE's UTF-8
 * validity check and survive a full pass of case conversion.
 */
#include "UntrustedText.h"

#include <gtest/gtest.h>

#include <string>

TEST (UntrustedText, WellFormedUtf8PassesUnchangedAndEveryMalformedByteBecomesAReplacement)
{
    // The UTF-8 encoding of U+FFFD, the replacement character.
    const std::string r = "\xef\xbf\xbd";

    struct Case
    {
        const char* name;
        std::string in, out;
    };

    const Case cases[] = {
        { "ascii", "kick_v3 rr2.wav", "kick_v3 rr2.wav" },
        { "two to four bytes", "\xc3\xa9\xe2\x99\xab\xf0\x9f\x8e\xb5", "\xc3\xa9\xe2\x99\xab\xf0\x9f\x8e\xb5" },
        { "highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf" },
        { "lead byte at the end", "ab\xe2\x99", "ab" + r + r },
        { "lone continuation", "a\x80z", "a" + r + "z" },
        { "overlong slash", "\xc0\xaf", r + r },
        { "surrogate", "\xed\xa0\x80", r + r + r },
        { "above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", r + r + r + r + r },
        { "ends at a zero byte", std::string ("ab\0cd", 5), "ab" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The byte count is passed explicitly, so in the last case the zero byte lies within
        // range, and the stop comes from the function rather than from the length.
        const auto s = corvane::stringFromUntrustedUtf8 (c.in.data(), c.in.size());
        EXPECT_EQ (std::string (s.toRawUTF8()), c.out);
        // Validity is checked over exactly the expected number of bytes.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (s.toRawUTF8(), (int) c.out.size()));
        EXPECT_EQ (s.toLowerCase().length(), s.length()); // iterates the whole text
    }
}
