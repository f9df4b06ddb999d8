#include "PluginEditor.h"

void NewProjectAudioProcessorEditor::drawMeters (juce::Graphics&, juce::Rectangle<int>) {}
