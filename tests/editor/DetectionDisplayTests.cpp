#include "DetectionDisplay.h"
#include "ParameterReads.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace dd = corvane::detection;

namespace
{
std::array<float, dd::historySteps> rampRing()
{
    std::array<float, dd::historySteps> ring {};
    for (int i = 0; i < dd::historySteps; ++i)
        ring[(size_t) i] = (float) i;
    return ring;
}

std::vector<dd::MarkerRun> runsOf (const std::array<bool, dd::historySteps>& markers, int writePos)
{
    std::vector<dd::MarkerRun> runs;
    dd::forEachMarkerRun (markers.data(), writePos, [&] (dd::MarkerRun r) { runs.push_back (r); });
    return runs;
}

/** Marks display steps [first, stop) of a ring whose oldest entry is at writePos. */
void markSteps (bool* markers, int writePos, int first, int stop)
{
    for (int k = first; k < stop; ++k)
        markers[dd::ringIndex (writePos, k)] = true;
}

/** What the window passes the display: the processor's parameters and rate. */
corvane::DetectionDisplay::Settings settingsOf (NewProjectAudioProcessor& processor, float levellingAlpha = 0.0f)
{
    using corvane::Parameter;
    const auto shown = corvane::ParameterReads (processor.parameters).readAll (processor.getSampleRate());
    return { shown[Parameter::detail], shown[Parameter::sensitivity], shown[Parameter::retrigger], shown.sampleRate, levellingAlpha };
}

juce::Image paintDisplay (const corvane::DetectionDisplay& display, const corvane::DetectionDisplay::Settings& settings,
                          juce::Rectangle<int> bounds, juce::Colour fill = juce::Colours::magenta)
{
    juce::Image image (juce::Image::ARGB, 720, 160, true);
    juce::Graphics g (image);
    g.fillAll (fill);
    display.paint (g, bounds, settings);
    return image;
}
} // namespace

TEST (DetectionDisplay, RingLookupStartsAtTheWritePositionInterpolatesAndHoldsTheNewestStep)
{
    const auto ring = rampRing(); // ring[i] == i, so a result names the index it came from

    struct Case
    {
        int writePos;
        float step;
        float expected;
    };
    const Case cases[] = {
        { 0, 0.0f, 0.0f },
        { 0, 10.25f, 10.25f },
        { 1000, 0.0f, 1000.0f }, // the oldest step is at the write position
        { 1000, 23.0f, 1023.0f },
        { 1000, 24.0f, 0.0f },     // wraps around the end of the ring
        { 1000, 23.5f, 511.5f },   // blends across the wrap: 1023 + (0 - 1023) * 0.5
        { 1000, 1023.0f, 999.0f }, // the newest step, just behind the write position
        { 1000, 1022.5f, 998.5f },
        { 1000, 5000.0f, 999.0f }, // clamped, and never blended into the oldest step
        { 1000, -3.0f, 1000.0f },
        { 1023, 1023.0f, 1022.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (dd::ringValueAt (ring.data(), c.writePos, c.step), c.expected)
            << "writePos " << c.writePos << " step " << c.step;
}

TEST (DetectionDisplay, ColumnsSpanTheOldestToTheNewestStep)
{
    EXPECT_EQ (dd::columnSpan (1), 1);
    EXPECT_EQ (dd::stepForColumn (0, dd::columnSpan (1)), 0.0f); // a single column shows the oldest frame

    const int span = dd::columnSpan (700);
    EXPECT_EQ (span, 699);
    EXPECT_EQ (dd::stepForColumn (0, span), 0.0f);
    EXPECT_EQ (dd::stepForColumn (699, span), 1023.0f);
    EXPECT_FLOAT_EQ (dd::stepForColumn (350, span), 350.0f / 699.0f * 1023.0f);
}

TEST (DetectionDisplay, ZoneFollowsDetailAndBandsNeedHeightAndSensitivity)
{
    const float cy = 100.0f, amp = 64.0f; // a power of two keeps detail x amp exact

    struct Case
    {
        float detail, sensitivity;
        float top, bottom;
        bool bands;
        int alpha;
    };
    const Case cases[] = {
        { 0.67f, 0.5f, cy - 0.67f * amp, cy + 0.67f * amp, true, 28 },
        { 1.0f, 1.0f, cy - amp, cy + amp, true, 56 },
        { 2.0f, 3.0f, cy - amp, cy + amp, true, 56 },          // values outside 0..1 are clamped
        { 0.0f, 0.5f, cy, cy, false, 28 },                     // lines on the centre line, no bands
        { 0.5f / amp, 0.5f, cy - 0.5f, cy + 0.5f, false, 28 }, // half a pixel is not enough
        { 0.52f / amp, 0.5f, cy - 0.52f, cy + 0.52f, true, 28 },
        { 0.5f, 0.001f, cy - 0.5f * amp, cy + 0.5f * amp, false, 0 },
        { 0.5f, 0.0011f, cy - 0.5f * amp, cy + 0.5f * amp, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "detail " << c.detail << " sensitivity " << c.sensitivity);
        const auto z = dd::computeZone (cy, amp, c.detail, c.sensitivity);
        EXPECT_FLOAT_EQ (z.top, c.top);
        EXPECT_FLOAT_EQ (z.bottom, c.bottom);
        EXPECT_EQ (z.showBands, c.bands);
        EXPECT_EQ (z.bandAlpha, c.alpha);
    }

    // Each band reaches from its zone line a fraction "sensitivity" of the way to the centre.
    const auto z = dd::computeZone (cy, amp, 1.0f, 0.25f);
    EXPECT_FLOAT_EQ (z.upperInner, cy - 0.75f * amp);
    EXPECT_FLOAT_EQ (z.lowerInner, cy + 0.75f * amp);
}

TEST (DetectionDisplay, HoldWidthFollowsRateAndRetriggerTime)
{
    struct Case
    {
        double rate;
        float ms;
        float expected;
    };
    const Case cases[] = {
        { 44100.0, 25.0f, 2.6157f },
        { 44100.0, 1.0f, 0.1046f },
        { 48000.0, 250.0f, 28.4702f },
        { 48000.0, 900.0f, 56.9404f }, // limited to 500 ms
        { 48000.0, 0.0f, 0.11388f },   // at least 1 ms
        { 0.0, 250.0f, 0.000593f },    // not prepared yet: 1 Hz, no division by zero
    };

    for (const auto& c : cases)
        EXPECT_NEAR (dd::holdWidth (c.rate, c.ms, 699), c.expected, 1.0e-4f) << c.rate << " Hz, " << c.ms << " ms";
}

TEST (DetectionDisplay, MarkerRunsAreFoundInDisplayOrder)
{
    struct Case
    {
        int writePos;
        std::vector<std::pair<int, int>> marked;
        std::vector<std::pair<int, int>> runs;
    };
    const Case cases[] = {
        { 0, {}, {} },
        { 0, { { 0, 1 } }, { { 0, 1 } } },
        { 0, { { 10, 13 }, { 14, 15 } }, { { 10, 13 }, { 14, 15 } } },     // one gap keeps runs apart
        { 1000, { { 20, 30 } }, { { 20, 30 } } },                          // run across the ring's end
        { 500, { { 1020, 1024 } }, { { 1020, 1024 } } },                   // reaches the newest step
        { 0, { { 0, 2 }, { 1022, 1024 } }, { { 0, 2 }, { 1022, 1024 } } }, // newest and oldest never join
        { 0, { { 0, 1024 } }, { { 0, 1024 } } },
    };

    for (const auto& c : cases)
    {
        std::array<bool, dd::historySteps> markers {};
        for (auto [first, stop] : c.marked)
            markSteps (markers.data(), c.writePos, first, stop);

        const auto runs = runsOf (markers, c.writePos);
        ASSERT_EQ (runs.size(), c.runs.size()) << "writePos " << c.writePos;
        for (size_t i = 0; i < runs.size(); ++i)
        {
            EXPECT_EQ (runs[i].first, c.runs[i].first);
            EXPECT_EQ (runs[i].stop, c.runs[i].second);
        }
    }

    EXPECT_FLOAT_EQ (dd::runCentre ({ 0, 1 }, 699), 0.0f);
    EXPECT_FLOAT_EQ (dd::runCentre ({ 1020, 1024 }, 699), 2043.0f * 0.5f / 1023.0f * 699.0f);
    EXPECT_FLOAT_EQ (dd::runCentre ({ 1023, 1024 }, 699), 699.0f);
}

TEST (DetectionDisplay, HoldWeightsFallFromTheCentreKeepTheLargerAndStopAtTheLastColumn)
{
    std::vector<float> w (20, 0.0f);
    dd::addHold (w.data(), 20, 4.4f, 4.0f); // columns 4..8
    EXPECT_EQ (w[3], 0.0f);
    EXPECT_FLOAT_EQ (w[4], 1.0f);
    EXPECT_FLOAT_EQ (w[6], 0.5f);
    EXPECT_FLOAT_EQ (w[8], 0.0f);
    EXPECT_EQ (w[9], 0.0f);

    dd::addHold (w.data(), 20, 6.0f, 4.0f); // overlaps: the larger weight wins
    EXPECT_FLOAT_EQ (w[5], 0.75f);
    EXPECT_FLOAT_EQ (w[6], 1.0f);
    EXPECT_FLOAT_EQ (w[7], 0.75f);

    dd::addHold (w.data(), 20, 18.0f, 30.0f); // a hold at the newest step is cut off, no overrun
    EXPECT_FLOAT_EQ (w[18], 1.0f);
    EXPECT_FLOAT_EQ (w[19], 1.0f - 1.0f / 30.0f);

    std::vector<float> narrow (5, 0.0f);
    dd::addHold (narrow.data(), 5, 2.0f, 0.6f); // narrower than a pixel: falls over one column
    EXPECT_FLOAT_EQ (narrow[2], 1.0f);
    EXPECT_FLOAT_EQ (narrow[3], 0.0f);
}

TEST (DetectionDisplay, EdgeFadeWidthIsBoundedByTwelveAndFortyEightPixels)
{
    struct Case
    {
        float width, fade;
    };
    for (auto c : { Case { 1.0f, 12.0f }, Case { 300.0f, 12.0f }, Case { 700.0f, 28.0f },
                    Case { 1200.0f, 48.0f }, Case { 5000.0f, 48.0f } })
        EXPECT_FLOAT_EQ (dd::edgeFadeWidth (c.width), c.fade) << c.width;
}

TEST (DetectionDisplay, EmptyBoundsDrawNothing)
{
    corvane::test::ProcessorHarness h (48000.0);
    const corvane::DetectionDisplay display;

    for (auto bounds : { juce::Rectangle<int> (10, 10, 0, 100), juce::Rectangle<int> (10, 10, 100, 0),
                         juce::Rectangle<int> (10, 10, -5, 50) })
    {
        const auto image = paintDisplay (display, settingsOf (h.processor()), bounds);
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::magenta) << bounds.toString();
    }
}

TEST (DetectionDisplay, HitsAreShadedRedForTheHoldOnlyOnceTheRateIsKnown)
{
    // A display 700 wide; a hit in the middle of a full-scale envelope. At 48 kHz and 250 ms the
    // hold is 28 px; before preparation the rate counts as 1 Hz and nothing is shaded.
    const juce::Rectangle<int> bounds (0, 10, 700, 136);
    const int middleY = 10 + 68 + 20;

    struct Case
    {
        bool prepared;
        bool expectRed;
    };
    for (auto c : { Case { true, true }, Case { false, false } })
    {
        SCOPED_TRACE (c.prepared ? "prepared" : "not prepared");
        corvane::test::ProcessorHarness h (48000.0);
        std::unique_ptr<NewProjectAudioProcessor> fresh;
        auto* processor = &h.processor();
        if (! c.prepared)
        {
            fresh = std::make_unique<NewProjectAudioProcessor>();
            processor = fresh.get();
        }
        ASSERT_EQ (processor->getSampleRate(), c.prepared ? 48000.0 : 0.0);

        processor->parameters.getParameter ("retrigger")->setValueNotifyingHost (processor->parameters.getParameterRange ("retrigger").convertTo0to1 (250.0f));

        corvane::DetectionDisplay display;
        std::fill (std::begin (display.envelope), std::end (display.envelope), 1.0f);
        display.writePos = 700;
        markSteps (display.marker, 700, 511, 512); // centre at column 348.8

        const auto image = paintDisplay (display, settingsOf (*processor), bounds);
        const auto shaded = image.getPixelAt (355, middleY); // inside the hold, after the marker
        const auto beyond = image.getPixelAt (400, middleY); // past the hold
        EXPECT_GT (beyond.getBlue(), beyond.getRed());
        if (c.expectRed)
            EXPECT_GT (shaded.getRed(), shaded.getBlue());
        else
            EXPECT_EQ (shaded, beyond);
    }
}

TEST (DetectionDisplay, LevellingCurvesReachTheUpperLineOnlyWhileFadedIn)
{
    corvane::test::ProcessorHarness h (48000.0);
    const juce::Rectangle<int> bounds (0, 10, 700, 136);

    // Both curves at full scale: they run along the upper full-scale line, far from the envelope.
    corvane::DetectionDisplay display;
    std::fill (std::begin (display.measuredLevel), std::end (display.measuredLevel), 1.0f);
    std::fill (std::begin (display.levelledLevel), std::end (display.levelledLevel), 1.0f);

    const auto hidden = paintDisplay (display, settingsOf (h.processor(), 0.0f), bounds);
    const auto shown = paintDisplay (display, settingsOf (h.processor(), 1.0f), bounds);

    const int upperLineY = juce::roundToInt (10.0f + 68.0f - 0.44f * 136.0f);
    const auto curve = shown.getPixelAt (350, upperLineY);
    EXPECT_GT (curve.getRed(), 0xa0); // the rose curve B over the green A
    EXPECT_NE (curve, hidden.getPixelAt (350, upperLineY));
}
