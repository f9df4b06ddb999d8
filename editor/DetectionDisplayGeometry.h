#pragma once

#include "Opacity.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

/** The detection display's arithmetic, kept apart from the drawing so it can be checked number
    by number. All of it is single precision, in the order the display evaluates it. */
namespace corvane::detection
{
/** Steps in each of the editor's display rings; a power of two, so a mask wraps an index. */
constexpr int historySteps = 1024;
constexpr int newestStep = historySteps - 1;
/** Audio samples behind one ring step (one history frame of the engine). */
constexpr float samplesPerStep = 288.0f;

static_assert ((historySteps & (historySteps - 1)) == 0, "ring indices wrap with a mask");

/** Ring index of display step k (0 = oldest) when writePos indexes the oldest entry. */
inline int ringIndex (int writePos, int step) noexcept
{
    return (writePos + step) & (historySteps - 1);
}

/** The value at a fractional display step, interpolated between its two neighbours. The newest
    step is held rather than blended with the oldest one on the far side of the write position. */
inline float ringValueAt (const float* ring, int writePos, float step) noexcept
{
    const auto s = juce::jlimit (0.0f, (float) newestStep, step);
    const auto i0 = (int) std::floor (s);
    const auto i1 = std::min (i0 + 1, newestStep);
    const auto lo = ring[ringIndex (writePos, i0)];
    const auto hi = ring[ringIndex (writePos, i1)];
    return lo + (hi - lo) * (s - (float) i0);
}

/** Number of pixel-column intervals, never 0 so a one-column display still divides. */
inline int columnSpan (int columns) noexcept
{
    return std::max (std::max (columns, 1) - 1, 1);
}

/** Display step shown by a pixel column: column 0 the oldest, the last column the newest. */
inline float stepForColumn (int column, int span) noexcept
{
    return (float) column / (float) span * (float) newestStep;
}

/** The detection zone around the centre line, and the sensitivity bands inside it. */
struct Zone
{
    float top = 0.0f, bottom = 0.0f;            // zone lines
    float upperInner = 0.0f, lowerInner = 0.0f; // where each band fades out, towards the centre
    bool showBands = false;
    int bandAlpha = 0; // alpha byte of the bands at the zone lines
};

inline Zone computeZone (float centreY, float amplitude, float detail, float sensitivity) noexcept
{
    const auto d = juce::jlimit (0.0f, 1.0f, detail);
    const auto s = juce::jlimit (0.0f, 1.0f, sensitivity);
    const auto dz = d * amplitude;

    Zone z;
    z.top = centreY - dz;
    z.bottom = centreY + dz;
    z.upperInner = z.top + (centreY - z.top) * s;
    z.lowerInner = z.bottom - (z.bottom - centreY) * s;
    z.showBands = dz > 0.5f && s > 0.001f;
    z.bandAlpha = std::min (juce::roundToInt (s * 0.22f * 255.0f), 255);
    return z;
}

/** Width in pixels of the red hold shading after a hit: the retrigger time in samples, then in
    ring steps, then in columns. A rate of 0 (not yet prepared) counts as 1 Hz. */
inline float holdWidth (double sampleRate, float retriggerMs, int span) noexcept
{
    const auto sr = (float) std::max (sampleRate, 1.0);
    const auto r = juce::jlimit (1.0f, 500.0f, retriggerMs);
    return sr * r * 0.001f / samplesPerStep * (float) span / (float) newestStep;
}

/** Consecutive marked display steps [first, stop); stop is historySteps when the run reaches
    the newest step. */
struct MarkerRun
{
    int first = 0, stop = 0;
};

/** Calls fn (MarkerRun) for each run of set markers, oldest first. Runs never join across the
    newest/oldest boundary, since those steps are not neighbours in time. */
template <typename Fn>
void forEachMarkerRun (const bool* markers, int writePos, Fn&& fn)
{
    int k = 0;

    while (k < historySteps)
    {
        if (! markers[ringIndex (writePos, k)])
        {
            ++k;
            continue;
        }

        const int first = k;

        while (k < historySteps && markers[ringIndex (writePos, k)])
            ++k;

        fn (MarkerRun { first, k });
    }
}

/** Centre of a run in pixels from the display's left edge. */
inline float runCentre (MarkerRun run, int span) noexcept
{
    return (float) (run.first + run.stop - 1) * 0.5f / (float) newestStep * (float) span;
}

/** Raises the hold weights of the columns a hold covers: 1 at the run's centre, falling
    linearly over holdW. Overlapping holds keep the larger weight. */
inline void addHold (float* weights, int columns, float centre, float holdW) noexcept
{
    if (columns <= 0)
        return;

    const auto c0 = juce::jlimit (0, columns - 1, juce::roundToInt (centre));
    const auto c1 = juce::jlimit (0, columns - 1, juce::roundToInt (centre + holdW));
    const auto falloff = std::max (holdW, 1.0f);

    for (int c = c0; c <= c1; ++c)
        weights[c] = std::max (weights[c], juce::jlimit (0.0f, 1.0f, 1.0f - (float) (c - c0) / falloff));
}

/** Width of the dark fades at both ends of the display. */
inline float edgeFadeWidth (float width) noexcept
{
    const auto w = 0.04f * width;
    return w < 12.0f ? 12.0f : std::min (w, 48.0f);
}

using corvane::alphaByte;
} // namespace corvane::detection
