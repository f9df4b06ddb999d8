// The framework's WAV reader as patched for 16-bit files (patches/juce/juce_audio_formats/0002):
// every sample must read as before, each 16-bit value into the top half of an int, then scaled
// to float by the reader.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
/** A plain 16-bit PCM WAV file in memory holding the given interleaved values. */
juce::MemoryBlock wav16 (const std::vector<std::int16_t>& interleaved, int channels)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (juce::uint32) (interleaved.size() * 2);
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (44100);
    out.writeInt (44100 * 2 * channels);
    out.writeShort ((short) (2 * channels));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    for (const auto v : interleaved)
        out.writeShort (v);

    return out.getMemoryBlock();
}

/** What the generic conversion gave: the value in the top half of an int. */
int expectedInt (std::int16_t v) { return (int) ((juce::uint32) (juce::uint16) v << 16); }

TEST (WavReader16Bit, EverySampleReadsAsTheGenericConversionDid)
{
    // Mono, stereo (the four-frame steps) and three channels (the plain loop); frame counts with
    // every tail; reads from an odd start and past the end, into every channel or with the first
    // one left out; and the float read loading does, scaled by the reader.
    std::mt19937 random (5);
    std::uniform_int_distribution<int> value (-32768, 32767);
    juce::WavAudioFormat format;

    for (const int channels : { 1, 2, 3 })
        for (const int frames : { 1, 3, 4, 5, 7, 8, 9, 1000, 1443 })
        {
            std::vector<std::int16_t> data ((size_t) (frames * channels));

            for (auto& v : data)
                v = (std::int16_t) value (random);

            data[0] = -32768;
            data.back() = 32767;

            const auto file = wav16 (data, channels);
            std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (file, false), true));
            ASSERT_NE (reader, nullptr);

            const auto expected = [&] (int ch, int frame) { return frame < frames ? expectedInt (data[(size_t) (frame * channels + ch)]) : 0; };

            for (const int start : { 0, 1, 3 })
                for (const bool firstLeftOut : { false, true })
                {
                    if (start >= frames)
                        continue;

                    const int count = frames - start + 2; // two frames past the end
                    std::vector<std::vector<int>> out ((size_t) channels, std::vector<int> ((size_t) count, 12345));
                    std::vector<int*> dest;

                    for (auto& c : out)
                        dest.push_back (c.data());

                    if (firstLeftOut)
                        dest[0] = nullptr;

                    ASSERT_TRUE (reader->read (dest.data(), channels, start, count, false));

                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < count; ++i)
                            ASSERT_EQ (out[(size_t) ch][(size_t) i], ch == 0 && firstLeftOut ? 12345 : expected (ch, start + i))
                                << channels << " channels, " << frames << " frames, start " << start << ", channel " << ch << ", sample " << i;
                }

            juce::AudioBuffer<float> audio (channels, frames);
            ASSERT_TRUE (reader->read (&audio, 0, frames, 0, true, true));

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < frames; ++i)
                    ASSERT_EQ (audio.getSample (ch, i), (float) expected (ch, i) * (1.0f / (float) 0x7fffffff)) << ch << " " << i;
        }
}
} // namespace
