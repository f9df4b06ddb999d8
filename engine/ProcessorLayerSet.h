#pragma once

#include "PluginProcessor.h"

#include <memory>
#include <vector>

/** One decoded file while a load runs: every listing of the file shares it. */
struct NewProjectAudioProcessor::DecodedSample
{
    juce::AudioBuffer<float> audio;
    double fileSampleRate = 0.0;
    float rms = 0.0f;
};

/** One decoded sample of the set. A file listed more than once is held once: its samples
    share the audio. */
struct NewProjectAudioProcessor::LayerSample
{
    LayerSample (std::shared_ptr<const DecodedSample> decodedIn, juce::File fileIn) :
        decoded (std::move (decodedIn)), audio (decoded->audio), fileSampleRate (decoded->fileSampleRate), file (std::move (fileIn))
    {
    }

    std::shared_ptr<const DecodedSample> decoded;
    const juce::AudioBuffer<float>& audio; // the shared audio, which the set never changes
    double fileSampleRate = 0.0;
    juce::File file;
};

/** One velocity layer: samples in round-robin order, never empty in a published set. */
struct NewProjectAudioProcessor::Layer
{
    std::vector<LayerSample> samples;
};

/** The immutable sample set that the audio thread plays. */
struct NewProjectAudioProcessor::LayerSet
{
    std::vector<Layer> layers;
    std::vector<float> levels;
};

/** One listing of a usable file while a load runs. */
struct NewProjectAudioProcessor::LoadedSampleEntry
{
    std::shared_ptr<DecodedSample> decoded;
    juce::File path;
    int velocityTag = -1;
    int roundRobinTag = 0;
};
