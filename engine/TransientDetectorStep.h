/*
 * Per-sample detector work inlined into the processor's block loop, all of it on processor
 * members. pendingHitStep advances the hit waiting to play: it collects its peak, counts down its
 * delay and peak window, and fires or drops it once due. detectorStep moves the fast, slow and
 * floor envelopes, updates the hold window, records the transient envelope and its slope at
 * ringWriteIndex, then runs the arming and trigger tests. On a hit it sets hold-off and
 * hold-window state and, when the block has layers, calls locateHit with the samples since the hit
 * before.
 */
#pragma once

// Per-sample detector steps, inlined into the block loop.

#include "PluginProcessor.h"

inline void NewProjectAudioProcessor::pendingHitStep (float level)
{
    if (! pendingHit)
        return;

    if (level > pendingPeak)
        pendingPeak = level;

    if (pendingDelay > 0)
        --pendingDelay;

    if (pendingPeakWindow > 0)
        --pendingPeakWindow;

    // Due once either count reaches zero: with delay 3 and peak window 1, the window drops to 0 on
    // the first call and the hit falls due there.
    if (pendingDelay <= 0 || pendingPeakWindow <= 0)
    {
        if (blockHasLayers)
        {
            fireTrigger();
        }
        else
        {
            // Without layers the hit is dropped, not fired, and its flam flag goes with it.
            pendingHit = false;
            pendingIsFlam = false;
        }
    }
}

inline bool NewProjectAudioProcessor::detectorStep (float level, const float* filtered, int numInputs)
{
    const BlockSettings& s = block;

    // Taken before the decrement, so a counter of 1 still eases this sample's tests.
    const bool warmingUp = warmUpCounter > 0;

    if (warmingUp)
        --warmUpCounter;

    // Envelopes of the detector level; both coefficients are chosen before either moves.
    float j = 2.0f * level;
    // The doubled level is clamped to [0, 4]: level 0.3 gives 0.6, level 3 gives 4, and a negative
    // level gives 0.
    j = j < 0.0f ? 0.0f : (j > 4.0f ? 4.0f : j);
    const float fastCoefficient = j > fastEnvelope ? s.fastAttack : s.fastRelease;
    const float slowCoefficient = j > slowEnvelope ? s.slowAttack : s.slowRelease;
    fastEnvelope = (j - fastEnvelope) * fastCoefficient + fastEnvelope;
    slowEnvelope = (j - slowEnvelope) * slowCoefficient + slowEnvelope;

    const float floorCoefficient = j > noiseFloor ? s.floorAttack : s.floorRelease;
    noiseFloor = std::max ((j - noiseFloor) * floorCoefficient + noiseFloor, s.floorMinimum);

    // Hold window since the last detection.
    if (samplesSinceHit >= 0)
    {
        ++samplesSinceHit;
        minSinceHit = std::min (fastEnvelope, minSinceHit);

        if (samplesSinceHit > s.holdLimitSamples)
        {
            samplesSinceHit = -1;
            minSinceHit = 0.0f;
        }
    }

    // Transient envelope of the 1800 Hz high-passed input, recorded for onset localisation.
    float v = 0.0f;

    for (int c = 0; c < numInputs; ++c)
        v = std::max (v, std::abs (detectionFilters[c].process (filtered[c])));

    const float transientCoefficient = v > transientEnvelope ? s.transientAttack : s.transientRelease;
    transientEnvelope = (v - transientEnvelope) * transientCoefficient + transientEnvelope;
    // Slope is the change over this one sample. Both rings are written at ringWriteIndex, which
    // this function never advances.
    const float slope = transientEnvelope - previousTransientEnvelope;
    previousTransientEnvelope = transientEnvelope;
    transientEnvelopeRing[ringWriteIndex] = transientEnvelope;
    transientSlopeRing[ringWriteIndex] = slope;

    // Trigger test.
    const int since = samplesSinceHit;

    bool holdOffOver = true;

    if (holdOffCounter > 0)
    {
        --holdOffCounter;
        holdOffOver = holdOffCounter == 0;
    }

    const bool spacingPasses = since < 0 || since >= s.spacingSamples;
    const bool inZone = since >= 0 && since < s.zoneSamples;
    const bool retriggerPasses = s.retriggerMs <= 10.0f || ! inZone;
    const bool sensitivityPasses = s.sensitivityAmount >= 0.08f || ! inZone;

    const float thresholdFactor = warmingUp ? 0.6f : 1.0f;
    const float differenceFactor = warmingUp ? 0.55f : 1.0f;
    const float ratioFactor = warmingUp ? 0.6f : 1.0f;

    const bool filling = ringFill < ringLength;

    const float t = s.detectionThreshold;
    const float b = s.floorScale * noiseFloor;
    // The floor raises the threshold only between t and 1.3t. With t 0.1 and b 0.05, c is 0.09 and
    // z is 0.1; with b 0.2, c is 0.13 and z is 0.13. Warm-up then scales z by 0.6.
    const float c = 0.9f * t > b ? 0.9f * t : std::min (1.3f * t, b);
    const float z = std::max (c, t) * thresholdFactor;

    if (! armed)
    {
        if (filling)
        {
            belowThresholdCount = 0;
            armed = true;
        }
        else
        {
            if (z * 0.6f > fastEnvelope)
                ++belowThresholdCount;
            else
                belowThresholdCount = 0;

            if (belowThresholdCount >= s.rearmCount || since >= s.retriggerSamples)
                armed = true;
        }

        if (! armed)
            return false;
    }

    if (filling)
        return false;

    if (! (holdOffOver && spacingPasses && retriggerPasses && sensitivityPasses))
        return false;

    if (! (fastEnvelope >= z * s.riseFactor))
        return false;

    const float difference = fastEnvelope - slowEnvelope;

    if (! (difference >= s.differenceBase * differenceFactor))
        return false;

    // After a recent hit, the fast envelope must have climbed back from its lowest point since
    // that hit by a share of z, larger inside the zone.
    if (since >= 0)
    {
        const float drop = std::max (fastEnvelope - minSinceHit, 0.0f);

        if (! (drop >= std::max (z * (inZone ? 0.22f : 0.1f), 0.0002f)))
            return false;
    }

    // The divisor is floored at 0.0001, so a silent slow envelope cannot divide by zero.
    const float ratio = std::max (difference / std::max (0.0001f, slowEnvelope), 0.0f);

    if (! (ratio >= ratioFactor * s.ratioThreshold))
        return false;

    // A hit.
    armed = false;
    belowThresholdCount = 0;
    // Hold-off passes again only on the step where this count reaches zero.
    holdOffCounter = s.retriggerSamples;
    samplesSinceHit = 0;
    minSinceHit = fastEnvelope;

    if (blockHasLayers)
        locateHit (since, numInputs);

    return true;
}
