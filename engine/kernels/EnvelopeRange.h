#pragma once

// The smallest and largest fast envelope of a group of samples, as bit patterns: what proves a
// group of samples free of hits. Inline, because the detector's quiet-sample scan is built once
// per instruction set with these inside it.

#include "DetectorInputs.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace corvane
{
/** The smallest and largest bit pattern, as signed integers, of some fast envelopes. Where every
    one has its sign bit clear and is not NaN, these are the bits of its smallest and largest
    value, since such floats order like their patterns. */
struct BitRange
{
    std::int32_t lowest = 0;
    std::int32_t highest = 0;
};

/** The range of the fast envelopes of e[0, n), one at a time. */
[[gnu::always_inline]] inline BitRange fastEnvelopeBitRangePlain (const DetectorEnvelopes* e, int n) noexcept
{
    BitRange r { INT_MAX, INT_MIN };

    for (int k = 0; k < n; ++k)
    {
        std::int32_t bits;
        std::memcpy (&bits, &e[k].fast, sizeof bits);
        r.lowest = std::min (r.lowest, bits);
        r.highest = std::max (r.highest, bits);
    }

    return r;
}

/** The range of the fast envelopes of e[0, 16), AVX2 form: two samples' envelopes per register,
    their fast envelopes in lanes 1 and 5. */
CORVANE_AVX2_FORM inline BitRange fastEnvelopeBitRangeOfSixteenAvx2 (const DetectorEnvelopes* e) noexcept
{
    static_assert (sizeof (DetectorEnvelopes) == 16 && offsetof (DetectorEnvelopes, fast) == 4);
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
} // namespace corvane
