#pragma once

#include <juce_graphics/juce_graphics.h>

/** The numbers the main page's paint and the timer that repaints it share: the page's fade under
    the overlays and the area of the LEVELING caption's marker lines. Message thread only. */
namespace corvane::mainPage
{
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

/** The area of the three short lines under the LEVELING caption, their glow included. */
inline juce::Rectangle<int> levelingMarkerArea (juce::Rectangle<int> caption) noexcept
{
    const auto x0 = caption.getX() + caption.getWidth() / 2 - 4;
    return juce::Rectangle<int> (x0, caption.getBottom(), 8, 5).expanded (3);
}
} // namespace corvane::mainPage
