#pragma once

// Per-sample detector steps, inlined into the block loop.

#include "PluginProcessor.h"

namespace corvane::detectorConstants
{
// During the warm-up after a transport reset the three trigger tests are eased by these factors.
constexpr float warmUpThresholdScale = 0.6f;
constexpr float warmUpDifferenceScale = 0.55f;
constexpr float warmUpRatioScale = 0.6f;
// Re-arming needs the fast envelope below this share of the threshold for rearmCount samples.
constexpr float rearmThresholdShare = 0.6f;
// The noise-floor threshold sits between 0.9 and 1.3 times the detection threshold.
constexpr float floorThresholdLow = 0.9f;
constexpr float floorThresholdHigh = 1.3f;
// Below these, the retrigger and sensitivity settings close the zone after a hit.
constexpr float zoneRetriggerMs = 10.0f;
constexpr float zoneSensitivityAmount = 0.08f;
// A second hit must rise this share of the threshold above the minimum since the last one
// (more inside the zone), and never less than minimumRise.
constexpr float riseShareInZone = 0.22f;
constexpr float riseShareOutsideZone = 0.1f;
constexpr float minimumRise = 0.0002f;
// Keeps the rise ratio finite on a silent slow envelope.
constexpr float minimumSlowEnvelope = 0.0001f;
} // namespace corvane::detectorConstants

template <typename BeforeFiring>
forcedinline void NewProjectAudioProcessor::pendingHitStep (BlockContext& context, int at, float level,
                                                            BeforeFiring&& beforeFiring)
{
    if (! pending.active)
        return;

    if (level > pending.peak)
        pending.peak = level;

    if (pending.delay > 0)
        --pending.delay;

    if (pending.peakWindow > 0)
        --pending.peakWindow;

    if (pending.delay <= 0 || pending.peakWindow <= 0)
    {
        if (context.hasLayers())
        {
            beforeFiring();
            fireTrigger (context, at);
        }
        else
        {
            pending.active = false;
            pending.isFlam = false;
        }
    }
}

inline NewProjectAudioProcessor::TriggerTerms NewProjectAudioProcessor::triggerTermsFor (const BlockSettings& s) noexcept
{
    using namespace corvane::detectorConstants;
    TriggerTerms terms;
    terms.lowThreshold = floorThresholdLow * s.detectionThreshold;
    terms.highThreshold = floorThresholdHigh * s.detectionThreshold;
    terms.zoneCloses = ! (s.retriggerMs <= zoneRetriggerMs) || ! (s.sensitivityAmount >= zoneSensitivityAmount);
    return terms;
}

forcedinline bool NewProjectAudioProcessor::detectorStep (const BlockSettings& s, const TriggerTerms& terms, DetectorState& d,
                                                          const corvane::DetectorEnvelopes& e, bool filling, int& sinceBefore)
{
    using namespace corvane::detectorConstants;

    // During the warm-up the three tests are eased.
    bool warmingUp = false;

    if (__builtin_expect (d.warmUpCounter > 0, 0))
    {
        --d.warmUpCounter;
        warmingUp = true;
    }

    // The envelopes come from the pass's input work (they never depend on a hit).
    const float fastEnvelope = e.fast;

    // Hold window since the last detection.
    if (d.samplesSinceHit >= 0)
    {
        ++d.samplesSinceHit;
        d.minSinceHit = std::min (fastEnvelope, d.minSinceHit);

        if (d.samplesSinceHit > s.holdLimitSamples)
        {
            d.samplesSinceHit = -1;
            d.minSinceHit = 0.0f;
        }
    }

    // Trigger test.
    const int since = d.samplesSinceHit;

    bool holdOffOver = true;

    if (d.holdOffCounter > 0)
    {
        --d.holdOffCounter;
        holdOffOver = d.holdOffCounter == 0;
    }

    // The threshold over the noise floor, worked out where a test needs it. Outside the warm-up it
    // is max (c, t) itself: multiplying by 1 would change no bit.
    const auto threshold = [&] {
        const float t = s.detectionThreshold;
        const float b = s.floorScale * e.floor;
        const float c = terms.lowThreshold > b ? terms.lowThreshold : std::min (terms.highThreshold, b);
        return warmingUp ? std::max (c, t) * warmUpThresholdScale : std::max (c, t);
    };

    if (! d.armed)
    {
        if (filling)
        {
            d.belowThresholdCount = 0;
            d.armed = true;
        }
        else
        {
            if (threshold() * rearmThresholdShare > fastEnvelope)
                ++d.belowThresholdCount;
            else
                d.belowThresholdCount = 0;

            if (d.belowThresholdCount >= s.rearmCount || since >= s.retriggerSamples)
                d.armed = true;
        }

        if (! d.armed)
            return false;
    }

    if (filling)
        return false;

    const bool spacingPasses = since < 0 || since >= s.spacingSamples;
    const bool inZone = since >= 0 && since < s.zoneSamples;
    // The retrigger and sensitivity tests both pass outside the zone.
    const bool zonePasses = ! (terms.zoneCloses && inZone);

    if (! (holdOffOver && spacingPasses && zonePasses))
        return false;

    const float z = threshold();

    if (! (fastEnvelope >= z * s.riseFactor))
        return false;

    const float difference = fastEnvelope - e.slow;
    const float differenceFactor = warmingUp ? warmUpDifferenceScale : 1.0f;

    if (! (difference >= s.differenceBase * differenceFactor))
        return false;

    if (since >= 0)
    {
        const float drop = std::max (fastEnvelope - d.minSinceHit, 0.0f);

        if (! (drop >= std::max (z * (inZone ? riseShareInZone : riseShareOutsideZone), minimumRise)))
            return false;
    }

    const float ratio = std::max (difference / std::max (minimumSlowEnvelope, e.slow), 0.0f);
    const float ratioFactor = warmingUp ? warmUpRatioScale : 1.0f;

    if (! (ratio >= ratioFactor * s.ratioThreshold))
        return false;

    // A hit.
    d.armed = false;
    d.belowThresholdCount = 0;
    d.holdOffCounter = s.retriggerSamples;
    d.samplesSinceHit = 0;
    d.minSinceHit = fastEnvelope;
    sinceBefore = since;
    return true;
}
