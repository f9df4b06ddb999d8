// Writes the seed corpora of fuzz_state and fuzz_sample_file: make_fuzz_seeds <corpus folder>.
// The seeds are committed; run this again only to refresh them. The MP3 seeds are encoded
// with lame, when it is installed.

#include "ForgedWrapperState.h"
#include "FuzzSupport.h"

#include <cstring>
#include <iostream>

namespace
{
juce::AudioBuffer<float> hitBuffer (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, 0.8f * std::exp (-(float) i / 60.0f) * std::sin ((float) i * (0.2f + 0.05f * (float) ch)));

    return audio;
}

bool writeAudio (juce::AudioFormat& format, const juce::File& file, int channels, int frames, double rate, int bits,
                 int quality = 0)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) channels,
                                                                             bits, {}, quality));
    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (hitBuffer (channels, frames), 0, frames);
}

/** A sample-file seed: the extension selector byte, then the file. */
void writeSampleSeed (const juce::File& folder, const juce::String& name, std::uint8_t selector, const juce::File& audio)
{
    juce::MemoryBlock bytes;
    audio.loadFileAsData (bytes);
    juce::MemoryOutputStream out;
    out.writeByte ((char) selector);
    out.write (bytes.getData(), bytes.getSize());
    folder.getChildFile (name).replaceWithData (out.getData(), out.getDataSize());
}

juce::MemoryBlock stateWith (NewProjectAudioProcessor& processor, const juce::String& attribute, const juce::String& value)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    xml->setAttribute (attribute, value);
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}

void writeBlock (const juce::File& file, const juce::MemoryBlock& block, size_t size)
{
    file.replaceWithData (block.getData(), std::min (size, block.getSize()));
}

/** A forged private tree: the host bypass, an array nested 1,000 deep, an array of 30 bytes
    claiming 2^31-1 elements, and child trees nested 1,000 deep. */
juce::MemoryBlock forgedPrivateTree()
{
    constexpr int depth = 1000;
    juce::MemoryOutputStream out;
    corvane::test::writePrivateTreeStart (out, 3);
    out.writeString ("Bypass");
    juce::var (true).writeToStream (out);
    out.writeString ("Deep");
    corvane::test::writeNestedArrays (out, depth);
    out.writeString ("Many");
    corvane::test::writeHugeArrayClaim (out);

    // Its only child heads a chain of depth + 1 trees.
    out.writeCompressedInt (1);
    corvane::test::writeTreeChain (out, depth + 1);
    return out.getMemoryBlock();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_fuzz_seeds <corpus folder>\n";
        return 2;
    }

    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    auto& processor = corvane::fuzz::sharedProcessor();

    // States. The fuzzer writes hit.wav and snare_v2_rr1.wav into /tmp/corvane-fuzz-state.
    const auto states = corpus.getChildFile ("fuzz_state");
    states.createDirectory();
    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);
    writeBlock (states.getChildFile ("default"), defaults, defaults.getSize());
    writeBlock (states.getChildFile ("truncated"), defaults, defaults.getSize() / 2);

    const auto listing = stateWith (processor, "selectedSampleFiles",
                                    "/tmp/corvane-fuzz-state/hit.wav\r\n  /tmp/corvane-fuzz-state/snare_v2_rr1.wav \n"
                                    "/tmp/corvane-fuzz-state/missing.wav\n/tmp/corvane-fuzz-state");
    writeBlock (states.getChildFile ("files"), listing, listing.getSize());

    const auto legacy = stateWith (processor, "selectedSampleFile", "/tmp/corvane-fuzz-state/hit.wav");
    writeBlock (states.getChildFile ("legacy-single-file"), legacy, legacy.getSize());

    // Component states with the VST3 wrapper's trailer: forged private data, and a size field far
    // beyond the block.
    const auto forged = corvane::test::withWrapperTrailer (defaults, forgedPrivateTree());
    writeBlock (states.getChildFile ("forged-trailer-nesting-and-counts"), forged, forged.getSize());
    const auto farSize = corvane::test::withWrapperTrailer (defaults, {}, (1ULL << 40) + 64);
    writeBlock (states.getChildFile ("forged-trailer-size-beyond-block"), farSize, farSize.getSize());

    // The bare XML text, which the fuzzer wraps in a well-formed block.
    states.getChildFile ("files-text").replaceWithData (static_cast<const char*> (listing.getData()) + 8, listing.getSize() - 9);

    // Sample files: tiny, one per format, selector byte = index of the extension.
    const auto samples = corpus.getChildFile ("fuzz_sample_file");
    samples.createDirectory();
    const auto scratch = corvane::fuzz::scratchFolder();

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Seed
    {
        juce::AudioFormat* format;
        const char* name;
        std::uint8_t selector;
        int channels, frames;
        double rate;
        int bits, quality;
    };
    const Seed seeds[] = {
        { &wav, "wav16-mono-44100.wav", 0, 1, 300, 44100.0, 16, 0 },
        { &wav, "wav24-stereo-48000.wav", 0, 2, 200, 48000.0, 24, 0 },
        { &wav, "wavfloat-stereo-22050.wav", 0, 2, 150, 22050.0, 32, 0 },
        { &aiff, "aiff16-stereo-44100.aif", 1, 2, 200, 44100.0, 16, 0 },
        { &flac, "flac16-mono-48000.flac", 2, 1, 400, 48000.0, 16, 0 },
        { &ogg, "ogg-stereo-44100.ogg", 3, 2, 600, 44100.0, 16, 0 },
    };

    for (const auto& seed : seeds)
    {
        const auto file = scratch.getChildFile (seed.name);

        if (! writeAudio (*seed.format, file, seed.channels, seed.frames, seed.rate, seed.bits, seed.quality))
        {
            std::cerr << "could not write " << seed.name << "\n";
            return 1;
        }

        writeSampleSeed (samples, seed.name, seed.selector, file);
    }

    // A chained Ogg Vorbis file: complete streams one after another, here stereo 48 kHz, then
    // mono at the same rate, then mono at 44.1 kHz.
    {
        juce::MemoryOutputStream chained;
        int link = 0;

        for (const auto& [channels, rate] : { std::pair { 2, 48000.0 }, std::pair { 1, 48000.0 }, std::pair { 1, 44100.0 } })
        {
            const auto file = scratch.getChildFile ("link" + juce::String (link++) + ".ogg");

            if (! writeAudio (ogg, file, channels, 500, rate, 16))
            {
                std::cerr << "could not write a chained Ogg link\n";
                return 1;
            }

            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            chained << bytes;
        }

        const auto file = scratch.getChildFile ("chained.ogg");
        file.replaceWithData (chained.getData(), chained.getDataSize());
        writeSampleSeed (samples, "chained-ogg-stereo-48000-mono-48000-mono-44100", 3, file);
    }

    // MP3 through lame, when present: MPEG-1, -2 and -2.5, mono and joint stereo, with and
    // without the LAME header that carries the gapless trim, one behind an ID3v2 tag.
    struct Mp3Seed
    {
        const char* name;
        int channels, frames;
        double rate;
        juce::StringArray options;
    };
    const Mp3Seed mp3Seeds[] = {
        { "mono-44100.mp3", 1, 1152, 44100.0, { "-b", "32" } },
        { "joint-stereo-48000.mp3", 2, 600, 48000.0, { "-m", "j", "-b", "128" } },
        { "stereo-22050-vbr.mp3", 2, 800, 22050.0, { "-V", "7" } },
        { "mono-8000-no-lame-header.mp3", 1, 500, 8000.0, { "-t", "-b", "8" } },
        { "mono-32000-id3v2.mp3", 1, 400, 32000.0, { "-b", "48", "--id3v2-only", "--tt", "hit" } },
    };

    for (const auto& seed : mp3Seeds)
    {
        const auto source = scratch.getChildFile ("mp3-source.wav");
        const auto mp3 = scratch.getChildFile (seed.name);
        writeAudio (wav, source, seed.channels, seed.frames, seed.rate, 16);

        juce::StringArray command { "lame", "--quiet" };
        command.addArray (seed.options);
        command.addArray ({ source.getFullPathName(), mp3.getFullPathName() });
        juce::ChildProcess lame;

        if (! lame.start (command) || ! lame.waitForProcessToFinish (30000) || ! mp3.existsAsFile())
        {
            std::cerr << "lame not found: no MP3 seeds\n";
            break;
        }

        writeSampleSeed (samples, seed.name, 4, mp3);
    }

    std::cout << "seeds written to " << corpus.getFullPathName() << "\n";
    return 0;
}
