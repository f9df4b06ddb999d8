#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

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

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = source.getReadPointer (ch);
        float* y = out.getWritePointer (ch);

        for (int k = 0; k < m; ++k)
        {
            const double pos = (double) k / ratio;
            int i0 = (int) std::min (pos, (double) (n - 1));
            i0 = std::clamp (i0, 0, n - 1);
            const int i1 = std::min (i0 + 1, n - 1);
            const float frac = (float) (pos - (double) i0);
            y[k] = (x[i1] - x[i0]) * frac + x[i0];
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
