#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace corvane
{
/** The IDs of the parameters the window shows or moves, written once for the whole editor. */
namespace parameterID
{
inline constexpr const char* detail = "detail";
inline constexpr const char* sensitivity = "sensitivity";
inline constexpr const char* retrigger = "retrigger";
inline constexpr const char* leveling = "leveling";
inline constexpr const char* velocityCurve = "velocityCurve";
inline constexpr const char* rrMode = "rrMode";
inline constexpr const char* rrReset = "rrReset";
inline constexpr const char* inputHPF = "inputHPF";
inline constexpr const char* inputLPF = "inputLPF";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* phaseInvert = "phaseInvert";
inline constexpr const char* bypass = "bypass";
} // namespace parameterID

/** The parameters the window reads, looked up once when it opens, so that painting and the
    timer never search by name. A parameter that is missing reads as 0. Message thread. */
struct ParameterReads
{
    explicit ParameterReads (juce::AudioProcessorValueTreeState& state) :
        detail (state.getRawParameterValue (parameterID::detail)),
        sensitivity (state.getRawParameterValue (parameterID::sensitivity)),
        retrigger (state.getRawParameterValue (parameterID::retrigger)),
        velocityCurve (state.getRawParameterValue (parameterID::velocityCurve)),
        rrMode (state.getRawParameterValue (parameterID::rrMode)),
        rrReset (state.getRawParameterValue (parameterID::rrReset)),
        inputHPF (state.getRawParameterValue (parameterID::inputHPF)),
        inputLPF (state.getRawParameterValue (parameterID::inputLPF)),
        phaseInvert (state.getRawParameterValue (parameterID::phaseInvert)),
        bypass (state.getRawParameterValue (parameterID::bypass)),
        rrModeChoice (dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterID::rrMode))),
        rrResetChoice (dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterID::rrReset))),
        hpfParameter (state.getParameter (parameterID::inputHPF)),
        lpfParameter (state.getParameter (parameterID::inputLPF))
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
