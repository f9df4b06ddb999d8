#pragma once

#include "HostSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvane::hosttest
{
inline juce::File bundle() { return juce::File (CORVANE_VST3_BUNDLE); }

/** A fresh instance from the bundle, with the given input channels and a stereo output,
    prepared at the rate; null (with a test failure) when any step fails. */
inline std::unique_ptr<host::HostSession> openSession (int inputChannels = 1, double rate = 48000.0, int blockSize = 512)
{
    host::initialiseHostFramework();
    juce::String error;
    auto session = host::HostSession::load (bundle(), error);

    if (session == nullptr)
    {
        ADD_FAILURE() << "cannot load " << bundle().getFullPathName() << ": " << error;
        return nullptr;
    }

    if (! session->setLayout (inputChannels, 2))
    {
        ADD_FAILURE() << "layout " << inputChannels << " in, 2 out refused";
        return nullptr;
    }

    session->prepare (rate, blockSize);
    return session;
}

/** The plug-in's own block from the instance, the wrapper's trailer removed. */
inline juce::MemoryBlock pluginBlock (host::HostSession& session)
{
    return host::withoutWrapperTrailer (session.getComponentState());
}

/** Deterministic white noise, decaying linearly to zero over its length: a drum-like hit. */
inline void addNoiseHit (juce::AudioBuffer<float>& audio, int start, int length, float peak, std::int64_t seed = 1)
{
    juce::Random random (seed);

    for (int i = 0; i < length && start + i < audio.getNumSamples(); ++i)
    {
        const auto envelope = peak * (1.0f - (float) i / (float) length);

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.setSample (ch, start + i, envelope * (random.nextFloat() * 2.0f - 1.0f));
    }
}

/** A velocity-tagged snare kit at 44.1 kHz, 4 layers x 3 round robins ("snare_v2_rr3.wav"),
    written as 24-bit WAVs into the folder; empty when a file cannot be written. The tag order
    does not follow loudness (layer 2 is louder than layer 3), so a hit between them plays layer 3
    scaled up towards layer 2: a level-interpolation ratio above 1. Each sample is 50 ms and
    decays to almost nothing, so hits 55 ms apart barely overlap. */
inline juce::Array<juce::File> writeSnareKitWithTagsOutOfLoudnessOrder (const juce::File& folder)
{
    constexpr double rate = 44100.0;
    const float loudness[] = { 0.25f, 0.9f, 0.35f, 1.0f };
    juce::Array<juce::File> files;

    for (int layer = 0; layer < 4; ++layer)
    {
        for (int rr = 0; rr < 3; ++rr)
        {
            juce::AudioBuffer<float> audio (1, (int) (rate * 0.05));
            juce::Random random (100 + layer * 3 + rr);

            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const auto t = (float) (i / rate);
                const auto body = std::sin (juce::MathConstants<float>::twoPi * (185.0f + 5.0f * (float) rr) * t) * std::exp (-t / 0.012f);
                const auto rattle = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-t / 0.006f);
                audio.setSample (0, i, loudness[layer] * (0.7f * body + 0.3f * rattle));
            }

            const auto file = folder.getChildFile ("snare_v" + juce::String (layer + 1) + "_rr" + juce::String (rr + 1) + ".wav");

            if (! host::writeWav (file, audio, rate, 24))
                return {};

            files.add (file);
        }
    }

    return files;
}

/** A dense, steady mono drum track at 44.1 kHz: a snare-like hit every 55 ms whose peak varies
    by at most 2 % around `strength`. At the default 0.58 the hits fall between the second and
    third layers of the kit above. */
inline juce::AudioBuffer<float> denseSteadyTrack (double seconds, float strength = 0.58f)
{
    constexpr double rate = 44100.0;
    const int spacing = (int) std::lround (rate * 0.055);
    const int hitLength = (int) (rate * 0.04);

    std::vector<float> hit ((size_t) hitLength);

    for (int i = 0; i < hitLength; ++i)
    {
        const auto t = (float) (i / rate);
        hit[(size_t) i] = std::sin (juce::MathConstants<float>::twoPi * 200.0f * t) * std::exp (-t / 0.02f);
    }

    const auto bodyPeak = *std::max_element (hit.begin(), hit.end());
    juce::AudioBuffer<float> track (1, (int) (rate * seconds));
    track.clear();
    juce::Random random (7);

    for (int k = 0, start = spacing / 2; start + hitLength <= track.getNumSamples(); ++k, start += spacing)
    {
        const auto scale = strength * (1.0f + 0.02f * std::sin (0.7f * (float) k)) / bodyPeak;

        for (int i = 0; i < hitLength; ++i)
        {
            const auto t = (float) (i / rate);
            const auto noise = 0.01f * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-t / 0.005f);
            track.setSample (0, start + i, scale * (hit[(size_t) i] + noise));
        }
    }

    return track;
}

inline float peakOf (const juce::AudioBuffer<float>& audio, int start, int end)
{
    float peak = 0.0f;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = juce::jmax (0, start); i < juce::jmin (end, audio.getNumSamples()); ++i)
            peak = juce::jmax (peak, std::abs (audio.getSample (ch, i)));

    return peak;
}
} // namespace corvane::hosttest
