#include "DetectorInputs.h"

#include "BlockSettings.h"
#include "Limit.h"

#include <array>
#include <immintrin.h>
#include <limits>

namespace corvane
{
static_assert (sizeof (DetectorEnvelopes) == 4 * sizeof (float), "the envelopes are stored as one SSE vector");

namespace
{
/** All bits but the sign: and-ed with a value, its magnitude. */
inline __m128 magnitudeMask() noexcept { return _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)); }

// One channel's three sections as a software pipeline: lane k runs section k one sample behind
// lane k - 1, taking that lane's output of the step before, so one four-lane step replaces three
// dependent scalar ones; each lane does exactly Biquad::process's operations in the same order.
// The fourth lane idles.
struct ChainLanes
{
    __m128 b0, b1, b2, a1, a2, s0, s1;
    __m128 y = _mm_setzero_ps(); // the last step's outputs: lane k holds section k's

    [[gnu::always_inline]] explicit ChainLanes (Biquad* const* sections) noexcept :
        b0 (_mm_setr_ps (sections[0]->b0, sections[1]->b0, sections[2]->b0, 0.0f)),
        b1 (_mm_setr_ps (sections[0]->b1, sections[1]->b1, sections[2]->b1, 0.0f)),
        b2 (_mm_setr_ps (sections[0]->b2, sections[1]->b2, sections[2]->b2, 0.0f)),
        a1 (_mm_setr_ps (sections[0]->a1, sections[1]->a1, sections[2]->a1, 0.0f)),
        a2 (_mm_setr_ps (sections[0]->a2, sections[1]->a2, sections[2]->a2, 0.0f)),
        s0 (_mm_setr_ps (sections[0]->s0, sections[1]->s0, sections[2]->s0, 0.0f)),
        s1 (_mm_setr_ps (sections[0]->s1, sections[1]->s1, sections[2]->s1, 0.0f))
    {
    }

    /** Step t: lane 0 takes x[t], lane k + 1 lane k's output of step t - 1 (lane k works on sample t - k). */
    [[gnu::always_inline]] void step (float input) noexcept
    {
        const __m128 shifted = _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (y), 4));
        const __m128 in = _mm_move_ss (shifted, _mm_set_ss (input));
        y = _mm_add_ps (_mm_mul_ps (b0, in), s0);
        s0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, in), _mm_mul_ps (a1, y)), s1);
        s1 = _mm_sub_ps (_mm_mul_ps (b2, in), _mm_mul_ps (a2, y));
    }

    /** A step in which only the lanes in busy have a sample; the others keep their state. Their
        output is meaningless, but it only ever moves on into a lane that is idle in the next
        step too (the idle lanes are the first ones and the last ones). */
    [[gnu::always_inline]] void partialStep (float input, __m128 busy) noexcept
    {
        const __m128 previous0 = s0, previous1 = s1;
        step (input);
        s0 = _mm_or_ps (_mm_and_ps (busy, s0), _mm_andnot_ps (busy, previous0));
        s1 = _mm_or_ps (_mm_and_ps (busy, s1), _mm_andnot_ps (busy, previous1));
    }

    [[gnu::always_inline]] void storeState (Biquad* const* sections) const noexcept
    {
        alignas (16) float state0[4], state1[4];
        _mm_store_ps (state0, s0);
        _mm_store_ps (state1, s1);

        for (int k = 0; k < 3; ++k)
        {
            sections[k]->s0 = state0[k];
            sections[k]->s1 = state1[k];
        }
    }
};

// The chains of every channel and the four followers in one loop, so their dependency chains
// overlap. Step t of the chains gives the low-pass output of sample t - 1 (lane 1) and the
// detection output of sample t - 2 (lane 2); the followers take sample t - 2 in the same step.
//
// The followers sit side by side in lanes (transient, fast, slow, floor), each lane with its
// scalar form's operations:
//   coefficient = input > follower ? attack : release
//   follower = (input - follower) * coefficient + follower
// and for the floor lane std::max (follower, minimum), which is _mm_max_ps (minimum, follower);
// the other lanes take the maximum with -inf, which leaves every value (NaN included) as it is.
template <int channels>
[[gnu::always_inline]] inline void detectorInputsBody (const DetectorInputRun& io, const EnvelopeRates& r,
                                                       DetectorEnvelopes& state, float previousTransient) noexcept
{
    constexpr float noMinimum = -std::numeric_limits<float>::infinity();
    const int n = io.n;
    const __m128 attack = _mm_setr_ps (r.transientAttack, r.fastAttack, r.slowAttack, r.floorAttack);
    const __m128 release = _mm_setr_ps (r.transientRelease, r.fastRelease, r.slowRelease, r.floorRelease);
    const __m128 minimum = _mm_setr_ps (noMinimum, noMinimum, noMinimum, r.floorMinimum);
    const __m128 scale = _mm_set1_ps (detectorTuning::levelScale);
    const __m128 highest = _mm_set1_ps (detectorTuning::maxLevel);
    const __m128 magnitude = magnitudeMask();

    auto chain = [&io] {
        if constexpr (channels == 1)
            return std::array<ChainLanes, 1> { ChainLanes (io.sections[0]) };
        else
            return std::array<ChainLanes, 2> { ChainLanes (io.sections[0]), ChainLanes (io.sections[1]) };
    }();
    __m128 followers = _mm_setr_ps (state.transient, state.fast, state.slow, state.floor);
    __m128 previous = _mm_set_ss (previousTransient);
    __m128 largestBefore = _mm_setzero_ps();

    // Locals, so the stores below can't be taken to change them.
    const float* input[channels];
    float* filtered[channels];

    for (int c = 0; c < channels; ++c)
    {
        input[c] = io.input[c];
        filtered[c] = io.filtered[c];
    }

    float* const levelOut = io.level;
    DetectorEnvelopes* const envelopesOut = io.envelopes;
    float* const transientOut = io.transientEnvelope;
    float* const slopeOut = io.transientSlope;

    // The followers take sample i: its level is lane 1 of the step before, its transient input
    // lane 2 of this step's.
    const auto followersStep = [&] (int i, __m128 largest) {
        // limit (levelScale * level, 0, maxLevel) in every lane: below 0 gives 0, above the top the top.
        const __m128 level = _mm_shuffle_ps (largestBefore, largestBefore, 0x55);
        const __m128 j = _mm_min_ps (highest, _mm_max_ps (_mm_setzero_ps(), _mm_mul_ps (scale, level)));
        const __m128 in = _mm_move_ss (j, _mm_movehl_ps (largest, largest));
        const __m128 rising = _mm_cmplt_ps (followers, in);
        const __m128 coefficient = _mm_or_ps (_mm_and_ps (rising, attack), _mm_andnot_ps (rising, release));
        followers = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (in, followers), coefficient), followers);
        followers = _mm_max_ps (minimum, followers);

        _mm_storeu_ps (reinterpret_cast<float*> (envelopesOut + i), followers);
        _mm_store_ss (transientOut + i, followers);
        _mm_store_ss (slopeOut + i, _mm_sub_ss (followers, previous));
        previous = followers;
    };

    // std::max (largest, m) is m where largest < m: _mm_max_ps (m, largest).
    const auto largerMagnitudes = [magnitude] (__m128 y, __m128 largest) { return _mm_max_ps (_mm_and_ps (y, magnitude), largest); };

    // Steps with lanes that have no sample: the first two and the last two.
    const auto partialStep = [&] (int t) {
        __m128 largest = _mm_setzero_ps();

        for (int c = 0; c < channels; ++c)
        {
            const auto busy = [t, n] (int lane) { return t - lane >= 0 && t - lane < n ? -1 : 0; };
            chain[c].partialStep (t < n ? input[c][t] : 0.0f, _mm_castsi128_ps (_mm_setr_epi32 (busy (0), busy (1), busy (2), 0)));
            largest = largerMagnitudes (chain[c].y, largest);

            if (t >= 1 && t <= n)
                _mm_store_ss (filtered[c] + t - 1, _mm_shuffle_ps (chain[c].y, chain[c].y, 0x55));
        }

        if (t >= 1 && t <= n)
            _mm_store_ss (levelOut + t - 1, _mm_shuffle_ps (largest, largest, 0x55));

        if (t >= 2)
            followersStep (t - 2, largest);

        largestBefore = largest;
    };

    int t = 0;

    for (; t < std::min (2, n + 2); ++t)
        partialStep (t);

    // Step t = i + 2 with every lane busy.
    for (int i = 0; i + 2 < n; ++i, ++t)
    {
        __m128 largest = _mm_setzero_ps();

        for (int c = 0; c < channels; ++c)
        {
            chain[c].step (input[c][i + 2]);
            largest = largerMagnitudes (chain[c].y, largest);
            _mm_store_ss (filtered[c] + i + 1, _mm_shuffle_ps (chain[c].y, chain[c].y, 0x55));
        }

        _mm_store_ss (levelOut + i + 1, _mm_shuffle_ps (largest, largest, 0x55));
        followersStep (i, largest);
        largestBefore = largest;
    }

    for (; t < n + 2; ++t)
        partialStep (t);

    for (int c = 0; c < channels; ++c)
        chain[c].storeState (io.sections[c]);

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, followers);
    state = { lanes[0], lanes[1], lanes[2], lanes[3] };
}

[[gnu::always_inline]] inline void detectorInputsOfChannels (const DetectorInputRun& io, const EnvelopeRates& r,
                                                             DetectorEnvelopes& state, float previousTransient) noexcept
{
    if (io.channels > 1)
        detectorInputsBody<2> (io, r, state, previousTransient);
    else
        detectorInputsBody<1> (io, r, state, previousTransient);
}

CORVANE_AVX2_FORM void detectorInputsAvx2 (const DetectorInputRun& io, const EnvelopeRates& r, DetectorEnvelopes& state,
                                           float previousTransient) noexcept
{
    detectorInputsOfChannels (io, r, state, previousTransient);
}

void detectorInputsBaseline (const DetectorInputRun& io, const EnvelopeRates& r, DetectorEnvelopes& state,
                             float previousTransient) noexcept
{
    detectorInputsOfChannels (io, r, state, previousTransient);
}

[[gnu::always_inline]] inline float guardBody (const float* in, int n, float* out) noexcept
{
    const __m128 magnitude = magnitudeMask();
    const __m128 maxInput = _mm_set1_ps (maxInputMagnitude);
    __m128 peaks = _mm_setzero_ps();
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const __m128 raw = _mm_loadu_ps (in + i);
        const __m128 x = _mm_and_ps (_mm_cmple_ps (_mm_and_ps (raw, magnitude), maxInput), raw);
        peaks = _mm_max_ps (_mm_and_ps (x, magnitude), peaks);
        _mm_storeu_ps (out + i, x);
    }

    // Magnitudes that are never NaN: their largest is the same in any order.
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    const float peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    return std::max (peak, guardInputRunPlain (in + i, n - i, out + i));
}

// The same operations eight samples at a time, sixteen per step; the rest as the baseline form.
CORVANE_AVX2_FORM float guardAvx2 (const float* in, int n, float* out) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 maxInput = _mm256_set1_ps (maxInputMagnitude);
    __m256 peaks[2] = { _mm256_setzero_ps(), _mm256_setzero_ps() };
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        for (int h = 0; h < 2; ++h)
        {
            const __m256 raw = _mm256_loadu_ps (in + i + 8 * h);
            const __m256 x = _mm256_and_ps (_mm256_cmp_ps (_mm256_and_ps (raw, magnitude), maxInput, _CMP_LE_OQ), raw);
            peaks[h] = _mm256_max_ps (_mm256_and_ps (x, magnitude), peaks[h]);
            _mm256_storeu_ps (out + i + 8 * h, x);
        }
    }

    // Magnitudes that are never NaN: their largest is the same in any order.
    const __m256 both = _mm256_max_ps (peaks[0], peaks[1]);
    __m128 p = _mm_max_ps (_mm256_castps256_ps128 (both), _mm256_extractf128_ps (both, 1));
    p = _mm_max_ps (p, _mm_movehl_ps (p, p));
    p = _mm_max_ss (p, _mm_shuffle_ps (p, p, 1));
    return std::max (_mm_cvtss_f32 (p), guardBody (in + i, n - i, out + i));
}

float guardBaseline (const float* in, int n, float* out) noexcept { return guardBody (in, n, out); }
} // namespace

float guardInputRun (const float* in, int n, float* out, Isa isa) noexcept
{
    return isa == Isa::avx2 ? guardAvx2 (in, n, out) : guardBaseline (in, n, out);
}

float guardInputRunPlain (const float* in, int n, float* out) noexcept
{
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        out[i] = usableInputSample (in[i]);
        peak = std::max (peak, std::abs (out[i]));
    }

    return peak;
}

void runDetectorInputs (const DetectorInputRun& io, const EnvelopeRates& r, DetectorEnvelopes& state, float previousTransient,
                        Isa isa) noexcept
{
    if (isa == Isa::avx2)
        detectorInputsAvx2 (io, r, state, previousTransient);
    else
        detectorInputsBaseline (io, r, state, previousTransient);
}

void runDetectorInputsPlain (const DetectorInputRun& io, const EnvelopeRates& r, DetectorEnvelopes& state,
                             float previousTransient) noexcept
{
    DetectorEnvelopes e = state;

    for (int i = 0; i < io.n; ++i)
    {
        float level = 0.0f, transientInput = 0.0f;

        for (int c = 0; c < io.channels; ++c)
        {
            Biquad* const* section = io.sections[c];
            const float filtered = section[1]->process (section[0]->process (io.input[c][i]));
            io.filtered[c][i] = filtered;
            level = std::max (level, std::abs (filtered));
            transientInput = std::max (transientInput, std::abs (section[2]->process (filtered)));
        }

        const float j = limit (detectorTuning::levelScale * level, 0.0f, detectorTuning::maxLevel);
        e.fast = (j - e.fast) * (j > e.fast ? r.fastAttack : r.fastRelease) + e.fast;
        e.slow = (j - e.slow) * (j > e.slow ? r.slowAttack : r.slowRelease) + e.slow;
        e.floor = std::max ((j - e.floor) * (j > e.floor ? r.floorAttack : r.floorRelease) + e.floor, r.floorMinimum);
        e.transient = (transientInput - e.transient) * (transientInput > e.transient ? r.transientAttack : r.transientRelease)
                      + e.transient;

        io.level[i] = level;
        io.envelopes[i] = e;
        io.transientEnvelope[i] = e.transient;
        io.transientSlope[i] = e.transient - previousTransient;
        previousTransient = e.transient;
    }

    state = e;
}
} // namespace corvane
