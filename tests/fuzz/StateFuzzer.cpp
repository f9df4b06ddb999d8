// Restores arbitrary state blocks. An input that starts with the block magic is handed over
// as it is; any other input is handed over as it is and then once more as the XML text of a
// well-formed block, so mutations of the text are not all lost to the length field.
// An input that ends with the VST3 wrapper's trailer also has the trailer's private data read
// as the wrapper reads it before the plug-in sees the state (the framework's ValueTree reader).
// The seed states list files under /tmp/corvane-fuzz-state, which is filled at start-up.

#include "FuzzSupport.h"

#include <cstring>
#include <vector>

namespace
{
const juce::File& stateFolder()
{
    static const juce::File folder ("/tmp/corvane-fuzz-state");
    return folder;
}

void writeWav (const juce::File& file, int channels, int frames, double rate)
{
    if (file.existsAsFile())
        return;

    // Each parallel job writes its own copy and renames it into place, so no job sees half a file.
    const auto part = corvane::fuzz::scratchFolder().getChildFile (file.getFileName());
    juce::AudioBuffer<float> audio (channels, frames);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, 0.8f * std::exp (-(float) i / 40.0f) * (i % 7 < 3 ? 1.0f : -1.0f));

    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (part.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels,
                                                                              16, {}, 0));
        if (writer == nullptr)
            return;

        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }

    part.moveFileTo (file);
}

std::vector<std::uint8_t> wrapAsBlock (const std::uint8_t* text, size_t size)
{
    std::vector<std::uint8_t> block (size + 9, 0);
    std::memcpy (block.data(), "VC2!", 4);
    const auto length = (std::uint32_t) size;

    for (int i = 0; i < 4; ++i)
        block[(size_t) (4 + i)] = (std::uint8_t) (length >> (8 * i));

    if (size > 0)
        std::memcpy (block.data() + 8, text, size);

    return block;
}

/** The wrapper's trailer ends a component state: a zero, the private data, its size (64-bit
    little-endian) and the magic. A size that does not fit before its field is ignored. */
void readWrapperTrailer (const std::uint8_t* data, size_t size)
{
    constexpr char magic[] = "JUCEPrivateData";
    constexpr size_t magicSize = sizeof (magic) - 1;
    constexpr size_t fieldSize = sizeof (std::uint64_t);

    if (size < magicSize + 2 * fieldSize || std::memcmp (data + size - magicSize, magic, magicSize) != 0)
        return;

    std::uint64_t privateSize = 0;

    for (size_t i = 0; i < fieldSize; ++i)
        privateSize |= (std::uint64_t) data[size - magicSize - fieldSize + i] << (8 * i);

    const auto beforeField = size - magicSize - fieldSize;

    if (privateSize > beforeField - fieldSize)
        return;

    // In a buffer of exactly its size, so any read beyond it is caught.
    std::vector<std::uint8_t> privateData (data + beforeField - privateSize, data + beforeField);
    juce::ValueTree::readFromData (privateData.data(), privateData.size());
}

void restoreAndCheck (NewProjectAudioProcessor& processor, const std::uint8_t* data, size_t size)
{
    // A host owns the block only for the call: copy it into a buffer of exactly its size, so
    // any read beyond it is caught.
    std::unique_ptr<std::uint8_t[]> exact (new std::uint8_t[size == 0 ? 1 : size]);

    if (size > 0)
        std::memcpy (exact.get(), data, size);

    processor.setStateInformation (exact.get(), (int) size);
    corvane::fuzz::renderAndCheck (processor);

    // Saving twice without a change in between writes the same block.
    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    processor.getStateInformation (second);

    if (first != second)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    stateFolder().createDirectory();
    writeWav (stateFolder().getChildFile ("hit.wav"), 1, 400, 44100.0);
    writeWav (stateFolder().getChildFile ("snare_v2_rr1.wav"), 2, 300, 48000.0);
    corvane::fuzz::sharedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    auto& processor = corvane::fuzz::sharedProcessor();
    readWrapperTrailer (data, size);
    restoreAndCheck (processor, data, size);

    if (size < 4 || std::memcmp (data, "VC2!", 4) != 0)
    {
        const auto block = wrapAsBlock (data, size);
        restoreAndCheck (processor, block.data(), block.size());
    }

    return 0;
}
