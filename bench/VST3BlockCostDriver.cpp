// Runs settled silence, or the dense drum track, through the built bundle's VST3
// IAudioProcessor::process, called directly as a DAW's audio thread calls it (its own buffers, a
// playing transport, empty parameter queues in and out), at 48 kHz and a given block size, and
// prints the wall-clock cost per input sample.
// The measured calls run inside measuredBlocks() only: bench/instructions-per-sample.sh collects
// there (`valgrind --tool=callgrind --toggle-collect='*measuredBlocks*'`) and counts the process
// calls it makes, inclusive, so nothing of this host but the call itself is counted.
//
// The instance starts fresh and hears nothing but zeros, so its filters and envelopes hold exact
// zeros from the start: silence settles even where the arithmetic has no flush-to-zero (under
// valgrind), unlike silence after a hit, whose envelopes decay through the subnormals there.
// The dense case plays a second of the drum track unmeasured, then its ten seconds measured; the
// track is copied into the input buffers between the process calls, outside what is counted.
//
//   corvane_vst3_block_cost <1|2 inputs> <block size> [repeats] [dense]

#include "DirectProcess.h"
#include "DrumTrack.h"
#include "HostSession.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivstparameterchanges.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
namespace Vst = Steinberg::Vst;

constexpr double rate = 48000.0;

/** No parameter changes: a host's empty queue, in and out (nothing is added to the output one). */
class NoParameterChanges : public Vst::IParameterChanges
{
public:
    virtual ~NoParameterChanges() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32) override { return nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, Steinberg::int32&) override { return nullptr; }
};

/** The four velocity layers the in-process benchmarks load (one-second stereo samples). */
juce::Array<juce::File> benchLayers()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-vst3-bench-samples");
    folder.createDirectory();
    juce::Array<juce::File> files;

    for (int layer = 0; layer < 4; ++layer)
    {
        const int frames = (int) rate;
        juce::AudioBuffer<float> audio (2, frames);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, (0.2f + 0.2f * (float) layer) * (float) std::exp (-i / (0.3 * rate)) * (float) std::sin (0.01 * i * (1 + c)));

        const auto file = folder.getChildFile ("bench_v" + juce::String (layer + 1) + ".wav");

        if (corvane::host::writeWav (file, audio, rate, 32))
            files.add (file);
    }

    return files;
}

/** A DAW's audio thread: its own zeroed buffers, a playing transport that advances per block. */
class AudioThread
{
public:
    AudioThread (Vst::IAudioProcessor& p, int inputs, int blockSize) :
        processor (p), buffers (inputs, blockSize, rate, &changesIn, &changesOut)
    {
    }

    /** The only place measured blocks run; the signal (if any) plays from position on. */
    [[gnu::noinline]] double measuredBlocks (int blocks, const std::vector<float>* signal = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int b = 0; b < blocks; ++b)
            block (signal);

        return std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
    }

    void block (const std::vector<float>* signal = nullptr)
    {
        if (signal != nullptr)
            feed (*signal);

        processor.process (buffers.data);
        buffers.context.projectTimeSamples += buffers.data.numSamples;
    }

    float outputPeak() const { return buffers.outputPeak(); }

private:
    /** The next block of the signal into every input channel, wrapping at its end. */
    void feed (const std::vector<float>& signal)
    {
        const int n = buffers.data.numSamples;

        for (int c = 0; c < buffers.data.inputs[0].numChannels; ++c)
        {
            float* in = buffers.data.inputs[0].channelBuffers32[c];

            for (int i = 0; i < n; ++i)
                in[i] = signal[(position + (std::size_t) i) % signal.size()];
        }

        position = (position + (std::size_t) n) % signal.size();
    }

    Vst::IAudioProcessor& processor;
    NoParameterChanges changesIn, changesOut;
    corvane::host::DirectProcessBuffers buffers;
    std::size_t position = 0;
};

struct Result
{
    double nanoseconds = 0.0;
    long long samples = 0;
    float outputPeak = 0.0f;
    bool ok = false;
};

Result run (bool dense, int inputs, int blockSize, const juce::Array<juce::File>& layers)
{
    juce::String error;
    auto session = corvane::host::HostSession::load (juce::File (CORVANE_VST3_BUNDLE), error);

    if (session == nullptr || ! session->setLayout (inputs, 2))
    {
        std::fprintf (stderr, "cannot load or lay out %s: %s\n", CORVANE_VST3_BUNDLE, error.toRawUTF8());
        return {};
    }

    session->prepare (rate, blockSize);

    // The layers through a state listing them, as a project that reopens loads them.
    const auto listing = corvane::host::withSampleFiles (corvane::host::withoutWrapperTrailer (session->getComponentState()), layers);

    if (listing.isEmpty())
        return {};

    session->setComponentState (listing);

    auto* processor = corvane::host::audioProcessorOf (session->instance());

    if (processor == nullptr)
        return {};

    AudioThread audio (*processor, inputs, blockSize);
    const auto track = dense ? benchscenarios::drumTrack() : std::vector<float>();
    const auto* signal = dense ? &track : nullptr;

    // A second of zeros (the transport's start, the warm-up and a full look-ahead ring), or of
    // the track (the voices busy).
    for (int b = 0; b < (int) rate / blockSize; ++b)
        audio.block (signal);

    const int blocks = dense ? (int) track.size() / blockSize : (int) (rate * 2.0) / blockSize;
    const double nanoseconds = audio.measuredBlocks (blocks, signal);
    return { nanoseconds, (long long) blocks * blockSize, audio.outputPeak(), true };
}

int usage()
{
    std::fprintf (stderr, "usage: corvane_vst3_block_cost <1|2 inputs> <block size> [repeats] [dense]\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return usage();

    const int inputs = std::atoi (argv[1]);
    const int blockSize = std::atoi (argv[2]);
    const int repeats = argc > 3 ? std::max (1, std::atoi (argv[3])) : 1;
    const bool dense = argc > 4 && std::strcmp (argv[4], "dense") == 0;

    if ((inputs != 1 && inputs != 2) || blockSize < 1 || blockSize > 8192)
        return usage();

    corvane::host::initialiseHostFramework();
    const auto layers = benchLayers();

    if (layers.size() != 4)
    {
        std::fprintf (stderr, "cannot write the bench layers\n");
        return 1;
    }

    // The fastest of the repeats: the least disturbed by other work on the machine.
    double best = std::numeric_limits<double>::max();
    Result result;

    for (int r = 0; r < repeats; ++r)
    {
        result = run (dense, inputs, blockSize, layers);

        if (! result.ok)
            return 1;

        best = std::min (best, result.nanoseconds / (double) result.samples);
    }

    std::printf ("scenario=%s inputs=%d block=%d samples=%lld blocks=%lld ns_per_sample=%.3f x_realtime=%.0f output_peak=%g\n",
                 dense ? "dense" : "settled-silence", inputs, blockSize, result.samples, result.samples / blockSize, best, 1.0e9 / (best * rate), (double) result.outputPeak);
    return 0;
}
