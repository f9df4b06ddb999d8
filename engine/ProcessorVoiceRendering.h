#pragma once

// Voice rendering, inlined into the block loop.
//
// Voices are rendered lazily in runs of samples: the detector pass records the dry signal of a
// chunk, and the voices are summed into per-chunk accumulators up to the sample at which a new
// voice starts (and at the end of the chunk). Each output sample still receives the voices'
// values in slot order, exactly as a sample-by-sample loop would add them.

#include "ProcessorLayerSet.h"
#include "VoiceAccumulate.h"

inline void NewProjectAudioProcessor::renderVoice (int slot, int from, int to, bool phaseInvert)
{
    auto& voice = voices[(size_t) slot];
    const auto& source = voiceSources[(size_t) slot];
    int t = from;

    if (voice.delay > 0)
    {
        const int wait = std::min (voice.delay, to - t);
        voice.delay -= wait;
        t += wait;

        if (t >= to)
            return;
    }

    // The frame bound also covers a voice started from a previous, longer set.
    const int playable = source.layerHasSamples ? std::min (voice.length, source.frames) : 0;
    const int count = std::min (to - t, std::max (playable - voice.position, 0));

    if (count > 0 && source.left != nullptr)
    {
        // (-v) * g and v * (-g) are the same float: invert through the gain.
        const float gain = phaseInvert ? -voice.gain : voice.gain;
        const float* left = source.left + voice.position;
        const float* right = source.right + voice.position;
        corvane::accumulateVoiceRun (chunkVoiceLeft + t, chunkVoiceRight + t, left, right, gain, count);
    }

    voice.position += count;
    t += count;

    // The sample after the last frame finds the voice finished.
    if (t < to)
        voice.active = false;
}

inline void NewProjectAudioProcessor::renderVoicesUntil (BlockContext& context, int end)
{
    if (end <= context.voicesRendered)
        return;

    for (int v = 0; v < numVoices; ++v)
        if (voices[(size_t) v].active)
            renderVoice (v, context.voicesRendered, end, context.settings.phaseInvert);

    context.voicesRendered = end;
}
