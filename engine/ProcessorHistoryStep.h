#pragma once

// Per-sample history step, inlined into the block loop.

#include "PluginProcessor.h"

// A hit in the frame sets h.hit where it is detected.
forcedinline void NewProjectAudioProcessor::historyStep (HistoryAccumulator& h, float level)
{
    if (level > h.peak)
        h.peak = level;

    if (++h.sampleCounter < corvane::historyFrameSamples)
        return;

    const auto unit = [] (float v) { return corvane::limit (v, 0.0f, 1.0f); };
    auto report = hitReport;
    report.velocity = unit (report.velocity);
    report.position = unit (report.position);
    pushHistoryFrame (unit (h.peak), h.hit, report);

    h = {};
    hitReport.fired = false;
    hitReport.voiceStarted = false;
}
