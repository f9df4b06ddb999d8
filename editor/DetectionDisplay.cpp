#include "DetectionDisplay.h"
#include "FloatBits.h"
#include "Palette.h"

#include <cstring>

#include <vector>

namespace
{
using corvane::bitsOf;

namespace palette = corvane::palette;
const juce::Colour& backgroundColour = palette::detectionBackground;
const juce::Colour& fullScaleColour = palette::detectionFullScale;
const juce::Colour& centreLineColour = palette::detectionCentreLine;
const juce::Colour& labelColour = palette::detectionLabel;
const juce::Colour& markerColour = palette::detectionMarker;
const juce::Colour& zoneLineColour = palette::detectionZoneLine;
const juce::Colour& envelopeColour = palette::detectionEnvelope;
const juce::Colour& holdColour = palette::detectionHold;
const juce::Colour& measuredCurveColour = palette::measuredCurve;
const juce::Colour& levelledCurveColour = palette::levelledCurve;

constexpr float labelFontHeight = 8.0f;
constexpr juce::uint8 fadeAlpha = 128;

void fillTriangle (juce::Graphics& g, float x1, float y1, float x2, float y2, float x3, float y3)
{
    juce::Path p;
    p.addTriangle (x1, y1, x2, y2, x3, y3);
    g.fillPath (p);
}
} // namespace

void corvane::DetectionDisplay::push (const HitHistoryFrame& frame) noexcept
{
    const int p = writePos;
    const int prev = (p + historySteps - 1) % historySteps;

    envelope[p] = juce::jlimit (0.0f, 1.0f, frame.level);
    marker[p] = frame.hit;
    measuredLevel[p] = frame.fired ? juce::jlimit (0.0f, 1.0f, frame.velocity) : measuredLevel[prev];
    levelledLevel[p] = frame.fired ? juce::jlimit (0.0f, 1.0f, frame.position) : levelledLevel[prev];
    writePos = (p + 1) % historySteps;

    // Two steps draw the same when all four of their values are the same.
    const bool sameAsPrevious = bitsOf (envelope[p]) == bitsOf (envelope[prev]) && marker[p] == marker[prev]
                                && bitsOf (measuredLevel[p]) == bitsOf (measuredLevel[prev])
                                && bitsOf (levelledLevel[p]) == bitsOf (levelledLevel[prev]);
    uniformSteps = sameAsPrevious ? std::min (uniformSteps + 1, historySteps) : 1;
}

void corvane::DetectionDisplay::paint (juce::Graphics& g, juce::Rectangle<int> bounds, const Settings& settings) const
{
    namespace dd = corvane::detection;

    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    const auto x = (float) bounds.getX();
    const auto y = (float) bounds.getY();
    const auto w = (float) bounds.getWidth();
    const auto h = (float) bounds.getHeight();

    const auto cy = y + 0.5f * h;
    const auto amp = 0.44f * h;
    const auto top = cy - amp;
    const auto bot = cy + amp;

    const int n = std::max (bounds.getWidth(), 1);
    const int span = dd::columnSpan (n);

    auto envelopeHistoryAt = [this] (float step) {
        return dd::ringValueAt (envelope, writePos, step);
    };

    auto historyValueAt = [this] (const float* ring, float step) {
        return dd::ringValueAt (ring, writePos, step);
    };

    auto buildHistoryPath = [&] (const float* ring) {
        juce::Path path;

        for (int c = 0; c < n; ++c)
        {
            const auto v = historyValueAt (ring, dd::stepForColumn (c, span));
            const auto px = x + (float) c;
            const auto py = cy - v * (cy - top);

            if (c == 0)
                path.startNewSubPath (px, py);
            else
                path.lineTo (px, py);
        }

        return path;
    };

    // Background and reference lines.
    g.setColour (backgroundColour);
    g.fillRect (bounds);

    g.setColour (fullScaleColour);
    g.drawHorizontalLine (juce::roundToInt (top), x, x + w);
    g.drawHorizontalLine (juce::roundToInt (bot), x, x + w);

    g.setColour (centreLineColour);
    g.drawHorizontalLine (juce::roundToInt (cy), x, x + w);

    g.setColour (labelColour);
    g.setFont (juce::Font (labelFontHeight, juce::Font::plain));
    g.drawText ("0dB", juce::Rectangle<float> (x + w - 37.0f, (float) (juce::roundToInt (top) - 9), 34.0f, 10.0f),
                juce::Justification::centredRight, false);
    g.drawText ("0dB", juce::Rectangle<float> (x + w - 37.0f, (float) (juce::roundToInt (bot) - 1), 34.0f, 10.0f),
                juce::Justification::centredRight, false);

    // Detection zone: "detail" sets its height, "sensitivity" how far the bands reach inwards.
    const auto zone = dd::computeZone (cy, amp, settings.detail, settings.sensitivity);

    if (zone.showBands)
    {
        const auto strong = markerColour.withAlpha ((juce::uint8) zone.bandAlpha);
        const auto clear = markerColour.withAlpha ((juce::uint8) 0);

        g.setGradientFill (juce::ColourGradient (strong, x, zone.top, clear, x, zone.upperInner, false));
        g.fillRect (juce::Rectangle<float> (x, zone.top, w, std::max (zone.upperInner - zone.top, 0.0f)));

        g.setGradientFill (juce::ColourGradient (strong, x, zone.bottom, clear, x, zone.lowerInner, false));
        g.fillRect (juce::Rectangle<float> (x, zone.lowerInner, w, std::max (zone.bottom - zone.lowerInner, 0.0f)));
    }

    g.setColour (zoneLineColour);
    g.drawHorizontalLine (juce::roundToInt (zone.top), x + 3.0f, x + w - 3.0f);
    g.drawHorizontalLine (juce::roundToInt (zone.bottom), x + 3.0f, x + w - 3.0f);

    // Retrigger hold shading behind each hit.
    std::vector<float> holdWeights ((size_t) n, 0.0f);
    const auto holdW = dd::holdWidth (settings.sampleRate, settings.retriggerMs, span);

    if (holdW > 0.5f)
        dd::forEachMarkerRun (marker, writePos, [&] (dd::MarkerRun run) { dd::addHold (holdWeights.data(), n, dd::runCentre (run, span), holdW); });

    // Envelope, mirrored about the centre line.
    for (int c = 0; c < n; ++c)
    {
        const auto e = envelopeHistoryAt (dd::stepForColumn (c, span)) * amp;
        const auto px = x + (float) c;
        g.setColour (envelopeColour.interpolatedWith (holdColour, holdWeights[(size_t) c]));
        g.drawLine (px, cy - e, px, cy + e, 1.0f);
    }

    // Trigger markers.
    g.setColour (markerColour);
    dd::forEachMarkerRun (marker, writePos, [&] (dd::MarkerRun run) {
        const auto xm = std::round (x + dd::runCentre (run, span));
        g.drawLine (xm, y + 2.0f, xm, y + h - 2.0f, 1.0f);
        fillTriangle (g, xm - 5.0f, y + 8.0f, xm + 5.0f, y + 8.0f, xm, y + 14.0f);
        fillTriangle (g, xm - 5.0f, y + h - 8.0f, xm + 5.0f, y + h - 8.0f, xm, y + h - 14.0f);
    });

    // Measured against levelled peaks, while the LEVELING knob is selected.
    if (settings.levellingAlpha > 0.001f)
    {
        const auto curveA = buildHistoryPath (measuredLevel);
        const auto curveB = buildHistoryPath (levelledLevel);
        const auto alpha = (juce::uint8) dd::alphaByte (settings.levellingAlpha);
        const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

        g.setColour (measuredCurveColour.withAlpha (alpha));
        g.strokePath (curveA, stroke);
        g.setColour (levelledCurveColour.withAlpha (alpha));
        g.strokePath (curveB, stroke);
    }

    // Dark fades at both ends, over everything else.
    const auto fw = dd::edgeFadeWidth (w);
    const auto shade = juce::Colours::black.withAlpha (fadeAlpha);
    const auto noShade = juce::Colours::black.withAlpha ((juce::uint8) 0);

    g.setGradientFill (juce::ColourGradient (shade, x, y, noShade, x + fw, y, false));
    g.fillRect (juce::Rectangle<float> (x, y, fw, h));
    g.setGradientFill (juce::ColourGradient (noShade, x + w - fw, y, shade, x + w, y, false));
    g.fillRect (juce::Rectangle<float> (x + w - fw, y, fw, h));
}
