#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
/** The settings panel: the round-robin, phase and filter boxes and the onset preview. Stateless:
    the editor lays the boxes out, gathers what they show and calls paint from its own paint,
    inside the main page's fade. Message thread. */
struct SettingsPanel
{
    struct Boxes
    {
        juce::Rectangle<int> rrMode, rrReset, phase, hpf, lpf, onsetPreview;
    };

    struct Values
    {
        int rrModeIndex = 0, rrResetIndex = 0;
        float phaseInvert = 0.0f;                         // raw: above 0.5 is on
        float hpfHertz = 0.0f, lpfHertz = 0.0f;           // raw, for the texts
        float hpfNormalised = 0.0f, lpfNormalised = 0.0f; // 0..1, for the bars
        const float* onsetPreview = nullptr;              // the preview's points, -1..1
        int onsetPreviewCount = 0;
    };

    static void paint (juce::Graphics& g, juce::Rectangle<int> bounds, const Boxes& boxes, const Values& values);

    // The boxes' value texts, from raw values.
    static juce::String phaseText (float rawPhaseInvert);
    static juce::String hpfText (float rawHertz);
    static juce::String lpfText (float rawHertz);

    /** The bar inside a filter box, below its 8 px title, and how much of it the value fills. */
    struct FilterBar
    {
        juce::Rectangle<int> bar;
        int filled = 0;

        juce::Rectangle<int> filledPart() const noexcept { return bar.withWidth (filled); }
    };

    static FilterBar filterBar (juce::Rectangle<int> box, float normalisedValue) noexcept;
};
} // namespace corvane
