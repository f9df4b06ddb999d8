#pragma once

// Checks on sample and parameter values.

#include "Isa.h"

#include <immintrin.h>

namespace corvane
{
/** True when every value is a number of magnitude at most limit (a NaN is not). */
bool allWithinMagnitude (const float* x, int count, float limit, Isa = hostIsa) noexcept;

/** allWithinMagnitude one value at a time: the form every other must answer alike. */
bool allWithinMagnitudePlain (const float* x, int count, float limit) noexcept;

/** copyNumbers one value at a time. */
void copyNumbersPlain (float* into, const float* from, int count) noexcept;

/** into[i] = from[i] for i < count, except where from[i] is a NaN: there into[i] keeps its value.
    Inline, for a count known when compiling, in SSE2 (which every x86-64 runs): every block reads
    its parameters this way, and a call with a loop cost more than the work. */
template <int count>
inline void copyNumbers (float* into, const float* from) noexcept
{
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const __m128 v = _mm_loadu_ps (from + i);
        const __m128 nan = _mm_cmpunord_ps (v, v);
        _mm_storeu_ps (into + i, _mm_or_ps (_mm_and_ps (nan, _mm_loadu_ps (into + i)), _mm_andnot_ps (nan, v)));
    }

    for (; i < count; ++i)
        if (from[i] == from[i])
            into[i] = from[i];
}
} // namespace corvane
