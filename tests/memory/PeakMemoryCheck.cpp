// What one saved state can make the plug-in hold: restores a hostile state into a fresh processor
// and compares the process's peak resident memory with a generous bound. One case per run (the
// peak is the process's), run by ctest; a check of memory, not of time.
//
//   corvane_peak_memory_check <case>      prints the peak and exits 1 above the case's bound
#include "AudioFiles.h"
#include "PluginProcessor.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace
{
using corvane::test::TempFolder;

/** The state a project would hand back: the parameters as saved, and this file list. */
juce::MemoryBlock stateListing (const juce::Array<juce::File>& files)
{
    NewProjectAudioProcessor source;
    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

    juce::StringArray paths;

    for (const auto& f : files)
        paths.add (f.getFullPathName());

    xml->setAttribute ("selectedSampleFiles", paths.joinIntoString ("\n"));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

juce::Array<juce::File> repeated (const juce::File& file, int times)
{
    juce::Array<juce::File> list;

    for (int i = 0; i < times; ++i)
        list.add (file);

    return list;
}

/** 2,796 frames of 16-bit mono whose header says 1 Hz: 5.6 KB that resample to 134 million values at 48 kHz. */
juce::File oneHertzWav (const TempFolder& folder, const juce::String& name)
{
    const auto file = folder.file (name);
    corvane::test::writeAudioFile (file, corvane::test::drumSampleBuffer (1, 2796, 0.8f, 48000.0), 1.0, corvane::test::FileKind::wav16);
    return file;
}

juce::File drumWav (const TempFolder& folder, const juce::String& name, int channels, int frames, float peak = 0.8f)
{
    const auto file = folder.file (name);
    corvane::test::writeAudioFile (file, corvane::test::drumSampleBuffer (channels, frames, peak, 48000.0), 48000.0, corvane::test::FileKind::wav16);
    return file;
}

struct Case
{
    const char* name;
    long long boundMegabytes; // the plug-in's share, above what the process held before the restore
    std::function<juce::Array<juce::File> (const TempFolder&)> list;
};

// Before the bound on what a load holds: 6.4 GB, 6 GB (passing), 956 MB, 96 MB, 1.07 GB (the budget).
const Case cases[] = {
    { "one-hertz-file-listed-12-times", 700, [] (const TempFolder& f) { return repeated (oneHertzWav (f, "slow.wav"), 12); } },
    { "two-second-stereo-file-listed-10000-times", 100, [] (const TempFolder& f) { return repeated (drumWav (f, "Snare_V1.wav", 2, 96000), 10000); } },
    { "untagged-file-listed-50000-times", 100, [] (const TempFolder& f) { return repeated (drumWav (f, "hit.wav", 1, 12000), 50000); } },
    { "2000-untagged-files", 40, [] (const TempFolder& f) {
         juce::Array<juce::File> list;

         for (int i = 0; i < 2000; ++i)
             list.add (drumWav (f, "hit" + juce::String (i) + ".wav", 1, 12000, 0.1f + 0.0004f * (float) i));

         return list;
     } },
    { "twelve-one-hertz-files", 1300, [] (const TempFolder& f) {
         juce::Array<juce::File> list;

         for (int i = 0; i < 12; ++i)
             list.add (oneHertzWav (f, "slow" + juce::String (i) + ".wav"));

         return list;
     } },
};

long long peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (long long) usage.ru_maxrss / 1024;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;

    for (const auto& c : cases)
    {
        if (argc < 2 || std::strcmp (argv[1], c.name) != 0)
            continue;

        TempFolder folder;
        const auto state = stateListing (c.list (folder));
        NewProjectAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        const auto before = peakResidentMegabytes();

        processor.setStateInformation (state.getData(), (int) state.getSize());

        const auto grown = peakResidentMegabytes() - before;
        const auto info = processor.getLayerInfo();
        std::printf ("%s: peak resident memory %lld MB, %lld MB above the %lld MB before the restore (bound %lld MB); %d layers, at most %d samples in one\n",
                     c.name, peakResidentMegabytes(), grown, before, c.boundMegabytes, info.numLayers, info.maxSamplesPerLayer);
        return grown <= c.boundMegabytes && info.numLayers > 0 ? 0 : 1;
    }

    std::printf ("usage: %s <case>; cases:", argv[0]);

    for (const auto& c : cases)
        std::printf (" %s", c.name);

    std::printf ("\n");
    return 2;
}
