#pragma once

// The kit the loading benchmarks and the loading instruction-count driver load, so both measure
// the same kind of files.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace benchkit
{
constexpr double fileRate = 44100.0;

/** `count` one-second stereo 16-bit WAV files at 44.1 kHz ("hit_000.wav" on) written into the
    folder: decaying tones, each file a little louder than the one before. */
inline juce::Array<juce::File> writeKit (const juce::File& folder, int count)
{
    juce::WavAudioFormat wav;
    juce::AudioBuffer<float> audio (2, (int) fileRate);
    juce::Array<juce::File> files;

    for (int f = 0; f < count; ++f)
    {
        const float peak = 0.1f + 0.8f * (float) f / (float) count;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const double t = i / fileRate;
                audio.setSample (c, i, (float) (peak * std::exp (-t / 0.08) * std::sin (2.0 * 3.14159265 * (100.0 + 20.0 * c) * t)));
            }

        const auto file = folder.getChildFile ("hit_" + juce::String (f).paddedLeft ('0', 3) + ".wav");
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), fileRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        files.add (file);
    }

    return files;
}
} // namespace benchkit
