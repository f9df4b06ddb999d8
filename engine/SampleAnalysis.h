#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane
{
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

    // Positions are the same for every channel: work out a block of them once, then blend each
    // channel from the block. Two positions at a time; each is still one IEEE division, and
    // the clamps keep the scalar operand order (a NaN position gives index 0).
    constexpr int blockSize = 256;
    alignas (16) int index0[blockSize];
    alignas (16) int index1[blockSize];
    alignas (16) float fraction[blockSize];

    for (int k0 = 0; k0 < m; k0 += blockSize)
    {
#if defined(__SSE2__)
        const __m128d divisor = _mm_set1_pd (ratio);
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
#else
        for (int j = 0; j < blockSize; ++j)
        {
            const double pos = (double) (k0 + j) / ratio;
            const int i0 = std::clamp ((int) std::min (pos, (double) (n - 1)), 0, n - 1);
            index0[j] = i0;
            index1[j] = std::min (i0 + 1, n - 1);
            fraction[j] = (float) (pos - (double) i0);
        }
#endif

        const int count = std::min (blockSize, m - k0);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = source.getReadPointer (ch);
            float* y = out.getWritePointer (ch, k0);

            int j = 0;

#if defined(__SSE2__)
            for (; j + 4 <= count; j += 4)
            {
                const __m128 a = _mm_setr_ps (x[index0[j]], x[index0[j + 1]], x[index0[j + 2]], x[index0[j + 3]]);
                const __m128 b = _mm_setr_ps (x[index1[j]], x[index1[j + 1]], x[index1[j + 2]], x[index1[j + 3]]);
                _mm_storeu_ps (y + j, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (b, a), _mm_load_ps (fraction + j)), a));
            }
#endif

            for (; j < count; ++j)
            {
                const float a = x[index0[j]];
                y[j] = (x[index1[j]] - a) * fraction[j] + a;
            }
        }
    }

    return out;
}

/** Root mean square over every sample of every channel, summed in one float channel by channel. */
inline float computeRms (const juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    const int frames = buffer.getNumSamples();
    const long long count = (long long) channels * frames;

    if (count < 1)
        return 0.0f;

    float sum = 0.0f;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);

        for (int i = 0; i < frames; ++i)
            sum += x[i] * x[i];
    }

    return std::sqrt (sum / (float) count);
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

            for (int i = 0; i < run; ++i)
                sum += x[i] * x[i];
        }
    }

    float rms() const noexcept
    {
        const long long count = (long long) buffer->getNumChannels() * buffer->getNumSamples();
        return count < 1 ? 0.0f : std::sqrt (sum / (float) count);
    }
};
} // namespace detail

/** computeRms of several buffers at once. Each sum is still one float added in the same order;
    the chains only interleave, so their additions overlap instead of waiting on each other. */
template <int numBuffers>
inline void computeRmsOfEach (const juce::AudioBuffer<float>* const (&buffers)[numBuffers], float (&results)[numBuffers])
{
    detail::SquareSumCursor c[numBuffers];

    for (int b = 0; b < numBuffers; ++b)
        c[b].buffer = buffers[b];

    auto anyDone = [&c]
    {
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

        for (int i = 0; i < run; ++i)
            for (int b = 0; b < numBuffers; ++b)
                sum[b] += x[b][i] * x[b][i];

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
