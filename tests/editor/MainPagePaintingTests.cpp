/*
 * Tests the pure helpers behind main-page painting: lit grid size, column colours, option and
 * filter texts, filter bar geometry and fade-to-alpha conversion. It then paints the real editor,
 * layer grid and settings panel into images and samples pixels. The editor tests build a processor
 * and its editor through EditorFixture. They often clear the background and logo images through
 * EditorTestAccess member pointers, so pixels show only what the code itself draws. Several tests
 * depend on the layout at a 700 px width and on the editor painting the values read at its latest
 * timer tick.
 */
#include "AudioFiles.h"
#include "EditorTestAccess.h"
#include "LayerGrid.h"
#include "MainPagePainting.h"
#include "Opacity.h"
#include "ProcessorHarness.h"
#include "SettingsPanel.h"
#include "VelocityPanel.h"
#include "WindowParts.h"

#include <gtest/gtest.h>

#include <functional>

using A = EditorTestAccess;
using Panel = corvane::SettingsPanel;
namespace mp = corvane::mainPage;

namespace
{
// Members initialise in declaration order: the harness must exist before createEditor, and the
// cast and the browser lookup need the owned editor. A dynamic_cast to a reference throws
// std::bad_cast if the editor is some other type.
struct EditorFixture
{
    corvane::test::ProcessorHarness harness { 48000.0 };
    std::unique_ptr<juce::AudioProcessorEditor> owner { harness.processor().createEditor() };
    NewProjectAudioProcessorEditor& editor = dynamic_cast<NewProjectAudioProcessorEditor&> (*owner);
    corvane::SampleBrowser& browser = corvane::test::findPart<corvane::SampleBrowser> (editor);
};

// Opaque single-colour image, so any pixel a painter touches differs from the fill.
juce::Image blankImage (juce::Colour fill = juce::Colour (0xff000000))
{
    juce::Image image (juce::Image::ARGB, 720, 420, true);
    image.clear (image.getBounds(), fill);
    return image;
}

// Compares over a's size; callers pass two blankImage results, both 720 x 420.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Cells start one gap inside the area and step by cell size plus gap. The centre is truncated to
// int, so the probe lands inside the cell.
juce::Point<int> cellCentre (juce::Rectangle<int> grid, int column, int row)
{
    const auto geometry = NewProjectAudioProcessorEditor::computeGridGeometry (grid);
    const auto x = geometry.area.getX() + geometry.gap + (float) column * (geometry.cellWidth + geometry.gap) + geometry.cellWidth * 0.5f;
    const auto y = geometry.area.getY() + geometry.gap + (float) row * (geometry.cellHeight + geometry.gap) + geometry.cellHeight * 0.5f;
    return { (int) x, (int) y };
}

const juce::Rectangle<int> gridRect { 0, 70, 700, 66 };
const juce::Colour emptyCell = corvane::palette::gridCell;

// The settings panel and its boxes where the editor lays them out in its 700 px window.
const juce::Rectangle<int> settingsPanelRect { 353, 76, 341, 54 };
// Three 111 x 25 boxes per row with 4 px gaps (353, 468, 583, ending at 694), and two rows 29 px
// apart, filling the 341 x 54 panel.
const corvane::SettingsPanel::Boxes settingsBoxes { { 353, 76, 111, 25 }, { 468, 76, 111, 25 }, { 583, 76, 111, 25 }, { 353, 105, 111, 25 }, { 468, 105, 111, 25 }, { 583, 105, 111, 25 } };
} // namespace

TEST (MainPagePainting, LitBlockIsLayersByFullestLayerClampedToTheGrid)
{
    struct Case
    {
        int layers, samples, columns, rows;
    };
    // Columns clamp to 12, rows to 5 and negatives to 0. For example, 20 layers of 8 samples give
    // 12 x 5, and 128 layers of 2 give 12 x 2.
    const Case cases[] = { { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, { 3, 3, 3, 3 }, { 1, 7, 1, 5 }, { 12, 5, 12, 5 }, { 20, 8, 12, 5 }, { 128, 2, 12, 2 }, { -1, -4, 0, 0 } };

    for (const auto& c : cases)
    {
        const auto lit = corvane::litGrid ({ c.layers, c.samples });
        EXPECT_EQ (lit.columns, c.columns) << c.layers;
        EXPECT_EQ (lit.rows, c.rows) << c.samples;
    }

    // Every lit column shows the fullest layer's rows, whatever its own sample count.
    const auto lit = corvane::litGrid ({ 3, 3 });
    // With 3 x 3 lit, cell (2, 2) is the last lit one; column 3 and row 3 fall outside.
    EXPECT_TRUE (lit.isLit (2, 2));
    EXPECT_FALSE (lit.isLit (3, 0));
    EXPECT_FALSE (lit.isLit (0, 3));
    // Zero columns light nothing, even with 5 rows.
    EXPECT_FALSE (corvane::litGrid ({ 0, 5 }).isLit (0, 0));
}

TEST (MainPagePainting, ColumnColoursRunFromGoldToRedShapedByTheCurve)
{
    const auto& gold = corvane::palette::gold;
    const auto& red = corvane::palette::gridLastColumn;

    for (const float curve : { -1.0f, 0.0f, 1.0f })
    {
        // Column 0 is gold and the last column red for any curve; a single-column grid stays gold.
        EXPECT_EQ (corvane::gridColumnColour (0, 1, curve), gold) << curve;
        EXPECT_EQ (corvane::gridColumnColour (0, 12, curve), gold) << curve;
        EXPECT_EQ (corvane::gridColumnColour (11, 12, curve), red) << curve;
    }

    // Green falls from gold to red: a positive curve pushes the middle towards red.
    const auto green = [] (float curve) { return corvane::gridColumnColour (5, 12, curve).getGreen(); };
    EXPECT_LT (green (1.0f), green (0.0f));
    EXPECT_LT (green (0.0f), green (-1.0f));
}

TEST (MainPagePainting, OptionAndFilterTexts)
{
    // Indices past the last choice give the last label, as index 7 shows.
    const std::pair<int, const char*> modes[] = { { 0, "CYCLE" }, { 1, "RANDOM" }, { 2, "NOREP" }, { 7, "NOREP" } };
    const std::pair<int, const char*> resets[] = { { 0, "OFF" }, { 1, "HOST" }, { 2, "TIMEOUT" }, { 7, "TIMEOUT" } };

    for (const auto& [index, text] : modes)
        EXPECT_STREQ (corvane::shortChoiceLabel (corvane::Parameter::rrMode, index), text);

    for (const auto& [index, text] : resets)
        EXPECT_STREQ (corvane::shortChoiceLabel (corvane::Parameter::rrReset, index), text);

    // 0.5 still counts as off.
    EXPECT_EQ (Panel::phaseText (0.0f), "OFF");
    EXPECT_EQ (Panel::phaseText (0.5f), "OFF");
    EXPECT_EQ (Panel::phaseText (1.0f), "ON");

    // Halves round to even.
    const std::pair<float, const char*> hpf[] = { { 20.0f, "20Hz" }, { 120.4f, "120Hz" }, { 120.5f, "120Hz" }, { 121.5f, "122Hz" }, { 2000.0f, "2000Hz" } };
    for (const auto& [value, text] : hpf)
        EXPECT_EQ (Panel::hpfText (value), text) << value;

    // Kilohertz with one decimal: 2540 Hz is 2.54 kHz, shown as 2.5kHz.
    const std::pair<float, const char*> lpf[] = { { 1000.0f, "1.0kHz" }, { 18000.0f, "18.0kHz" }, { 20000.0f, "20.0kHz" }, { 2540.0f, "2.5kHz" } };
    for (const auto& [value, text] : lpf)
        EXPECT_EQ (Panel::lpfText (value), text) << value;
}

TEST (MainPagePainting, FilterBarFillsTheNormalisedFractionWithinClamps)
{
    const juce::Rectangle<int> box (353, 105, 111, 25);
    // The bar is inset 4 px at each side (111 - 8 = 103 wide). It starts 11 px below the box top,
    // leaving room for the title, and is 11 px high.
    EXPECT_EQ (Panel::filterBar (box, 0.0f).bar, juce::Rectangle<int> (357, 116, 103, 11));

    // Filled width is the clamped value times 103, rounded: 0.5 gives 51.5 and is expected as 52.
    // Values outside 0..1 give 0 or 103.
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { -0.3f, 0 }, { 1.0f, 103 }, { 1.7f, 103 }, { 0.5f, 52 } };
    for (const auto& [value, filled] : cases)
        EXPECT_EQ (Panel::filterBar (box, value).filled, filled) << value;

    // A box lower than its title leaves no bar at all.
    const auto tiny = Panel::filterBar ({ 0, 0, 6, 5 }, 1.0f);
    EXPECT_EQ (tiny.bar.getWidth(), 0);
    EXPECT_EQ (tiny.bar.getHeight(), 0);
    EXPECT_EQ (tiny.filled, 0);
}

TEST (MainPagePainting, FadesBecomeAlphaBytesRoundedToEven)
{
    const auto& accent = corvane::palette::accent;
    // Alpha is amount * 255, rounded half to even and clamped. So 0.95 gives 242.25, which is
    // 0xf2, and 0.25 gives 63.75, which is 0x40.
    EXPECT_EQ (corvane::fadedBy (accent, 0.95f), accent.withAlpha ((juce::uint8) 0xf2));
    EXPECT_EQ (corvane::fadedBy (accent, 0.25f), accent.withAlpha ((juce::uint8) 0x40));
    EXPECT_EQ (corvane::fadedBy (accent, 0.3f), accent.withAlpha ((juce::uint8) 0x4c)); // 76.5 gives 76
    EXPECT_EQ (corvane::fadedBy (accent, 0.0f).getAlpha(), 0);
    EXPECT_EQ (corvane::fadedBy (accent, 2.0f).getAlpha(), 255);

    // Browser fill alpha grows with the fade: 23 at half and 46 at full.
    EXPECT_EQ (mp::browserFillAlpha (0.5f), 23);
    EXPECT_EQ (mp::browserFillAlpha (1.0f), 46);
    // Out-of-range inputs still give opacities within 0..1.
    EXPECT_FLOAT_EQ (mp::mainPageOpacity (0.5f, 0.2f), 0.5f);
    EXPECT_FLOAT_EQ (mp::mainPageOpacity (-1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (mp::mainPageOpacity (0.0f, 3.0f), 0.0f);
}

TEST (MainPagePainting, PaintCoversEveryPixelWithAndWithoutBackground)
{
    EditorFixture f;

    // The second pass drops both images to check that the fallback painting also covers the
    // window.
    for (const bool withBackground : { true, false })
    {
        if (! withBackground)
        {
            (f.editor.*A::backgroundImage) = juce::Image();
            (f.editor.*A::logoImage) = juce::Image();
        }

        for (const float fade : { 0.0f, 0.5f, 1.0f })
        {
            f.browser.setFade (fade);
            // The image is created transparent, so any pixel left unpainted keeps alpha 0 and
            // fails the check.
            juce::Image image (juce::Image::ARGB, f.editor.getWidth(), f.editor.getHeight(), true);
            {
                juce::Graphics g (image);
                f.editor.paintEntireComponent (g, false); // the browser's panel included
            }

            bool opaque = true;
            // Both loops stop at the first pixel that is not opaque.
            for (int y = 0; y < image.getHeight() && opaque; ++y)
                for (int x = 0; x < image.getWidth() && opaque; ++x)
                    opaque = image.getPixelAt (x, y).getAlpha() == 255;

            EXPECT_TRUE (opaque) << "background " << withBackground << ", browser fade " << fade;
        }
    }
}

TEST (MainPagePainting, OpenOverlayHidesTheMainPage)
{
    EditorFixture f;
    (f.editor.*A::backgroundImage) = juce::Image();
    (f.editor.*A::logoImage) = juce::Image();
    (f.editor.*A::gridBounds) = gridRect;
    // With no panel area, the browser cannot draw over the probe cell.
    f.browser.setPanelBounds ({});
    const auto probe = cellCentre (gridRect, 3, 2);

    // At fade 0 the empty grid cell shows at (3, 2). At fade 1 the main page must be gone, leaving
    // window background there.
    for (const auto& [fade, expected] : { std::pair { 0.0f, emptyCell }, std::pair { 1.0f, corvane::palette::windowBackground } })
    {
        f.browser.setFade (fade);
        juce::Image image (juce::Image::ARGB, f.editor.getWidth(), f.editor.getHeight(), true);
        {
            juce::Graphics g (image);
            f.editor.paint (g);
        }
        EXPECT_EQ (image.getPixelAt (probe.x, probe.y), expected) << fade;
    }
}

TEST (MainPagePainting, GridLightsLoadedLayersAndFlashesOnlyLitCells)
{
    corvane::test::ProcessorHarness harness { 48000.0 };
    corvane::test::TempFolder folder;
    auto file = corvane::test::writeConstantWav (folder, "kick.wav", 0.5f);
    // One loaded file gives one layer, so cell (0, 0) is lit and the cells right of and below it
    // are empty.
    ASSERT_TRUE (harness.processor().loadSampleFiles ({ file }));
    const auto info = harness.processor().getLayerInfo();
    ASSERT_EQ (info.numLayers, 1);

    // Each call paints an unflashed LayerGrid with a single flash value into its own blank image.
    auto paintGrid = [&] (int flashIndex, float flash) {
        corvane::LayerGrid grid;
        grid.flash[flashIndex] = flash;
        auto image = blankImage();
        juce::Graphics g (image);
        grid.paint (g, gridRect, info, harness.getParameter ("velocityCurve"));
        return image;
    };

    const auto lit = cellCentre (gridRect, 0, 0);
    const auto right = cellCentre (gridRect, 1, 0);
    const auto below = cellCentre (gridRect, 0, 1);

    const auto plain = paintGrid (0, 0.0f);
    EXPECT_NE (plain.getPixelAt (lit.x, lit.y), emptyCell);
    EXPECT_EQ (plain.getPixelAt (right.x, right.y), emptyCell);
    EXPECT_EQ (plain.getPixelAt (below.x, below.y), emptyCell);

    // A full flash changes the lit cell, a flash of 0.001 changes no pixel, and a flash on an
    // unlit cell leaves it empty.
    EXPECT_NE (paintGrid (0, 1.0f).getPixelAt (lit.x, lit.y), plain.getPixelAt (lit.x, lit.y));
    EXPECT_EQ (paintGrid (0, 0.001f).getPixelAt (lit.x, lit.y), plain.getPixelAt (lit.x, lit.y));
    EXPECT_EQ (paintGrid (1, 1.0f).getPixelAt (right.x, right.y), emptyCell);
}

TEST (MainPagePainting, FilterBarFollowsTheNormalisedValueNotTheRawOne)
{
    EditorFixture f;
    (f.editor.*A::backgroundImage) = juce::Image();
    (f.editor.*A::logoImage) = juce::Image();
    // A different width would put settingsBoxes over the wrong pixels, so the test stops here.
    ASSERT_EQ (f.editor.getWidth(), 700); // the boxes are where this width lays them out
    auto& hpf = *f.harness.processor().parameters.getParameter ("inputHPF");
    // Only the bar rectangle is used, and it is the same for any value.
    const auto bar = Panel::filterBar (settingsBoxes.hpf, 0.0f).bar;

    // The panel is given both values; the editor must feed it the parameter's own normalised one.
    const std::function<void (juce::Graphics&)> painters[] = {
        [&] (juce::Graphics& g) {
            corvane::SettingsPanel::Values values;
            values.hpfHertz = f.harness.getParameter ("inputHPF");
            values.hpfNormalised = hpf.getValue();
            corvane::SettingsPanel::paint (g, settingsPanelRect, settingsBoxes, values);
        },
        [&] (juce::Graphics& g) {
            corvane::test::tick (f.editor); // the window draws what its latest tick read
            f.editor.paint (g);
        }
    };

    // 200 Hz sits at about 0.43 of the skewed range: lit near the start, dark near the end.
    struct Case
    {
        float hertz;
        bool litAt15, litAt85;
    };
    // Both painters must agree for each frequency: 20 Hz is the range bottom and lights nothing,
    // while 2000 Hz lights even the 85% probe.
    for (const auto& c : { Case { 20.0f, false, false }, Case { 200.0f, true, false }, Case { 2000.0f, true, true } })
        for (size_t painter = 0; painter < std::size (painters); ++painter)
        {
            f.harness.setParameter ("inputHPF", c.hertz);
            auto image = blankImage();
            {
                juce::Graphics g (image);
                painters[painter](g);
            }
            // Samples the bar's top row at a fraction of its width; blue above 80 counts as lit.
            const auto isLit = [&] (float fraction) { return image.getPixelAt (bar.getX() + juce::roundToInt (fraction * (float) bar.getWidth()), bar.getY()).getBlue() > 80; };

            EXPECT_EQ (isLit (0.15f), c.litAt15) << c.hertz << " painter " << painter;
            EXPECT_EQ (isLit (0.85f), c.litAt85) << c.hertz << " painter " << painter;
        }
}

TEST (MainPagePainting, PaintDrawsTheValuesTheLatestTickRead)
{
    // The timer decides what to repaint from the values it read; a paint between two ticks
    // (another part's repaint) draws those same values, so no region shows a newer one early.
    EditorFixture f;
    (f.editor.*A::backgroundImage) = juce::Image();
    (f.editor.*A::logoImage) = juce::Image();
    const auto bar = Panel::filterBar (settingsBoxes.hpf, 0.0f).bar;
    const auto barLitNearItsEnd = [&] {
        auto image = blankImage();
        {
            juce::Graphics g (image);
            f.editor.paint (g);
        }
        return image.getPixelAt (bar.getX() + juce::roundToInt (0.85f * (float) bar.getWidth()), bar.getY()).getBlue() > 80;
    };

    // Setting the parameter alone does not change the window; only a tick re-reads it.
    f.harness.setParameter ("inputHPF", 2000.0f);
    EXPECT_FALSE (barLitNearItsEnd()); // still the 20 Hz read when the window opened
    corvane::test::tick (f.editor);
    EXPECT_TRUE (barLitNearItsEnd());
}

TEST (MainPagePainting, OnsetPreviewIsMirroredWhilePhaseIsInverted)
{
    const auto box = settingsBoxes.onsetPreview; // plot 17 px high, centre line at y 117
    float preview[256];
    std::fill (std::begin (preview), std::end (preview), 1.0f);
    const int centreX = box.getCentreX();

    // With phase inverted, the same preview draws below the centre line; a count of 0 draws no
    // trace on either side.
    for (const auto& [count, phase, upper, lower] : { std::tuple { 256, 0.0f, true, false }, std::tuple { 256, 1.0f, false, true },
                                                      std::tuple { 0, 0.0f, false, false } })
    {
        corvane::SettingsPanel::Values values;
        values.phaseInvert = phase;
        values.onsetPreview = preview;
        values.onsetPreviewCount = count;
        auto image = blankImage();
        {
            juce::Graphics g (image);
            corvane::SettingsPanel::paint (g, settingsPanelRect, settingsBoxes, values);
        }
        // The flat preview lies 0.45 of the plot height (7.65 px) off the centre line.
        EXPECT_EQ (image.getPixelAt (centreX, 109).getBlue() > 100, upper) << count << " " << phase;
        EXPECT_EQ (image.getPixelAt (centreX, 124).getBlue() > 100, lower) << count << " " << phase;
    }
}

TEST (MainPagePainting, PanelsWithNoAreaDrawNothing)
{
    using Draw = std::function<void (juce::Graphics&, juce::Rectangle<int>)>;
    const corvane::LayerGrid grid;
    const corvane::LevelMeters meters;

    // Boxes parked elsewhere and everything lit: an empty panel must not draw them either.
    const juce::Rectangle<int> parked { 100, 100, 60, 25 };
    const corvane::SettingsPanel::Boxes boxes { parked, parked, parked, parked, parked, parked };
    const float preview[4] { 1.0f, -1.0f, 1.0f, -1.0f };
    corvane::SettingsPanel::Values values;
    values.phaseInvert = 1.0f;
    values.hpfNormalised = values.lpfNormalised = 1.0f;
    values.onsetPreview = preview;
    values.onsetPreviewCount = 4;

    // The grid is painted as 12 layers by 5 samples, its whole area lit.
    const Draw draws[] = { [&] (juce::Graphics& g, juce::Rectangle<int> r) { grid.paint (g, r, { 12, 5 }, 0.0f); },
                           [&] (juce::Graphics& g, juce::Rectangle<int> r) { corvane::VelocityPanel::paint (g, r, 0.0f); },
                           [&] (juce::Graphics& g, juce::Rectangle<int> r) { corvane::SettingsPanel::paint (g, r, boxes, values); },
                           [&] (juce::Graphics& g, juce::Rectangle<int> r) { meters.paint (g, r); } };
    // Zero width, zero height and negative size.
    const juce::Rectangle<int> empties[] = { { 10, 10, 0, 50 }, { 10, 10, 50, 0 }, { 10, 10, -5, -5 } };

    // A blue-grey fill, so anything drawn, even in black, shows up as a change.
    const auto reference = blankImage (juce::Colour (0xff336699));

    for (const auto& draw : draws)
        for (const auto& r : empties)
        {
            auto image = blankImage (juce::Colour (0xff336699));
            {
                juce::Graphics g (image);
                draw (g, r);
            }
            // Any pixel that differs from the reference means the painter drew for an empty area.
            EXPECT_TRUE (sameImage (image, reference)) << r.toString();
        }
}
