/*
 * Builds one display frame per corvane::historyFrameSamples samples in processor fields, keeping
 * the peak level and whether any hit came. It then pushes them with the display values held to
 * 0..1 and clears the peak, the hit, and the fired and voice-started flags.
 */
#pragma once

// Per-sample history step, inlined into the block loop.

#include "PluginProcessor.h"

inline void NewProjectAudioProcessor::historyStep (float level, bool hit)
{
    if (level > historyPeak)
        historyPeak = level;

    historyHit = historyHit || hit;

    if (++historySampleCounter < corvane::historyFrameSamples)
        return;

    const auto unit = [] (float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    pushHistoryFrame (unit (historyPeak), historyHit, unit (displayVelocity), unit (displayPosition),
                      displayFired, displayVoiceStarted, displayLayer, displaySample);

    historySampleCounter = 0;
    historyPeak = 0.0f;
    historyHit = false;
    displayFired = false;
    displayVoiceStarted = false;
}
