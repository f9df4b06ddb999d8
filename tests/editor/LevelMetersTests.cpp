/*
 * Checks the meter maths and drawing. A decibel level maps onto a 0..1 scale position, clamped
 * from -68 dB up to 0 dB, and that position lights 20 stacked segments with a soft lower edge. The
 * layout splits the meter bounds into an input bar and an output bar, each with a label. The last
 * test paints a LevelMeters into an image and samples pixels to check that each bar uses its own
 * level and peak.
 */
#include "LevelMeters.h"

#include <gtest/gtest.h>

namespace meters = corvane::meters;
namespace palette = corvane::palette;

TEST (LevelMeters, DecibelsMapOntoTheScaleAndItsSegments)
{
    // Segments 0..n-1 fully lit, segment n at the given fill, the rest dark.
    struct Case
    {
        float db;
        float position;
        int fullSegments;
        float partialFill;
    };
    // Segment i starts at i * 0.05 and fades in over 0.0875, starting 0.0375 below that edge. At
    // -6 dB the position is about 0.912, so segments 0 to 17 are full and segment 18 is at (0.912
    // - 0.8625) / 0.0875, about 0.56. Segment 19 starts fading at 0.9125 and stays dark. At
    // position 0, segment 0 already shows 0.0375 / 0.0875 = 3/7.
    const Case cases[] = { { -100.0f, 0.0f, 0, 3.0f / 7.0f }, { -68.0f, 0.0f, 0, 3.0f / 7.0f }, { -6.0f, 62.0f / 68.0f, 18, (62.0f / 68.0f - 0.9f + 0.0375f) / 0.0875f }, { 0.0f, 1.0f, 20, 0.0f }, { 3.5f, 1.0f, 20, 0.0f } };

    for (const auto& c : cases)
    {
        const auto m = meters::scalePosition (c.db);
        EXPECT_FLOAT_EQ (m, c.position) << c.db;

        for (int i = 0; i < meters::numSegments; ++i)
        {
            const auto expected = i < c.fullSegments ? 1.0f : (i == c.fullSegments ? c.partialFill : 0.0f);
            EXPECT_NEAR (meters::segmentFill (m, i), expected, 1.0e-5f) << c.db << " dB, segment " << i;
        }
    }

    // A segment starts fading in three quarters of a step below its lower edge.
    EXPECT_EQ (meters::segmentFill (0.46f, 10), 0.0f);
    // Segment 10's edge is 0.5, so fading starts at 0.4625. At 0.55 the fill is (0.55 - 0.4625) /
    // 0.0875 = 1.
    EXPECT_GT (meters::segmentFill (0.47f, 10), 0.0f);
    EXPECT_EQ (meters::segmentFill (0.55f, 10), 1.0f);
}

TEST (LevelMeters, SegmentColoursFromFaintToOpaqueGold)
{
    // Fill 0 gives the unlit colour at alpha 0x1a rather than full transparency.
    EXPECT_EQ (meters::segmentColour (0.0f), palette::meterUnlit.withAlpha ((juce::uint8) 0x1a));
    EXPECT_EQ (meters::segmentColour (1.0f), palette::gold);
}

TEST (LevelMeters, BarsAndLabelsAtTheWindowsMeterBounds)
{
    // Both bars are 4 px wide, 94 px high and 4 px below the top of the bounds. Each 8 x 6 label
    // is centred under its bar, 3 px below the bar's bottom at 376.
    const auto layout = meters::layout ({ 648, 278, 46, 108 });
    EXPECT_EQ (layout.inputBar, juce::Rectangle<float> (663.0f, 282.0f, 4.0f, 94.0f));
    EXPECT_EQ (layout.outputBar, juce::Rectangle<float> (675.0f, 282.0f, 4.0f, 94.0f));
    EXPECT_EQ (layout.inputLabel, juce::Rectangle<int> (661, 379, 8, 6));
    EXPECT_EQ (layout.outputLabel, juce::Rectangle<int> (673, 379, 8, 6));

    // 20 segments of 3.275 px with 1.5 px gaps fill the bar exactly.
    const auto bottom = meters::segmentRect (layout.inputBar, 0);
    const auto top = meters::segmentRect (layout.inputBar, 19);
    // (94 - 19 * 1.5) / 20 = 3.275. Segment 0 is the bottom one and segment 19 the top one.
    EXPECT_NEAR (bottom.getHeight(), 3.275f, 1.0e-5f);
    EXPECT_NEAR (bottom.getBottom(), 376.0f, 1.0e-4f);
    EXPECT_NEAR (top.getY(), 282.0f, 1.0e-4f);

    // Tiny bounds never give negative bars.
    const auto tiny = meters::layout ({ 0, 0, 3, 5 });
    EXPECT_EQ (tiny.inputBar.getHeight(), 0.0f);
    EXPECT_EQ (tiny.inputLabel.getHeight(), 0);
}

TEST (LevelMeters, PeakMarkerPositionAndOpacity)
{
    const juce::Rectangle<float> bar (663.0f, 282.0f, 4.0f, 94.0f);
    // The marker y is the bar bottom minus the height times the scale position, so +2 dB clamps to
    // the top edge at 282.
    EXPECT_FLOAT_EQ (meters::peakMarkerY (bar, -68.0f), 376.0f);
    EXPECT_FLOAT_EQ (meters::peakMarkerY (bar, -6.0f), 376.0f - 94.0f * (62.0f / 68.0f));
    EXPECT_FLOAT_EQ (meters::peakMarkerY (bar, 2.0f), 282.0f);

    // An alpha of 0.001 still hides the marker; 0.002 shows it.
    EXPECT_FALSE (meters::peakMarkerVisible (0.0f));
    EXPECT_FALSE (meters::peakMarkerVisible (0.001f));
    EXPECT_TRUE (meters::peakMarkerVisible (0.002f));
    EXPECT_EQ (meters::peakMarkerColour (1.0f), palette::colour (palette::meterPeakRgb));
    EXPECT_EQ (meters::peakMarkerColour (0.5f).getAlpha(), 128); // 127.5 rounds to even
}

TEST (LevelMeters, EachBarShowsItsOwnLevelAndPeak)
{
    const juce::Rectangle<int> bounds (648, 278, 46, 108);
    const auto layout = meters::layout (bounds);

    corvane::LevelMeters shown;
    // Input at -68 dB leaves segment 10 dark, and output at 0 dB lights every segment gold.
    shown.input.shownDb = -68.0f;
    shown.output.shownDb = 0.0f;
    shown.input.peakDb = -34.0f; // mid-bar, y 329
    shown.output.peakDb = -34.0f;

    for (const float peakAlpha : { 0.0f, 1.0f })
    {
        shown.input.peakAlpha = peakAlpha;
        // The output peak alpha stays 0, so only the input marker may appear.
        shown.output.peakAlpha = 0.0f;

        // Opaque black background, so any bright pixel comes from the meter.
        juce::Image image (juce::Image::ARGB, 720, 420, true);
        image.clear (image.getBounds(), juce::Colour (0xff000000));
        {
            juce::Graphics g (image);
            shown.paint (g, bounds);
        }

        const auto segment10 = meters::segmentRect (layout.outputBar, 10).getCentre().toInt();
        EXPECT_EQ (image.getPixelAt (segment10.x, segment10.y), palette::gold);
        const auto dark10 = meters::segmentRect (layout.inputBar, 10).getCentre().toInt();
        EXPECT_LT (image.getPixelAt (dark10.x, dark10.y).getBrightness(), 0.05f);

        // The marker is a 1 px line at y 329, half in row 328 and half in row 329, over a dark bar.
        const auto markerX = (int) layout.inputBar.getCentreX();
        const auto marker = image.getPixelAt (markerX, 328).getBrightness() + image.getPixelAt (markerX, 329).getBrightness();
        // Summing both rows catches the half-covered line wherever antialiasing puts it.
        EXPECT_EQ (marker > 0.5f, peakAlpha > 0.5f) << peakAlpha;
    }
}
