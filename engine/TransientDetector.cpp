#include "TransientDetector.h"

#include "CpuFeatures.h"
#include "OnsetSearch.h"

#include <climits>
#include <cstring>
#include <immintrin.h>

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

[[gnu::always_inline]] inline detail::BitRange fastBitRange (const DetectorEnvelopes* e, int n) noexcept
{
    detail::BitRange r { INT_MAX, INT_MIN };

    for (int k = 0; k < n; ++k)
    {
        std::int32_t bits;
        std::memcpy (&bits, &e[k].fast, sizeof bits);
        r.lowest = std::min (r.lowest, bits);
        r.highest = std::max (r.highest, bits);
    }

    return r;
}

// Two samples' envelopes per register, their fast envelopes in lanes 1 and 5.
__attribute__ ((target ("avx2"))) inline detail::BitRange fastBitRangeOfGroupAvx2 (const DetectorEnvelopes* e) noexcept
{
    static_assert (TransientDetector::quietGroupSamples == 16 && sizeof (DetectorEnvelopes) == 16);
    const auto* p = reinterpret_cast<const __m256i*> (e);
    __m256i v[8];

    for (int k = 0; k < 8; ++k)
        v[k] = _mm256_loadu_si256 (p + k);

    const __m256i lo = _mm256_min_epi32 (_mm256_min_epi32 (_mm256_min_epi32 (v[0], v[1]), _mm256_min_epi32 (v[2], v[3])),
                                         _mm256_min_epi32 (_mm256_min_epi32 (v[4], v[5]), _mm256_min_epi32 (v[6], v[7])));
    const __m256i hi = _mm256_max_epi32 (_mm256_max_epi32 (_mm256_max_epi32 (v[0], v[1]), _mm256_max_epi32 (v[2], v[3])),
                                         _mm256_max_epi32 (_mm256_max_epi32 (v[4], v[5]), _mm256_max_epi32 (v[6], v[7])));
    const __m128i lo4 = _mm_min_epi32 (_mm256_castsi256_si128 (lo), _mm256_extracti128_si256 (lo, 1));
    const __m128i hi4 = _mm_max_epi32 (_mm256_castsi256_si128 (hi), _mm256_extracti128_si256 (hi, 1));
    return { _mm_extract_epi32 (lo4, 1), _mm_extract_epi32 (hi4, 1) };
}

/** One group of n samples whose fast envelopes lie in [lowest, highest], none NaN or with its
    sign bit set: true, with d as n calls of step () would leave it, where none of them can be a
    hit; false, with d untouched, where one might. */
[[gnu::always_inline]] inline bool advanceQuietGroup (const BlockSettings& s, const TransientDetector::TriggerTerms& terms,
                                                      TransientDetector::State& d, const DetectorEnvelopes* e,
                                                      float lowest, float highest, int n) noexcept
{
    const int since = d.samplesSinceHit;
    const int hold = d.holdOffCounter;
    const bool inWindow = since >= 0;
    // The group's sample (from 0) in which the hold window ends.
    const int windowEnd = inWindow ? std::max (s.holdLimitSamples - since, 0) : n;

    // The sample from which the hold-off, spacing and zone tests pass; they stay passed.
    int open = hold > 0 ? hold - 1 : 0;

    if (inWindow)
    {
        int sinceOpen = s.spacingSamples - since - 1;

        if (terms.zoneCloses)
            sinceOpen = std::max (sinceOpen, s.zoneSamples - since - 1);

        open = std::max (open, std::min (std::max (sinceOpen, 0), windowEnd));
    }

    const bool mayHitOnceArmed = open < n && ! (highest < terms.hitFloor);
    bool armed = d.armed;
    int count = d.belowThresholdCount;

    if (armed)
    {
        if (mayHitOnceArmed)
            return false;
    }
    else
    {
        // The sample in which the hold window re-arms the detector, n if none in the group does.
        int windowRearms = n;

        if (inWindow)
        {
            const int at = std::max (s.retriggerSamples - since - 1, 0);

            if (at < windowEnd)
                windowRearms = std::min (at, n);
        }

        if (highest < terms.surelyBelow)
        {
            // Every sample low: the count goes up until it or the window re-arms. No hit, as
            // surelyBelow <= hitFloor.
            const int at = std::min (std::max (s.rearmCount - count - 1, 0), windowRearms);
            armed = at < n;
            count += armed ? at + 1 : n;
        }
        else if (lowest >= terms.surelyNotBelow)
        {
            // No sample low: the count stays 0; only the window re-arms.
            count = 0;
            armed = windowRearms < n;

            if (armed && mayHitOnceArmed)
                return false;
        }
        else
        {
            // Some samples may be low: step ()'s own low-level test on each, until one re-arms.
            // The count's re-arm leaves the group open to a hit as the other bounds say.
            int at = 0;

            for (; at < n; ++at)
            {
                const float threshold = TransientDetector::thresholdFor (s, terms, e[at].floor, false);

                if (threshold * detectorTuning::rearmThresholdShare > e[at].fast)
                    ++count;
                else
                    count = 0;

                if (count >= s.rearmCount || at >= windowRearms)
                    break;
            }

            armed = at < n;

            if (armed && mayHitOnceArmed)
                return false;
        }
    }

    if (inWindow)
    {
        if (n <= windowEnd)
        {
            d.samplesSinceHit = since + n;
            // std::min (fast, minSinceHit) sample by sample gives the same bits: no envelope
            // is -0 or NaN, so equal ones have equal bits.
            d.minSinceHit = std::min (lowest, d.minSinceHit);
        }
        else
        {
            d.samplesSinceHit = -1;
            d.minSinceHit = 0.0f;
        }
    }

    if (hold > 0)
        d.holdOffCounter = std::max (hold - n, 0);

    d.armed = armed;
    d.belowThresholdCount = count;
    return true;
}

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

/** The armed detector over whole groups from `done`: only the hold window and the hold-off move,
    in closed form, and a hit needs the level test once the hold-off, spacing and zone tests
    pass. Returns where it stopped: n, or a group that may hold a hit. */
template <typename RangeAt, typename Usable>
[[gnu::always_inline]] inline int skipArmedGroups (const BlockSettings& s, const TransientDetector::TriggerTerms& terms,
                                                   TransientDetector::State& d, int done, int n, RangeAt&& rangeAt,
                                                   Usable&& usable) noexcept
{
    constexpr int group = TransientDetector::quietGroupSamples;
    const int since = d.samplesSinceHit;
    const int hold = d.holdOffCounter;
    const bool inWindow = since >= 0;
    const int windowEnd = inWindow ? std::max (s.holdLimitSamples - since, 0) : n;
    int open = hold > 0 ? hold - 1 : 0;

    if (inWindow)
    {
        int sinceOpen = s.spacingSamples - since - 1;

        if (terms.zoneCloses)
            sinceOpen = std::max (sinceOpen, s.zoneSamples - since - 1);

        open = std::max (open, std::min (std::max (sinceOpen, 0), windowEnd));
    }

    // From sample `open` on (counted from `done`) the tests pass.
    open = std::min (open, n - done) + done;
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

    const int advanced = done - start;

    if (advanced > 0)
    {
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
            return length == group ? fastBitRangeOfGroupAvx2 (e + at) : fastBitRange (e + at, length);
        else
            return fastBitRange (e + at, length);
    };

    // Envelopes with the sign bit clear and not NaN order like their bits, as signed integers;
    // a NaN or a sign bit (never from the followers) leaves the group to the test sample by sample.
    const auto usable = [] (const detail::BitRange& r) { return r.lowest >= 0 && r.highest <= infinityBits; };

    int done = 0;

    while (done < n)
    {
        const int length = std::min (group, n - done);

        if (d.armed)
        {
            done = skipArmedGroups (s, terms, d, done, n, rangeAt, usable);

            if (done >= n)
                break;
        }
        else
        {
            const auto r = rangeAt (done);

            if (usable (r) && advanceQuietGroup (s, terms, d, e + done, floatOfBits (r.lowest), floatOfBits (r.highest), length))
            {
                done += length;
                continue;
            }
        }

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

__attribute__ ((target ("avx2"), flatten)) int TransientDetector::skipQuietSamplesAvx2 (const BlockSettings& s, const TriggerTerms& terms,
                                                                                       State& d, const DetectorEnvelopes* e, int n) noexcept
{
    return skipQuietBody<true> (s, terms, d, e, n);
}

int TransientDetector::skipQuietSamplesBaseline (const BlockSettings& s, const TriggerTerms& terms, State& d,
                                                 const DetectorEnvelopes* e, int n) noexcept
{
    return skipQuietBody<false> (s, terms, d, e, n);
}

namespace detail
{
BitRange fastEnvelopeBitRangeScalar (const DetectorEnvelopes* e, int n) noexcept { return fastBitRange (e, n); }

__attribute__ ((target ("avx2"))) BitRange fastEnvelopeBitRangeAvx2 (const DetectorEnvelopes* e, int n) noexcept
{
    return n == TransientDetector::quietGroupSamples ? fastBitRangeOfGroupAvx2 (e) : fastBitRange (e, n);
}

float largestAboveScalar (float peak, const float* values, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        if (values[k] > peak)
            peak = values[k];

    return peak;
}
} // namespace detail

int TransientDetector::skipQuietSamples (const BlockSettings& s, const TriggerTerms& terms, State& d,
                                         const DetectorEnvelopes* e, int n) noexcept
{
    if (! terms.quietBoundsHold || d.warmUpCounter > 0 || n <= 0)
        return 0;

    return cpu::hasAvx2 ? skipQuietSamplesAvx2 (s, terms, d, e, n) : skipQuietSamplesBaseline (s, terms, d, e, n);
}

// _mm_max_ps (v, m) is v where v > m, as the one-at-a-time form; each lane ends with the largest
// of its values above peak, or peak, and so does the largest of the lanes.
namespace
{
__attribute__ ((target ("avx2"))) float largestAboveAvx2 (float peak, const float* values, int n) noexcept
{
    __m256 a = _mm256_set1_ps (peak), b = a, c = a, d = a;
    int k = 0;

    for (; k + 32 <= n; k += 32)
    {
        a = _mm256_max_ps (_mm256_loadu_ps (values + k), a);
        b = _mm256_max_ps (_mm256_loadu_ps (values + k + 8), b);
        c = _mm256_max_ps (_mm256_loadu_ps (values + k + 16), c);
        d = _mm256_max_ps (_mm256_loadu_ps (values + k + 24), d);
    }

    for (; k + 8 <= n; k += 8)
        a = _mm256_max_ps (_mm256_loadu_ps (values + k), a);

    // Every lane holds peak or a value above it, so their largest is the same in any order.
    const __m256 ab = _mm256_max_ps (_mm256_max_ps (a, b), _mm256_max_ps (c, d));
    __m128 x = _mm_max_ps (_mm256_castps256_ps128 (ab), _mm256_extractf128_ps (ab, 1));
    x = _mm_max_ps (x, _mm_movehl_ps (x, x));
    x = _mm_max_ss (x, _mm_shuffle_ps (x, x, 1));
    return detail::largestAboveScalar (_mm_cvtss_f32 (x), values + k, n - k);
}

float largestAboveSse (float peak, const float* values, int n) noexcept
{
    __m128 a = _mm_set1_ps (peak), b = a;
    int k = 0;

    for (; k + 8 <= n; k += 8)
    {
        a = _mm_max_ps (_mm_loadu_ps (values + k), a);
        b = _mm_max_ps (_mm_loadu_ps (values + k + 4), b);
    }

    __m128 x = _mm_max_ps (a, b);
    x = _mm_max_ps (x, _mm_movehl_ps (x, x));
    x = _mm_max_ss (x, _mm_shuffle_ps (x, x, 1));
    return detail::largestAboveScalar (_mm_cvtss_f32 (x), values + k, n - k);
}
} // namespace

float largestAbove (float peak, const float* values, int n) noexcept
{
    if (peak < 0.0f)
        return detail::largestAboveScalar (peak, values, n);

    return cpu::hasAvx2 ? largestAboveAvx2 (peak, values, n) : largestAboveSse (peak, values, n);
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
