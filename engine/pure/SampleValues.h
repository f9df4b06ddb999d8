#pragma once

// Checks on decoded sample values.

#include <cmath>

#include <immintrin.h>

namespace corvane
{
/** True when every value is a number of magnitude at most limit (a NaN is not). Four values at
    a time with one test at the end: a decoded file is almost always clean. */
inline bool allWithinMagnitude (const float* x, int count, float limit) noexcept
{
    int i = 0;
    bool outside = false;

    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 bound = _mm_set1_ps (limit);
    __m128 flags[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };

    for (; i + 16 <= count; i += 16)
        for (int j = 0; j < 4; ++j)
            flags[j] = _mm_or_ps (flags[j], _mm_cmpnle_ps (_mm_and_ps (_mm_loadu_ps (x + i + 4 * j), magnitude), bound));

    outside = _mm_movemask_ps (_mm_or_ps (_mm_or_ps (flags[0], flags[1]), _mm_or_ps (flags[2], flags[3]))) != 0;

    for (; i < count; ++i)
        outside = outside || ! (std::abs (x[i]) <= limit);

    return ! outside;
}
} // namespace corvane
