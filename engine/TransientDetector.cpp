#include "TransientDetector.h"

#include "EnvelopeRange.h"
#include "OnsetSearch.h"

#include <climits>
#include <cstring>

namespace corvane
{
//==============================================================================
// Quiet samples: most samples cannot be hits, and the trigger test can prove it for a group of
// them from the smallest and largest fast envelope in it, then move its state over the whole
// group in one step. The hold-off, spacing and zone tests pass from some sample of the group on
// and stay passed; the level test needs the fast envelope at hitFloor or above; while the
// detector is not armed, the re-arm count needs each sample's low-level test, which the bounds
// decide for the whole group when every envelope lies on one side of them.
namespace
{
constexpr std::int32_t infinityBits = 0x7f800000;

float floatOfBits (std::int32_t bits) noexcept
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

/** What the hold window and the hold-off do over the samples from a given state on, as offsets
    from its first sample, while no hit comes: they move in closed form. */
struct RunPlan
{
    int since = -1;
    int hold = 0;
    bool inWindow = false;
    int windowEnd = INT_MAX;    // the sample in which the hold window ends
    int open = 0;               // from this sample on the hold-off, spacing and zone tests pass
    int windowRearms = INT_MAX; // the sample in which the hold window re-arms the detector

    RunPlan (const BlockSettings& s, const TransientDetector::TriggerTerms& terms, const TransientDetector::State& d) noexcept :
        since (d.samplesSinceHit), hold (d.holdOffCounter), inWindow (since >= 0)
    {
        open = hold > 0 ? hold - 1 : 0;

        if (! inWindow)
            return;

        windowEnd = std::max (s.holdLimitSamples - since, 0);
        int sinceOpen = s.spacingSamples - since - 1;

        if (terms.zoneCloses)
            sinceOpen = std::max (sinceOpen, s.zoneSamples - since - 1);

        open = std::max (open, std::min (std::max (sinceOpen, 0), windowEnd));

        if (const int at = std::max (s.retriggerSamples - since - 1, 0); at < windowEnd)
            windowRearms = at;
    }

    /** d after `advanced` samples without a hit, whose smallest fast envelope has the bits
        `lowest` (its sign bit clear, not NaN). */
    void advance (TransientDetector::State& d, int advanced, std::int32_t lowest) const noexcept
    {
        if (advanced <= 0)
            return;

        if (inWindow)
        {
            if (advanced <= windowEnd)
            {
                d.samplesSinceHit = since + advanced;
                // std::min (fast, minSinceHit) sample by sample gives the same bits: no envelope
                // is -0 or NaN, so equal ones have equal bits.
                d.minSinceHit = std::min (floatOfBits (lowest), d.minSinceHit);
            }
            else
            {
                d.samplesSinceHit = -1;
                d.minSinceHit = 0.0f;
            }
        }

        if (hold > 0)
            d.holdOffCounter = std::max (hold - advanced, 0);
    }
};

/** Whether step () could find a hit in the sample with fast envelope `fast` from state d: the
    hold-off, spacing and zone tests as the sample leaves them, and the level test against the
    lowest threshold. Where it says no, step () cannot return true. */
[[gnu::always_inline]] inline bool mayHit (const BlockSettings& s, const TransientDetector::TriggerTerms& terms,
                                           const TransientDetector::State& d, float fast) noexcept
{
    if (! (fast >= terms.hitFloor) || d.holdOffCounter > 1)
        return false;

    int since = d.samplesSinceHit;

    if (since >= 0 && ++since > s.holdLimitSamples)
        since = -1;

    const bool spacingPasses = since < 0 || since >= s.spacingSamples;
    const bool inZone = since >= 0 && since < s.zoneSamples;
    return spacingPasses && ! (terms.zoneCloses && inZone);
}

/** The detector not armed, over whole groups from `done`: the re-arm count moves with each
    sample's low-level test, which the bounds decide for a whole group when every envelope lies
    on one side of them, and step ()'s own test decides otherwise. No hit before the detector
    re-arms; a group in which it re-arms is taken where no hit can follow in it. Returns where
    it stopped. */
template <typename RangeAt, typename Usable>
[[gnu::always_inline]] inline int skipUnarmedGroups (const BlockSettings& s, const TransientDetector::TriggerTerms& terms,
                                                     TransientDetector::State& d, const DetectorEnvelopes* e, int done, int n,
                                                     RangeAt&& rangeAt, Usable&& usable) noexcept
{
    constexpr int group = TransientDetector::quietGroupSamples;
    const RunPlan plan (s, terms, d);
    const int start = done;
    std::int32_t lowest = INT_MAX;
    int count = d.belowThresholdCount;
    bool armed = false;

    while (done < n && ! armed)
    {
        const auto r = rangeAt (done);
        const int length = std::min (group, n - done);

        if (! usable (r))
            break;

        const int offset = done - start;
        const float highest = floatOfBits (r.highest);
        // Samples of this group, from 0.
        const int windowRearms = plan.windowRearms - offset;
        const bool mayHitOnceArmed = plan.open - offset < length && ! (highest < terms.hitFloor);
        int groupCount = count;
        bool groupArms = false;

        if (highest < terms.surelyBelow)
        {
            // Every sample low: the count goes up until it or the window re-arms. No hit, as
            // surelyBelow <= hitFloor.
            const int at = std::min (std::max (s.rearmCount - groupCount - 1, 0), windowRearms);
            groupArms = at < length;
            groupCount += groupArms ? at + 1 : length;
        }
        else
        {
            if (floatOfBits (r.lowest) >= terms.surelyNotBelow)
            {
                // No sample low: the count stays 0; only the window re-arms.
                groupCount = 0;
                groupArms = windowRearms < length;
            }
            else
            {
                // Some samples may be low: step ()'s own low-level test on each, until one re-arms.
                int at = 0;

                for (; at < length; ++at)
                {
                    const float threshold = TransientDetector::thresholdFor (s, terms, e[done + at].floor, false);

                    if (threshold * detectorTuning::rearmThresholdShare > e[done + at].fast)
                        ++groupCount;
                    else
                        groupCount = 0;

                    if (groupCount >= s.rearmCount || at >= windowRearms)
                        break;
                }

                groupArms = at < length;
            }

            if (groupArms && mayHitOnceArmed)
                break;
        }

        count = groupCount;
        armed = groupArms;
        lowest = std::min (lowest, r.lowest);
        done += length;
    }

    plan.advance (d, done - start, lowest);
    d.armed = armed;
    d.belowThresholdCount = count;
    return done;
}

/** The armed detector over whole groups from `done`: only the hold window and the hold-off move,
    and a hit needs the level test once the hold-off, spacing and zone tests pass. Returns where
    it stopped: n, or a group that may hold a hit. */
template <typename RangeAt, typename Usable>
[[gnu::always_inline]] inline int skipArmedGroups (const BlockSettings& s, const TransientDetector::TriggerTerms& terms,
                                                   TransientDetector::State& d, int done, int n, RangeAt&& rangeAt,
                                                   Usable&& usable) noexcept
{
    constexpr int group = TransientDetector::quietGroupSamples;
    const RunPlan plan (s, terms, d);
    const int open = std::min (plan.open, n - done) + done;
    // highest < hitFloor, as bits (hitFloor is finite; every envelope here is +0 or above).
    std::int32_t hitFloorBits = 0;

    if (terms.hitFloor > 0.0f)
        std::memcpy (&hitFloorBits, &terms.hitFloor, sizeof hitFloorBits);

    const int start = done;
    std::int32_t lowest = INT_MAX;

    while (done < n)
    {
        const auto r = rangeAt (done);
        const int length = std::min (group, n - done);

        if (! usable (r) || (done + length > open && r.highest >= hitFloorBits))
            break;

        lowest = std::min (lowest, r.lowest);
        done += length;
    }

    plan.advance (d, done - start, lowest);
    return done;
}

// Built twice; the AVX2 build is flattened, so the group's range is inlined there too.
template <bool avx2>
inline int skipQuietBody (const BlockSettings& s, const TransientDetector::TriggerTerms& terms, TransientDetector::State& d,
                          const DetectorEnvelopes* e, int n) noexcept
{
    constexpr int group = TransientDetector::quietGroupSamples;

    const auto rangeAt = [e, n] (int at) {
        const int length = n - at < group ? n - at : group;

        if constexpr (avx2)
            return length == group ? fastEnvelopeBitRangeOfSixteenAvx2 (e + at) : fastEnvelopeBitRangePlain (e + at, length);
        else
            return fastEnvelopeBitRangePlain (e + at, length);
    };

    // Envelopes with the sign bit clear and not NaN order like their bits, as signed integers;
    // a NaN or a sign bit (never from the followers) leaves the group to the test sample by sample.
    const auto usable = [] (const BitRange& r) { return r.lowest >= 0 && r.highest <= infinityBits; };

    int done = 0;

    while (done < n)
    {
        const bool wasArmed = d.armed;
        done = wasArmed ? skipArmedGroups (s, terms, d, done, n, rangeAt, usable)
                        : skipUnarmedGroups (s, terms, d, e, done, n, rangeAt, usable);

        // Re-armed in the groups just taken: on with the armed ones.
        if (! wasArmed && d.armed)
            continue;

        if (done >= n)
            break;

        // A group the bounds leave open: step () itself on each sample that cannot be a hit.
        const int end = std::min (done + group, n);

        for (; done < end; ++done)
        {
            if (mayHit (s, terms, d, e[done].fast))
                return done;

            int sinceBefore = -1;
            TransientDetector::step (s, terms, d, e[done], false, sinceBefore);
        }
    }

    return done;
}

} // namespace

CORVANE_AVX2_FORM __attribute__ ((flatten)) int TransientDetector::skipQuietSamplesAvx2 (const BlockSettings& s, const TriggerTerms& terms,
                                                                                         State& d, const DetectorEnvelopes* e, int n) noexcept
{
    return skipQuietBody<true> (s, terms, d, e, n);
}

int TransientDetector::skipQuietSamplesBaseline (const BlockSettings& s, const TriggerTerms& terms, State& d,
                                                 const DetectorEnvelopes* e, int n) noexcept
{
    return skipQuietBody<false> (s, terms, d, e, n);
}

int TransientDetector::skipQuietSamples (const BlockSettings& s, const TriggerTerms& terms, State& d,
                                         const DetectorEnvelopes* e, int n) noexcept
{
    if (! terms.quietBoundsHold || d.warmUpCounter > 0 || n <= 0)
        return 0;

    return hostIsa == Isa::avx2 ? skipQuietSamplesAvx2 (s, terms, d, e, n) : skipQuietSamplesBaseline (s, terms, d, e, n);
}

// Onset localisation for a detected hit: find the steepest recent rise of the transient
// envelope, walk back to where it started, and measure the peak around that onset in the
// look-ahead ring. The hit then waits as pending until its onset leaves the ring.
TransientDetector::PendingHit TransientDetector::locateHit (const BlockSettings& s, int samplesSinceHitBefore,
                                                            const LookAheadRing& ring) const noexcept
{
    const bool flam = samplesSinceHitBefore >= 0 && samplesSinceHitBefore <= s.flamWindowSamples;
    const int length = ring.length;
    const auto back = [&ring, length] (int k) { return (length + ring.writeIndex - k) % length; };

    const int onset = findOnsetInRing (envelopeRing, slopeRing, s.peakSearchSamples, ring.writeIndex, length);

    const int delay = std::max (length - onset, 0);

    const int limit = std::max (std::min (ring.fill - 1, length - 1), 0);
    const auto hold = [limit] (int k) { return k < 0 ? 0 : std::min (k, limit); };
    const int from = hold (onset - std::max (s.onsetWindowSamples / 2, 1));
    const int to = hold (onset + std::max (s.onsetWindowSamples / 3, 1));

    float peak = 0.0f;

    for (int c = 0; c < ring.numChannels; ++c)
    {
        const float* samples = ring.channels[c];

        for (int k = from; k <= to; ++k)
            peak = std::max (peak, std::abs (samples[back (k)]));
    }

    return { true, delay, s.peakCollectSamples, peak, flam };
}

void TransientDetector::resetKeepingWarmUpAndHitWindow() noexcept
{
    state.resetKeepingWarmUpAndHitWindow();
    std::fill (std::begin (envelopeRing), std::end (envelopeRing), 0.0f);
    std::fill (std::begin (slopeRing), std::end (slopeRing), 0.0f);
}

bool TransientDetector::hasSameBitsAs (const TransientDetector& other, int ringLength) const noexcept
{
    const auto sameRun = [ringLength] (const float* a, const float* b) {
        for (int i = 0; i < ringLength; ++i)
            if (! sameBits (a[i], b[i]))
                return false;

        return true;
    };

    return state.hasSameBitsAs (other.state) && sameRun (envelopeRing, other.envelopeRing)
           && sameRun (slopeRing, other.slopeRing);
}
} // namespace corvane
