#include "LevelMeters.h"
#include "PluginEditor.h"

void NewProjectAudioProcessorEditor::drawMeters (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    namespace meters = corvane::meters;

    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    auto drawMeterBar = [&g] (juce::Rectangle<float> bar, float levelDb, float peakDb, float peakAlpha)
    {
        const auto m = meters::scalePosition (levelDb);

        // The unlit segments are the bar's body: there is no background of its own.
        for (int i = 0; i < meters::numSegments; ++i)
        {
            g.setColour (meters::segmentColour (meters::segmentFill (m, i)));
            g.fillRect (meters::segmentRect (bar, i));
        }

        if (meters::peakMarkerVisible (peakAlpha))
        {
            const auto y = meters::peakMarkerY (bar, peakDb);
            g.setColour (meters::peakMarkerColour (peakAlpha));
            g.drawLine (bar.getX(), y, bar.getX() + bar.getWidth(), y, 1.0f);
        }
    };

    const auto layout = meters::layout (bounds);
    drawMeterBar (layout.inputBar, inputMeterDb, inputPeakDb, inputPeakAlpha);
    drawMeterBar (layout.outputBar, outputMeterDb, outputPeakDb, outputPeakAlpha);

    g.setColour (corvane::palette::meterLabel);
    g.setFont (juce::Font (9.0f, juce::Font::plain));
    g.drawFittedText ("I", layout.inputLabel, juce::Justification::centred, 1);
    g.drawFittedText ("O", layout.outputLabel, juce::Justification::centred, 1);
}
