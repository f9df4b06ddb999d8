#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
/** An opacity as an alpha byte: min(roundToInt(f x 255), 255), never below 0; roundToInt breaks
    ties to even, which the drawing's alpha tables rely on. */
inline juce::uint8 alphaByte (float opacity) noexcept
{
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (opacity * 255.0f));
}

/** c keeps its red, green and blue and takes the alpha byte min(roundToInt(A x f), 255). */
inline juce::Colour fadedBy (juce::Colour c, float f) noexcept
{
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c.getAlpha() * f)));
}
} // namespace corvane
