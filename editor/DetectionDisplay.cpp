/*
 * Keeps the detection display's history and draws it. push writes one engine frame into four
 * parallel rings at writePos and advances it, so that after each push writePos indexes the oldest
 * step, as the geometry helpers expect; it also counts how many newest steps repeat, for
 * isUniform. paint builds a Frame from the bounds and passes it to its steps in back-to-front
 * order: scale, zone, envelope with hold shading, hit markers, the optional level curves, then the
 * edge fades. Each pixel column samples the rings at an interpolated step, with the oldest step at
 * the left and the newest at the right.
 */
#include "DetectionDisplay.h"
#include "FloatBits.h"
#include "Palette.h"

#include <cstring>

#include <vector>

namespace
{
using corvane::bitsOf;

namespace palette = corvane::palette;
// Named references to the palette's display colours, used by the paint steps below.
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
// Alpha byte of the edge fades at their outer edges, falling to 0 inwards.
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
    // The slot written just before, one back with wrap-around: with writePos 0 it is 1023.
    const int prev = (p + historySteps - 1) % historySteps;

    envelope[p] = juce::jlimit (0.0f, 1.0f, frame.level);
    marker[p] = frame.hit;
    // Level values change only on a frame that fired; in between they repeat the previous step, so
    // both curves stay flat until the next hit.
    measuredLevel[p] = frame.fired ? juce::jlimit (0.0f, 1.0f, frame.velocity) : measuredLevel[prev];
    levelledLevel[p] = frame.fired ? juce::jlimit (0.0f, 1.0f, frame.position) : levelledLevel[prev];
    writePos = (p + 1) % historySteps;

    // Two steps draw the same when all four of their values are the same.
    const bool sameAsPrevious = bitsOf (envelope[p]) == bitsOf (envelope[prev]) && marker[p] == marker[prev]
                                && bitsOf (measuredLevel[p]) == bitsOf (measuredLevel[prev])
                                && bitsOf (levelledLevel[p]) == bitsOf (levelledLevel[prev]);
    // Counts identical newest steps, capped at the ring's size. One differing push drops the count
    // to 1, so 1023 further identical pushes are needed before isUniform holds again.
    uniformSteps = sameAsPrevious ? std::min (uniformSteps + 1, historySteps) : 1;
}

/** Where the display lies: its box, the centre line and the envelope's full scale about it, and
    how many ring steps a pixel column spans. */
struct corvane::DetectionDisplay::Frame
{
    // For a 300 × 100 box at y 0: cy is 50, amp 44, the full-scale lines sit at 6 and 94, n is 300
    // and span 299, so the last column maps to the newest step.
    explicit Frame (juce::Rectangle<int> bounds) :
        x ((float) bounds.getX()), y ((float) bounds.getY()), w ((float) bounds.getWidth()), h ((float) bounds.getHeight()),
        cy (y + 0.5f * h), amp (0.44f * h), top (cy - amp), bot (cy + amp), n (std::max (bounds.getWidth(), 1)),
        span (detection::columnSpan (n))
    {
    }

    float x, y, w, h;
    float cy, amp, top, bot;
    int n, span;
};

void corvane::DetectionDisplay::paint (juce::Graphics& g, juce::Rectangle<int> bounds, const Settings& settings) const
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    const Frame frame (bounds);

    // Back to front: each step draws over the ones before.
    paintScale (g, bounds, frame);
    paintZone (g, frame, settings.detail, settings.sensitivity);
    paintEnvelope (g, frame, settings.sampleRate, settings.retriggerMs);
    paintMarkers (g, frame);

    if (settings.levellingAlpha > 0.001f)
        paintLevelCurves (g, frame, settings.levellingAlpha);

    paintEdgeFades (g, frame);
}

/** The background with the full-scale and centre lines and their 0 dB labels. */
void corvane::DetectionDisplay::paintScale (juce::Graphics& g, juce::Rectangle<int> bounds, const Frame& f)
{
    g.setColour (backgroundColour);
    g.fillRect (bounds);

    g.setColour (fullScaleColour);
    g.drawHorizontalLine (juce::roundToInt (f.top), f.x, f.x + f.w);
    g.drawHorizontalLine (juce::roundToInt (f.bot), f.x, f.x + f.w);

    g.setColour (centreLineColour);
    g.drawHorizontalLine (juce::roundToInt (f.cy), f.x, f.x + f.w);

    g.setColour (labelColour);
    g.setFont (juce::Font (labelFontHeight, juce::Font::plain));
    // Each label is right-aligned 3 px from the right edge: the first sits just above the top
    // line, the second just below the bottom one.
    g.drawText ("0dB", juce::Rectangle<float> (f.x + f.w - 37.0f, (float) (juce::roundToInt (f.top) - 9), 34.0f, 10.0f),
                juce::Justification::centredRight, false);
    g.drawText ("0dB", juce::Rectangle<float> (f.x + f.w - 37.0f, (float) (juce::roundToInt (f.bot) - 1), 34.0f, 10.0f),
                juce::Justification::centredRight, false);
}

/** The detection zone: "detail" sets its height, "sensitivity" how far its bands reach inwards. */
void corvane::DetectionDisplay::paintZone (juce::Graphics& g, const Frame& f, float detail, float sensitivity)
{
    const auto zone = detection::computeZone (f.cy, f.amp, detail, sensitivity);

    if (zone.showBands)
    {
        const auto strong = markerColour.withAlpha ((juce::uint8) zone.bandAlpha);
        const auto clear = markerColour.withAlpha ((juce::uint8) 0);

        g.setGradientFill (juce::ColourGradient (strong, f.x, zone.top, clear, f.x, zone.upperInner, false));
        g.fillRect (juce::Rectangle<float> (f.x, zone.top, f.w, std::max (zone.upperInner - zone.top, 0.0f)));

        g.setGradientFill (juce::ColourGradient (strong, f.x, zone.bottom, clear, f.x, zone.lowerInner, false));
        g.fillRect (juce::Rectangle<float> (f.x, zone.lowerInner, f.w, std::max (zone.bottom - zone.lowerInner, 0.0f)));
    }

    g.setColour (zoneLineColour);
    // The zone lines are drawn whether or not the bands show, inset 3 px from each side.
    g.drawHorizontalLine (juce::roundToInt (zone.top), f.x + 3.0f, f.x + f.w - 3.0f);
    g.drawHorizontalLine (juce::roundToInt (zone.bottom), f.x + 3.0f, f.x + f.w - 3.0f);
}

/** The envelope, mirrored about the centre line, shaded where the retrigger hold follows a hit. */
void corvane::DetectionDisplay::paintEnvelope (juce::Graphics& g, const Frame& f, double sampleRate, float retriggerMs) const
{
    namespace dd = corvane::detection;

    std::vector<float> holdWeights ((size_t) f.n, 0.0f);
    // At 48 kHz with a 50 ms retrigger and span 299, the hold is 2400 samples, 8.33 steps, about
    // 2.44 px wide. Below half a pixel no hold is shaded.
    const auto holdW = dd::holdWidth (sampleRate, retriggerMs, f.span);

    if (holdW > 0.5f)
        dd::forEachMarkerRun (marker, writePos, [&] (dd::MarkerRun run) { dd::addHold (holdWeights.data(), f.n, dd::runCentre (run, f.span), holdW); });

    for (int c = 0; c < f.n; ++c)
    {
        // Half-height of the column's line: the envelope value, interpolated between steps, scaled
        // so that 1 reaches the full-scale lines.
        const auto e = dd::ringValueAt (envelope, writePos, dd::stepForColumn (c, f.span)) * f.amp;
        const auto px = f.x + (float) c;
        g.setColour (envelopeColour.interpolatedWith (holdColour, holdWeights[(size_t) c]));
        g.drawLine (px, f.cy - e, px, f.cy + e, 1.0f);
    }
}

/** A line with a triangle at each end for every hit. */
void corvane::DetectionDisplay::paintMarkers (juce::Graphics& g, const Frame& f) const
{
    namespace dd = corvane::detection;

    g.setColour (markerColour);
    dd::forEachMarkerRun (marker, writePos, [&] (dd::MarkerRun run) {
        // The marker is rounded to a whole pixel x. Its line stops 2 px short of each edge, and
        // the triangles point inwards, spanning 8 to 14 px from the top and bottom.
        const auto xm = std::round (f.x + dd::runCentre (run, f.span));
        g.drawLine (xm, f.y + 2.0f, xm, f.y + f.h - 2.0f, 1.0f);
        fillTriangle (g, xm - 5.0f, f.y + 8.0f, xm + 5.0f, f.y + 8.0f, xm, f.y + 14.0f);
        fillTriangle (g, xm - 5.0f, f.y + f.h - 8.0f, xm + 5.0f, f.y + f.h - 8.0f, xm, f.y + f.h - 14.0f);
    });
}

/** Each hit's measured level against where leveling placed it, shown while LEVELING is selected. */
void corvane::DetectionDisplay::paintLevelCurves (juce::Graphics& g, const Frame& f, float levellingAlpha) const
{
    const auto curveA = historyPath (measuredLevel, f);
    const auto curveB = historyPath (levelledLevel, f);
    // Both curves share one alpha from the LEVELING fade; the levelled curve is stroked second,
    // over the measured one.
    const auto alpha = (juce::uint8) detection::alphaByte (levellingAlpha);
    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    g.setColour (measuredCurveColour.withAlpha (alpha));
    g.strokePath (curveA, stroke);
    g.setColour (levelledCurveColour.withAlpha (alpha));
    g.strokePath (curveB, stroke);
}

juce::Path corvane::DetectionDisplay::historyPath (const float* ring, const Frame& f) const
{
    namespace dd = corvane::detection;
    juce::Path path;

    for (int c = 0; c < f.n; ++c)
    {
        const auto v = dd::ringValueAt (ring, writePos, dd::stepForColumn (c, f.span));
        const auto px = f.x + (float) c;
        // Only the upper half is used: 0 sits on the centre line and 1 on the top full-scale line,
        // so 0.5 is amp/2 above the centre.
        const auto py = f.cy - v * (f.cy - f.top);

        if (c == 0)
            path.startNewSubPath (px, py);
        else
            path.lineTo (px, py);
    }

    return path;
}

/** Dark fades at both ends, over everything else. */
void corvane::DetectionDisplay::paintEdgeFades (juce::Graphics& g, const Frame& f)
{
    // 4 % of the width, kept within 12 to 48 px: a 300 px display gives 12, a 1000 px display
    // gives 40.
    const auto fw = detection::edgeFadeWidth (f.w);
    const auto shade = juce::Colours::black.withAlpha (fadeAlpha);
    const auto noShade = juce::Colours::black.withAlpha ((juce::uint8) 0);

    g.setGradientFill (juce::ColourGradient (shade, f.x, f.y, noShade, f.x + fw, f.y, false));
    g.fillRect (juce::Rectangle<float> (f.x, f.y, fw, f.h));
    g.setGradientFill (juce::ColourGradient (noShade, f.x + f.w - fw, f.y, shade, f.x + f.w, f.y, false));
    g.fillRect (juce::Rectangle<float> (f.x + f.w - fw, f.y, fw, f.h));
}
