/*
 * Draws the velocity panel: a filled, framed box, a baseline, and the velocity curve sampled at 81
 * evenly spaced inputs, stroked over a glow.
 */
#include "VelocityPanel.h"
#include "Glow.h"
#include "Opacity.h"
#include "Palette.h"
#include "VelocityCurve.h"

namespace
{
namespace palette = corvane::palette;
using corvane::drawGlow;
using corvane::fadedBy;
} // namespace

// Message thread (the editor's paint).
void corvane::VelocityPanel::paint (juce::Graphics& g, juce::Rectangle<int> bounds, float velocityCurve)
{
    if (bounds.getWidth() < 1 || bounds.getHeight() < 1)
        return;

    const auto area = bounds.toFloat();
    const auto left = area.getX() + 8.0f;
    // An 8 px inset each side; jmax keeps a too-narrow panel at zero width rather than negative.
    const auto plotWidth = juce::jmax (area.getWidth() - 16.0f, 0.0f);
    const auto plotHeight = juce::jmax (area.getHeight() - 14.0f, 0.0f);
    // The plot's bottom, 7 px above the panel's bottom edge.
    const auto baseline = area.getY() + 7.0f + plotHeight;
    const auto& frame = palette::velocityPanelFrame;

    g.setColour (palette::velocityPanelFill);
    g.fillRect (bounds);
    g.setColour (frame);
    g.drawRect (bounds, 1);

    if (plotWidth > 0.0f)
        g.drawHorizontalLine (juce::roundToInt (baseline), left, left + plotWidth);

    const auto curve = velocityCurve;
    juce::Path path;

    // u runs 0..1 in steps of 1/80, e.g. i = 40 gives u = 0.5 at the plot's horizontal middle,
    // raised by the curve's output times plotHeight.
    for (int i = 0; i <= 80; ++i)
    {
        const auto u = (float) i / 80.0f;
        const juce::Point<float> point (plotWidth * u + left, baseline - corvane::applyVelocityCurve (u, curve) * plotHeight);

        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    // The glow goes first so the stroke lies on top of it.
    drawGlow (g, path, fadedBy (palette::accent, 0.45f), 3);
    g.setColour (palette::curveStroke);
    g.strokePath (path, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
