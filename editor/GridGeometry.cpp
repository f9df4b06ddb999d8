#include "PluginEditor.h"

NewProjectAudioProcessorEditor::GridGeometry NewProjectAudioProcessorEditor::computeGridGeometry (juce::Rectangle<int>) { return {}; }
