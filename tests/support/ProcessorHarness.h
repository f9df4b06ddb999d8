#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane::test
{
/** A play head whose state the test sets before each block. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool hasPosition = true;
    bool playing = false;
    std::optional<std::int64_t> timeInSamples;
};

/** Mono or stereo signal, one vector per channel. */
using Signal = std::vector<std::vector<float>>;

/** Owns a processor, prepares it and runs signals through it in blocks, like a host. */
class ProcessorHarness
{
public:
    explicit ProcessorHarness (double sampleRate = 48000.0, int inputChannels = 1, int blockSize = 512);

    NewProjectAudioProcessor& processor() { return *proc; }
    TestPlayHead& playHead() { return head; }

    /** Sets a parameter by its own units (not normalised), as a host would through its range. */
    void setParameter (const juce::String& id, float value);
    float getParameter (const juce::String& id);

    /** Runs the signal through in blocks of blockSize and returns the stereo output. When the
        play head is playing, its time advances by each block's length. */
    Signal process (const Signal& input, int blockSizeOverride = 0);

    /** One block, in place; the buffer has max(inputs, 2) channels. */
    void processBlock (juce::AudioBuffer<float>& buffer);

    void prepare (double sampleRate);

    double sampleRate;
    int inputChannels;
    int blockSize;

private:
    std::unique_ptr<NewProjectAudioProcessor> proc;
    TestPlayHead head;
    juce::MidiBuffer midi;
};

/** A decaying noise burst (a drum-like hit) added into a signal at a start sample. */
void addNoiseBurst (std::vector<float>& signal, int start, float peak, float decaySeconds, double sampleRate,
                    std::uint32_t seed = 1);

/** A decaying sine-plus-noise hit. */
void addToneHit (std::vector<float>& signal, int start, float peak, float frequency, float decaySeconds,
                 double sampleRate, std::uint32_t seed = 7);

/** Index of the first sample whose magnitude reaches the threshold, or -1. */
int firstIndexAbove (const std::vector<float>& signal, float threshold, int from = 0);

/** The message manager the framework needs for parameter trees and formats, created once. */
void ensureJuceInitialised();
} // namespace corvane::test
