/*
 * Works out which cells of the layer grid are lit and what colour they are, fades each cell's
 * flash, and paints the grid. litGrid clamps the layer info to the grid's size. paint uses that
 * block to choose each cell's look and gridColumnColour to colour the lit cells. The flash array
 * is set by flashCell, lowered by decayFlashes and read only by paint, which draws a fading
 * highlight over a lit cell.
 */
#include "LayerGrid.h"
#include "Glow.h"
#include "Opacity.h"
#include "Palette.h"
#include "VelocityCurve.h"

#include <cmath>

namespace
{
namespace palette = corvane::palette;
using corvane::drawGlow;
using corvane::fadedBy;

// At this rate a flash takes twenty ticks to go from 1 to 0.
constexpr float flashDecayPerTick = 0.05f;
constexpr float visibleChange = 0.001f;
} // namespace

corvane::LitGrid corvane::litGrid (LayerInfo info) noexcept
{
    // Clamped to the grid, so more layers or samples than fit light only the visible block: 15
    // layers of 7 samples give 12 columns by 5 rows, and a negative count gives 0.
    return { juce::jlimit (0, LayerGrid::columns, info.numLayers), juce::jlimit (0, LayerGrid::rows, info.maxSamplesPerLayer) };
}

juce::Colour corvane::gridColumnColour (int column, int litColumns, float curve) noexcept
{
    // Position across the lit block before the curve, 0 at the first column and 1 at the last:
    // column 2 of 5 gives 0.5. With one lit column the divisor is held at 1, so column 0 gets 0
    // (pure gold) rather than a division by zero.
    const auto t = applyVelocityCurve ((float) column / (float) juce::jmax (litColumns - 1, 1), curve);
    return palette::gold.interpolatedWith (palette::gridLastColumn, t);
}

bool corvane::LayerGrid::decayFlashes() noexcept
{
    bool changed = false;

    for (auto& cellFlash : flash)
    {
        if (cellFlash > 0.0f)
        {
            const float old = cellFlash;
            cellFlash = std::max (cellFlash - flashDecayPerTick, 0.0f);

            // Only a drop above 0.001 counts, so a tiny remainder falling to zero asks for no
            // repaint; paint skips flashes that small anyway.
            if (std::abs (cellFlash - old) > visibleChange)
                changed = true;
        }
    }

    return changed;
}

// Message thread (the editor's paint).
void corvane::LayerGrid::paint (juce::Graphics& g, juce::Rectangle<int> bounds, LayerInfo info, float velocityCurve) const
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    const auto lit = litGrid (info);
    const auto geometry = computeGridGeometry (bounds);
    const auto curve = velocityCurve;

    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const juce::Rectangle<float> cell (geometry.area.getX() + geometry.gap + (float) column * (geometry.cellWidth + geometry.gap),
                                               geometry.area.getY() + geometry.gap + (float) row * (geometry.cellHeight + geometry.gap),
                                               geometry.cellWidth, geometry.cellHeight);
            g.setColour (palette::gridCell);
            g.fillRect (cell);

            if (! lit.isLit (column, row))
            {
                g.setColour (palette::gridUnlitOutline);
                g.drawRect (cell, 1.0f);
                continue;
            }

            const auto colour = gridColumnColour (column, lit.columns, curve);
            // Inset 0.8 px on every side so the glow and fill sit inside the 1 px outline.
            const juce::Rectangle<float> inner (cell.getX() + 0.8f, cell.getY() + 0.8f,
                                                juce::jmax (geometry.cellWidth - 1.6f, 0.0f),
                                                juce::jmax (geometry.cellHeight - 1.6f, 0.0f));
            drawGlow (g, inner, fadedBy (colour, 0.6f), 3);
            g.setColour (fadedBy (colour, 0.28f));
            g.fillRect (inner);
            g.setColour (fadedBy (colour, 0.85f));
            g.drawRect (cell, 1.0f);

            // The same index flashCell writes, column + columns * row.
            const auto cellFlash = flash[row * columns + column];

            if (cellFlash > 0.001f)
            {
                const auto flashColour = colour.interpolatedWith (palette::gridFlashTint, 0.35f);
                const juce::Rectangle<float> flashRect (cell.getX() + 1.0f, cell.getY() + 1.0f,
                                                        juce::jmax (geometry.cellWidth - 2.0f, 0.0f),
                                                        juce::jmax (geometry.cellHeight - 2.0f, 0.0f));
                // Glow and fill strength scale with the flash, so the highlight dims as
                // decayFlashes lowers it.
                drawGlow (g, flashRect, fadedBy (flashColour, cellFlash * 0.8f), 4);
                g.setColour (fadedBy (flashColour, cellFlash * 0.35f));
                g.fillRect (flashRect);
            }
        }
    }
}
