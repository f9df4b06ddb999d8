#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "DetectorTuning.h"
#include "Limit.h"
#include "ParameterTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane
{
/** Every parameter's value as read once per block (raw, in its own units), starting at the defaults. */
struct RawParameters
{
    std::array<float, parameterCount> values = [] {
        std::array<float, parameterCount> defaults {};

        for (const auto& spec : parameterTable)
            defaults[(std::size_t) spec.parameter] = spec.defaultValue;

        return defaults;
    }();

    float& operator[] (Parameter p) noexcept { return values[(std::size_t) p]; }
    float operator[] (Parameter p) const noexcept { return values[(std::size_t) p]; }
};

/** Sample count of a time: the single-precision product rounded to nearest, ties to even. */
inline int roundSamples (float product) noexcept
{
    return juce::roundToInt ((double) product);
}

/** One-pole smoothing coefficient for a time constant in milliseconds at the given rate. */
inline float onePoleCoefficient (float milliseconds, double sampleRate) noexcept
{
    const float t = (float) (std::max ((double) milliseconds * 0.001, 0.00001) * sampleRate);
    return 1.0f - std::exp (-1.0f / t);
}

/** Every value the block's per-sample steps use, derived once per block. */
struct BlockSettings
{
    float rate = 44100.0f;

    float detail = 0.0f;
    float thresholdDb = 0.0f;
    float thresholdGain = 0.0f;
    float sensitivity = 0.0f;
    float retriggerMs = 0.0f;
    float leveling = 0.0f;
    float velocityCurve = 0.0f;
    RoundRobinMode rrMode = RoundRobinMode::cycle;
    RoundRobinReset rrReset = RoundRobinReset::off;
    float highPassHz = 20.0f;
    float lowPassHz = 20000.0f;
    float mix = 1.0f;
    float outputGain = 1.0f;
    bool phaseInvert = false;

    int retriggerSamples = 1;
    int shortWindowSamples = 1;
    int peakSearchSamples = 1;
    float sensitivityAmount = 0.0f;
    float floorScale = 0.0f;
    float riseFactor = 0.0f;
    int rearmCount = 1;
    float detectionThreshold = 0.0f;
    float fastAttack = 0.0f, fastRelease = 0.0f;
    float slowAttack = 0.0f, slowRelease = 0.0f;
    float floorAttack = 0.0f, floorRelease = 0.0f;
    float floorMinimum = 0.0f;
    float transientAttack = 0.0f, transientRelease = 0.0f;
    float ratioThreshold = 0.0f;
    int onsetWindowSamples = 1;
    int peakCollectSamples = 1;

    // Rate-derived counts of the detector and the round robin.
    int flamWindowSamples = 1;
    int spacingSamples = 1;
    int zoneSamples = 1;
    int holdLimitSamples = 2;
    int roundRobinTimeoutSamples = 1;

    // Right-hand side of the detector's difference condition before the warm-up factor.
    float differenceBase = 0.0f;
};

/** The round robin restarts after this long without a voice (in threshold-timeout mode). */
constexpr float roundRobinTimeoutSeconds = 0.45f;

inline BlockSettings computeBlockSettings (const RawParameters& p, double sampleRate, int ringLength) noexcept
{
    BlockSettings s;
    const float rate = (float) sampleRate;
    s.rate = rate;

    using P = Parameter;

    // Not limitToRange: here a NaN (never read from a parameter) would give 1, not NaN.
    s.detail = p[P::detail] < 0.0f ? 0.0f : std::min (1.0f, p[P::detail]);
    s.thresholdDb = thresholdDbForDetail (s.detail);
    s.thresholdGain = juce::Decibels::decibelsToGain (s.thresholdDb);
    s.sensitivity = p[P::sensitivity];
    s.retriggerMs = p[P::retrigger];
    s.leveling = limitToRange (P::leveling, p[P::leveling]);
    s.velocityCurve = limitToRange (P::velocityCurve, p[P::velocityCurve]);
    s.rrMode = (RoundRobinMode) juce::roundToInt ((double) p[P::rrMode]);
    s.rrReset = (RoundRobinReset) juce::roundToInt ((double) p[P::rrReset]);
    s.highPassHz = limitToRange (P::inputHPF, p[P::inputHPF]);
    s.lowPassHz = limitToRange (P::inputLPF, p[P::inputLPF]);
    s.mix = p[P::mix];
    s.outputGain = juce::Decibels::decibelsToGain (p[P::output]);
    s.phaseInvert = p[P::phaseInvert] > 0.5f;

    // The detector's rule: its tuning and curves are in DetectorTuning.h.
    namespace tuning = detectorTuning;
    constexpr float msToSeconds = 0.001f;
    const auto samplesOf = [rate] (float seconds) { return roundSamples (rate * seconds); };

    s.retriggerSamples = std::max (1, samplesOf (std::max (tuning::minimumHoldOffMs, s.retriggerMs) * msToSeconds));
    s.shortWindowSamples = std::max (1, samplesOf (std::clamp (s.retriggerMs, tuning::shortWindowMinMs, tuning::shortWindowMaxMs) * msToSeconds));

    s.peakSearchSamples = samplesOf (tuning::peakSearchSeconds);
    s.peakSearchSamples = limit (s.peakSearchSamples, 1, ringLength);

    s.sensitivityAmount = sensitivityAmountFor (s.sensitivity);
    s.floorScale = floorScaleFor (s.detail);
    s.riseFactor = riseFactorFor (s.sensitivityAmount);
    s.rearmCount = std::max (1, roundSamples ((float) s.shortWindowSamples * tuning::rearmShareOfShortWindow));
    s.detectionThreshold = detectionThresholdFor (s.detail, s.thresholdGain);

    s.fastAttack = onePoleCoefficient (tuning::fastAttackMs, sampleRate);
    s.fastRelease = onePoleCoefficient (tuning::fastReleaseMs, sampleRate);
    s.slowAttack = onePoleCoefficient (tuning::slowAttackMs, sampleRate);
    s.slowRelease = onePoleCoefficient (tuning::slowReleaseMs, sampleRate);
    s.floorAttack = onePoleCoefficient (tuning::floorAttackMs, sampleRate);
    s.floorRelease = onePoleCoefficient (tuning::floorReleaseMs, sampleRate);
    s.floorMinimum = std::max (s.detectionThreshold * tuning::floorMinimumShare, tuning::floorMinimumLevel);
    s.transientAttack = onePoleCoefficient (tuning::transientAttackMs, sampleRate);
    s.transientRelease = onePoleCoefficient (tuning::transientReleaseMs, sampleRate);

    s.ratioThreshold = ratioThresholdFor (s.sensitivityAmount, s.detail);

    s.onsetWindowSamples = samplesOf (tuning::onsetWindowSeconds);
    s.onsetWindowSamples = limit (s.onsetWindowSamples, 1, ringLength);
    s.peakCollectSamples = std::max (1, samplesOf (tuning::peakCollectSeconds));

    s.flamWindowSamples = std::max (1, samplesOf (tuning::flamWindowSeconds));
    s.spacingSamples = std::max (1, samplesOf (tuning::minimumSpacingSeconds));
    s.zoneSamples = std::max (1, samplesOf (tuning::zoneSeconds));
    s.holdLimitSamples = std::max (2 * s.retriggerSamples, samplesOf (tuning::holdLimitSeconds));
    s.roundRobinTimeoutSamples = std::max (1, samplesOf (roundRobinTimeoutSeconds));

    s.differenceBase = differenceBaseFor (s.sensitivityAmount, s.thresholdGain, s.detail);
    return s;
}

/** The longest look-ahead ring: 10 ms up to 819.2 kHz. */
constexpr int maxLookAheadSamples = 8192;

/** The sample rates the engine runs at. Up to 819.2 kHz the 10 ms look-ahead fits the ring of
    maxLookAheadSamples; from 1 kHz the look-ahead still spans 10 samples and the 20 Hz input
    high-pass keeps its design. Hosts use 8 to 768 kHz. */
constexpr double minSampleRate = 1000.0;
constexpr double maxSampleRate = maxLookAheadSamples * 100.0;

/** False for zero, negative, NaN, infinite and absurd rates, which nothing may be sized from. */
constexpr bool isSupportedSampleRate (double rate) noexcept
{
    return rate >= minSampleRate && rate <= maxSampleRate;
}

static_assert (isSupportedSampleRate (44100.0) && isSupportedSampleRate (768000.0));
static_assert (! isSupportedSampleRate (0.0) && ! isSupportedSampleRate (1.0e300) && ! isSupportedSampleRate (-48000.0));

/** Look-ahead length: 10 ms rounded in double with ties to even, within 1..maxLookAheadSamples. */
inline int lookAheadSamplesFor (double sampleRate) noexcept
{
    return std::clamp (juce::roundToInt (sampleRate * 0.01), 1, maxLookAheadSamples);
}

/** The frequency a filter is designed at: the cutoff, held below the Nyquist frequency. The
    framework's second-order designs turn unstable at or above it (a 20 kHz low-pass at 32 kHz
    runs away to NaN); 49 % of the rate keeps the poles well inside the unit circle and stays
    above every cutoff the parameters reach from 44.1 kHz up, so those designs are unchanged. */
inline float designableFrequency (float hz, double sampleRate) noexcept
{
    constexpr double highestFractionOfRate = 0.49;
    return std::min (hz, (float) (sampleRate * highestFractionOfRate));
}

/** Magnitude above which an input sample is a fault, not a signal: 10^30 is far beyond any
    recording and far below where the filters' sums could overflow to infinity. */
constexpr float maxInputMagnitude = 1.0e30f;

/** An input sample as the engine takes it: NaN, infinities and absurd magnitudes read as
    silence. Once inside, one would stay in the filters' state and turn every later output
    sample into NaN; every other value passes unchanged. */
inline float usableInputSample (float x) noexcept
{
    return std::abs (x) <= maxInputMagnitude ? x : 0.0f;
}

/** Warm-up after a transport reset: eased thresholds for a while. */
inline int warmUpSamplesFor (float rate) noexcept
{
    return std::max (1, roundSamples (rate * detectorTuning::warmUpSeconds));
}
} // namespace corvane
