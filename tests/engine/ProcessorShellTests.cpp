#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using corvane::test::ProcessorHarness;

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* name;
    Set input;
    Set output;
    bool hasInputBus;
    bool accepted;
};

NewProjectAudioProcessor::BusesLayout layoutOf (const LayoutCase& c)
{
    NewProjectAudioProcessor::BusesLayout layout;

    if (c.hasInputBus)
        layout.inputBuses.add (c.input);

    layout.outputBuses.add (c.output);
    return layout;
}
} // namespace

TEST (ProcessorShell, AcceptsOnlyStereoOutputWithAtLeastOneInputChannel)
{
    corvane::test::ensureJuceInitialised();
    NewProjectAudioProcessor p;

    const LayoutCase cases[] = {
        { "mono in", Set::mono(), Set::stereo(), true, true },
        { "stereo in", Set::stereo(), Set::stereo(), true, true },
        { "5.1 in", Set::create5point1(), Set::stereo(), true, true },
        { "disabled in", Set::disabled(), Set::stereo(), true, false },
        { "no input bus", Set(), Set::stereo(), false, false },
        { "mono out", Set::mono(), Set::mono(), true, false },
        { "5.1 out", Set::mono(), Set::create5point1(), true, false },
        { "two discrete out", Set::mono(), Set::discreteChannels (2), true, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (layoutOf (c)), c.accepted) << c.name;
}

TEST (ProcessorShell, AnswersTheHostWithConstantsAndOneEmptyProgram)
{
    corvane::test::ensureJuceInitialised();
    NewProjectAudioProcessor p;

    EXPECT_EQ (p.getName(), "Corvane MP Trigger");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getNumPrograms(), 1);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (5), juce::String());
}

TEST (ProcessorShell, StartsEmptyWithoutPendingWork)
{
    corvane::test::ensureJuceInitialised();
    NewProjectAudioProcessor p;

    corvane::HitHistoryFrame frames[4];
    EXPECT_EQ (p.readHitHistory (frames, 4), 0);
    EXPECT_EQ (p.getLayerInfo().numLayers, 0);
    EXPECT_EQ (p.getSampleStatusText(), "No sample loaded");
    EXPECT_FALSE (p.voices().isAuditionPending());

    for (int l = 0; l < NewProjectAudioProcessor::maxLayers; ++l)
        ASSERT_EQ (p.voices().roundRobinLast (l), 0);

    EXPECT_EQ (p.voices().randomState(), 0x9E3779B9u);
}

TEST (ProcessorShell, WithoutTheEditorLibraryThereIsNoWindow)
{
    // The engine links no GUI code: until the plug-in's entry point installs a builder, the
    // processor says it has no window rather than promising one it cannot build.
    ProcessorHarness h;
    EXPECT_FALSE (h.processor().hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (h.processor().createEditor());
    EXPECT_EQ (editor, nullptr);
}
