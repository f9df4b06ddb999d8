// The editor needs the framework's GUI side (message manager, fonts, look-and-feels) for the
// whole run, and the processor the editor library's builder; components are built and painted into images, never put on a screen.
#include "PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    // As the plug-in's entry point does: the processor builds its window through this.
    NewProjectAudioProcessor::setEditorBuilder (&NewProjectAudioProcessorEditor::createFor);
    return RUN_ALL_TESTS();
}
