#include "ProcessorLayerSet.h"
#include "StateDocument.h"
#include "UntrustedText.h"

namespace
{
constexpr std::uint32_t stateMagic = 0x21324356; // "VC2!"

/** The framework's binary XML reader (magic, a signed length above 0 cut to the bytes present,
    UTF-8 text), except that malformed UTF-8 is replaced before parsing: the framework's parser
    would read past the block on a truncated multi-byte character. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    const auto text = corvane::stringFromUntrustedUtf8 (bytes + 8, (size_t) std::min (sizeInBytes - 8, length));
    return corvane::StateDocument::parse (text);
}
} // namespace

void NewProjectAudioProcessor::replaceNaNParameterValuesWithDefaults (juce::ValueTree& tree)
{
    // The parameter tree reads "nan" as NaN and hands it on unchecked: the host would see it,
    // the texts would read "nan %", and the next save would write it again.
    for (auto child : tree)
    {
        auto* parameter = parameters.getParameter (child.getProperty ("id").toString());
        const auto* value = child.getPropertyPointer ("value");

        if (parameter != nullptr && value != nullptr && std::isnan ((float) *value))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}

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
    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    replaceNaNParameterValuesWithDefaults (tree);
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
