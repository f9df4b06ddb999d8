// Parameter text-to-value functions and the file-name tag reader with arbitrary text, made
// into strings the ways outside text reaches them (untrusted UTF-8, a host's UTF-16). Each
// text-to-value result must be a number within its own limits, and every value in a
// parameter's range must read back from its own text.

#include "ParameterText.h"
#include "SampleNameTags.h"
#include "UntrustedText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
namespace pt = corvane::parameterText;

void check (bool condition)
{
    if (! condition)
        std::abort();
}

void checkWithin (float value, float lo, float hi)
{
    check (value >= lo && value <= hi);
}

void checkRoundTrip (float value)
{
    if (! std::isfinite (value))
        return;

    const auto near = [] (float a, float b, float tolerance) { return std::abs (a - b) <= tolerance; };
    const float unit = std::min (1.0f, std::max (0.0f, value));
    const float curve = std::min (1.0f, std::max (-1.0f, value));

    check (near (pt::percentFromText (pt::percentToText (unit)), unit, 1.0e-5f));
    check (near (pt::curveFromText (pt::curveToText (curve)), curve, 0.0051f));

    const float ms = std::min (250.0f, std::max (1.0f, std::abs (value)));
    check (near (pt::millisecondsFromText (pt::millisecondsToText (ms)), ms, 0.001f));

    const float db = std::min (12.0f, std::max (-24.0f, value));
    check (near (pt::decibelsFromText (pt::decibelsToText (db)), db, 0.0501f));

    const float hz = std::min (2000.0f, std::max (20.0f, std::abs (value)));
    check (near (pt::hertzFromText (pt::hertzToText (hz)), hz, 0.501f));

    const float khz = std::min (20000.0f, std::max (1000.0f, std::abs (value)));
    check (near (pt::kilohertzFromText (pt::kilohertzToText (khz)), khz, 50.1f));
}

void checkText (const juce::String& text)
{
    checkWithin (pt::percentFromText (text), 0.0f, 1.0f);
    checkWithin (pt::curveFromText (text), -1.0f, 1.0f);
    checkWithin (pt::hertzFromText (text), 20.0f, 2000.0f);
    checkWithin (pt::kilohertzFromText (text), 1000.0f, 20000.0f);
    check (! std::isnan (pt::millisecondsFromText (text)));
    check (! std::isnan (pt::decibelsFromText (text)));

    const int velocity = corvane::parseTagNumber (text, corvane::velocityTags());
    const int roundRobin = corvane::parseTagNumber (text, corvane::roundRobinTags());
    check (velocity >= -1 && roundRobin >= -1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // As bytes from a file name or a saved state, and as the UTF-16 text a VST3 host hands over.
    checkText (corvane::stringFromUntrustedUtf8 (reinterpret_cast<const char*> (data), size));

    std::vector<juce::CharPointer_UTF16::CharType> utf16 (size / 2 + 1, 0);
    std::memcpy (utf16.data(), data, size / 2 * 2);
    checkText (juce::String (juce::CharPointer_UTF16 (utf16.data())));

    if (size >= sizeof (float))
    {
        float value;
        std::memcpy (&value, data, sizeof (float));
        checkRoundTrip (value);

        // The value-to-text side with any float, NaN and infinities included.
        juce::ignoreUnused (pt::percentToText (value), pt::millisecondsToText (value), pt::decibelsToText (value),
                            pt::curveToText (value), pt::hertzToText (value), pt::kilohertzToText (value));
    }

    return 0;
}
