/*
 * Checks the About panel's layout helpers, its fade and texts, and its painter. computeLayout
 * turns an overlay area into a card, an inner column and four stacked rows, and logoBounds fits a
 * halved logo into that column. alphaByte scales each element's strength by the panel alpha. The
 * painting test loads the editor's embedded logo, paints onto a black image and compares sampled
 * pixels.
 */
#include "AboutPanel.h"
#include "AboutPanelLayout.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

namespace ab = corvane::about;
using R = juce::Rectangle<int>;

TEST (AboutPanel, LayoutAtTheEditorsSizePlacesCardRowsAndLogo)
{
    // At 700 x 202 the card is inset 32 px left and right and 22 px top and bottom, and the inner
    // column a further 16 and 14, so the column is 72 px shorter than the area. Its 130 px hold
    // logo 48, version 20, a 6 px gap, description 36, a 2 px gap and developer 18.
    const auto l = ab::computeLayout ({ 0, 70, 700, 202 });
    EXPECT_EQ (l.card, juce::Rectangle<float> (32.0f, 92.0f, 636.0f, 158.0f));
    EXPECT_EQ (l.inner, R (48, 106, 604, 130));
    EXPECT_EQ (l.logoRow, R (48, 106, 604, 48));
    EXPECT_EQ (l.versionRow, R (48, 154, 604, 20));
    EXPECT_EQ (l.descriptionRow, R (48, 180, 604, 36));
    EXPECT_EQ (l.developerRow, R (48, 218, 604, 18));
    // Half of 260 x 77 is 130 x 38, centred across the 604 px column at 48 + 237 = 285 and one
    // pixel down inside the 40 px band.
    EXPECT_EQ (ab::logoBounds (l.inner, 260, 77), R (285, 107, 130, 38));
}

TEST (AboutPanel, ShortAreasShortenRowsFromTheTop)
{
    struct Case
    {
        R area;
        int logoH, versionH, descriptionH, developerH;
    };
    // Each case is the area height minus 72: at 190 the 118 px column loses 10 from the developer
    // row, and at 100 only a 28 px logo row is left.
    const Case cases[] = {
        // The inner column is 72 px shorter than the area.
        { { 0, 0, 700, 200 }, 48, 20, 36, 18 },
        { { 0, 0, 700, 190 }, 48, 20, 36, 8 },
        { { 0, 0, 700, 170 }, 48, 20, 24, 0 },
        { { 0, 0, 700, 120 }, 48, 0, 0, 0 },
        { { 0, 0, 700, 100 }, 28, 0, 0, 0 },
        { { 0, 0, 20, 20 }, 0, 0, 0, 0 }, // the card clamps to zero size
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());
        const auto l = ab::computeLayout (c.area);
        EXPECT_EQ (l.logoRow.getHeight(), c.logoH);
        EXPECT_EQ (l.versionRow.getHeight(), c.versionH);
        EXPECT_EQ (l.descriptionRow.getHeight(), c.descriptionH);
        EXPECT_EQ (l.developerRow.getHeight(), c.developerH);
        // Whatever the rows lose, the developer row stays on the column's bottom edge.
        EXPECT_EQ (l.developerRow.getBottom(), l.inner.getBottom());
    }
}

TEST (AboutPanel, LogoIsHalfSizeCentredAndBoundedByTheColumnAndItsBand)
{
    const R inner (48, 106, 604, 130);

    struct Case
    {
        R column;
        int w, h;
        R expected;
    };
    const Case cases[] = {
        { inner, 260, 77, { 285, 107, 130, 38 } },
        { inner, 1, 1, { 350, 125, 1, 1 } },                    // halves of 0 become 1
        { inner, 100, 200, { 325, 106, 50, 40 } },              // no taller than the 40 px band
        { { 48, 106, 50, 130 }, 260, 77, { 48, 107, 50, 38 } }, // no wider than the column
    };

    for (const auto& c : cases)
        EXPECT_EQ (ab::logoBounds (c.column, c.w, c.h), c.expected) << c.w << " x " << c.h;
}

TEST (AboutPanel, ElementsFadeWithThePanel)
{
    struct Case
    {
        float alpha;
        int fill, outline, text, developer;
    };
    // At half alpha each byte is about half the full value, and a near-zero alpha gives zero for
    // all five.
    const Case cases[] = {
        { 1.0f, 46, 115, 242, 217 },
        { 0.5f, 23, 57, 121, 108 },
        { 0.002f, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.alpha);
        EXPECT_EQ (ab::alphaByte (c.alpha, ab::cardFillStrength), c.fill);
        EXPECT_EQ (ab::alphaByte (c.alpha, ab::cardOutlineStrength), c.outline);
        EXPECT_EQ (ab::alphaByte (c.alpha, ab::versionStrength), c.text);
        EXPECT_EQ (ab::alphaByte (c.alpha, ab::descriptionStrength), c.text);
        EXPECT_EQ (ab::alphaByte (c.alpha, ab::developerStrength), c.developer);
    }
}

TEST (AboutPanel, TextsNameTheBuildsVersionAndThePlugIn)
{
    EXPECT_EQ (ab::versionText(), "Version 0.9.0-beta.1");
    EXPECT_TRUE (ab::descriptionText().startsWith ("Corvane is a multi-purpose trigger for drums and percussion"));
    EXPECT_TRUE (ab::descriptionText().endsWith ("for tight, natural, production-ready hits."));
    EXPECT_TRUE (ab::developerText().isEmpty());
}

TEST (AboutPanel, DrawsNothingWhenTransparentOrEmptyAndTheCardOtherwise)
{
    // The window's own logo, as the editor hands it to the panel.
    int size = 0;
    const auto* data = NewProjectAudioProcessorEditor::findEmbeddedResource ("logo_main2x_png", size);
    auto logo = NewProjectAudioProcessorEditor::loadImageFromMemory (data, size);
    ASSERT_TRUE (logo.isValid());

    const auto paint = [&] (R area, float alpha) {
        juce::Image image (juce::Image::ARGB, 700, 300, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        corvane::AboutPanel::paint (g, area, alpha, logo);
        return image;
    };

    const auto untouched = [] (const juce::Image& image) {
        // Only every third pixel in each direction is compared.
        for (int y = 0; y < image.getHeight(); y += 3)
            for (int x = 0; x < image.getWidth(); x += 3)
                if (image.getPixelAt (x, y) != juce::Colours::black)
                    return false;
        return true;
    };

    const R overlay (0, 70, 700, 202);
    // A zero or negative alpha, a zero width or a negative height each leave the image black.
    EXPECT_TRUE (untouched (paint (overlay, 0.0f)));
    EXPECT_TRUE (untouched (paint (overlay, -0.5f)));
    EXPECT_TRUE (untouched (paint ({ 0, 70, 0, 202 }, 1.0f)));
    EXPECT_TRUE (untouched (paint ({ 0, 70, 700, -1 }, 1.0f)));

    // The card's cream fill at alpha 46 over black, inside the card and clear of text and logo.
    const auto card = paint (overlay, 1.0f).getPixelAt (40, 240);
    // The pixel at (40, 240) lies inside the card but below the developer row, which ends at 236.
    EXPECT_NEAR (card.getRed(), 0xf2 * 46 / 255, 2);
    EXPECT_NEAR (card.getBlue(), 0xd1 * 46 / 255, 2);

    // A logo that failed to decode leaves its row empty; the rest still draws.
    logo = juce::Image();
    const auto withoutLogo = paint (overlay, 1.0f);
    // Both pixels lie in the logo row's height, one at the column's centre and one left of the
    // column, so they match only if no logo was drawn.
    EXPECT_EQ (withoutLogo.getPixelAt (350, 126), withoutLogo.getPixelAt (40, 126));
}
