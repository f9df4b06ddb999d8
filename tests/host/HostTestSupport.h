#pragma once

#include "HostSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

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

inline float peakOf (const juce::AudioBuffer<float>& audio, int start, int end)
{
    float peak = 0.0f;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = juce::jmax (0, start); i < juce::jmin (end, audio.getNumSamples()); ++i)
            peak = juce::jmax (peak, std::abs (audio.getSample (ch, i)));

    return peak;
}
} // namespace corvane::hosttest
