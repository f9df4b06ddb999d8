#pragma once

// Loudness of a decoded sample: the root mean square over every value, summed in one float
// channel by channel, and the same for eight samples at once with the bits unchanged.

#include <juce_audio_basics/juce_audio_basics.h>

#include "CpuFeatures.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

namespace corvane
{
namespace detail
{
/** Where one buffer's running sum of squares has got to: channel by channel, sample by sample. */
struct SquareSumCursor
{
    const juce::AudioBuffer<float>* buffer = nullptr;
    int channel = 0;
    int index = 0;
    float sum = 0.0f;

    bool done() const noexcept { return buffer->getNumSamples() <= 0 || channel >= buffer->getNumChannels(); }
    int leftInChannel() const noexcept { return buffer->getNumSamples() - index; }
    const float* read() const noexcept { return buffer->getReadPointer (channel) + index; }

    void advance (int run) noexcept
    {
        index += run;

        if (index >= buffer->getNumSamples())
        {
            index = 0;
            ++channel;
        }
    }

    void finish() noexcept
    {
        for (; ! done(); advance (leftInChannel()))
        {
            const float* x = read();
            const int run = leftInChannel();
            float s = sum; // a local, so the stores can't be taken to change the samples

            for (int i = 0; i < run; ++i)
                s += x[i] * x[i];

            sum = s;
        }
    }

    float rms() const noexcept
    {
        const long long count = (long long) buffer->getNumChannels() * buffer->getNumSamples();
        return count < 1 ? 0.0f : std::sqrt (sum / (float) count);
    }
};

/** sum[b] += x[b][i] * x[b][i] for i in [0, count), one buffer's additions in sample order. */
template <int numBuffers>
inline void addSquaresOfEachScalar (const float* const* x, float* sum, int from, int count) noexcept
{
    for (int i = from; i < count; ++i)
        for (int b = 0; b < numBuffers; ++b)
            sum[b] += x[b][i] * x[b][i];
}

/** addSquaresOfEachScalar for eight buffers with one buffer per lane: eight samples of each
    are squared, the 8 x 8 block is transposed, and its columns are added in sample order, so
    every lane makes the scalar additions one by one. The scalar form spends most of its time
    moving lanes out of the squared vectors. */
__attribute__ ((target ("avx"))) inline void addSquaresOfEightAvx (const float* const* x, float* sum, int count) noexcept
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
    addSquaresOfEachScalar<8> (x, sum, i, count);
}

template <int numBuffers>
inline void addSquaresOfEach (const float* const* x, float* sum, int count) noexcept
{
    if constexpr (numBuffers == 8)
    {
        if (cpu::hasAvx)
        {
            addSquaresOfEightAvx (x, sum, count);
            return;
        }
    }

    addSquaresOfEachScalar<numBuffers> (x, sum, 0, count);
}
} // namespace detail

/** Root mean square over every sample of every channel, summed in one float channel by channel. */
inline float computeRms (const juce::AudioBuffer<float>& buffer)
{
    detail::SquareSumCursor cursor;
    cursor.buffer = &buffer;
    cursor.finish();
    return cursor.rms();
}

/** computeRms of several buffers at once. Each sum is still one float added in the same order;
    the chains only interleave, so their additions overlap instead of waiting on each other. */
template <int numBuffers>
inline void computeRmsOfEach (const juce::AudioBuffer<float>* const (&buffers)[numBuffers], float (&results)[numBuffers])
{
    detail::SquareSumCursor c[numBuffers];

    for (int b = 0; b < numBuffers; ++b)
        c[b].buffer = buffers[b];

    auto anyDone = [&c] {
        for (const auto& cursor : c)
            if (cursor.done())
                return true;

        return false;
    };

    while (! anyDone())
    {
        int run = c[0].leftInChannel();
        const float* x[numBuffers];
        float sum[numBuffers];

        for (int b = 0; b < numBuffers; ++b)
        {
            run = std::min (run, c[b].leftInChannel());
            x[b] = c[b].read();
            sum[b] = c[b].sum;
        }

        detail::addSquaresOfEach<numBuffers> (x, sum, run);

        for (int b = 0; b < numBuffers; ++b)
        {
            c[b].sum = sum[b];
            c[b].advance (run);
        }
    }

    for (int b = 0; b < numBuffers; ++b)
    {
        c[b].finish();
        results[b] = c[b].rms();
    }
}
} // namespace corvane
