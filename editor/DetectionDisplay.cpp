#include "PluginEditor.h"

void NewProjectAudioProcessorEditor::drawDetailView (juce::Graphics&, juce::Rectangle<int>) {}
