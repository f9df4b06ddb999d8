// Loads a 64-file kit (one-second stereo 16-bit WAV files at 44.1 kHz, written once into a
// temporary folder) into an engine at the given rate, or decodes the same files plainly through
// libsndfile into one interleaved float buffer each, the yardstick for loading. The work runs
// inside measured() only, so `valgrind --tool=callgrind --toggle-collect='*measured*'` counts
// exactly its instructions (bench/loading-instructions.sh does that).
//
//   corvane_load_cost <engine rate> [load|plain-decode]

#include "LoadingKit.h"
#include "PluginProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if CORVANE_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace
{
constexpr int numFiles = 64;
/** The only place a measured load runs. */
[[gnu::noinline]] bool measuredLoad (NewProjectAudioProcessor& processor, const juce::Array<juce::File>& files)
{
    return processor.loadSampleFiles (files);
}

#if CORVANE_HAVE_SNDFILE
/** The only place a measured plain decode runs: each file whole into a buffer the caller keeps. */
[[gnu::noinline]] bool measuredPlainDecode (const juce::Array<juce::File>& files, std::vector<std::unique_ptr<float[]>>& decoded)
{
    for (const auto& file : files)
    {
        SF_INFO info {};
        SNDFILE* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

        if (sound == nullptr)
            return false;

        // Left uninitialised, as a decoder's output buffer would be: zeroing it would cost a third
        // of the decode.
        auto& audio = decoded.emplace_back (new float[(size_t) (info.frames * info.channels)]);
        const auto read = sf_readf_float (sound, audio.get(), info.frames);
        sf_close (sound);

        if (read != info.frames)
            return false;
    }

    return true;
}
#endif
} // namespace

int main (int argc, char** argv)
{
    const double engineRate = argc > 1 ? std::atof (argv[1]) : 48000.0;
    const juce::ScopedJuceInitialiser_GUI framework;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("corvane-load-cost", {}, false);
    folder.createDirectory();
    const auto files = benchkit::writeKit (folder, numFiles);

    const bool plain = argc > 2 && std::strcmp (argv[2], "plain-decode") == 0;
    bool loaded = false;

    if (plain)
    {
#if CORVANE_HAVE_SNDFILE
        std::vector<std::unique_ptr<float[]>> decoded;
        decoded.reserve ((size_t) files.size());
        loaded = measuredPlainDecode (files, decoded);
#else
        std::fprintf (stderr, "built without libsndfile (scripts/install-deps.sh, then configure again)\n");
#endif
    }
    else
    {
        NewProjectAudioProcessor processor;
        processor.prepareToPlay (engineRate, 512);
        loaded = measuredLoad (processor, files);
    }

    folder.deleteRecursively();
    std::printf ("files=%d engine_rate=%g mode=%s loaded=%d\n", numFiles, engineRate, plain ? "plain-decode" : "load", loaded ? 1 : 0);
    return loaded ? 0 : 1;
}
