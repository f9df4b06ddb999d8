#include "ResampleLinear.h"

#include <algorithm>
#include <immintrin.h>

namespace corvane
{
namespace
{
/** Any x86-64: positions in blocks, two IEEE divisions at a time, then each channel blended
    from the block. */
void resampleBaseline (const float* const* x, float* const* y, int channels, const ResampleLayout& r) noexcept
{
    const int n = r.inputFrames;
    const int m = r.outputFrames;

    constexpr int blockSize = 256;
    alignas (16) int index0[blockSize];
    alignas (16) int index1[blockSize];
    alignas (16) float fraction[blockSize];

    const int whole = m - m % blockSize;

    for (int k0 = 0; k0 < whole; k0 += blockSize)
    {
        // The clamps keep the scalar operand order, so a NaN position gives index 0.
        const __m128d divisor = _mm_set1_pd (r.ratio);
        const __m128d last = _mm_set1_pd ((double) (n - 1));
        const __m128d zero = _mm_setzero_pd();
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d two = _mm_set1_pd (2.0);
        __m128d k = _mm_set_pd ((double) k0 + 1.0, (double) k0);

        for (int j = 0; j < blockSize; j += 2)
        {
            const __m128d pos = _mm_div_pd (k, divisor);
            const __m128i i0 = _mm_cvttpd_epi32 (_mm_max_pd (_mm_min_pd (last, pos), zero));
            const __m128d i0d = _mm_cvtepi32_pd (i0);
            const __m128i i1 = _mm_cvttpd_epi32 (_mm_min_pd (_mm_add_pd (i0d, one), last));
            const __m128 frac = _mm_cvtpd_ps (_mm_sub_pd (pos, i0d));

            _mm_storel_epi64 (reinterpret_cast<__m128i*> (index0 + j), i0);
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (index1 + j), i1);
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (fraction + j), _mm_castps_si128 (frac));
            k = _mm_add_pd (k, two);
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = x[ch];
            float* out = y[ch] + k0;

            for (int j = 0; j < blockSize; j += 4)
            {
                const __m128 a = _mm_setr_ps (in[index0[j]], in[index0[j + 1]], in[index0[j + 2]], in[index0[j + 3]]);
                const __m128 b = _mm_setr_ps (in[index1[j]], in[index1[j + 1]], in[index1[j + 2]], in[index1[j + 3]]);
                _mm_storeu_ps (out + j, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (b, a), _mm_load_ps (fraction + j)), a));
            }
        }
    }

    resampleLinearPlain (x, y, channels, r, whole, m);
}

/** k / ratio, bit for bit, from the correctly rounded reciprocal: q0 = k * reciprocal is within
    a few ulps; one correction step q + (k - q * ratio) * reciprocal (residual and step each
    fused, so rounded once) makes it faithful, and a second one then lands on the correctly
    rounded quotient (Markstein's theorem), i.e. on the bits of the IEEE division. Needs normal
    numbers throughout (divisionFreeFormHolds). */
CORVANE_AVX2_FORM inline __m256d quotientAvx2 (__m256d k, __m256d ratio, __m256d reciprocal)
{
    const __m256d q0 = _mm256_mul_pd (k, reciprocal);
    const __m256d q1 = _mm256_fmadd_pd (_mm256_fnmadd_pd (q0, ratio, k), reciprocal, q0);
    return _mm256_fmadd_pd (_mm256_fnmadd_pd (q1, ratio, k), reciprocal, q1);
}

/** AVX2 with FMA, eight positions at a time without a division (quotientAvx2). The blend stays
    a separate subtract, multiply and add. Where the eight input indices lie within 16 samples
    they come from unaligned loads and a permute instead of a gather. */
CORVANE_AVX2_FORM void resampleAvx2 (const float* const* x, float* const* y, int channels, const ResampleLayout& r) noexcept
{
    const int n = r.inputFrames;
    const int m = r.outputFrames;
    const int whole = m - m % 8;
    constexpr int outputPrefetchDistance = 512;

    const __m256d ratio = _mm256_set1_pd (r.ratio);
    const __m256d reciprocal = _mm256_set1_pd (1.0 / r.ratio);
    const __m256d last = _mm256_set1_pd ((double) (n - 1));
    const __m256d zero = _mm256_setzero_pd();
    const __m256d eight = _mm256_set1_pd (8.0);
    const __m256i seven = _mm256_set1_epi32 (7);
    const __m256i lastIndex = _mm256_set1_epi32 (n - 1);
    const __m256i oneIndex = _mm256_set1_epi32 (1);

    __m256d kLow = _mm256_setr_pd (0.0, 1.0, 2.0, 3.0);
    __m256d kHigh = _mm256_setr_pd (4.0, 5.0, 6.0, 7.0);

    for (int k0 = 0; k0 < whole; k0 += 8)
    {
        const __m256d posLow = quotientAvx2 (kLow, ratio, reciprocal);
        const __m256d posHigh = quotientAvx2 (kHigh, ratio, reciprocal);
        kLow = _mm256_add_pd (kLow, eight);
        kHigh = _mm256_add_pd (kHigh, eight);

        const __m128i i0Low = _mm256_cvttpd_epi32 (_mm256_max_pd (_mm256_min_pd (last, posLow), zero));
        const __m128i i0High = _mm256_cvttpd_epi32 (_mm256_max_pd (_mm256_min_pd (last, posHigh), zero));
        const __m128 fracLow = _mm256_cvtpd_ps (_mm256_sub_pd (posLow, _mm256_cvtepi32_pd (i0Low)));
        const __m128 fracHigh = _mm256_cvtpd_ps (_mm256_sub_pd (posHigh, _mm256_cvtepi32_pd (i0High)));
        const __m256 frac = _mm256_set_m128 (fracHigh, fracLow);
        const __m256i i0 = _mm256_set_m128i (i0High, i0Low);

        // Indices grow with k: the first lane is the smallest, the last the largest.
        const int first = _mm_cvtsi128_si32 (i0Low);
        const int lastOfBlock = _mm_extract_epi32 (i0High, 3);
        const int span = lastOfBlock - first;
        const __m256i offset = _mm256_sub_epi32 (i0, _mm256_set1_epi32 (first));

        // The output is fresh memory, out of every cache: asking for its lines well ahead of the
        // stores keeps them from waiting on each fetch.
        if ((k0 & 15) == 0 && k0 + outputPrefetchDistance < m)
            for (int ch = 0; ch < channels; ++ch)
                __builtin_prefetch (y[ch] + k0 + outputPrefetchDistance, 1, 3);

        if (span <= 7 && first + 8 < n)
        {
            // Every i1 is i0 + 1 here (the last i0 is below n - 1).
            for (int ch = 0; ch < channels; ++ch)
            {
                const float* in = x[ch] + first;
                const __m256 a = _mm256_permutevar8x32_ps (_mm256_loadu_ps (in), offset);
                const __m256 b = _mm256_permutevar8x32_ps (_mm256_loadu_ps (in + 1), offset);
                _mm256_storeu_ps (y[ch] + k0, _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (b, a), frac), a));
            }
        }
        else if (span <= 15 && first + 16 < n)
        {
            const __m256 upper = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (offset, seven));

            for (int ch = 0; ch < channels; ++ch)
            {
                const float* in = x[ch] + first;
                const __m256 a = _mm256_blendv_ps (_mm256_permutevar8x32_ps (_mm256_loadu_ps (in), offset),
                                                   _mm256_permutevar8x32_ps (_mm256_loadu_ps (in + 8), offset), upper);
                const __m256 b = _mm256_blendv_ps (_mm256_permutevar8x32_ps (_mm256_loadu_ps (in + 1), offset),
                                                   _mm256_permutevar8x32_ps (_mm256_loadu_ps (in + 9), offset), upper);
                _mm256_storeu_ps (y[ch] + k0, _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (b, a), frac), a));
            }
        }
        else
        {
            const __m256i i1 = _mm256_min_epi32 (_mm256_add_epi32 (i0, oneIndex), lastIndex);

            for (int ch = 0; ch < channels; ++ch)
            {
                const __m256 a = _mm256_i32gather_ps (x[ch], i0, 4);
                const __m256 b = _mm256_i32gather_ps (x[ch], i1, 4);
                _mm256_storeu_ps (y[ch] + k0, _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (b, a), frac), a));
            }
        }
    }

    resampleLinearPlain (x, y, channels, r, whole, m);
}

} // namespace

void resampleLinear (const float* const* x, float* const* y, int channels, const ResampleLayout& r, Isa isa) noexcept
{
    if (isa == Isa::avx2 && divisionFreeFormHolds (r.ratio))
        resampleAvx2 (x, y, channels, r);
    else
        resampleBaseline (x, y, channels, r);
}

void resampleLinearPlain (const float* const* x, float* const* y, int channels, const ResampleLayout& r, int from, int to) noexcept
{
    const int n = r.inputFrames;

    for (int k = from; k < to; ++k)
    {
        const double pos = (double) k / r.ratio;
        const double below = (double) (n - 1) < pos ? (double) (n - 1) : pos;
        const int i0 = below > 0.0 ? (int) below : 0;
        const int i1 = std::min (i0 + 1, n - 1);
        const float frac = (float) (pos - (double) i0);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float a = x[ch][i0];
            y[ch][k] = (x[ch][i1] - a) * frac + a;
        }
    }
}

CORVANE_AVX2_FORM void divideWithoutDivision (const double* k, double* quotient, int count, double ratio) noexcept
{
    const __m256d r = _mm256_set1_pd (ratio);
    const __m256d reciprocal = _mm256_set1_pd (1.0 / ratio);

    for (int i = 0; i + 4 <= count; i += 4)
        _mm256_storeu_pd (quotient + i, quotientAvx2 (_mm256_loadu_pd (k + i), r, reciprocal));
}
} // namespace corvane
