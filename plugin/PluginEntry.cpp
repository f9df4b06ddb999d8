#include "PluginEditor.h"

// The framework's plug-in client calls this once per new instance and owns the result. The
// engine links no GUI code, so this is where it learns how to build its window.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    NewProjectAudioProcessor::setEditorBuilder (&NewProjectAudioProcessorEditor::createFor);
    return new NewProjectAudioProcessor();
}
