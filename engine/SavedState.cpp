#include "LayerSet.h"
#include "UntrustedText.h"

#include <cstring>

namespace
{
constexpr std::uint32_t stateMagic = 0x21324356; // "VC2!"

/** Our states are an XML declaration and elements with attributes. The framework's parser
    loops forever on a processing instruction inside an element that text follows
    (<a><?p?>x</a>), and expands entities that a document type defines; a text with either
    is refused like one that does not parse. */
bool hasConstructsWeNeverWrite (const juce::String& text)
{
    int from = 0;

    if (text.trimStart().startsWith ("<?xml"))
    {
        const int declarationEnd = text.indexOf ("?>");

        if (declarationEnd < 0)
            return false; // the parser refuses an unterminated declaration by itself

        from = declarationEnd + 2;
    }

    return text.indexOf (from, "<?") >= 0 || text.indexOf (from, "<!DOCTYPE") >= 0;
}

/** Nesting depth of the elements, read the way the parser reads them: a tag starts at "<"
    outside any tag, quoted attribute values may hold anything, "/>" closes an empty element
    and comments are skipped. The parser recurses once per level, so a deep enough document
    overflows the calling thread's stack; ours are two levels deep. */
int elementNestingDepth (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    int depth = 0, deepest = 0;

    while (*p != 0)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (std::strncmp (p, "<!--", 4) == 0)
        {
            const auto* end = std::strstr (p + 4, "-->");
            p = end != nullptr ? end + 3 : p + std::strlen (p);
            continue;
        }

        const bool closing = p[1] == '/';
        const bool opening = ! closing && p[1] != '?' && p[1] != '!';
        char quote = 0;

        for (++p; *p != 0; ++p)
        {
            if (quote != 0)
            {
                if (*p == quote)
                    quote = 0;
            }
            else if (*p == '"' || *p == '\'')
            {
                quote = *p;
            }
            else if (*p == '>')
            {
                break;
            }
        }

        if (opening && ! (p[-1] == '/' && *p == '>'))
            deepest = std::max (deepest, ++depth);
        else if (closing)
            --depth;

        if (*p != 0)
            ++p;
    }

    return deepest;
}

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

    constexpr int maxNestingDepth = 64;

    if (hasConstructsWeNeverWrite (text) || elementNestingDepth (text) > maxNestingDepth)
        return {};

    return juce::parseXML (text);
}
} // namespace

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
