#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

namespace corvane::test
{
/** True when both buffers hold the same channels and samples, bit for bit (-0, NaN payloads
    included). Header-only, so the VST3 host tests can use it without the plug-in's framework. */
inline bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace corvane::test
