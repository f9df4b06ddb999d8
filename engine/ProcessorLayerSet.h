#pragma once

#include "PluginProcessor.h"

#include <vector>

/** One decoded sample of the set. */
struct NewProjectAudioProcessor::LayerSample
{
    juce::AudioBuffer<float> audio;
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

/** One usable file while a load runs. */
struct NewProjectAudioProcessor::LoadedSampleEntry
{
    juce::AudioBuffer<float> audio;
    double fileSampleRate = 0.0;
    juce::File path;
    float rms = 0.0f;
    int velocityTag = -1;
    int roundRobinTag = 0;
};
