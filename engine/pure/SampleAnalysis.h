#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// x86-64 only: SSE2 is part of it, AVX2 with FMA is chosen at run time.
#if ! defined(__x86_64__) || ! (defined(__GNUC__) || defined(__clang__))
#error "The resampler is written for x86-64 with GCC or Clang."
#endif

#include <immintrin.h>

namespace corvane
{
namespace detail
{
struct ResampleLayout
{
    double ratio = 1.0;
    int inputFrames = 0;
    int outputFrames = 0;
};

/** Output samples [from, to) of every channel, one position at a time exactly as written:
    pos = k / ratio in double, both indices clamped to the last input, the fraction rounded to
    float and the blend in float. A NaN position gives index 0. */
inline void resampleRange (const float* const* x, float* const* y, int channels, const ResampleLayout& r, int from, int to)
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

/** Any x86-64: positions in blocks, two IEEE divisions at a time, then each channel blended
    from the block. */
inline void resampleBaseline (const float* const* x, float* const* y, int channels, const ResampleLayout& r)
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

    resampleRange (x, y, channels, r, whole, m);
}

/** k / ratio, bit for bit, from the correctly rounded reciprocal: q0 = k * reciprocal is within
    a few ulps; one correction step q + (k - q * ratio) * reciprocal (residual and step each
    fused, so rounded once) makes it faithful, and a second one then lands on the correctly
    rounded quotient (Markstein's theorem), i.e. on the bits of the IEEE division. Needs normal
    numbers throughout (divisionFreeFormHolds). */
__attribute__ ((target ("avx2,fma"))) inline __m256d quotientAvx2 (__m256d k, __m256d ratio, __m256d reciprocal)
{
    const __m256d q0 = _mm256_mul_pd (k, reciprocal);
    const __m256d q1 = _mm256_fmadd_pd (_mm256_fnmadd_pd (q0, ratio, k), reciprocal, q0);
    return _mm256_fmadd_pd (_mm256_fnmadd_pd (q1, ratio, k), reciprocal, q1);
}

/** quotientAvx2 over an array whose length is a multiple of four (the tests hold it against
    the division). */
__attribute__ ((target ("avx2,fma"))) inline void divideWithoutDivision (const double* k, double* quotient, int count, double ratio)
{
    const __m256d r = _mm256_set1_pd (ratio);
    const __m256d reciprocal = _mm256_set1_pd (1.0 / ratio);

    for (int i = 0; i + 4 <= count; i += 4)
        _mm256_storeu_pd (quotient + i, quotientAvx2 (_mm256_loadu_pd (k + i), r, reciprocal));
}

/** AVX2 with FMA, eight positions at a time without a division (quotientAvx2). The blend stays
    a separate subtract, multiply and add. Where the eight input indices lie within 16 samples
    they come from unaligned loads and a permute instead of a gather. */
__attribute__ ((target ("avx2,fma"))) inline void resampleAvx2 (const float* const* x, float* const* y, int channels,
                                                                const ResampleLayout& r)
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

    resampleRange (x, y, channels, r, whole, m);
}

/** The division-free form needs normal numbers throughout: a ratio (and its reciprocal) far
    from the ends of the double range, as every real pair of sample rates gives. */
inline bool divisionFreeFormHolds (double ratio) noexcept
{
    return ratio > 1.0e-6 && ratio < 1.0e6;
}
} // namespace detail

/** Linear-interpolation resampler with positions in double; the output length uses the C
    library's round (halves away from zero). Samples past the last input repeat it. */
inline juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& source,
                                                double sourceRate,
                                                double targetRate)
{
    if (! (sourceRate > 0.0) || ! (targetRate > 0.0))
        return source;

    const double ratio = targetRate / sourceRate;
    const int n = source.getNumSamples();
    const int channels = source.getNumChannels();
    const double wanted = std::round ((double) n * ratio);
    const int m = wanted >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                     : std::max (1, (int) wanted);

    juce::AudioBuffer<float> out (channels, m);

    if (n <= 0)
    {
        out.clear();
        return out;
    }

    const detail::ResampleLayout layout { ratio, n, m };

    if (detail::divisionFreeFormHolds (ratio) && cpu::hasAvx2AndFma)
    {
        detail::resampleAvx2 (source.getArrayOfReadPointers(), out.getArrayOfWritePointers(), channels, layout);
        return out;
    }

    detail::resampleBaseline (source.getArrayOfReadPointers(), out.getArrayOfWritePointers(), channels, layout);
    return out;
}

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

constexpr int onsetPreviewPoints = 256;

/** The first 50 ms of a sample (measured at the file's own rate) as 256 bins; each bin keeps
    the channel-mean sample of largest magnitude, clamped to -1..1. */
inline void computeOnsetPreview (const juce::AudioBuffer<float>& audio,
                                 double fileSampleRate,
                                 float (&points)[onsetPreviewPoints])
{
    std::fill (std::begin (points), std::end (points), 0.0f);

    int width = juce::roundToInt ((float) fileSampleRate * 0.05f);
    width = width < 1 ? 1 : std::min (width, audio.getNumSamples());

    const int channels = audio.getNumChannels();

    if (channels <= 0)
        return;

    for (int k = 0; k < onsetPreviewPoints; ++k)
    {
        const auto start = (int) (((std::int64_t) width * k) / onsetPreviewPoints);
        const auto end = (int) (((std::int64_t) width * (k + 1)) / onsetPreviewPoints);
        float value = 0.0f;

        for (int i = start; i < end; ++i)
        {
            float sum = 0.0f;

            for (int ch = 0; ch < channels; ++ch)
                sum += audio.getSample (ch, i);

            const float mean = sum / (float) channels;

            if (std::abs (mean) > std::abs (value))
                value = mean;
        }

        points[k] = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
    }
}
} // namespace corvane
