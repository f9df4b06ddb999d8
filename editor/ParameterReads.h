#pragma once

#include "FloatBits.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <initializer_list>

namespace corvane
{
/** Every parameter as the window shows it, read once per timer tick: the timer compares it with
    the previous tick's to decide what to repaint, and paint draws from it, so what is drawn is
    what the repaint decision saw. Indexed by the parameter table's enum. */
struct ShownParameters
{
    std::array<float, parameterCount> raw {};        // in the parameter's own units
    std::array<float, parameterCount> normalised {}; // the host-facing 0..1
    double sampleRate = 0.0;

    float operator[] (Parameter p) const noexcept { return raw[(std::size_t) p]; }
    float normalisedValue (Parameter p) const noexcept { return normalised[(std::size_t) p]; }
    int choiceIndex (Parameter p) const noexcept { return juce::roundToInt (raw[(std::size_t) p]); }
    bool isOn (Parameter p) const noexcept { return raw[(std::size_t) p] > 0.5f; }

    /** Whether any of these parameters differs from its value in other, bit for bit: a change
        from any source (the host's automation included) repaints what shows it. */
    bool differsIn (const ShownParameters& other, std::initializer_list<Parameter> parameters) const noexcept
    {
        for (const auto p : parameters)
            if (! sameBits ((*this)[p], other[p]))
                return true;

        return false;
    }
};

/** Every parameter of the table, looked up once when the window opens, so that the timer never
    searches by name. A parameter that is missing reads as 0. Message thread. */
class ParameterReads
{
public:
    explicit ParameterReads (juce::AudioProcessorValueTreeState& state)
    {
        for (const auto& spec : parameterTable)
        {
            values[(std::size_t) spec.parameter] = state.getRawParameterValue (spec.id);
            parameters[(std::size_t) spec.parameter] = state.getParameter (spec.id);
        }
    }

    /** The raw (denormalised) value. */
    float raw (Parameter p) const noexcept
    {
        const auto* value = values[(std::size_t) p];
        return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    }

    /** The host-facing 0..1 value. */
    float normalised (Parameter p) const
    {
        const auto* parameter = parameters[(std::size_t) p];
        return parameter != nullptr ? juce::jlimit (0.0f, 1.0f, parameter->getValue()) : 0.0f;
    }

    ShownParameters readAll (double sampleRate) const
    {
        ShownParameters shown;

        for (int i = 0; i < parameterCount; ++i)
        {
            shown.raw[(std::size_t) i] = raw ((Parameter) i);
            shown.normalised[(std::size_t) i] = normalised ((Parameter) i);
        }

        shown.sampleRate = sampleRate;
        return shown;
    }

private:
    std::array<const std::atomic<float>*, parameterCount> values {};
    std::array<const juce::RangedAudioParameter*, parameterCount> parameters {};
};
} // namespace corvane
