#pragma once

// The onset preview the window shows of the loudest loaded sample.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane
{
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
