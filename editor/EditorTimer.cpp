#include "PluginEditor.h"

void NewProjectAudioProcessorEditor::timerCallback() {}
void NewProjectAudioProcessorEditor::updateMeterLevel (float, float&, float&) {}
void NewProjectAudioProcessorEditor::updatePeakMarker (float, float, float&, float&, float&) {}
float NewProjectAudioProcessorEditor::expCurve (float, float) { return 0.0f; }
void NewProjectAudioProcessorEditor::animateKnobHover (AnimatedKnobSlider&) {}
void NewProjectAudioProcessorEditor::animateKnobSelection (AnimatedKnobSlider&) {}
void NewProjectAudioProcessorEditor::repaintClipped (juce::Rectangle<int> area) { repaint (area.getIntersection (getLocalBounds())); }
