// Restoring a state: a project listing many sample files that are no longer there. Each line
// break in the list is a character reference in the state's text.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void initialiseJuce()
{
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

juce::MemoryBlock stateListingMissingFiles (int count)
{
    NewProjectAudioProcessor source;
    juce::MemoryBlock block;
    source.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    juce::StringArray lines;

    for (int i = 0; i < count; ++i)
        lines.add ("/nowhere/kit/take " + juce::String (i) + ".wav");

    xml->setAttribute ("selectedSampleFiles", lines.joinIntoString ("\n"));
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

void BM_RestoreStateListingMissingFiles (benchmark::State& state)
{
    initialiseJuce();
    const auto block = stateListingMissingFiles ((int) state.range (0));
    NewProjectAudioProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());

    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) block.getSize());
    state.counters["state_bytes"] = (double) block.getSize();
}

BENCHMARK (BM_RestoreStateListingMissingFiles)->Arg (1000)->Arg (10000)->Arg (100000)->Arg (228000)->Unit (benchmark::kMillisecond);
} // namespace
