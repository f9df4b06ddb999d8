#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
/** The About card over the grid and the detection display: logo, version and description,
    faded in and out as a whole. Stateless: the editor calls paint from its own paint, over the
    faded main page. Message thread. */
struct AboutPanel
{
    /** alpha is the card's fade, 0..1; a logo that failed to decode leaves its row empty. */
    static void paint (juce::Graphics& g, juce::Rectangle<int> area, float alpha, const juce::Image& logo);
};
} // namespace corvane
