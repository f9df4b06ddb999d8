#include "PluginProcessor.h"

// The framework's plug-in client calls this once per new instance and owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NewProjectAudioProcessor();
}
