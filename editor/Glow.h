#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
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
} // namespace corvane
