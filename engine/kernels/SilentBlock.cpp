/*
 * Tests whether every sample of a set of channels has all bits zero, and fills a buffer with one
 * value. Each has a plain loop and an SSE body compiled once per instruction set. The scan ORs raw
 * integer bits rather than comparing floats, because a float compare would count -0 as equal to 0.
 */
#include "SilentBlock.h"

#include "FloatBits.h"

#include <cstdint>
#include <immintrin.h>

namespace corvane
{
namespace
{
/** The bits of 16 samples ORed together. */
[[gnu::always_inline]] inline __m128i bitsOfSixteen (const float* x) noexcept
{
    const __m128i a = _mm_or_si128 (_mm_loadu_si128 ((const __m128i*) x), _mm_loadu_si128 ((const __m128i*) (x + 4)));
    const __m128i b = _mm_or_si128 (_mm_loadu_si128 ((const __m128i*) (x + 8)), _mm_loadu_si128 ((const __m128i*) (x + 12)));
    return _mm_or_si128 (a, b);
}

[[gnu::always_inline]] inline bool allZero (__m128i bits) noexcept
{
    // cmpeq_epi8 against zero sets all 16 byte flags only when every byte is zero, so the mask is
    // 0xffff exactly then.
    return _mm_movemask_epi8 (_mm_cmpeq_epi8 (bits, _mm_setzero_si128())) == 0xffff;
}

// The bits of 16 samples at a time, 64 between tests: this scan is most of what a silent block
// costs, and a signal stops it early.
[[gnu::always_inline]] inline bool allPositiveZeroBody (const float* const* channels, int channelCount, int count) noexcept
{
    constexpr int stride = 64;

    for (int c = 0; c < channelCount; ++c)
    {
        const float* x = channels[c];
        int i = 0;

        // Example: count = 100 runs one stride of 64, then two groups of 16 into any (ending at i
        // = 96), then four single samples.
        for (; i + stride <= count; i += stride)
            if (! allZero (_mm_or_si128 (_mm_or_si128 (bitsOfSixteen (x + i), bitsOfSixteen (x + i + 16)),
                                         _mm_or_si128 (bitsOfSixteen (x + i + 32), bitsOfSixteen (x + i + 48)))))
                return false;

        // Leftovers below 64 are only ORed together and tested once per channel, along with the
        // last single samples.
        __m128i any = _mm_setzero_si128();

        for (; i + 16 <= count; i += 16)
            any = _mm_or_si128 (any, bitsOfSixteen (x + i));

        std::uint32_t rest = 0;

        for (; i < count; ++i)
            rest |= bitsOf (x[i]);

        if (rest != 0 || ! allZero (any))
            return false;
    }

    return true;
}

[[gnu::always_inline]] inline void fillSamplesBody (float* out, int count, float value) noexcept
{
    const __m128 v = _mm_set1_ps (value);
    int i = 0;

    // Groups of 16, then of four, then single values, so any count ends at out[count - 1] without
    // writing past it.
    for (; i + 16 <= count; i += 16)
    {
        _mm_storeu_ps (out + i, v);
        _mm_storeu_ps (out + i + 4, v);
        _mm_storeu_ps (out + i + 8, v);
        _mm_storeu_ps (out + i + 12, v);
    }

    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (out + i, v);

    for (; i < count; ++i)
        out[i] = value;
}

CORVANE_AVX2_FORM bool allPositiveZeroAvx2 (const float* const* channels, int channelCount, int count) noexcept
{
    return allPositiveZeroBody (channels, channelCount, count);
}

bool allPositiveZeroBaseline (const float* const* channels, int channelCount, int count) noexcept
{
    return allPositiveZeroBody (channels, channelCount, count);
}

CORVANE_AVX2_FORM void fillSamplesAvx2 (float* out, int count, float value) noexcept { fillSamplesBody (out, count, value); }

void fillSamplesBaseline (float* out, int count, float value) noexcept { fillSamplesBody (out, count, value); }
} // namespace

// Any isa other than avx2 takes the baseline form, and the processor is not checked here.
bool allPositiveZero (const float* const* channels, int channelCount, int count, Isa isa) noexcept
{
    return isa == Isa::avx2 ? allPositiveZeroAvx2 (channels, channelCount, count)
                            : allPositiveZeroBaseline (channels, channelCount, count);
}

// A channelCount or count of zero returns true, as the vector form does.
bool allPositiveZeroPlain (const float* const* channels, int channelCount, int count) noexcept
{
    for (int c = 0; c < channelCount; ++c)
        for (int i = 0; i < count; ++i)
            if (bitsOf (channels[c][i]) != 0)
                return false;

    return true;
}

void fillSamples (float* out, int count, float value, Isa isa) noexcept
{
    if (isa == Isa::avx2)
        fillSamplesAvx2 (out, count, value);
    else
        fillSamplesBaseline (out, count, value);
}

void fillSamplesPlain (float* out, int count, float value) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = value;
}
} // namespace corvane
