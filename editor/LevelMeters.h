#pragma once

#include "Opacity.h"
#include "Palette.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** The numbers behind the two level meters: where the bars sit, how lit each of their 20
    segments is and where the peak marker lies. Value in, value out, message thread only. */
namespace corvane::meters
{
constexpr float floorDb = -68.0f;
constexpr int numSegments = 20;
constexpr float segmentGap = 1.5f;

/** Position of a level on the -68..0 dB scale, 0 to 1; louder than 0 dB shows as full. */
inline float scalePosition (float db) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (db - floorDb) / -floorDb);
}

/** How lit segment i (0 at the bottom) is at scale position m: it fades in from three quarters
    of a step below its lower edge and is full once m reaches its upper edge. */
inline float segmentFill (float m, int i) noexcept
{
    const auto lo = (float) i / (float) numSegments;
    const auto hi = (float) (i + 1) / (float) numSegments;
    const auto step = juce::jmax (hi - lo, 0.0001f);
    return juce::jlimit (0.0f, 1.0f, (m - lo + 0.75f * step) / (0.75f * step + step));
}

inline juce::Colour segmentColour (float fill) noexcept
{
    return palette::meterUnlit.interpolatedWith (palette::gold, fill).withMultipliedAlpha (0.9f * fill + 0.1f);
}

/** Segment i of a bar: 20 equal segments with 1.5 px gaps, the top one starting at the bar's top. */
inline juce::Rectangle<float> segmentRect (juce::Rectangle<float> bar, int i) noexcept
{
    const auto segH = (bar.getHeight() - segmentGap * (float) (numSegments - 1)) / (float) numSegments;
    const auto bottom = bar.getY() + bar.getHeight();
    return { bar.getX(), bottom - (float) (i + 1) * segH - segmentGap * (float) i, bar.getWidth(), segH };
}

/** The y of the peak marker's line across the bar. */
inline float peakMarkerY (juce::Rectangle<float> bar, float peakDb) noexcept
{
    return bar.getY() + bar.getHeight() - bar.getHeight() * scalePosition (peakDb);
}

inline bool peakMarkerVisible (float peakAlpha) noexcept { return peakAlpha > 0.001f; }

inline juce::Colour peakMarkerColour (float peakAlpha) noexcept
{
    return palette::colour (palette::meterPeakRgb, corvane::alphaByte (peakAlpha));
}

/** The input and output bars, 4 px wide with 8 px between them, centred in the meter bounds,
    and the boxes of their "I" and "O" labels 3 px below the bars. */
struct Layout
{
    juce::Rectangle<float> inputBar, outputBar;
    juce::Rectangle<int> inputLabel, outputLabel;
};

inline Layout layout (juce::Rectangle<int> bounds) noexcept
{
    const auto x = (float) bounds.getX(), y = (float) bounds.getY();
    const auto w = (float) bounds.getWidth(), h = (float) bounds.getHeight();
    const auto avail = juce::jmax (h - 8.0f, 0.0f);
    const auto labelH = juce::jmin (avail, 6.0f);
    const auto barH = avail - labelH;
    const auto barTop = y + 4.0f;
    const auto leftX = x + 6.0f + 0.5f * juce::jmax (w - 12.0f, 0.0f) - 8.0f;
    const auto rightX = leftX + 4.0f + 8.0f;
    const auto labelY = juce::roundToInt (barTop + barH + 3.0f);

    return { { leftX, barTop, 4.0f, barH },
             { rightX, barTop, 4.0f, barH },
             { juce::roundToInt (leftX - 2.0f), labelY, 8, juce::roundToInt (labelH) },
             { juce::roundToInt (rightX - 2.0f), labelY, 8, juce::roundToInt (labelH) } };
}

/** (e^(k x) - 1) / (e^k - 1) for x held in 0..1: the shape of the meters' fall speed. */
inline float expCurve (float x, float k) noexcept
{
    return (expf (juce::jlimit (0.0f, 1.0f, x) * k) - 1.0f) / (expf (k) - 1.0f);
}
} // namespace corvane::meters

namespace corvane
{
/** One meter bar: the level it shows, how long that is held, and the peak marker a falling bar
    leaves behind. Stepped once per editor tick (1/120 s of meter time). Message thread. */
struct LevelMeter
{
    float shownDb = meters::floorDb;
    float hold = 0.0f;
    float peakDb = meters::floorDb;
    float peakHold = 0.0f;
    float peakAlpha = 0.0f;

    /** One tick toward newDb; a bypassed meter drops its holds. True when it looks different. */
    bool step (float newDb, bool bypassed) noexcept;

    /** The bar: jumps up to a louder level and holds it, then falls ever faster. */
    static void updateLevel (float newDb, float& shownDb, float& hold) noexcept;

    /** The marker: hidden on the bar while the input reaches it, shown where the bar fell from,
        held, then faded. */
    static void updatePeak (float newDb, float shownDb, float& peakDb, float& hold, float& alpha) noexcept;
};

/** The input and output meters beside the OUTPUT knob. The editor feeds them on its timer and
    calls paint from its own paint, inside the main page's fade. Message thread. */
struct LevelMeters
{
    LevelMeter input, output;

    /** One tick from the engine's linear peak levels. True when either meter looks different. */
    bool step (float inLevel, float outLevel, bool bypassed) noexcept;

    void paint (juce::Graphics& g, juce::Rectangle<int> bounds) const;
};
} // namespace corvane
