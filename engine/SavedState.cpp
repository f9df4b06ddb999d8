#include "LayerSet.h"

void NewProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    juce::StringArray paths;
    juce::File folder;

    {
        const std::lock_guard<std::mutex> lock (fileStateMutex);

        for (const auto& f : loadedFiles)
            paths.add (f.getFullPathName());

        folder = lastDirectory;
    }

    state.setProperty ("selectedSampleFiles", paths.joinIntoString ("\n"), nullptr);
    state.setProperty ("lastDirectory", folder.getFullPathName(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void NewProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;

    // The framework's reader: magic "VC2!", a signed length above 0, cut to the bytes present.
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    parameters.replaceState (tree);

    const auto files = tree.getProperty ("selectedSampleFiles").toString();
    const auto single = tree.getProperty ("selectedSampleFile").toString();
    const auto folder = tree.getProperty ("lastDirectory").toString();

    if (folder.isNotEmpty())
        setLastDirectory (juce::File (folder));

    if (files.isNotEmpty())
    {
        juce::StringArray lines;
        lines.addLines (files);
        juce::Array<juce::File> existing;

        for (const auto& line : lines)
        {
            const auto path = line.trim();

            if (path.isEmpty())
                continue;

            const juce::File file (path);

            if (file.existsAsFile())
                existing.add (file);
        }

        if (! existing.isEmpty())
            loadSampleFiles (existing);
    }
    else if (single.isNotEmpty())
    {
        const juce::File file (single);

        if (file.existsAsFile())
            loadSampleFile (file);
    }
}
