#pragma once

// Loudness of a decoded sample: the root mean square over every value, summed in one float
// channel by channel, and the same for eight samples at once with the bits unchanged.

#include <juce_audio_basics/juce_audio_basics.h>

#include "SquareSums.h"

#include <algorithm>
#include <cmath>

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
    static_assert (numBuffers == 8, "the sums run eight buffers side by side");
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

        addSquaresOfEight (x, sum, run);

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
