/*
 * Mixes each channel's dry and voice samples into the output buffers and tracks the running output
 * peak. There is a plain per-sample loop and an SSE body that is compiled twice, once per
 * instruction set, and mixChunk picks between them by isa. The vector body handles whole groups of
 * four and passes the remaining samples, with its peak so far, to mixChunkPlain. A caller chains
 * chunks by feeding each returned peak into the next call.
 */
#include "Mix.h"

#include <immintrin.h>

namespace corvane
{
namespace
{
/** Four samples at a time: each lane does the plain arithmetic in the same order. The peak keeps,
    per sample, std::max (|right|, |left|) when that is not NaN; the largest of those is the same
    whichever lane found it, so the lanes' peaks are combined at the end. */
[[gnu::always_inline]] inline float mixBody (const float* dryLeft, const float* dryRight, const float* voiceLeft,
                                             const float* voiceRight, int n, float dryGain, float mix, float outputGain,
                                             float* outL, float* outR, float peak) noexcept
{
    // i marks where the vector part stops. It stays 0 when n < 4, so the plain loop handles the
    // whole chunk and peak passes through untouched.
    int i = 0;

    if (n >= 4)
    {
        const __m128 dryGain4 = _mm_set1_ps (dryGain);
        const __m128 mix4 = _mm_set1_ps (mix);
        const __m128 outputGain4 = _mm_set1_ps (outputGain);
        // Every bit but the sign: ANDing with it gives |x| without a branch, as std::abs does.
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto mix4Of = [&] (const float* dry, const float* voice) {
            // Same operation order as mixSample: dryGain * dry, then voice * mix, their sum, then
            // the output gain.
            return _mm_mul_ps (_mm_add_ps (_mm_mul_ps (dryGain4, _mm_loadu_ps (dry)), _mm_mul_ps (_mm_loadu_ps (voice), mix4)),
                               outputGain4);
        };
        __m128 peak4 = _mm_set1_ps (peak);

        // Example: n = 10 runs i = 0 and i = 4, which leaves i = 8 and two samples for the plain
        // tail.
        for (; i + 4 <= n; i += 4)
        {
            const __m128 left = mix4Of (dryLeft + i, voiceLeft + i);
            const __m128 right = mix4Of (dryRight + i, voiceRight + i);
            // std::max (a, b) is b < a ? a : b, which is _mm_max_ps (a, b) with its operands swapped.
            const __m128 larger = _mm_max_ps (_mm_and_ps (left, magnitude), _mm_and_ps (right, magnitude));
            // larger goes first and peak second, as std::max (peak, larger) compares them, so a
            // NaN in larger keeps that lane's old peak.
            peak4 = _mm_max_ps (larger, peak4);
            _mm_storeu_ps (outL + i, left);

            // The right channel is still read and still counts toward the peak when outR is null;
            // only its store is skipped.
            if (outR != nullptr)
                _mm_storeu_ps (outR + i, right);
        }

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, peak4);
        peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    }

    // The tail starts from the combined peak, so the per-sample chain continues as if every
    // earlier sample had gone one at a time.
    return mixChunkPlain (dryLeft + i, dryRight + i, voiceLeft + i, voiceRight + i, n - i, dryGain, mix, outputGain, outL + i,
                          outR != nullptr ? outR + i : nullptr, peak);
}

CORVANE_AVX2_FORM float mixAvx2 (const float* dryLeft, const float* dryRight, const float* voiceLeft, const float* voiceRight,
                                 int n, float dryGain, float mix, float outputGain, float* outL, float* outR, float peak) noexcept
{
    return mixBody (dryLeft, dryRight, voiceLeft, voiceRight, n, dryGain, mix, outputGain, outL, outR, peak);
}

float mixBaseline (const float* dryLeft, const float* dryRight, const float* voiceLeft, const float* voiceRight,
                   int n, float dryGain, float mix, float outputGain, float* outL, float* outR, float peak) noexcept
{
    return mixBody (dryLeft, dryRight, voiceLeft, voiceRight, n, dryGain, mix, outputGain, outL, outR, peak);
}
} // namespace

// Any isa other than avx2 takes the baseline form. Whether the processor can run the chosen form
// is not checked here.
float mixChunk (const float* dryLeft, const float* dryRight, const float* voiceLeft, const float* voiceRight, int n,
                float dryGain, float mix, float outputGain, float* outL, float* outR, float peak, Isa isa) noexcept
{
    return isa == Isa::avx2 ? mixAvx2 (dryLeft, dryRight, voiceLeft, voiceRight, n, dryGain, mix, outputGain, outL, outR, peak)
                            : mixBaseline (dryLeft, dryRight, voiceLeft, voiceRight, n, dryGain, mix, outputGain, outL, outR, peak);
}

float mixChunkPlain (const float* dryLeft, const float* dryRight, const float* voiceLeft, const float* voiceRight, int n,
                     float dryGain, float mix, float outputGain, float* outL, float* outR, float peak) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float left = mixSample (dryLeft[i], voiceLeft[i], dryGain, mix, outputGain);
        const float right = mixSample (dryRight[i], voiceRight[i], dryGain, mix, outputGain);
        peak = mixPeak (peak, left, right);
        outL[i] = left;

        if (outR != nullptr)
            outR[i] = right;
    }

    return peak;
}
} // namespace corvane
