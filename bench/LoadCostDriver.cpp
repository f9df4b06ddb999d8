// Loads a 64-file kit (one-second stereo 16-bit WAV files at 44.1 kHz, written once into a
// temporary folder) into an engine at the given rate, or decodes the same files plainly through
// libsndfile into one interleaved float buffer each, the yardstick for loading. The work runs
// inside measured() only, so `valgrind --tool=callgrind --toggle-collect='*measured*'` counts
// exactly its instructions (bench/loading-instructions.sh does that).
//
//   corvane_load_cost <engine rate> [load|plain-decode]

#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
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
constexpr double fileRate = 44100.0;

juce::Array<juce::File> writeKit (const juce::File& folder)
{
    juce::WavAudioFormat wav;
    juce::AudioBuffer<float> audio (2, (int) fileRate);
    juce::Array<juce::File> files;

    for (int f = 0; f < numFiles; ++f)
    {
        const float peak = 0.1f + 0.8f * (float) f / (float) numFiles;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const double t = i / fileRate;
                audio.setSample (c, i, (float) (peak * std::exp (-t / 0.08) * std::sin (2.0 * 3.14159265 * (100.0 + 20.0 * c) * t)));
            }

        const auto file = folder.getChildFile ("hit_" + juce::String (f).paddedLeft ('0', 3) + ".wav");
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), fileRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        files.add (file);
    }

    return files;
}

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
    const auto files = writeKit (folder);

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
