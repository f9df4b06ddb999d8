/*
 * Test helpers for audio on disk: a temp folder that deletes itself, writing buffers through the
 * framework's format writers, MP3 encoding through the external lame tool, and synthetic constant
 * or drum-shaped buffers. writeConstantWav combines them: it builds a constant buffer and writes
 * it as a float WAV into a TempFolder.
 */
#include "AudioFiles.h"

#include <cmath>
#include <cstring>

namespace corvane::test
{
TempFolder::TempFolder()
    // A unique name: ctest runs tests in parallel processes, and a "first free name" would be
    // claimed by two of them at once, each then deleting the other's files.
    :
    folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("corvane-test-" + juce::Uuid().toDashedString()))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, FileKind kind)
{
    std::unique_ptr<juce::AudioFormat> format;
    int bits = 16;
    int quality = 0;

    // Each kind picks a format and a bit depth. For ogg, 5 is also passed as the writer's quality
    // option index.
    switch (kind)
    {
        case FileKind::wav16:
            format = std::make_unique<juce::WavAudioFormat>();
            bits = 16;
            break;
        case FileKind::wav24:
            format = std::make_unique<juce::WavAudioFormat>();
            bits = 24;
            break;
        case FileKind::wavFloat:
            format = std::make_unique<juce::WavAudioFormat>();
            bits = 32;
            break;
        case FileKind::aiff:
            format = std::make_unique<juce::AiffAudioFormat>();
            bits = 24;
            break;
        case FileKind::flac:
            format = std::make_unique<juce::FlacAudioFormat>();
            bits = 24;
            break;
        case FileKind::ogg:
            format = std::make_unique<juce::OggVorbisAudioFormat>();
            bits = 16;
            quality = 5;
            break;
    }

    // The framework's file output stream writes at the end of an existing file, so the old file is
    // removed first.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(),
                                                                              bits, {}, quality));
    // On failure the stream is still owned here and is freed on return.
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    // The writer flushes and closes the file when it is destroyed at the end of this scope.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool encodeWithLame (const juce::File& wav, const juce::File& mp3, const juce::StringArray& options)
{
    juce::StringArray command { "lame", "--quiet" };
    command.addArray (options);
    command.addArray ({ wav.getFullPathName(), mp3.getFullPathName() });

    mp3.deleteFile();
    juce::ChildProcess lame;
    // Returns false when lame cannot start, runs longer than 60 seconds, exits with a nonzero
    // code, or leaves no output file.
    return lame.start (command) && lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0 && mp3.existsAsFile();
}

juce::AudioBuffer<float> constantBuffer (int channels, int frames, float value)
{
    juce::AudioBuffer<float> b (channels, frames);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, frames);

    return b;
}

juce::AudioBuffer<float> drumSampleBuffer (int channels, int frames, float peak, double sampleRate)
{
    juce::AudioBuffer<float> b (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / sampleRate;
            // The envelope's time constant is 50 ms, and channel c sounds at 120 + 30c Hz. The 0.3
            // rad phase makes the first sample about 0.3 of the peak rather than zero, which gives
            // the sharp attack.
            b.setSample (c, i, (float) (peak * std::exp (-t / 0.05) * std::sin (2.0 * juce::MathConstants<double>::pi * (120.0 + 30.0 * c) * t + 0.3)));
        }

    return b;
}

juce::File writeConstantWav (const TempFolder& folder, const juce::String& name, float value, int frames,
                             double sampleRate, int channels)
{
    auto file = folder.file (name);
    // A float WAV keeps the constant exact when it is read back.
    writeAudioFile (file, constantBuffer (channels, frames, value), sampleRate, FileKind::wavFloat);
    return file;
}

} // namespace corvane::test
