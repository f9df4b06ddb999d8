#include "PluginEditor.h"

void NewProjectAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }
void NewProjectAudioProcessorEditor::drawLayerGrid (juce::Graphics&, juce::Rectangle<int>) {}
void NewProjectAudioProcessorEditor::drawVelocityPanel (juce::Graphics&, juce::Rectangle<int>) {}
void NewProjectAudioProcessorEditor::drawSettingsPanel (juce::Graphics&, juce::Rectangle<int>) {}
