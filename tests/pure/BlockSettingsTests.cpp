/*
 * Pins the exact numbers that computeBlockSettings and its helpers derive from raw parameters and
 * the sample rate: window lengths in samples, the look-ahead, the threshold and sensitivity
 * curves, one-pole coefficients, clamped or rounded parameter values, filter cutoffs kept
 * designable below Nyquist, and the input guard. Most checks use exact equality, so they fix the
 * rounding (half to even) and the single-precision arithmetic, not only the approximate value.
 */
#include "BlockSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using corvane::computeBlockSettings;
using corvane::RawParameters;

namespace
{
// Default parameters with only retrigger set. The look-ahead for the rate is passed as the third
// argument, the way the other tests pass 441 at 44.1 kHz.
corvane::BlockSettings settingsAt (double rate, float retriggerMs = 25.0f)
{
    RawParameters p;
    p[corvane::Parameter::retrigger] = retriggerMs;
    return computeBlockSettings (p, rate, corvane::lookAheadSamplesFor (rate));
}
} // namespace

TEST (BlockSettings, SampleCountsAtCommonRates)
{
    struct Case
    {
        double rate;
        int ring, retrigger, shortWindow, rearm, peakSearch, onsetWindow, holdLimit;
    };

    const Case cases[] = {
        { 44100.0, 441, 1102, 728, 364, 353, 110, 3528 }, // 1102.5 rounds to the even 1102
        { 48000.0, 480, 1200, 792, 396, 384, 120, 3840 },
    };

    for (const auto& c : cases)
    {
        const auto s = settingsAt (c.rate);
        EXPECT_EQ (corvane::lookAheadSamplesFor (c.rate), c.ring) << c.rate;
        EXPECT_EQ (s.retriggerSamples, c.retrigger) << c.rate;
        EXPECT_EQ (s.shortWindowSamples, c.shortWindow) << c.rate;
        EXPECT_EQ (s.rearmCount, c.rearm) << c.rate;
        EXPECT_EQ (s.peakSearchSamples, c.peakSearch) << c.rate;
        EXPECT_EQ (s.onsetWindowSamples, c.onsetWindow) << c.rate;
        // At both rates the peak collection window is expected to be the same length as the onset
        // window.
        EXPECT_EQ (s.peakCollectSamples, c.onsetWindow) << c.rate;
        EXPECT_EQ (s.holdLimitSamples, c.holdLimit) << c.rate;
    }
}

TEST (BlockSettings, RetriggerHoldsAtLeastTwentyMillisecondsAndShortWindowIsClamped)
{
    struct Case
    {
        float retriggerMs;
        int retrigger, shortWindow, rearm;
    };

    // At 44.1 kHz, 882 samples is 20 ms, the floor the retrigger never goes below, and 11025 is
    // 250 ms. The short window follows the asked time (10 ms gives 441) between clamps of 132 and
    // 728 samples. The rearm count is half the short window: 66, 220.5 rounded to 220, and 364.
    const Case cases[] = {
        { 1.0f, 882, 132, 66 },   // both windows at their lower clamps
        { 10.0f, 882, 441, 220 }, // 220.5 rounds to the even 220
        { 19.0f, 882, 728, 364 },
        { 20.0f, 882, 728, 364 },
        { 250.0f, 11025, 728, 364 },
    };

    for (const auto& c : cases)
    {
        const auto s = settingsAt (44100.0, c.retriggerMs);
        EXPECT_EQ (s.retriggerSamples, c.retrigger) << c.retriggerMs;
        EXPECT_EQ (s.shortWindowSamples, c.shortWindow) << c.retriggerMs;
        EXPECT_EQ (s.rearmCount, c.rearm) << c.retriggerMs;
    }
}

TEST (BlockSettings, LookAheadIsTenMillisecondsWithinOneTo8192)
{
    // The look-ahead is 10 ms of the rate rounded half to even, then held to 1..8192. For example,
    // 149 Hz gives 1.49, which becomes 1; 1 Hz gives 0.01, which is raised to 1; 1 MHz gives
    // 10000, which is cut to 8192; 819200 Hz gives exactly 8192.
    const std::pair<double, int> cases[] = {
        { 44100.0, 441 }, { 48000.0, 480 }, { 96000.0, 960 }, { 819200.0, 8192 }, { 1.0e6, 8192 }, { 149.0, 1 }, { 100.0, 1 }, { 1.0, 1 }, { 150.0, 2 }, // 1.5 rounds to the even 2
        { 250.0, 2 },                                                                                                                                    // 2.5 rounds to the even 2
    };

    for (const auto& [rate, samples] : cases)
        EXPECT_EQ (corvane::lookAheadSamplesFor (rate), samples) << rate;
}

TEST (BlockSettings, ThresholdCurvePassesThroughItsBreakpoints)
{
    // Eleven points at steps of 0.1 in detail. The 1e-5 dB tolerance leaves room for
    // single-precision rounding at each point.
    const std::pair<float, float> points[] = {
        { 0.0f, -26.0f },
        { 0.1f, -22.5f },
        { 0.2f, -19.0f },
        { 0.3f, -17.0f },
        { 0.4f, -15.0f },
        { 0.5f, -14.25f },
        { 0.6f, -13.5f },
        { 0.7f, -12.95f },
        { 0.8f, -12.4f },
        { 0.9f, -12.0f },
        { 1.0f, -11.6f },
    };

    for (const auto& [detail, db] : points)
        EXPECT_NEAR (corvane::thresholdDbForDetail (detail), db, 1.0e-5f) << detail;

    // Out-of-range knob values are clamped before the curve.
    RawParameters p;
    // A detail of -1 must give exactly the value at 0 (-26 dB), and 2 must give exactly the value
    // at 1.
    p[corvane::Parameter::detail] = -1.0f;
    EXPECT_EQ (computeBlockSettings (p, 44100.0, 441).thresholdDb, -26.0f);
    p[corvane::Parameter::detail] = 2.0f;
    EXPECT_EQ (computeBlockSettings (p, 44100.0, 441).thresholdDb, corvane::thresholdDbForDetail (1.0f));
}

TEST (BlockSettings, SensitivityCurvePassesThroughItsPointsAndIsClamped)
{
    // The last two pairs check the clamp: -0.5 reads as 0 and 1.5 reads as 1.
    const std::pair<float, float> points[] = {
        { 0.0f, 0.0f },
        { 0.06f, 0.006f },
        { 0.12f, 0.012f },
        { 0.25f, 0.28f },
        { 0.78f, 0.7f },
        { 1.0f, 1.0f },
        { -0.5f, 0.0f },
        { 1.5f, 1.0f },
    };

    for (const auto& [sensitivity, amount] : points)
        EXPECT_NEAR (corvane::sensitivityAmountFor (sensitivity), amount, 1.0e-6f) << sensitivity;
}

TEST (BlockSettings, OnePoleCoefficientUsesSinglePrecisionExponential)
{
    struct Case
    {
        float milliseconds;
        double rate;
        double seconds; // after the 10 microsecond floor
    };

    // Zero and negative times fall to the 10 microsecond floor. The other seconds are widened from
    // the float milliseconds, because (double) 0.3f is not exactly 0.3.
    const Case cases[] = {
        { 0.3f, 44100.0, (double) 0.3f * 0.001 },
        { 120.0f, 48000.0, (double) 120.0f * 0.001 },
        { 220.0f, 96000.0, (double) 220.0f * 0.001 },
        { 0.0f, 44100.0, 0.00001 },
        { -5.0f, 44100.0, 0.00001 },
    };

    for (const auto& c : cases)
    {
        // The expected coefficient is built in float: the time constant in samples t (0.3 ms at
        // 44.1 kHz gives about 13.23), then 1 - exp(-1/t). EXPECT_EQ then demands the same bits.
        const float t = (float) (c.seconds * c.rate);
        EXPECT_EQ (corvane::onePoleCoefficient (c.milliseconds, c.rate), 1.0f - std::exp (-1.0f / t)) << c.milliseconds;
    }

    // 1000 ms at 1000 Hz is a time constant of 1000 samples. This is checked against the
    // double-precision formula within 1e-7.
    EXPECT_NEAR (corvane::onePoleCoefficient (1000.0f, 1000.0), 1.0 - std::exp (-1.0 / 1000.0), 1.0e-7);
}

TEST (BlockSettings, ParameterValuesAreClampedRoundedOrPassedRaw)
{
    RawParameters p;
    // Every value is out of range or between steps. Leveling 1.5 clamps to 1 and the velocity
    // curve -3 clamps to -1. rrMode 1.5 rounds to 2 (randomNoRepeat) and rrReset 0.5 rounds to 0
    // (off). The cutoffs of 5 Hz and 30 kHz clamp to 20 Hz and 20 kHz. A phase-invert value of 0.6
    // reads as on.
    p[corvane::Parameter::leveling] = 1.5f;
    p[corvane::Parameter::velocityCurve] = -3.0f;
    p[corvane::Parameter::rrMode] = 1.5f; // ties to even
    p[corvane::Parameter::rrReset] = 0.5f;
    p[corvane::Parameter::inputHPF] = 5.0f;
    p[corvane::Parameter::inputLPF] = 30000.0f;
    p[corvane::Parameter::mix] = 1.25f; // not clamped
    p[corvane::Parameter::output] = -24.0f;
    p[corvane::Parameter::phaseInvert] = 0.6f;

    const auto s = computeBlockSettings (p, 44100.0, 441);
    EXPECT_EQ (s.leveling, 1.0f);
    EXPECT_EQ (s.velocityCurve, -1.0f);
    EXPECT_EQ (s.rrMode, corvane::RoundRobinMode::randomNoRepeat);
    EXPECT_EQ (s.rrReset, corvane::RoundRobinReset::off);
    EXPECT_EQ (s.highPassHz, 20.0f);
    EXPECT_EQ (s.lowPassHz, 20000.0f);
    EXPECT_EQ (s.mix, 1.25f);
    EXPECT_TRUE (s.phaseInvert);

    // Single-precision power: differs in the last bits from the double 10^-1.2.
    EXPECT_EQ (s.outputGain, std::pow (10.0f, -24.0f * 0.05f));
    EXPECT_NEAR (s.outputGain, std::pow (10.0, -1.2), 1.0e-7);

    // An output of -100 dB must give a gain of exactly zero, not 10^-5.
    p[corvane::Parameter::output] = -100.0f;
    EXPECT_EQ (computeBlockSettings (p, 44100.0, 441).outputGain, 0.0f);
}

namespace
{
/** Both poles of a second-order section inside the unit circle (the stability triangle). */
bool isStable (const juce::dsp::IIR::Coefficients<float>& design)
{
    // Reads the normalised feedback terms a1 and a2 from raw coefficients 3 and 4. Both poles lie
    // inside the unit circle when |a2| < 1 and |a1| < 1 + a2.
    const float* c = design.getRawCoefficients();
    const float a1 = c[3], a2 = c[4];
    return std::abs (a2) < 1.0f && std::abs (a1) < 1.0f + a2;
}
} // namespace

TEST (BlockSettings, FiltersAreDesignedBelowNyquistAndUnchangedFrom44100Up)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // A 20 kHz low-pass at 32 kHz, as designed before the limit: it runs away.
    EXPECT_FALSE (isStable (*Coefficients::makeLowPass (32000.0, 20000.0f)));

    // The rates run from 2 kHz to 192 kHz, so the default and range-end cutoffs land at, near and
    // above Nyquist at the low rates.
    const double rates[] = { 2000.0, 4000.0, 8000.0, 11025.0, 22050.0, 24000.0, 32000.0, 38000.0, 40000.0,
                             44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    // The parameters' range ends, the defaults and the detector's fixed high-pass.
    const float cutoffs[] = { 20.0f, 1000.0f, 1800.0f, 2000.0f, 20000.0f };

    for (double rate : rates)
    {
        for (float hz : cutoffs)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, cutoff " + juce::String (hz));
            const float designed = corvane::designableFrequency (hz, rate);
            EXPECT_LT (designed, rate * 0.5);
            EXPECT_TRUE (isStable (*Coefficients::makeLowPass (rate, designed)));
            EXPECT_TRUE (isStable (*Coefficients::makeHighPass (rate, designed)));

            // From 44.1 kHz up, or for a cutoff below 45 % of the rate, the frequency must pass
            // through unchanged. For example, 20 kHz at 48 kHz stays as asked, while 2000 Hz at 4
            // kHz may be moved below Nyquist.
            if (rate >= 44100.0 || hz < rate * 0.45)
            {
                EXPECT_EQ (designed, hz);
            }
        }
    }
}

TEST (BlockSettings, InputSamplesThatAreNotFiniteOrAbsurdlyLargeReadAsSilence)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The guard silences NaNs of either sign, infinities, and magnitudes just above 1e30: float
    // max, -1e31 and 1.0000001e30 all become 0.
    const float silenced[] = { nan, -nan, inf, -inf, std::numeric_limits<float>::max(), -1.0e31f, 1.0000001e30f };
    const float kept[] = { 0.0f, -0.0f, 1.0f, -1.5f, 1.0e-40f, 1000.0f, 1.0e30f, -1.0e30f };

    for (float x : silenced)
        EXPECT_EQ (corvane::usableInputSample (x), 0.0f) << x;

    for (float x : kept)
    {
        const float y = corvane::usableInputSample (x);
        // Kept values must come back with the same bits, so -0.0f keeps its sign and the subnormal
        // 1e-40 is not flushed to zero.
        EXPECT_EQ (std::memcmp (&x, &y, sizeof (float)), 0) << x;
    }
}
