#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace corvane
{
/** Bytes from outside (a saved state, a file) as a juce::String. The framework's strings
    assume well-formed UTF-8: a lead byte whose continuation bytes are missing makes its
    character iteration step over the terminating zero and read past the text. Every byte
    that does not start a well-formed character (RFC 3629: no overlong forms, no surrogates,
    nothing above U+10FFFF) becomes U+FFFD; well-formed text passes unchanged. The text ends
    at the first zero byte, as a C string would. */
inline juce::String stringFromUntrustedUtf8 (const char* bytes, size_t size)
{
    static constexpr char replacement[] = "\xef\xbf\xbd";
    std::string out;
    out.reserve (size);

    for (size_t i = 0; i < size;)
    {
        const auto lead = (std::uint8_t) bytes[i];

        if (lead == 0)
            break;

        if (lead < 0x80)
        {
            out.push_back ((char) lead);
            ++i;
            continue;
        }

        size_t extra = 0;
        std::uint32_t code = 0, smallest = 0;

        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            code = lead & 0x1fu;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            code = lead & 0x0fu;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            code = lead & 0x07u;
            smallest = 0x10000;
        }

        bool wellFormed = extra > 0 && extra < size - i;

        for (size_t k = 1; wellFormed && k <= extra; ++k)
        {
            const auto next = (std::uint8_t) bytes[i + k];
            wellFormed = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3fu);
        }

        wellFormed = wellFormed && code >= smallest && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);

        if (wellFormed)
        {
            out.append (bytes + i, extra + 1);
            i += extra + 1;
        }
        else
        {
            out.append (replacement);
            ++i;
        }
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
} // namespace corvane
