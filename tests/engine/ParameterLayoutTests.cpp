#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
enum class Type
{
    floating,
    boolean,
    choice
};

struct ParameterCase
{
    const char* id;
    const char* name;
    Type type;
    float start, end, interval, skew; // floats only
    float defaultValue;               // own units; index for a choice, 0/1 for a bool
    const char* defaultText;
    const char* typedText; // read back through the parameter, limited to its range
    float typedValue;
};

const ParameterCase parameterCases[] = {
    { "detail", "Detail", Type::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.67f, "67 %", "66.7 %", 0.667f },
    { "sensitivity", "Sensitivity", Type::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f, "50 %", "150", 1.0f },
    { "retrigger", "ReTrigger", Type::floating, 1.0f, 250.0f, 1.0f, 1.0f, 25.0f, "25 ms", "1000", 250.0f },
    { "leveling", "Leveling", Type::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "0 %", "-5", 0.0f },
    { "mix", "Mix", Type::floating, 0.0f, 1.0f, 0.001f, 1.0f, 1.0f, "100 %", "25 %", 0.25f },
    { "output", "Output", Type::floating, -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "0.0 dB", "-40 dB", -24.0f },
    { "phaseInvert", "Phase Invert", Type::boolean, 0, 0, 0, 0, 0.0f, "Off", "On", 1.0f },
    { "bypass", "Bypass", Type::boolean, 0, 0, 0, 0, 0.0f, "Off", "On", 1.0f },
    { "velocityCurve", "Velocity Curve", Type::floating, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, "0", "-120", -1.0f },
    { "rrMode", "RR Mode", Type::choice, 0, 0, 0, 0, 0.0f, "Cycle", "Random No-Repeat", 2.0f },
    { "rrReset", "RR Reset", Type::choice, 0, 0, 0, 0, 1.0f, "Host Transport", "Off", 0.0f },
    { "inputHPF", "Input HPF", Type::floating, 20.0f, 2000.0f, 0.0f, 0.35f, 20.0f, "20Hz", "150Hz", 150.0f },
    { "inputLPF", "Input LPF", Type::floating, 1000.0f, 20000.0f, 0.0f, 0.35f, 20000.0f, "20.0kHz", " 4.5 KHZ ", 4500.0f },
};
} // namespace

TEST (ParameterLayout, ProcessorExposesThirteenParametersInOrderWithTheirRangesAndTexts)
{
    corvane::test::ensureJuceInitialised();
    NewProjectAudioProcessor processor;
    const auto& list = processor.getParameters();
    ASSERT_EQ (list.size(), (int) std::size (parameterCases));

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& c = parameterCases[i];
        SCOPED_TRACE (c.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), juce::String (c.id));
        EXPECT_EQ (p->getVersionHint(), 0);
        EXPECT_EQ (p->getName (100), juce::String (c.name));
        EXPECT_EQ (p->getLabel(), juce::String());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getDefaultValue()), c.defaultValue);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), juce::String (c.defaultText));
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValueForText (c.typedText)), c.typedValue);
        EXPECT_FLOAT_EQ (*processor.parameters.getRawParameterValue (c.id), c.defaultValue);

        switch (c.type)
        {
            case Type::floating:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                EXPECT_EQ (range.start, c.start);
                EXPECT_EQ (range.end, c.end);
                EXPECT_EQ (range.interval, c.interval);
                EXPECT_EQ (range.skew, c.skew);
                EXPECT_FALSE (range.symmetricSkew);
                break;
            case Type::boolean:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                break;
            case Type::choice:
                EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr);
                break;
        }
    }

    auto* rrMode = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("rrMode"));
    auto* rrReset = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("rrReset"));
    ASSERT_TRUE (rrMode != nullptr && rrReset != nullptr);
    EXPECT_EQ (rrMode->choices, juce::StringArray ({ "Cycle", "Random", "Random No-Repeat" }));
    EXPECT_EQ (rrReset->choices, juce::StringArray ({ "Off", "Host Transport", "Threshold Timeout" }));
}

TEST (ParameterLayout, FloatParametersWriteAndReadTheirOwnTextsThroughTheHostInterface)
{
    corvane::test::ensureJuceInitialised();
    NewProjectAudioProcessor processor;

    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // Values the parameter holds exactly after normalisation.
    const Case cases[] = {
        { "detail", 0.667f, "66.7 %" },
        { "leveling", 0.001f, "0.1 %" },
        { "retrigger", 250.0f, "250 ms" },
        { "output", -24.0f, "-24.0 dB" },
        { "output", 12.0f, "12.0 dB" },
        { "velocityCurve", -1.0f, "-100" },
        { "velocityCurve", 0.5f, "50" },
        { "inputHPF", 2000.0f, "2000Hz" },
        { "inputLPF", 1000.0f, "1.0kHz" },
    };

    for (const auto& c : cases)
    {
        auto* p = processor.parameters.getParameter (c.id);
        const float normalised = p->convertTo0to1 (c.value);
        EXPECT_EQ (p->getText (normalised, 100), juce::String (c.text)) << c.id;
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.text)), c.value, 1.0e-4f) << c.id;
    }
}
