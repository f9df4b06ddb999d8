#pragma once

#include "SameAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace corvane::test
{
/** A folder under the system temp folder, deleted with everything in it when this goes. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

enum class FileKind
{
    wav16,
    wav24,
    wavFloat,
    aiff,
    flac,
    ogg
};

/** Writes a buffer with one of the framework's writers; returns false when no writer opens. */
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                     FileKind kind = FileKind::wavFloat);

/** Encodes a WAV file to MP3 with the lame command-line encoder and the given options; false
    when lame is not installed or fails. */
bool encodeWithLame (const juce::File& wav, const juce::File& mp3, const juce::StringArray& options);

/** A buffer of a constant value (rms = |value|), handy for ordering by loudness. */
juce::AudioBuffer<float> constantBuffer (int channels, int frames, float value);

/** A decaying sine with a sharp attack, the shape of a drum sample. */
juce::AudioBuffer<float> drumSampleBuffer (int channels, int frames, float peak, double sampleRate);

/** Writes a WAV of a constant value; returns the file. */
juce::File writeConstantWav (const TempFolder& folder, const juce::String& name, float value,
                             int frames = 256, double sampleRate = 48000.0, int channels = 1);
} // namespace corvane::test
