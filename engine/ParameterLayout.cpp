#include "ParameterText.h"
#include "PluginProcessor.h"

namespace
{
using ValueToText = std::function<juce::String (float, int)>;
using TextToValue = std::function<float (const juce::String&)>;

std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name,
                                                       juce::NormalisableRange<float> range, float defaultValue,
                                                       juce::String (*toText) (float),
                                                       float (*fromText) (const juce::String&))
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ({})
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction (ValueToText ([toText] (float v, int) { return toText (v); }))
                          .withValueFromStringFunction (TextToValue ([fromText] (const juce::String& t) { return fromText (t); }));

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, range, defaultValue, attributes);
}

juce::NormalisableRange<float> range (float start, float end, float interval, float skew)
{
    return { start, end, interval, skew, false };
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout NewProjectAudioProcessor::createParameterLayout()
{
    namespace text = corvane::parameterText;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;

    list.push_back (makeFloat ("detail", "Detail", range (0.0f, 1.0f, 0.001f, 1.0f), 0.67f, text::percentToText, text::percentFromText));
    list.push_back (makeFloat ("sensitivity", "Sensitivity", range (0.0f, 1.0f, 0.001f, 1.0f), 0.5f, text::percentToText, text::percentFromText));
    list.push_back (makeFloat ("retrigger", "ReTrigger", range (1.0f, 250.0f, 1.0f, 1.0f), 25.0f, text::millisecondsToText, text::millisecondsFromText));
    list.push_back (makeFloat ("leveling", "Leveling", range (0.0f, 1.0f, 0.001f, 1.0f), 0.0f, text::percentToText, text::percentFromText));
    list.push_back (makeFloat ("mix", "Mix", range (0.0f, 1.0f, 0.001f, 1.0f), 1.0f, text::percentToText, text::percentFromText));
    list.push_back (makeFloat ("output", "Output", range (-24.0f, 12.0f, 0.1f, 1.0f), 0.0f, text::decibelsToText, text::decibelsFromText));
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "phaseInvert", 0 }, "Phase Invert", false));
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 0 }, "Bypass", false));
    list.push_back (makeFloat ("velocityCurve", "Velocity Curve", range (-1.0f, 1.0f, 0.001f, 1.0f), 0.0f, text::curveToText, text::curveFromText));
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "rrMode", 0 }, "RR Mode",
                                                                  juce::StringArray { "Cycle", "Random", "Random No-Repeat" }, 0));
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "rrReset", 0 }, "RR Reset",
                                                                  juce::StringArray { "Off", "Host Transport", "Threshold Timeout" }, 1));
    list.push_back (makeFloat ("inputHPF", "Input HPF", range (20.0f, 2000.0f, 0.0f, 0.35f), 20.0f, text::hertzToText, text::hertzFromText));
    list.push_back (makeFloat ("inputLPF", "Input LPF", range (1000.0f, 20000.0f, 0.0f, 0.35f), 20000.0f, text::kilohertzToText, text::kilohertzFromText));

    return { list.begin(), list.end() };
}
