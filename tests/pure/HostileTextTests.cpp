/*
 * Pins what the parameterText readers return for text no ordinary number gives. A NaN in any
 * spelling reads as no number: percent, curve and plain values give 0, the hertz reader gives 20,
 * and the kilohertz reader gives 1000. Infinities and 1e999 are limited like large values by
 * readers with limits of their own, while milliseconds and decibels pass them through unchanged.
 * Exponents longer than a hundred digits must still read as infinity or zero. Leading zeros in an
 * exponent must not change the value.
 */
#include "ParameterText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pt = corvane::parameterText;

TEST (HostileText, NaNTextReadsAsNoNumberAndInfinitiesAreLimitedLikeLargeValues)
{
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* text;
        float percent, curve, hertz, kilohertz, plain;
    };

    // plain: milliseconds and decibels, which have no limit of their own (the range clamps them).
    const Case cases[] = {
        { "nan", 0.0f, 0.0f, 20.0f, 1000.0f, 0.0f },
        { " -NaN %", 0.0f, 0.0f, 20.0f, 1000.0f, 0.0f },
        { "nan kHz", 0.0f, 0.0f, 20.0f, 1000.0f, 0.0f },
        { "inf", 1.0f, 1.0f, 2000.0f, 20000.0f, inf },
        { "-inf khz", 0.0f, -1.0f, 20.0f, 1000.0f, -inf },
        { "1e999", 1.0f, 1.0f, 2000.0f, 20000.0f, inf },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const juce::String text (c.text);
        EXPECT_EQ (pt::percentFromText (text), c.percent);
        EXPECT_EQ (pt::curveFromText (text), c.curve);
        EXPECT_EQ (pt::hertzFromText (text), c.hertz);
        EXPECT_EQ (pt::kilohertzFromText (text), c.kilohertz);
        EXPECT_EQ (pt::millisecondsFromText (text), c.plain);
        EXPECT_EQ (pt::decibelsFromText (text), c.plain);
    }
}

TEST (HostileText, ExponentsTooLongForTheFrameworksReaderGiveInfinityOrZero)
{
    // A 120-digit exponent, far past any exponent a float can hold. A large positive exponent must
    // give infinity (negative for a negative mantissa), and a large negative exponent must give 0.
    const auto nines = juce::String::repeatedString ("5", 120);
    EXPECT_EQ (pt::millisecondsFromText ("99e9" + nines + "02"), std::numeric_limits<float>::infinity());
    EXPECT_EQ (pt::millisecondsFromText ("-1.5E+0000" + nines + " ms"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ (pt::decibelsFromText ("  7e-" + nines), 0.0f);
    // Leading zeros in an exponent change nothing: "e0000000000000000" is e0, and "-6.5e000000001"
    // is -6.5 times 10, or -65.
    EXPECT_EQ (pt::percentFromText ("66.7e0000000000000000 %"), pt::percentFromText ("66.7 %"));
    EXPECT_EQ (pt::decibelsFromText ("-6.5e000000001 dB"), -65.0f);
}
