#pragma once

#include "HitHistoryFrame.h"
#include "VelocityCurve.h"

#include "Opacity.h"
#include "Palette.h"

#include <juce_graphics/juce_graphics.h>

/** The numbers behind the main page's drawing: fades, the grid's lit block and colours, the
    settings boxes' texts and the filter bars. Value in, value out, message thread only. */
namespace corvane::mainPage
{
using corvane::alphaByte;

inline juce::Colour faded (juce::Colour c, float f) noexcept { return corvane::fadedBy (c, f); }

/** A soft glow of colour around a path, drawn before the path itself. */
inline void drawGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius)
{
    juce::DropShadow (colour, radius, {}).drawForPath (g, path);
}

inline void drawGlow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, int radius)
{
    juce::Path path;
    path.addRectangle (area);
    drawGlow (g, path, colour, radius);
}

/** Opacity of the main page under the About and browser overlays. */
inline float mainPageOpacity (float aboutAlpha, float browserAlpha) noexcept
{
    return 1.0f - juce::jmax (juce::jlimit (0.0f, 1.0f, aboutAlpha), juce::jlimit (0.0f, 1.0f, browserAlpha));
}

/** The browser panel's fill alpha: 255 x b x 0.18, rounded. */
inline juce::uint8 browserFillAlpha (float b) noexcept
{
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f * b * 0.18f));
}

/** The lit block of the 12 x 5 grid: one column per loaded layer, and in every lit column as
    many rows as the fullest layer has samples, so a short layer still lights a full column. */
struct LitGrid
{
    int columns = 0;
    int rows = 0;

    bool isLit (int column, int row) const noexcept { return column < columns && row < rows; }
};

inline LitGrid litGrid (LayerInfo info) noexcept
{
    return { juce::jlimit (0, 12, info.numLayers), juce::jlimit (0, 5, info.maxSamplesPerLayer) };
}

/** A lit column's colour: gold for the first, red for the last, spread by the velocity curve. */
inline juce::Colour gridColumnColour (int column, int litColumns, float curve) noexcept
{
    const auto t = applyVelocityCurve ((float) column / (float) juce::jmax (litColumns - 1, 1), curve);
    return palette::gold.interpolatedWith (palette::gridLastColumn, t);
}

inline juce::String phaseText (float rawPhaseInvert)
{
    return rawPhaseInvert > 0.5f ? "ON" : "OFF";
}

inline juce::String hpfText (float rawHertz)
{
    return juce::String (juce::roundToInt (rawHertz)) + "Hz";
}

inline juce::String lpfText (float rawHertz)
{
    return juce::String (rawHertz * 0.001f, 1) + "kHz";
}

/** The area of the three short lines under the LEVELING caption, their glow included. */
inline juce::Rectangle<int> levelingMarkerArea (juce::Rectangle<int> caption) noexcept
{
    const auto x0 = caption.getX() + caption.getWidth() / 2 - 4;
    return juce::Rectangle<int> (x0, caption.getBottom(), 8, 5).expanded (3);
}

/** The bar inside a filter box, below its 8 px title, and how much of it the value fills. */
struct FilterBar
{
    juce::Rectangle<int> bar;
    int filled = 0;

    juce::Rectangle<int> filledPart() const noexcept { return bar.withWidth (filled); }
};

inline FilterBar filterBar (juce::Rectangle<int> box, float normalisedValue) noexcept
{
    const auto titleHeight = juce::jmin (box.getHeight(), 8);
    FilterBar result;
    result.bar = { box.getX() + 4, box.getY() + titleHeight + 3, juce::jmax (box.getWidth() - 8, 0),
                   juce::jmax (box.getHeight() - titleHeight - 6, 0) };
    result.filled = juce::roundToInt ((float) result.bar.getWidth() * juce::jlimit (0.0f, 1.0f, normalisedValue));
    return result;
}
} // namespace corvane::mainPage
