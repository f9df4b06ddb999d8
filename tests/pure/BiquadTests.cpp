/*
 * Checks that corvane::Biquad reproduces the framework's IIR filter exactly. Each design case
 * feeds the same seeded random signal through both filters and swaps in a second design halfway
 * through without a reset. Every output is then compared by its bits.
 */
#include "Biquad.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

// Compares raw bit patterns rather than using operator==, so -0.0f differs from 0.0f and two NaNs
// with the same bits count as equal.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

struct DesignCase
{
    double rate;
    float first;
    float second;
    bool highPass;
};

// The engine's filters must match the framework's filter bit for bit, including across a
// redesign in mid-stream that keeps the state.
TEST (Biquad, MatchesTheFrameworkFilterBitForBitAcrossARedesign)
{
    const DesignCase cases[] = {
        { 44100.0, 20.0f, 150.0f, true },
        { 48000.0, 1800.0f, 1800.0f, true },
        { 48000.0, 20000.0f, 4500.0f, false },
        { 96000.0, 1000.0f, 19000.0f, false },
        { 8000.0, 2000.0f, 20.0f, true },
    };

    for (const auto& c : cases)
    {
        const auto design = [&c] (float hz) { return c.highPass ? Coefficients::makeHighPass (c.rate, hz)
                                                                : Coefficients::makeLowPass (c.rate, hz); };
        juce::dsp::IIR::Filter<float> reference;
        reference.coefficients = design (c.first);
        reference.reset();

        corvane::Biquad biquad;
        biquad.setCoefficients (*design (c.first));
        biquad.reset();

        juce::Random random (42);

        for (int i = 0; i < 20000; ++i)
        {
            // At sample 10000 both filters take the second design but keep their running state, so
            // the carried state must also be used the same way after the change.
            if (i == 10000)
            {
                reference.coefficients = design (c.second);
                biquad.setCoefficients (*design (c.second));
            }

            // Mostly quiet input at 0.01 scale, with a full-scale burst in the first 50 samples of
            // every 3000 (samples 0 to 49, 3000 to 3049, and so on).
            const float x = (random.nextFloat() * 2.0f - 1.0f) * (i % 3000 < 50 ? 1.0f : 0.01f);
            const float expected = reference.processSample (x);
            const float actual = biquad.process (x);
            ASSERT_TRUE (sameBits (expected, actual)) << "rate " << c.rate << " sample " << i;
        }
    }
}
} // namespace
