#include "Peaks.h"

#include <immintrin.h>

namespace corvane
{
// _mm_max_ps (v, m) is v where v > m, as the plain form; each lane ends with the largest of its
// values above peak, or peak, and so does the largest of the lanes.
namespace
{
CORVANE_AVX2_FORM float largestAboveAvx2 (float peak, const float* values, int n) noexcept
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
    return largestAbovePlain (_mm_cvtss_f32 (x), values + k, n - k);
}

float largestAboveBaseline (float peak, const float* values, int n) noexcept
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
    return largestAbovePlain (_mm_cvtss_f32 (x), values + k, n - k);
}
} // namespace

float largestAbove (float peak, const float* values, int n, Isa isa) noexcept
{
    if (peak < 0.0f)
        return largestAbovePlain (peak, values, n);

    return isa == Isa::avx2 ? largestAboveAvx2 (peak, values, n) : largestAboveBaseline (peak, values, n);
}

float largestAbovePlain (float peak, const float* values, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        if (values[k] > peak)
            peak = values[k];

    return peak;
}
} // namespace corvane
