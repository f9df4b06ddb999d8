#pragma once

#include "GridGeometry.h"
#include "HitHistoryFrame.h"

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
/** The lit block of the 12 x 5 grid: one column per loaded layer, and in every lit column as
    many rows as the fullest layer has samples, so a short layer still lights a full column. */
struct LitGrid
{
    int columns = 0;
    int rows = 0;

    bool isLit (int column, int row) const noexcept { return column < columns && row < rows; }
};

LitGrid litGrid (LayerInfo info) noexcept;

/** A lit column's colour: gold for the first, red for the last, spread by the velocity curve. */
juce::Colour gridColumnColour (int column, int litColumns, float curve) noexcept;

/** The 12 x 5 layer grid: a lit column per loaded layer, and a flash on the cell of a sample
    that starts (or is auditioned), fading over twenty ticks. The editor lights cells and steps
    the fade on its timer, and calls paint from its own paint, inside the main page's fade.
    Message thread. */
struct LayerGrid
{
    static constexpr int columns = gridColumns;
    static constexpr int rows = gridRows;

    float flash[columns * rows] {};

    void flashCell (int column, int row) noexcept { flash[column + columns * row] = 1.0f; }

    /** One tick of every flash's fade; true when one of them visibly dimmed. */
    bool decayFlashes() noexcept;

    /** velocityCurve (-1..1) spreads the lit columns' colours from gold to red. */
    void paint (juce::Graphics& g, juce::Rectangle<int> bounds, LayerInfo info, float velocityCurve) const;
};
} // namespace corvane
