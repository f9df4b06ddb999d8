#include "Loudness.h"
#include "SampleBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using testbuffers::bufferOf;
using testbuffers::noiseBuffer;

TEST (SampleRms, AccumulatesInOneFloatChannelByChannel)
{
    // Channel 0 holds many tiny squares, channel 1 one large one: in channel order the tiny
    // ones build up before the large one swamps them; interleaved or in double they would not.
    std::vector<float> quiet (1000, 1.0e-4f), loud (1000, 0.0f);
    loud[0] = 1.0f;
    const auto buffer = bufferOf ({ quiet, loud });

    float sum = 0.0f;

    for (float v : quiet)
        sum += v * v;

    for (float v : loud)
        sum += v * v;

    EXPECT_EQ (corvane::computeRms (buffer), std::sqrt (sum / 2000.0f));
    EXPECT_NE (corvane::computeRms (buffer), std::sqrt (1.0f / 2000.0f));

    EXPECT_EQ (corvane::computeRms (bufferOf ({ { 0.5f, -0.5f, 0.5f, -0.5f } })), 0.5f);
    EXPECT_EQ (corvane::computeRms (juce::AudioBuffer<float>()), 0.0f);
}

TEST (SampleRms, BatchOfBuffersMatchesOneAtATimeBitForBit)
{
    // Mixed lengths and channel counts, so the interleaved runs stop and restart mid-channel.
    std::vector<juce::AudioBuffer<float>> buffers;
    const int shapes[][2] = { { 2, 1000 }, { 1, 2500 }, { 3, 333 }, { 2, 0 }, { 2, 1 }, { 1, 4096 }, { 2, 999 }, { 6, 17 } };

    for (const auto& shape : shapes)
        buffers.push_back (noiseBuffer (shape[0], shape[1], (std::uint32_t) (shape[0] * 7919 + shape[1])));

    for (int rotation = 0; rotation < 8; ++rotation)
    {
        const juce::AudioBuffer<float>* batch[8];
        float results[8];

        for (int b = 0; b < 8; ++b)
            batch[b] = &buffers[(size_t) ((b + rotation) % 8)];

        corvane::computeRmsOfEach (batch, results);

        for (int b = 0; b < 8; ++b)
            EXPECT_EQ (results[b], corvane::computeRms (*batch[b])) << "buffer " << (b + rotation) % 8;
    }
}
