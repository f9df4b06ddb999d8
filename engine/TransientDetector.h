#pragma once

#include "BlockSettings.h"
#include "DetectorInputs.h"
#include "DetectorTuning.h"
#include "FloatBits.h"
#include "Peaks.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane
{
/** The transient detector: its state, the per-sample trigger test, onset localisation and the
    hit waiting to play. Its tuning is named in DetectorTuning.h.

    The block frame runs the input work (DetectorInputs.h) over a pass, hands the envelopes to
    step () sample by sample, writes the transient envelope and its slope into the rings here,
    and on a hit asks locateHit () where it started and how loud it is. Audio thread only,
    except the read-only views, which any thread may call while no block runs. */
class TransientDetector
{
public:
    /** The trigger test's state. The envelopes move with the input work over a whole pass; the
        per-sample test works on a local copy of the rest so it stays in registers. */
    struct State
    {
        float fastEnvelope = 0.0f;
        float slowEnvelope = 0.0f;
        float transientEnvelope = 0.0f;
        float previousTransientEnvelope = 0.0f;
        float noiseFloor = 0.001f;
        bool armed = true;
        int holdOffCounter = 0;
        int belowThresholdCount = 0;
        int warmUpCounter = 0;
        float minSinceHit = 0.0f;
        int samplesSinceHit = -1;

        /** Envelopes, floor and arming back to rest; the warm-up count and the last hit's hold window stay. */
        void resetKeepingWarmUpAndHitWindow() noexcept
        {
            const auto kept = *this;
            *this = {};
            warmUpCounter = kept.warmUpCounter;
            samplesSinceHit = kept.samplesSinceHit;
            minSinceHit = kept.minSinceHit;
        }

        void forgetLastHit() noexcept
        {
            minSinceHit = 0.0f;
            samplesSinceHit = -1;
        }

        /** Every field equal, the floats bit for bit (so -0 differs from +0). */
        bool hasSameBitsAs (const State& o) const noexcept
        {
            const auto same = sameBits;
            return armed == o.armed && holdOffCounter == o.holdOffCounter && belowThresholdCount == o.belowThresholdCount
                   && warmUpCounter == o.warmUpCounter && samplesSinceHit == o.samplesSinceHit
                   && same (fastEnvelope, o.fastEnvelope) && same (slowEnvelope, o.slowEnvelope)
                   && same (transientEnvelope, o.transientEnvelope)
                   && same (previousTransientEnvelope, o.previousTransientEnvelope)
                   && same (noiseFloor, o.noiseFloor) && same (minSinceHit, o.minSinceHit);
        }
    };

    /** A detected hit waiting until its onset leaves the look-ahead ring (or its peak window ends). */
    struct PendingHit
    {
        bool active = false;
        int delay = 0;      // samples until the onset leaves the ring
        int peakWindow = 0; // samples left to collect the peak in
        float peak = 0.0f;
        bool isFlam = false;

        void reset() noexcept { *this = {}; }

        /** One sample of an active hit: collects the level into its peak and counts down. True
            once the hit is due to play. */
        forcedinline bool advance (float level) noexcept
        {
            if (level > peak)
                peak = level;

            if (delay > 0)
                --delay;

            if (peakWindow > 0)
                --peakWindow;

            return delay <= 0 || peakWindow <= 0;
        }

        /** How many samples from now advance () takes without the hit falling due. */
        int samplesBeforeDue() const noexcept { return std::max (std::min (delay, peakWindow) - 1, 0); }

        /** advance () over n levels, n at most samplesBeforeDue (). */
        void advanceQuiet (const float* levels, int n) noexcept
        {
            peak = largestAbove (peak, levels, n);
            delay = delay > n ? delay - n : std::min (delay, 0);
            peakWindow = peakWindow > n ? peakWindow - n : std::min (peakWindow, 0);
        }
    };

    /** Trigger-test terms that depend on the settings only, worked out once per pass. */
    struct TriggerTerms
    {
        float lowThreshold = 0.0f;  // floorThresholdLow times the detection threshold
        float highThreshold = 0.0f; // floorThresholdHigh times the detection threshold
        bool zoneCloses = false;    // the retrigger or sensitivity setting closes the zone after a hit

        // Bounds on the fast envelope that hold whatever the noise floor (outside the warm-up),
        // for skipQuietSamples. The threshold lies between the detection threshold t and
        // max (t, lowThreshold, highThreshold), and rounding keeps a product's order, so:
        bool quietBoundsHold = false; // the settings are finite and the bounds below are sound
        float hitFloor = 0.0f;        // t * riseFactor: no hit while the fast envelope is below it
        float surelyBelow = 0.0f;     // t * rearmThresholdShare: below it the level counts as low
        float surelyNotBelow = 0.0f;  // the largest threshold * rearmThresholdShare: at or above it, not low
    };

    /** The block frame's look-ahead ring of the filtered input, where a hit's peak is measured. */
    struct LookAheadRing
    {
        const float* const* channels = nullptr;
        int numChannels = 1;
        int length = 1;
        int writeIndex = 0; // the slot the newest sample went to
        int fill = 0;       // slots written since the ring was cleared, up to its length
    };

    //==============================================================================
    static TriggerTerms triggerTermsFor (const BlockSettings&) noexcept;

    /** The threshold the fast envelope is held against: the detection threshold, raised by the
        noise floor within the terms' bounds, eased during the warm-up. */
    static float thresholdFor (const BlockSettings&, const TriggerTerms&, float floor, bool warmingUp) noexcept;

    /** One sample of the trigger test on state d (the block frame's copy of state). filling: the
        look-ahead ring is still filling. True on a hit, with sinceBefore set to the samples since
        the hit before (-1 without one). */
    static bool step (const BlockSettings&, const TriggerTerms&, State& d, const DetectorEnvelopes&, bool filling,
                      int& sinceBefore) noexcept;

    /** Samples in which step () can find no hit, proven a group of quietGroupSamples at a time
        where the bounds allow and sample by sample where they do not: advances d over the
        first k <= n envelopes of e exactly as step () would have (the look-ahead ring full),
        and returns k, the first sample in which a hit is possible, or n. The block frame runs
        step () itself on sample k. Nothing is skipped during the warm-up. */
    static int skipQuietSamples (const BlockSettings&, const TriggerTerms&, State& d, const DetectorEnvelopes* e,
                                 int n) noexcept;

    static constexpr int quietGroupSamples = 16;

    /** The two builds skipQuietSamples chooses between once per process (with AVX2 and without),
        for the tests, which check both; neither checks the settings or the warm-up. */
    static int skipQuietSamplesAvx2 (const BlockSettings&, const TriggerTerms&, State& d, const DetectorEnvelopes* e, int n) noexcept;
    static int skipQuietSamplesBaseline (const BlockSettings&, const TriggerTerms&, State& d, const DetectorEnvelopes* e, int n) noexcept;

    /** Where the hit just detected starts and how loud it is, as the hit that waits to play.
        The transient rings and the look-ahead ring hold the newest sample at ring.writeIndex. */
    PendingHit locateHit (const BlockSettings&, int samplesSinceHitBefore, const LookAheadRing&) const noexcept;

    //==============================================================================
    /** The envelope followers as the input work takes them, and their values after a pass. */
    DetectorEnvelopes followers() const noexcept
    {
        return { state.transientEnvelope, state.fastEnvelope, state.slowEnvelope, state.noiseFloor };
    }

    void followersAfterPass (const DetectorEnvelopes& e) noexcept
    {
        state.fastEnvelope = e.fast;
        state.slowEnvelope = e.slow;
        state.noiseFloor = e.floor;
        state.transientEnvelope = e.transient;
        state.previousTransientEnvelope = e.transient;
    }

    /** Envelopes, arming and rings back to rest; the warm-up and the last hit's hold window stay. */
    void resetKeepingWarmUpAndHitWindow() noexcept;
    /** Forgets the last hit and drops the one waiting. */
    void forgetHits() noexcept
    {
        state.forgetLastHit();
        pending.reset();
    }

    void startWarmUp (float rate) noexcept { state.warmUpCounter = warmUpSamplesFor (rate); }
    void skipWarmUp() noexcept { state.warmUpCounter = 0; }

    /** State and the first ringLength slots of the rings equal, bit for bit. */
    bool hasSameBitsAs (const TransientDetector& other, int ringLength) const noexcept;

    //==============================================================================
    // Read-only views
    bool hasPendingHit() const noexcept { return pending.active; }
    /** Samples since the last hit inside its hold window, -1 outside it. */
    int samplesSinceHit() const noexcept { return state.samplesSinceHit; }
    const State& currentState() const noexcept { return state; }

    //==============================================================================
    State state;
    PendingHit pending;
    // The transient envelope and its change over each sample, in step with the look-ahead ring:
    // onset localisation looks back through them.
    float envelopeRing[maxLookAheadSamples] {};
    float slopeRing[maxLookAheadSamples] {};
};

//==============================================================================
inline TransientDetector::TriggerTerms TransientDetector::triggerTermsFor (const BlockSettings& s) noexcept
{
    using namespace detectorTuning;
    TriggerTerms terms;
    terms.lowThreshold = floorThresholdLow * s.detectionThreshold;
    terms.highThreshold = floorThresholdHigh * s.detectionThreshold;
    terms.zoneCloses = ! (s.retriggerMs <= zoneRetriggerMs) || ! (s.sensitivityAmount >= zoneSensitivityAmount);

    const float t = s.detectionThreshold;
    const float highest = std::max ({ t, terms.lowThreshold, terms.highThreshold });
    terms.hitFloor = t * s.riseFactor;
    terms.surelyBelow = t * rearmThresholdShare;
    terms.surelyNotBelow = highest * rearmThresholdShare;
    // A quiet group below the low bound must also be one without a hit.
    terms.quietBoundsHold = std::isfinite (t) && std::isfinite (terms.lowThreshold) && std::isfinite (terms.highThreshold)
                            && s.riseFactor > 0.0f && std::isfinite (terms.hitFloor) && terms.surelyBelow <= terms.hitFloor;
    return terms;
}

// Outside the warm-up it is max (c, t) itself: multiplying by 1 would change no bit.
forcedinline float TransientDetector::thresholdFor (const BlockSettings& s, const TriggerTerms& terms, float floor,
                                                    bool warmingUp) noexcept
{
    const float t = s.detectionThreshold;
    const float b = s.floorScale * floor;
    const float c = terms.lowThreshold > b ? terms.lowThreshold : std::min (terms.highThreshold, b);
    return warmingUp ? std::max (c, t) * detectorTuning::warmUpThresholdScale : std::max (c, t);
}

forcedinline bool TransientDetector::step (const BlockSettings& s, const TriggerTerms& terms, State& d,
                                           const DetectorEnvelopes& e, bool filling, int& sinceBefore) noexcept
{
    using namespace detectorTuning;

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

    // The threshold is worked out where a test needs it.
    const auto threshold = [&] { return thresholdFor (s, terms, e.floor, warmingUp); };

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
} // namespace corvane
