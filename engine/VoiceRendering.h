/*
 * Per-sample forms of the round-robin timeout count and of the voice sum. roundRobinTimeoutStep
 * counts one sample and, when rrReset is 2, resets the round robin once the count reaches the
 * timeout. renderVoices adds each active voice's next frame, times its gain, into the caller's two
 * sums.
 */
#pragma once

// Per-sample voice and round-robin steps, inlined into the block loop.

#include "LayerSet.h"

inline void NewProjectAudioProcessor::roundRobinTimeoutStep()
{
    constexpr int saturation = 2147483646;
    int since = samplesSinceTrigger.load (std::memory_order_relaxed);

    // The count stops one below the int maximum, so the increment can never overflow.
    if (since < saturation)
        samplesSinceTrigger.store (++since, std::memory_order_relaxed);

    if (block.rrReset == 2 && since >= block.roundRobinTimeoutSamples)
        resetRoundRobin();
}

inline void NewProjectAudioProcessor::renderVoices (float& voiceLeft, float& voiceRight)
{
    const bool invert = block.phaseInvert;

    for (int v = 0; v < numVoices; ++v)
    {
        auto& voice = voices[(size_t) v];

        if (! voice.active)
            continue;

        // A waiting voice spends its delay one sample per call before it plays its first frame.
        if (voice.delay > 0)
        {
            --voice.delay;
            continue;
        }

        const auto& source = voiceSources[(size_t) v];

        // The frame bound also covers a voice started from a previous, longer set.
        if (voice.position >= voice.length || ! source.layerHasSamples || voice.position >= source.frames)
        {
            voice.active = false;
            continue;
        }

        // The position moves on even when there is no left pointer, so a voice without data still
        // ends on time.
        const int frame = voice.position++;

        if (source.left == nullptr)
            continue;

        float left = source.left[frame];
        float right = source.right[frame];

        if (invert)
        {
            left = -left;
            right = -right;
        }

        voiceLeft += left * voice.gain;
        voiceRight += right * voice.gain;
    }
}
