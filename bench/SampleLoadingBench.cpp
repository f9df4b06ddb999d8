#include "LoadingKit.h"
#include "PluginProcessor.h"
#include "Resampling.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int numFiles = 128;
using benchkit::fileRate;

/** 128 one-second stereo 16-bit WAV files, written once for the whole run. */
class SampleFolder
{
public:
    SampleFolder() :
        folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("corvane-bench-samples", {}, false))
    {
        folder.createDirectory();
        files = benchkit::writeKit (folder, numFiles);
    }

    ~SampleFolder() { folder.deleteRecursively(); }

    /** The same files encoded by lame at 192 kbit/s (empty when lame is not installed). */
    juce::Array<juce::File> encodeMp3s() const
    {
        juce::Array<juce::File> mp3s;

        for (const auto& wav : files)
        {
            const auto mp3 = wav.withFileExtension ("mp3");
            juce::ChildProcess lame;

            if (! lame.start (juce::StringArray { "lame", "--quiet", "-b", "192", wav.getFullPathName(), mp3.getFullPathName() })
                || ! lame.waitForProcessToFinish (60000) || ! mp3.existsAsFile())
                return {};

            mp3s.add (mp3);
        }

        return mp3s;
    }

    juce::File folder;
    juce::Array<juce::File> files;
};

const SampleFolder& sampleFolder()
{
    // Never destroyed: the framework must outlive every processor of the run.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
    static const SampleFolder instance;
    return instance;
}

const juce::Array<juce::File>& mp3Files()
{
    static const auto mp3s = sampleFolder().encodeMp3s();
    return mp3s;
}

void setFileCounters (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * numFiles);
    state.counters["s_per_file"] = benchmark::Counter ((double) numFiles,
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void loadAtRate (benchmark::State& state, double engineRate, const juce::Array<juce::File>& files)
{
    if (files.size() != numFiles)
    {
        state.SkipWithError ("lame is not installed");
        return;
    }

    NewProjectAudioProcessor processor;
    processor.prepareToPlay (engineRate, 512);

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.loadSampleFiles (files));

    setFileCounters (state);
}
} // namespace

// 128 files through the whole load: decode, resample to 48 kHz, measure, group, publish.
static void BM_LoadSampleFilesResampled (benchmark::State& state) { loadAtRate (state, 48000.0, sampleFolder().files); }
BENCHMARK (BM_LoadSampleFilesResampled)->Unit (benchmark::kMillisecond);

// The same at the files' own rate: no resampling.
static void BM_LoadSampleFilesNativeRate (benchmark::State& state) { loadAtRate (state, fileRate, sampleFolder().files); }
BENCHMARK (BM_LoadSampleFilesNativeRate)->Unit (benchmark::kMillisecond);

// 128 one-second stereo MP3 files (192 kbit/s) through the whole load at their own rate.
static void BM_LoadSampleFilesMp3 (benchmark::State& state) { loadAtRate (state, fileRate, mp3Files()); }
BENCHMARK (BM_LoadSampleFilesMp3)->Unit (benchmark::kMillisecond);

// The baseline: the same reader decoding the same files into buffers, nothing else.
static void BM_PlainDecode (benchmark::State& state)
{
    const auto& files = sampleFolder().files;

    for (auto _ : state)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::vector<juce::AudioBuffer<float>> buffers;
        buffers.reserve ((size_t) files.size());

        for (const auto& file : files)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            buffers.push_back (std::move (audio));
        }

        benchmark::DoNotOptimize (buffers.data());
    }

    state.SetItemsProcessed (state.iterations() * numFiles);
    state.counters["s_per_file"] = benchmark::Counter ((double) numFiles,
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_PlainDecode)->Unit (benchmark::kMillisecond);

// One second of stereo from 44.1 to 48 kHz: the resampler alone.
static void BM_ResampleOneSecondStereo (benchmark::State& state)
{
    juce::AudioBuffer<float> source (2, (int) fileRate);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, (float) std::sin (0.01 * i + c));

    for (auto _ : state)
    {
        auto out = corvane::resampleBuffer (source, fileRate, 48000.0);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
}
BENCHMARK (BM_ResampleOneSecondStereo)->Unit (benchmark::kMicrosecond);
