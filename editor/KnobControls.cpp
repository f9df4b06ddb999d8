#include "PluginEditor.h"

NewProjectAudioProcessorEditor::AnimatedKnobSlider::~AnimatedKnobSlider() = default;
void NewProjectAudioProcessorEditor::AnimatedKnobSlider::mouseDown (const juce::MouseEvent& e) { juce::Slider::mouseDown (e); }
void NewProjectAudioProcessorEditor::AnimatedKnobSlider::mouseDrag (const juce::MouseEvent& e) { juce::Slider::mouseDrag (e); }
void NewProjectAudioProcessorEditor::AnimatedKnobSlider::mouseUp (const juce::MouseEvent& e) { juce::Slider::mouseUp (e); }

void NewProjectAudioProcessorEditor::KnobLookAndFeel::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) {}
void NewProjectAudioProcessorEditor::ControlButtonLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}
void NewProjectAudioProcessorEditor::ControlButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) {}
