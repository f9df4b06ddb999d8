/*
 * Checks that sample values are numbers within a magnitude limit, and copies values while skipping
 * NaNs. The check has a plain loop and an SSE body compiled once per instruction set.
 */
#include "SampleValues.h"

#include <cmath>
#include <immintrin.h>

namespace corvane
{
namespace
{
/** Sixteen values at a time with one test at the end: a decoded file is almost always clean. */
[[gnu::always_inline]] inline bool withinMagnitudeBody (const float* x, int count, float limit) noexcept
{
    int i = 0;

    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 bound = _mm_set1_ps (limit);
    // There are four separate flag vectors, one per group of four values, so each OR does not wait
    // on the previous load's result.
    __m128 flags[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };

    for (; i + 16 <= count; i += 16)
        for (int j = 0; j < 4; ++j)
            flags[j] = _mm_or_ps (flags[j], _mm_cmpnle_ps (_mm_and_ps (_mm_loadu_ps (x + i + 4 * j), magnitude), bound));

    const bool outside = _mm_movemask_ps (_mm_or_ps (_mm_or_ps (flags[0], flags[1]), _mm_or_ps (flags[2], flags[3]))) != 0;
    // The last values below 16 reach the plain loop only when the vector part found nothing. A
    // count below 16 goes there entirely.
    return ! outside && allWithinMagnitudePlain (x + i, count - i, limit);
}

CORVANE_AVX2_FORM bool withinMagnitudeAvx2 (const float* x, int count, float limit) noexcept
{
    return withinMagnitudeBody (x, count, limit);
}

bool withinMagnitudeBaseline (const float* x, int count, float limit) noexcept { return withinMagnitudeBody (x, count, limit); }

} // namespace

bool allWithinMagnitude (const float* x, int count, float limit, Isa isa) noexcept
{
    return isa == Isa::avx2 ? withinMagnitudeAvx2 (x, count, limit) : withinMagnitudeBaseline (x, count, limit);
}

bool allWithinMagnitudePlain (const float* x, int count, float limit) noexcept
{
    for (int i = 0; i < count; ++i)
        if (! (std::abs (x[i]) <= limit))
            return false;

    return true;
}

void copyNumbersPlain (float* into, const float* from, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (! std::isnan (from[i]))
            into[i] = from[i];
}
} // namespace corvane
