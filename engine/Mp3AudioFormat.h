#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace corvane
{
/** Reads MP3 files through libmpg123, a maintained and widely fuzzed decoder, in place of the
    framework's own MP3 reader (which writes past its arrays on some hostile frames).

    Decoding is gapless: the encoder delay and padding that a LAME/Xing header records are
    removed, so a hit starts where it started in the encoder's source. The length is counted
    from the frames actually present, never taken from a header, and the decoder's output is
    32-bit float at full scale 1.0, as the framework's reader gave it.

    Reading only: there is no writer. The source stream must be able to seek and know its
    length (file and memory streams do); any other stream yields no reader. */
class Mp3AudioFormat final : public juce::AudioFormat
{
public:
    Mp3AudioFormat();
    ~Mp3AudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;
    juce::StringArray getQualityOptions() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&,
                                              int) override;
    using juce::AudioFormat::createWriterFor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mp3AudioFormat)
};
} // namespace corvane
