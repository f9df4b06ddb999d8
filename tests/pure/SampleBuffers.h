/*
 * Builds small float audio buffers for tests, either from literal per-channel sample lists or from
 * seeded uniform noise in [-1, 1), so each run sees the same samples.
 */
#pragma once

// Small sample buffers for the tests of the sample analysis headers.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace testbuffers
{
inline juce::AudioBuffer<float> bufferOf (std::initializer_list<std::vector<float>> channels)
{
    // The frame count is taken from the first channel, so the list must hold at least one channel
    // and each channel must have at least that many samples.
    const auto frames = (int) channels.begin()->size();
    juce::AudioBuffer<float> b ((int) channels.size(), frames);
    int c = 0;

    for (const auto& ch : channels)
    {
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, ch[(size_t) i]);

        ++c;
    }

    return b;
}

inline juce::AudioBuffer<float> noiseBuffer (int channels, int frames, std::uint32_t seed)
{
    // One seed gives one fixed sequence, filled channel by channel in order.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    juce::AudioBuffer<float> b (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, dist (rng));

    return b;
}
} // namespace testbuffers
