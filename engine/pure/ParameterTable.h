#pragma once

#include <juce_core/juce_core.h>

#include "ParameterText.h"

#include <array>
#include <cstddef>

namespace corvane
{
/** The IDs hosts, saved states and the editor's attachments know the parameters by. */
namespace ParameterID
{
inline constexpr const char* detail = "detail";
inline constexpr const char* sensitivity = "sensitivity";
inline constexpr const char* retrigger = "retrigger";
inline constexpr const char* leveling = "leveling";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* phaseInvert = "phaseInvert";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* velocityCurve = "velocityCurve";
inline constexpr const char* rrMode = "rrMode";
inline constexpr const char* rrReset = "rrReset";
inline constexpr const char* inputHPF = "inputHPF";
inline constexpr const char* inputLPF = "inputLPF";
} // namespace ParameterID

/** The parameters in the order the host lists them; the order is part of the plug-in's identity. */
enum class Parameter
{
    detail,
    sensitivity,
    retrigger,
    leveling,
    mix,
    output,
    phaseInvert,
    bypass,
    velocityCurve,
    rrMode,
    rrReset,
    inputHPF,
    inputLPF
};

inline constexpr int parameterCount = 13;

/** The "RR Mode" choices, in the order of their indices. */
enum class RoundRobinMode
{
    cycle,
    random,
    randomNoRepeat
};

/** The "RR Reset" choices, in the order of their indices. */
enum class RoundRobinReset
{
    off,
    hostTransport,
    thresholdTimeout
};

enum class ParameterKind
{
    continuous,
    toggle,
    choice
};

/** One parameter as declared: everything the layout, the per-block read and the editor need. */
struct ParameterSpec
{
    Parameter parameter;
    const char* id;
    const char* name;
    ParameterKind kind;
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f; // continuous only
    float defaultValue = 0.0f;                                    // own units; the index of a choice, 0 or 1 for a toggle
    juce::String (*toText) (float) = nullptr;                     // continuous only
    float (*fromText) (const juce::String&) = nullptr;            // continuous only
    std::array<const char*, 3> choices {};                        // choice only
    std::array<const char*, 3> shortChoices {};                   // choice only: the window's labels, as many as choices
};

namespace detail::parameterTableNames
{
using K = ParameterKind;
using P = Parameter;
namespace text = parameterText;
namespace id = ParameterID;
} // namespace detail::parameterTableNames

// clang-format off
inline constexpr std::array<ParameterSpec, parameterCount> parameterTable = [] {
    using namespace detail::parameterTableNames;
    return std::array<ParameterSpec, parameterCount> { {
        { P::detail,        id::detail,        "Detail",         K::continuous, 0.0f,    1.0f,     0.001f, 1.0f,  0.67f,    text::percentToText,      text::percentFromText },
        { P::sensitivity,   id::sensitivity,   "Sensitivity",    K::continuous, 0.0f,    1.0f,     0.001f, 1.0f,  0.5f,     text::percentToText,      text::percentFromText },
        { P::retrigger,     id::retrigger,     "ReTrigger",      K::continuous, 1.0f,    250.0f,   1.0f,   1.0f,  25.0f,    text::millisecondsToText, text::millisecondsFromText },
        { P::leveling,      id::leveling,      "Leveling",       K::continuous, 0.0f,    1.0f,     0.001f, 1.0f,  0.0f,     text::percentToText,      text::percentFromText },
        { P::mix,           id::mix,           "Mix",            K::continuous, 0.0f,    1.0f,     0.001f, 1.0f,  1.0f,     text::percentToText,      text::percentFromText },
        { P::output,        id::output,        "Output",         K::continuous, -24.0f,  12.0f,    0.1f,   1.0f,  0.0f,     text::decibelsToText,     text::decibelsFromText },
        { P::phaseInvert,   id::phaseInvert,   "Phase Invert",   K::toggle },
        { P::bypass,        id::bypass,        "Bypass",         K::toggle },
        { P::velocityCurve, id::velocityCurve, "Velocity Curve", K::continuous, -1.0f,   1.0f,     0.001f, 1.0f,  0.0f,     text::curveToText,        text::curveFromText },
        { P::rrMode,        id::rrMode,        "RR Mode",        K::choice,     0.0f,    2.0f,     1.0f,   1.0f,  0.0f,     nullptr, nullptr, { "Cycle", "Random", "Random No-Repeat" }, { "CYCLE", "RANDOM", "NOREP" } },
        { P::rrReset,       id::rrReset,       "RR Reset",       K::choice,     0.0f,    2.0f,     1.0f,   1.0f,  1.0f,     nullptr, nullptr, { "Off", "Host Transport", "Threshold Timeout" }, { "OFF", "HOST", "TIMEOUT" } },
        { P::inputHPF,      id::inputHPF,      "Input HPF",      K::continuous, 20.0f,   2000.0f,  0.0f,   0.35f, 20.0f,    text::hertzToText,        text::hertzFromText },
        { P::inputLPF,      id::inputLPF,      "Input LPF",      K::continuous, 1000.0f, 20000.0f, 0.0f,   0.35f, 20000.0f, text::kilohertzToText,    text::kilohertzFromText },
    } };
}();
// clang-format on

constexpr const ParameterSpec& specOf (Parameter p) noexcept
{
    return parameterTable[(std::size_t) p];
}

/** A choice's short label in the window; an index past the last choice shows the last one. */
constexpr const char* shortChoiceLabel (Parameter p, int index) noexcept
{
    const auto& labels = specOf (p).shortChoices;
    int last = 0;

    while (last + 1 < (int) labels.size() && labels[(std::size_t) last + 1] != nullptr)
        ++last;

    return labels[(std::size_t) limit (index, 0, last)];
}

/** A value held within the parameter's range (the range the framework itself holds it to). */
constexpr float limitToRange (Parameter p, float value) noexcept
{
    return limit (value, specOf (p).start, specOf (p).end);
}

namespace detail
{
constexpr bool tableFollowsTheEnumOrder() noexcept
{
    for (int i = 0; i < parameterCount; ++i)
        if ((int) parameterTable[(std::size_t) i].parameter != i)
            return false;

    return (int) Parameter::inputLPF == parameterCount - 1;
}

constexpr bool everyChoiceHasItsShortLabel() noexcept
{
    for (const auto& spec : parameterTable)
        for (std::size_t i = 0; i < spec.choices.size(); ++i)
            if ((spec.choices[i] != nullptr) != (spec.shortChoices[i] != nullptr))
                return false;

    return true;
}
} // namespace detail

static_assert (detail::tableFollowsTheEnumOrder(), "parameterTable lists every Parameter once, in enum order");
static_assert (detail::everyChoiceHasItsShortLabel(), "a choice's short labels pair up with its choices");
} // namespace corvane
