#pragma once

#include "PluginProcessor.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace corvane::fuzz
{
/** The framework's message manager, created once and never torn down (as a host keeps it). */
inline void initialiseJuce()
{
    alignas (juce::ScopedJuceInitialiser_GUI) static unsigned char storage[sizeof (juce::ScopedJuceInitialiser_GUI)];
    static auto* initialiser = new (storage) juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

/** A stereo-in processor prepared like a host would, kept for the whole run. */
inline NewProjectAudioProcessor& sharedProcessor (double sampleRate = 48000.0, int blockSize = 256)
{
    static auto* processor = [&] {
        initialiseJuce();
        auto* p = new NewProjectAudioProcessor();
        p->setRateAndBufferSizeDetails (sampleRate, blockSize);
        p->prepareToPlay (sampleRate, blockSize);
        return p;
    }();

    return *processor;
}

/** Runs a few blocks of drum-like hits through the processor and aborts on a non-finite
    output sample: whatever was loaded or restored must still render sound audio. */
inline void renderAndCheck (NewProjectAudioProcessor& processor, int blockSize = 256, int numBlocks = 4)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::uint32_t seed = 12345;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float noise = (float) (seed >> 8) / 16777216.0f - 0.5f;
            const float envelope = (b % 2 == 0 && i < 64) ? 0.9f : 0.01f;
            buffer.setSample (0, i, noise * envelope);
            buffer.setSample (1, i, noise * envelope);
        }

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    std::abort();
    }
}

inline juce::File scratchFolderPath()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("corvane-fuzz-" + juce::String ((int) ::getpid()));
}

/** A folder for this process's scratch files (parallel fuzzing jobs each get their own),
    removed at exit. */
inline juce::File scratchFolder()
{
    static const bool created = [] {
        scratchFolderPath().createDirectory();
        std::atexit ([] { scratchFolderPath().deleteRecursively(); });
        return true;
    }();

    juce::ignoreUnused (created);
    return scratchFolderPath();
}
} // namespace corvane::fuzz
