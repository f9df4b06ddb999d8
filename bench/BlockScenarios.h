#pragma once

// Input signals and processor set-ups shared by the processBlock benchmarks and the
// instruction-count driver, so both measure the same situations.

#include "DrumTrack.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace benchscenarios
{
inline void initialiseJuce()
{
    // Never destroyed: the framework must outlive every processor of the run.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

/** Four velocity layers of one-second stereo samples, written once into a temp folder. */
inline const juce::Array<juce::File>& sampleFiles()
{
    static const juce::Array<juce::File> files = [] {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-bench-samples");
        folder.createDirectory();
        juce::Array<juce::File> list;
        juce::WavAudioFormat wav;

        for (int layer = 0; layer < 4; ++layer)
        {
            auto file = folder.getChildFile ("bench_v" + juce::String (layer + 1) + ".wav");
            const int frames = (int) benchRate;
            juce::AudioBuffer<float> audio (2, frames);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    audio.setSample (c, i, (0.2f + 0.2f * (float) layer) * (float) std::exp (-i / (0.3 * benchRate)) * (float) std::sin (0.01 * i * (1 + c)));

            file.deleteFile();
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(),
                                                                                  benchRate, 2, 32, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, frames);
            list.add (file);
        }

        return list;
    }();

    return files;
}

/** A processor at 48 kHz with a mono or stereo input, optionally with the four layers loaded. */
inline std::unique_ptr<NewProjectAudioProcessor> makeProcessor (int inputs, int blockSize, bool withSamples)
{
    initialiseJuce();
    auto processor = std::make_unique<NewProjectAudioProcessor>();
    auto layout = processor->getBusesLayout();
    layout.inputBuses.getReference (0) = inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (benchRate, blockSize);
    processor->prepareToPlay (benchRate, blockSize);

    if (withSamples)
        processor->loadSampleFiles (sampleFiles());

    return processor;
}

inline int activeVoices (const NewProjectAudioProcessor& processor)
{
    int active = 0;

    for (int v = 0; v < NewProjectAudioProcessor::numVoices; ++v)
        active += processor.voices().voice (v).active ? 1 : 0;

    return active;
}

/** Feeds a looping signal (or digital silence) to a processor block by block, the same signal
    on both channels of the buffer as a host would deliver it. */
class BlockFeeder
{
public:
    BlockFeeder (NewProjectAudioProcessor& p, int blockSizeToUse) :
        processor (p), blockSize (blockSizeToUse), buffer (2, blockSizeToUse) {}

    void processSignal (const std::vector<float>& signal, std::size_t& position)
    {
        // Copied in runs up to the signal's end (position is always inside the signal), so the
        // feeder adds next to nothing to the instructions counted for processBlock.
        for (int c = 0; c < 2; ++c)
        {
            float* out = buffer.getWritePointer (c);
            std::size_t from = position;

            for (int done = 0; done < blockSize; from = 0)
            {
                const int run = (int) std::min ((std::size_t) (blockSize - done), signal.size() - from);
                std::copy_n (signal.data() + from, run, out + done);
                done += run;
            }
        }

        position = (position + (std::size_t) blockSize) % signal.size();
        processor.processBlock (buffer, midi);
    }

    void processSilence()
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    const juce::AudioBuffer<float>& lastOutput() const noexcept { return buffer; }

private:
    NewProjectAudioProcessor& processor;
    int blockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

constexpr int settleSamples = (int) (benchRate * 10.0);  // zeros after the last hit
constexpr int afterHitSamples = (int) (benchRate * 0.5); // the silence measured after one hit

inline int hitBlocks (int blockSize) { return (hitSamples + blockSize - 1) / blockSize; }

/** The blocks that carry one hit of the drum track's strongest kind, zeros after it. */
inline std::vector<float> singleHit (int blockSize)
{
    std::vector<float> signal ((std::size_t) (hitBlocks (blockSize) * blockSize), 0.0f);
    std::uint32_t seed = 12345;
    addHit (signal, 0, 0.9f, seed);
    return signal;
}

/** Plays a second of the drum track, then ten seconds of zeros: every voice has finished and
    every filter has decayed to rest. */
inline void settle (BlockFeeder& feeder, int blockSize)
{
    const auto track = drumTrack();
    std::size_t position = 0;

    for (int b = 0; b < (int) benchRate / blockSize; ++b)
        feeder.processSignal (track, position);

    for (int b = 0; b < settleSamples / blockSize; ++b)
        feeder.processSilence();
}
} // namespace benchscenarios
