#include "PluginEditor.h"

void NewProjectAudioProcessorEditor::mouseDown (const juce::MouseEvent&) {}
void NewProjectAudioProcessorEditor::mouseDrag (const juce::MouseEvent&) {}
void NewProjectAudioProcessorEditor::mouseUp (const juce::MouseEvent&) {}
bool NewProjectAudioProcessorEditor::findSettingsBoxAt (juce::Point<int>, juce::Rectangle<int>&) const { return false; }
bool NewProjectAudioProcessorEditor::isInVelocityPanel (juce::Point<int>) const { return false; }
bool NewProjectAudioProcessorEditor::gridCellAt (juce::Point<float>, int& column, int& row) const { column = row = -1; return false; }
void NewProjectAudioProcessorEditor::cycleChoiceParameter (const juce::String&) {}
void NewProjectAudioProcessorEditor::setParameterFromBoxX (const juce::String&, juce::Rectangle<int>, float) {}
void NewProjectAudioProcessorEditor::setVelocityCurveFromMouse (juce::Point<float>) {}
void NewProjectAudioProcessorEditor::toggleSelectedKnob (AnimatedKnobSlider*) {}
void NewProjectAudioProcessorEditor::levelingKnobClicked (AnimatedKnobSlider&) {}
