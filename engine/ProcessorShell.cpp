/*
 * Sets up the processor's host-facing basics: mono-in, stereo-out buses, the parameter tree, and a
 * per-enum cache of each parameter's raw atomic value. It also gives the fixed answers (one
 * unnamed program, no MIDI, no tail). The editor comes from a builder function pointer shared by
 * every instance. setEditorBuilder stores it with release ordering and hasEditor and createEditor
 * load it with acquire ordering, so an instance offers a window only once a builder has been set.
 */
#include "PluginProcessor.h"
#include "ProcessorLayerSet.h"

namespace
{
// Shared by all instances and null until setEditorBuilder runs.
std::atomic<NewProjectAudioProcessor::EditorBuilder> editorBuilder { nullptr };
}

NewProjectAudioProcessor::NewProjectAudioProcessor() :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::mono(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    for (const auto& spec : corvane::parameterTable)
    {
        // Indexed by the spec's enum rather than its table position, so params[p] works whatever
        // the table order. The assert catches an ID the tree does not hold.
        params.raw[(size_t) spec.parameter] = parameters.getRawParameterValue (spec.id);
        jassert (params.raw[(size_t) spec.parameter] != nullptr);
    }

    // The preview reads as zero until a load publishes one; onsetPreviewSize starts at 0.
    for (auto& point : onsetPreview)
        point.store (0.0f, std::memory_order_relaxed);

    // A one-sample ring until the first prepare, so a host that processes before preparing
    // still gets a working (if unprepared) signal path instead of a crash.
    lookAheadBuffer.setSize (2, 1);
    // setSize does not zero new storage, so the ring is cleared explicitly.
    lookAheadBuffer.clear();
}

NewProjectAudioProcessor::~NewProjectAudioProcessor() = default;

const juce::String NewProjectAudioProcessor::getName() const { return "Corvane MP Trigger"; }
void NewProjectAudioProcessor::releaseResources() {}
double NewProjectAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool NewProjectAudioProcessor::acceptsMidi() const { return false; }
bool NewProjectAudioProcessor::producesMidi() const { return false; }
bool NewProjectAudioProcessor::isMidiEffect() const { return false; }
bool NewProjectAudioProcessor::hasEditor() const { return editorBuilder.load (std::memory_order_acquire) != nullptr; }
int NewProjectAudioProcessor::getNumPrograms() { return 1; }
int NewProjectAudioProcessor::getCurrentProgram() { return 0; }
void NewProjectAudioProcessor::setCurrentProgram (int) {}
const juce::String NewProjectAudioProcessor::getProgramName (int) { return {}; }
void NewProjectAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* NewProjectAudioProcessor::createEditor()
{
    const auto build = editorBuilder.load (std::memory_order_acquire);
    // With no builder installed the host receives no editor.
    return build != nullptr ? build (*this) : nullptr;
}

void NewProjectAudioProcessor::setEditorBuilder (EditorBuilder builder) noexcept
{
    editorBuilder.store (builder, std::memory_order_release);
}

bool NewProjectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout without output buses yields an empty set, which fails the stereo test.
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.getMainInputChannelSet();
    // Any main input with at least one channel is accepted; an input with no channels is refused.
    return input.size() >= 1;
}
