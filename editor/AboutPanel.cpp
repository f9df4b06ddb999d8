#include "PluginEditor.h"

void NewProjectAudioProcessorEditor::drawAboutPanel (juce::Graphics&, juce::Rectangle<int>, float) {}
