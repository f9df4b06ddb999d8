/*
 * Draws the About card. paint takes the card's geometry from computeLayout, fills and outlines the
 * card, then draws the logo and the three text rows, each at the panel's alpha scaled by that
 * element's own strength. The text comes from versionText, descriptionText and developerText,
 * defined here. The version string is fixed at build time from CORVANE_DISPLAY_VERSION, and the
 * file does not compile without it.
 */
#include "AboutPanel.h"
#include "AboutPanelLayout.h"
#include "Palette.h"

#ifndef CORVANE_DISPLAY_VERSION
#error "CORVANE_DISPLAY_VERSION comes from the project version (editor/CMakeLists.txt)"
#endif

namespace
{
constexpr float cornerSize = 10.0f;
constexpr float textHeight = 12.5f;
constexpr float developerTextHeight = 11.0f;

using corvane::palette::creamRgb;
using corvane::palette::goldRgb;
using corvane::palette::paperRgb;

// Pairs a palette RGB value with an alpha byte; every colour in paint is built this way.
juce::Colour withAlphaByte (juce::uint32 rgb, int alpha)
{
    return corvane::palette::colour (rgb, (juce::uint8) alpha);
}
} // namespace

namespace corvane::about
{
juce::String versionText()
{
    return juce::String ("Version ") + CORVANE_DISPLAY_VERSION;
}

juce::String descriptionText()
{
    return "Corvane is a multi-purpose trigger for drums and percussion with low-latency transient detection, "
           "expressive velocity interpolation, round-robin variation, and flexible sample layering for tight, "
           "natural, production-ready hits.";
}

juce::String developerText()
{
    return {};
}
} // namespace corvane::about

// Message thread (the editor's paint), with alpha already clamped to 0..1 by the caller.
void corvane::AboutPanel::paint (juce::Graphics& g, juce::Rectangle<int> area, float alpha, const juce::Image& logoImage)
{
    namespace ab = corvane::about;

    if (area.getWidth() <= 0 || area.getHeight() <= 0 || alpha <= 0.0f)
        return;

    const auto layout = ab::computeLayout (area);

    // Each element's opacity is the card's fade times its strength: at alpha 0.5 the fill is drawn
    // at 0.5 × 0.18 = 0.09 before it becomes a byte.
    g.setColour (withAlphaByte (creamRgb, ab::alphaByte (alpha, ab::cardFillStrength)));
    g.fillRoundedRectangle (layout.card, cornerSize);
    g.setColour (withAlphaByte (goldRgb, ab::alphaByte (alpha, ab::cardOutlineStrength)));
    g.drawRoundedRectangle (layout.card, cornerSize, 1.0f);

    if (logoImage.isValid())
    {
        // The logo is drawn at half its pixel size, centred in a 40 px band: a 120 × 60 image is
        // drawn 60 × 30, 5 px below the band's top.
        const auto r = ab::logoBounds (layout.inner, logoImage.getWidth(), logoImage.getHeight());
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The image has no colour to carry the fade, so the opacity carries it. Opacity is put
        // back to 1 before the text, whose fade is carried by its colours' alpha.
        g.setOpacity (alpha);
        g.drawImage (logoImage, r.getX(), r.getY(), r.getWidth(), r.getHeight(),
                     0, 0, logoImage.getWidth(), logoImage.getHeight());
        g.setOpacity (1.0f);
    }

    g.setFont (juce::Font (textHeight, juce::Font::plain));
    g.setColour (withAlphaByte (paperRgb, ab::alphaByte (alpha, ab::versionStrength)));
    g.drawFittedText (ab::versionText(), layout.versionRow, juce::Justification::centred, 1);

    g.setColour (withAlphaByte (goldRgb, ab::alphaByte (alpha, ab::descriptionStrength)));
    // The description takes up to three lines, fitted into the 36 px description row.
    g.drawFittedText (ab::descriptionText(), layout.descriptionRow, juce::Justification::centred, 3);

    g.setFont (juce::Font (developerTextHeight, juce::Font::plain));
    g.setColour (withAlphaByte (paperRgb, ab::alphaByte (alpha, ab::developerStrength)));
    g.drawFittedText (ab::developerText(), layout.developerRow, juce::Justification::centred, 1);
}
