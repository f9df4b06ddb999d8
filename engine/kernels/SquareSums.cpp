#include "SquareSums.h"

#include <immintrin.h>

namespace corvane
{
namespace
{
/** One buffer per lane: eight samples of each are squared, the 8 x 8 block is transposed, and its
    columns are added in sample order, so every lane makes the plain additions one by one. The
    plain form spends most of its time moving lanes out of the squared vectors. */
CORVANE_AVX2_FORM void addSquaresOfEightAvx2 (const float* const* x, float* sum, int count) noexcept
{
    __m256 acc = _mm256_loadu_ps (sum);
    int i = 0;

    for (; i + 8 <= count; i += 8)
    {
        __m256 sq[8];

        for (int b = 0; b < 8; ++b)
        {
            const __m256 v = _mm256_loadu_ps (x[b] + i);
            sq[b] = _mm256_mul_ps (v, v);
        }

        const __m256 t0 = _mm256_unpacklo_ps (sq[0], sq[1]), t1 = _mm256_unpackhi_ps (sq[0], sq[1]);
        const __m256 t2 = _mm256_unpacklo_ps (sq[2], sq[3]), t3 = _mm256_unpackhi_ps (sq[2], sq[3]);
        const __m256 t4 = _mm256_unpacklo_ps (sq[4], sq[5]), t5 = _mm256_unpackhi_ps (sq[4], sq[5]);
        const __m256 t6 = _mm256_unpacklo_ps (sq[6], sq[7]), t7 = _mm256_unpackhi_ps (sq[6], sq[7]);
        const __m256 u0 = _mm256_shuffle_ps (t0, t2, 0x44), u1 = _mm256_shuffle_ps (t0, t2, 0xee);
        const __m256 u2 = _mm256_shuffle_ps (t1, t3, 0x44), u3 = _mm256_shuffle_ps (t1, t3, 0xee);
        const __m256 u4 = _mm256_shuffle_ps (t4, t6, 0x44), u5 = _mm256_shuffle_ps (t4, t6, 0xee);
        const __m256 u6 = _mm256_shuffle_ps (t5, t7, 0x44), u7 = _mm256_shuffle_ps (t5, t7, 0xee);

        // Column j holds sample i + j of buffers 0..7; the additions go in j order.
        acc = _mm256_add_ps (acc, _mm256_permute2f128_ps (u0, u4, 0x20));
        acc = _mm256_add_ps (acc, _mm256_permute2f128_ps (u1, u5, 0x20));
        acc = _mm256_add_ps (acc, _mm256_permute2f128_ps (u2, u6, 0x20));
        acc = _mm256_add_ps (acc, _mm256_permute2f128_ps (u3, u7, 0x20));
        acc = _mm256_add_ps (acc, _mm256_permute2f128_ps (u0, u4, 0x31));
        acc = _mm256_add_ps (acc, _mm256_permute2f128_ps (u1, u5, 0x31));
        acc = _mm256_add_ps (acc, _mm256_permute2f128_ps (u2, u6, 0x31));
        acc = _mm256_add_ps (acc, _mm256_permute2f128_ps (u3, u7, 0x31));
    }

    _mm256_storeu_ps (sum, acc);
    const float* rest[8];

    for (int b = 0; b < 8; ++b)
        rest[b] = x[b] + i;

    addSquaresOfEightPlain (rest, sum, count - i);
}

} // namespace

void addSquaresOfEight (const float* const* x, float* sum, int count, Isa isa) noexcept
{
    // The baseline form is the plain one: in SSE lanes the transposition costs what it saves.
    if (isa == Isa::avx2)
        addSquaresOfEightAvx2 (x, sum, count);
    else
        addSquaresOfEightPlain (x, sum, count);
}

void addSquaresOfEightPlain (const float* const* x, float* sum, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 8; ++b)
            sum[b] += x[b][i] * x[b][i];
}
} // namespace corvane
