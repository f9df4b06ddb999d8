/*
 * Turns each entry of corvane::parameterTable into a framework parameter. Toggles become booleans,
 * choices become choice lists, and every other kind becomes a float with the table's range and its
 * own text conversions. The resulting list is handed to the framework's layout as one batch.
 */
#include "PluginProcessor.h"

namespace
{
using ValueToText = std::function<juce::String (float, int)>;
using TextToValue = std::function<float (const juce::String&)>;

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const corvane::ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id, 0 };

    switch (spec.kind)
    {
        case corvane::ParameterKind::toggle:
            // A default above 0.5 is on: 1.0 starts on, 0.0 starts off.
            return std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f);

        case corvane::ParameterKind::choice:
        {
            juce::StringArray choices;

            // Null entries are skipped, so they never become empty choices.
            for (const char* choice : spec.choices)
                if (choice != nullptr)
                    choices.add (choice);

            // The float default is truncated to an index: 2.0 selects the third choice.
            return std::make_unique<juce::AudioParameterChoice> (id, spec.name, choices, (int) spec.defaultValue);
        }

        case corvane::ParameterKind::continuous:
        // Any kind not matched above falls through to a float parameter.
        default:
        {
            // The conversion functions are copied into the lambdas, so the parameter does not
            // depend on the spec after construction.
            const auto toText = spec.toText;
            const auto fromText = spec.fromText;
            auto attributes = juce::AudioParameterFloatAttributes()
                                  .withLabel ({})
                                  .withCategory (juce::AudioProcessorParameter::genericParameter)
                                  .withStringFromValueFunction (ValueToText ([toText] (float v, int) { return toText (v); }))
                                  .withValueFromStringFunction (TextToValue ([fromText] (const juce::String& t) { return fromText (t); }));

            // The final false makes the skew one-sided, running from start to end rather than
            // about the midpoint.
            const juce::NormalisableRange<float> range { spec.start, spec.end, spec.interval, spec.skew, false };
            return std::make_unique<juce::AudioParameterFloat> (id, spec.name, range, spec.defaultValue, attributes);
        }
    }
}
} // namespace

// Every parameter comes from corvane::parameterTable, in its order (the host's parameter order).
juce::AudioProcessorValueTreeState::ParameterLayout NewProjectAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;

    for (const auto& spec : corvane::parameterTable)
        list.push_back (makeParameter (spec));

    return { list.begin(), list.end() };
}
