#pragma once

#include "Opacity.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

/** Where the About card puts its parts, and how strongly it draws them, kept apart from the
    drawing so each number can be checked. */
namespace corvane::about
{
struct Layout
{
    juce::Rectangle<float> card;
    juce::Rectangle<int> inner, logoRow, versionRow, descriptionRow, developerRow;
};

/** Rows are taken from the top of the card's inner column (the developer line from its
    bottom); a short area shortens them from the top down, leaving later rows empty. */
inline Layout computeLayout (juce::Rectangle<int> area) noexcept
{
    Layout l;
    l.card = area.toFloat().reduced (18.0f, 14.0f).reduced (14.0f, 8.0f);
    l.inner = l.card.toNearestInt().reduced (16, 14);

    auto column = l.inner;
    l.logoRow = column.removeFromTop (48);
    l.versionRow = column.removeFromTop (20);
    column.removeFromTop (6);
    l.descriptionRow = column.removeFromTop (36);
    l.developerRow = column.removeFromBottom (18);
    return l;
}

/** The logo at half its pixel size, centred across the column and within a 40 px band at its
    top; never wider than the column nor taller than the band. */
inline juce::Rectangle<int> logoBounds (juce::Rectangle<int> inner, int imageWidth, int imageHeight) noexcept
{
    const auto lw = std::min (inner.getWidth(), std::max (imageWidth / 2, 1));
    const auto lh = std::min (std::max (imageHeight / 2, 1), 40);
    return { inner.getX() + inner.getWidth() / 2 - lw / 2, inner.getY() + std::max ((40 - lh) / 2, 0), lw, lh };
}

/** Alpha byte of an element drawn at strength k while the panel's opacity is alpha. */
inline int alphaByte (float alpha, float k) noexcept
{
    return corvane::alphaByte (alpha * k);
}

constexpr float cardFillStrength = 0.18f;
constexpr float cardOutlineStrength = 0.45f;
constexpr float versionStrength = 0.95f;
constexpr float descriptionStrength = 0.95f;
constexpr float developerStrength = 0.85f;

/** "Version " and the plug-in's own version, as the build names it. */
juce::String versionText();
juce::String descriptionText();
juce::String developerText();
} // namespace corvane::about
