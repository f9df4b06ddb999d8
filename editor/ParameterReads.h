#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace corvane
{
/** The parameters the window reads, looked up once when it opens, so that painting and the
    timer never search by name. A parameter that is missing reads as 0. Message thread. */
struct ParameterReads
{
    explicit ParameterReads (juce::AudioProcessorValueTreeState& state) :
        detail (state.getRawParameterValue (ParameterID::detail)),
        sensitivity (state.getRawParameterValue (ParameterID::sensitivity)),
        retrigger (state.getRawParameterValue (ParameterID::retrigger)),
        velocityCurve (state.getRawParameterValue (ParameterID::velocityCurve)),
        rrMode (state.getRawParameterValue (ParameterID::rrMode)),
        rrReset (state.getRawParameterValue (ParameterID::rrReset)),
        inputHPF (state.getRawParameterValue (ParameterID::inputHPF)),
        inputLPF (state.getRawParameterValue (ParameterID::inputLPF)),
        phaseInvert (state.getRawParameterValue (ParameterID::phaseInvert)),
        bypass (state.getRawParameterValue (ParameterID::bypass)),
        rrModeChoice (dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (ParameterID::rrMode))),
        rrResetChoice (dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (ParameterID::rrReset))),
        hpfParameter (state.getParameter (ParameterID::inputHPF)),
        lpfParameter (state.getParameter (ParameterID::inputLPF))
    {
    }

    /** The raw (denormalised) value. */
    static float raw (const std::atomic<float>* value) noexcept
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    }

    static int choiceIndex (const juce::AudioParameterChoice* choice) noexcept
    {
        return choice != nullptr ? choice->getIndex() : 0;
    }

    /** The host-facing 0..1 value. */
    static float normalised (const juce::RangedAudioParameter* parameter)
    {
        return parameter != nullptr ? juce::jlimit (0.0f, 1.0f, parameter->getValue()) : 0.0f;
    }

    const std::atomic<float>* detail;
    const std::atomic<float>* sensitivity;
    const std::atomic<float>* retrigger;
    const std::atomic<float>* velocityCurve;
    const std::atomic<float>* rrMode;
    const std::atomic<float>* rrReset;
    const std::atomic<float>* inputHPF;
    const std::atomic<float>* inputLPF;
    const std::atomic<float>* phaseInvert;
    const std::atomic<float>* bypass;
    const juce::AudioParameterChoice* rrModeChoice;
    const juce::AudioParameterChoice* rrResetChoice;
    const juce::RangedAudioParameter* hpfParameter;
    const juce::RangedAudioParameter* lpfParameter;
};
} // namespace corvane
