#include "PluginEditor.h"

NewProjectAudioProcessorEditor::NewProjectAudioProcessorEditor (NewProjectAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p)
{
    setSize (700, 400);
}

NewProjectAudioProcessorEditor::~NewProjectAudioProcessorEditor() = default;

void NewProjectAudioProcessorEditor::resized() {}

const char* NewProjectAudioProcessorEditor::findEmbeddedResource (const char*, int& size) { size = 0; return nullptr; }
juce::Image NewProjectAudioProcessorEditor::loadImageFromMemory (const void*, int) { return {}; }
juce::Image NewProjectAudioProcessorEditor::halfSizeImage (const juce::Image&) { return {}; }
void NewProjectAudioProcessorEditor::setupKnob (juce::Slider&) {}
void NewProjectAudioProcessorEditor::setupKnobCaption (juce::Label&, const juce::String&) {}
juce::Rectangle<int> NewProjectAudioProcessorEditor::getVelocityPanelBounds (juce::Rectangle<int>) { return {}; }
