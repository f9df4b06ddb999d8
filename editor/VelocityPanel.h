#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
/** The velocity panel beside the grid: the velocity curve over a baseline. Stateless: the
    editor calls paint from its own paint, inside the main page's fade. Message thread. */
struct VelocityPanel
{
    /** velocityCurve is the parameter's value, held in -1..1. */
    static void paint (juce::Graphics& g, juce::Rectangle<int> bounds, float velocityCurve);
};
} // namespace corvane
