#include "LevelMeters.h"
#include "FloatBits.h"

#include <algorithm>
#include <cstring>

// Every per-tick constant is written for a 1/120 s tick, although the timer fires every 8 ms:
// durations below are counted in ticks of this length.
namespace
{
using corvane::bitsOf;

namespace meters = corvane::meters;

constexpr float tickSeconds = 0.008333334f;
constexpr float meterFloorDb = meters::floorDb;
constexpr float meterRangeDb = -meters::floorDb;
constexpr float meterHoldSeconds = 0.11f;
constexpr float fallRateAtTop = 104.0f;
constexpr float fallRateAtFloor = 480.0f;
constexpr float fallCurveExponent = 3.0f;
constexpr float peakHoldSeconds = 0.2f;
constexpr float peakFadeSeconds = 0.5f;
constexpr float peakMinFadeFactor = 0.12f;
constexpr float meterRepaintThresholdDb = 0.01f;
constexpr float maxLevel = 1.5f;

/** Whether a peak marker looks different after a tick: a hidden marker never does. */
bool peakMarkerChanged (float oldDb, float oldAlpha, float newDb, float newAlpha) noexcept
{
    if (! meters::peakMarkerVisible (oldAlpha) && ! meters::peakMarkerVisible (newAlpha))
        return false;

    return bitsOf (oldDb) != bitsOf (newDb) || bitsOf (oldAlpha) != bitsOf (newAlpha);
}

float levelToDb (float level)
{
    return level > 0.0f ? std::max (20.0f * std::log10 (level), meterFloorDb) : meterFloorDb;
}
} // namespace

//==============================================================================
bool corvane::LevelMeter::step (float newDb, bool bypassed) noexcept
{
    const auto old = *this;

    if (bypassed)
        hold = 0.0f;

    updateLevel (newDb, shownDb, hold);

    if (bypassed)
        peakHold = 0.0f;

    updatePeak (newDb, shownDb, peakDb, peakHold, peakAlpha);

    // A marker that holds still over a held bar changes nothing on screen.
    return std::abs (shownDb - old.shownDb) > meterRepaintThresholdDb || peakMarkerChanged (old.peakDb, old.peakAlpha, peakDb, peakAlpha);
}

void corvane::LevelMeter::updateLevel (float newDb, float& shownDb, float& hold) noexcept
{
    const float x = juce::jlimit (meterFloorDb, 0.0f, newDb);
    const float s = juce::jlimit (meterFloorDb, 0.0f, shownDb);
    shownDb = s;

    if (x > s)
    {
        shownDb = x;
        hold = meterHoldSeconds;
        return;
    }

    if (hold > 0.0f)
    {
        hold = std::max (hold - tickSeconds, 0.0f);
        return;
    }

    // Falls at 104 dB/s at the top, speeding up toward 480 dB/s at the floor.
    const float t = juce::jlimit (0.0f, 1.0f, (s - meterFloorDb) / meterRangeDb);
    const float u = juce::jlimit (0.0f, 1.0f, 1.0f - t);
    const float rate = fallRateAtTop + (fallRateAtFloor - fallRateAtTop) * meters::expCurve (u, fallCurveExponent);
    shownDb = std::max (s - rate * tickSeconds, meterFloorDb);
}

void corvane::LevelMeter::updatePeak (float newDb, float shownDb, float& peakDb, float& hold, float& alpha) noexcept
{
    const float x = juce::jlimit (meterFloorDb, 0.0f, newDb);
    const float s = juce::jlimit (meterFloorDb, 0.0f, shownDb);

    if (x >= s - 0.01f)
    {
        // Not below the bar: the marker is hidden and rides on it.
        peakDb = s;
        hold = peakHoldSeconds;
        alpha = 0.0f;
    }
    else if (s > peakDb + 0.02f)
    {
        peakDb = s;
        hold = peakHoldSeconds;
        alpha = 1.0f;
    }
    else if (hold > 0.0f)
    {
        hold = std::max (hold - tickSeconds, 0.0f);
        alpha = 1.0f;
    }
    else
    {
        // Slow at first, faster as it fades.
        alpha = std::max (alpha - (tickSeconds / peakFadeSeconds) * std::max (1.0f - alpha, peakMinFadeFactor), 0.0f);

        if (alpha <= 0.0f)
            peakDb = meterFloorDb;
    }
}

//==============================================================================
bool corvane::LevelMeters::step (float inLevel, float outLevel, bool bypassed) noexcept
{
    // Bypassed, both bars fall to the floor whatever the engine still reports.
    const float inDb = bypassed ? meterFloorDb : levelToDb (juce::jlimit (0.0f, maxLevel, inLevel));
    const float outDb = bypassed ? meterFloorDb : levelToDb (juce::jlimit (0.0f, maxLevel, outLevel));
    const bool inputChanged = input.step (inDb, bypassed);
    const bool outputChanged = output.step (outDb, bypassed);
    return inputChanged || outputChanged;
}

void corvane::LevelMeters::paint (juce::Graphics& g, juce::Rectangle<int> bounds) const
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    auto drawMeterBar = [&g] (juce::Rectangle<float> bar, const LevelMeter& meter) {
        const auto m = meters::scalePosition (meter.shownDb);

        // The unlit segments are the bar's body: there is no background of its own.
        for (int i = 0; i < meters::numSegments; ++i)
        {
            g.setColour (meters::segmentColour (meters::segmentFill (m, i)));
            g.fillRect (meters::segmentRect (bar, i));
        }

        if (meters::peakMarkerVisible (meter.peakAlpha))
        {
            const auto y = meters::peakMarkerY (bar, meter.peakDb);
            g.setColour (meters::peakMarkerColour (meter.peakAlpha));
            g.drawLine (bar.getX(), y, bar.getX() + bar.getWidth(), y, 1.0f);
        }
    };

    const auto layout = meters::layout (bounds);
    drawMeterBar (layout.inputBar, input);
    drawMeterBar (layout.outputBar, output);

    g.setColour (palette::meterLabel);
    g.setFont (juce::Font (9.0f, juce::Font::plain));
    g.drawFittedText ("I", layout.inputLabel, juce::Justification::centred, 1);
    g.drawFittedText ("O", layout.outputLabel, juce::Justification::centred, 1);
}
