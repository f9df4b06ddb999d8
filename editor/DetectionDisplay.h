#pragma once

#include "DetectionDisplayGeometry.h"
#include "HitHistoryFrame.h"

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
/** The scrolling detection display: rings of the engine's hit history, one step per frame, and
    their drawing. The editor's timer pushes frames; the editor's paint calls paint, inside the
    main page's fade. Message thread. */
struct DetectionDisplay
{
    static constexpr int historySteps = detection::historySteps;

    float envelope[historySteps] {};
    bool marker[historySteps] {};
    float measuredLevel[historySteps] {}; // the hit's own level, held until the next hit
    float levelledLevel[historySteps] {}; // where leveling placed it, held likewise
    int writePos = 0;
    int uniformSteps = historySteps; // newest ring steps that all hold the same values

    /** Writes one frame as the newest step. */
    void push (const HitHistoryFrame& frame) noexcept;

    /** Whether every step holds the same values: scrolling such a ring changes no pixel. */
    bool isUniform() const noexcept { return uniformSteps >= historySteps; }

    /** What the drawing takes from outside the rings. */
    struct Settings
    {
        float detail = 0.0f, sensitivity = 0.0f, retriggerMs = 0.0f;
        double sampleRate = 0.0;
        float levellingAlpha = 0.0f; // the two level curves, shown while LEVELING is selected
    };

    void paint (juce::Graphics& g, juce::Rectangle<int> bounds, const Settings& settings) const;

private:
    // The steps of paint, back to front.
    struct Frame;
    static void paintScale (juce::Graphics& g, juce::Rectangle<int> bounds, const Frame& f);
    static void paintZone (juce::Graphics& g, const Frame& f, float detail, float sensitivity);
    void paintEnvelope (juce::Graphics& g, const Frame& f, double sampleRate, float retriggerMs) const;
    void paintMarkers (juce::Graphics& g, const Frame& f) const;
    void paintLevelCurves (juce::Graphics& g, const Frame& f, float levellingAlpha) const;
    static void paintEdgeFades (juce::Graphics& g, const Frame& f);
    juce::Path historyPath (const float* ring, const Frame& f) const;
};
} // namespace corvane
