// The audio thread's promise, checked where hosts hold it: heap allocations and frees, and mutex
// locks, on the processing thread inside the plug-in's IAudioProcessor::process, counted by this
// binary's replaced allocator and pthread_mutex_lock (tests/support/), while a DAW's other work
// goes on.
#include "AllocationGuard.h"
#include "DirectProcess.h"
#include "HostTestSupport.h"
#include "MutexLockCounter.h"
#include "StaticObject.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using corvane::hosttest::openSession;
using corvane::test::AllocationGuard;
using corvane::test::MutexLockCounter;
namespace Vst = Steinberg::Vst;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int warmUpBlocks = 64;

using corvane::hosttest::StaticObject;

/** One parameter's points for a block, in fixed storage. */
class ParamQueue : public StaticObject<Vst::IParamValueQueue>
{
public:
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return count; }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return Steinberg::kResultFalse;

        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Vst::ParamValue value, Steinberg::int32& index) override
    {
        if (count == (Steinberg::int32) points.size())
            return Steinberg::kResultFalse;

        index = count;
        points[(size_t) count++] = { offset, value };
        return Steinberg::kResultTrue;
    }

    Vst::ParamID id = 0;
    Steinberg::int32 count = 0;
    std::array<std::pair<Steinberg::int32, Vst::ParamValue>, 8> points {};
};

/** The block's parameter changes, as a DAW's automation hands them over; fixed storage. */
class ParamChanges : public StaticObject<Vst::IParameterChanges>
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override { return count; }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, Steinberg::int32& index) override
    {
        for (Steinberg::int32 i = 0; i < count; ++i)
        {
            if (queues[(size_t) i].id == id)
            {
                index = i;
                return &queues[(size_t) i];
            }
        }

        if (count == (Steinberg::int32) queues.size())
            return nullptr;

        index = count;
        auto& queue = queues[(size_t) count++];
        queue.id = id;
        queue.count = 0;
        return &queue;
    }

    void clear() { count = 0; }

    Steinberg::int32 count = 0;
    std::array<ParamQueue, 32> queues {};
};

/** Calls the plug-in's process directly, as a DAW's audio thread does: its own buffers, transport
    and parameter queue, and the allocation and lock counters armed around the call only. */
class AudioThreadDriver
{
public:
    AudioThreadDriver (Vst::IAudioProcessor& processorIn, int inputChannelsIn) :
        processor (processorIn), inputChannels (inputChannelsIn), buffers (inputChannels, blockSize, rate, &changesIn, &changesOut)
    {
    }

    /** One block from the signal at the given position; counts when measuring. */
    void run (const juce::AudioBuffer<float>& signal, int start, bool playing, bool measure)
    {
        for (int c = 0; c < inputChannels; ++c)
            std::copy_n (signal.getReadPointer (c % signal.getNumChannels(), start), blockSize, buffers.input[(size_t) c].data());

        auto& context = buffers.context;
        context.state = playing ? (context.state | Vst::ProcessContext::kPlaying) : (context.state & ~(Steinberg::uint32) Vst::ProcessContext::kPlaying);
        context.projectTimeSamples = timeInSamples;
        changesOut.clear();

        if (measure)
        {
            AllocationGuard guard;
            MutexLockCounter lockCounter;
            processor.process (buffers.data);
            allocations += guard.count();
            frees += guard.frees();
            locks += lockCounter.count();
            ++measuredBlocks;
        }
        else
        {
            processor.process (buffers.data);
        }

        changesIn.clear();
        outputPeak = std::max (outputPeak, buffers.outputPeak());
        timeInSamples = playing ? timeInSamples + blockSize : 0;
    }

    void changeParameter (Vst::ParamID id, double normalised)
    {
        Steinberg::int32 index = 0;

        if (auto* queue = changesIn.addParameterData (id, index))
            queue->addPoint (blockSize / 2, normalised, index);
    }

    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t locks = 0;
    int measuredBlocks = 0;
    float outputPeak = 0.0f;

private:
    Vst::IAudioProcessor& processor;
    const int inputChannels;
    ParamChanges changesIn, changesOut;
    corvane::host::DirectProcessBuffers buffers;
    Steinberg::int64 timeInSamples = 0;
};

/** A one-second stereo drum sample: decaying noise, so every hit keeps a voice busy for a second. */
juce::AudioBuffer<float> longSample (float peak, std::int64_t seed)
{
    juce::AudioBuffer<float> audio (2, (int) rate);
    audio.clear();
    corvane::hosttest::addNoiseHit (audio, 0, audio.getNumSamples(), peak, seed);
    return audio;
}

/** Two seconds of hits 24 ms apart, of changing strength: more starts per second than voices. */
juce::AudioBuffer<float> hitTrain()
{
    juce::AudioBuffer<float> signal (2, 2 * (int) rate);
    signal.clear();

    for (int k = 0; k * 1152 + 480 < signal.getNumSamples(); ++k)
        corvane::hosttest::addNoiseHit (signal, k * 1152, 480, 0.5f + 0.04f * (float) (k % 11), 100 + k);

    return signal;
}

/** The plug-in's current block with the given files listed: what a DAW restores on undo. */
juce::MemoryBlock stateListing (corvane::host::HostSession& session, const juce::Array<juce::File>& files)
{
    return corvane::host::withSampleFiles (corvane::hosttest::pluginBlock (session), files);
}

Vst::ParamID paramIdOf (corvane::host::HostSession& session, const juce::String& name)
{
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (session.findParameter (name));
    return hosted != nullptr ? (Vst::ParamID) hosted->getParameterID().getLargeIntValue() : Vst::kNoParamId;
}

/** The wrapper's bypass parameter, which hosts' bypass buttons drive (the program's own is "Bypass"). */
Vst::ParamID hostBypassIdOf (corvane::host::HostSession& session)
{
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (session.instance().getBypassParameter());
    return hosted != nullptr ? (Vst::ParamID) hosted->getParameterID().getLargeIntValue() : Vst::kNoParamId;
}

/** Two kits in a temporary folder: four velocity layers of two round-robin samples, and three
    untagged samples. */
struct TwoKits
{
    TwoKits()
    {
        for (int layer = 1; layer <= 4; ++layer)
            for (int rr = 1; rr <= 2; ++rr)
                kits[0].add (folder.getChildFile ("kit_v" + juce::String (layer) + "_rr" + juce::String (rr) + ".wav"));

        for (int i = 0; i < 3; ++i)
            kits[1].add (folder.getChildFile ("tom" + juce::String (i) + ".wav"));

        written = folder.createDirectory().wasOk();

        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < kits[k].size(); ++i)
                written = written && corvane::host::writeWav (kits[k][i], longSample (0.2f + 0.1f * (float) i, 10 * k + i), rate, 24);
    }

    ~TwoKits() { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("corvane-rt");
    juce::Array<juce::File> kits[2];
    bool written = false;
};

/** Plays the hit train on an audio thread of its own as a DAW does (blocks from warmUpBlocks on
    are measured; a transport stop and restart from zero now and then), while this (the message)
    thread restores states listing the kits: the first fills every voice, the others replace it
    again and again, each after blocksPerRestore blocks. beforeBlock runs ahead of each block. */
void playWhileSampleSetsChange (corvane::host::HostSession& session, AudioThreadDriver& driver, const TwoKits& kits,
                                int restores, int blocksPerRestore, const std::function<void (int block)>& beforeBlock)
{
    const auto signal = hitTrain();
    const int signalBlocks = signal.getNumSamples() / blockSize;
    const juce::MemoryBlock states[2] = { stateListing (session, kits.kits[0]), stateListing (session, kits.kits[1]) };
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> stop { false };

    std::thread audio ([&] {
                           for (int b = 0; ! stop.load(); ++b)
                           {
                               beforeBlock (b);
                               const bool playing = b % 150 != 149;
                               driver.run (signal, (b % signalBlocks) * blockSize, playing, b >= warmUpBlocks);
                               blocksDone.store (b + 1);
                           } });

    const auto waitForBlocks = [&] (int count) {
        while (blocksDone.load() < count)
            std::this_thread::yield();
    };

    // Blocks without samples first.
    waitForBlocks (warmUpBlocks + 100);
    session.setComponentState (states[0]);
    waitForBlocks (blocksDone.load() + 300);

    for (int restore = 1; restore <= restores; ++restore)
    {
        session.setComponentState (states[restore % 2]);
        waitForBlocks (blocksDone.load() + blocksPerRestore);
    }

    stop.store (true);
    audio.join();
}
} // namespace

TEST (VST3RealTimeSafety, ProcessNeverAllocatesNorFreesWhileParametersTransportAndSampleSetsChange)
{
    corvane::host::initialiseHostFramework();
    const TwoKits kits;
    ASSERT_TRUE (kits.written);

    for (const int inputs : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (inputs) + " in");
        auto session = openSession (inputs, rate, blockSize);
        ASSERT_NE (session, nullptr);

        auto* processor = corvane::host::audioProcessorOf (session->instance());
        ASSERT_NE (processor, nullptr);

        // Parameter moves that leave the input filters' cutoffs alone (a new cutoff designs new
        // coefficients, which allocates by design); each in turn, one per block.
        struct Move
        {
            Vst::ParamID id;
            std::array<double, 3> values;
        };

        std::vector<Move> moves;

        for (const auto& [name, values] : std::initializer_list<std::pair<const char*, std::array<double, 3>>> {
                 { "Detail", { 0.3, 0.67, 0.9 } },
                 { "Sensitivity", { 0.2, 0.5, 0.8 } },
                 { "ReTrigger", { 0.0, 0.02, 0.1 } },
                 { "Leveling", { 0.0, 0.5, 1.0 } },
                 { "Velocity Curve", { 0.2, 0.5, 0.7 } },
                 { "RR Mode", { 0.0, 0.5, 1.0 } },
                 { "RR Reset", { 0.0, 0.5, 1.0 } },
                 { "Mix", { 1.0, 0.4, 0.0 } },
                 { "Output", { 0.6, 0.8, 0.7 } },
                 { "Phase Invert", { 0.0, 1.0, 0.0 } } })
        {
            moves.push_back ({ paramIdOf (*session, name), values });
            ASSERT_NE (moves.back().id, Vst::kNoParamId) << name;
        }

        // The host's bypass on and off: bypassed blocks run the engine too, and play its record.
        moves.push_back ({ hostBypassIdOf (*session), { 1.0, 0.0, 1.0 } });
        ASSERT_NE (moves.back().id, Vst::kNoParamId);

        AudioThreadDriver driver (*processor, inputs);

        // Parameter changes from the first block: the wrapper's first one on a thread touches its
        // thread_local, which the system's loader allocates then, once per thread (the plug-in is
        // a loaded library).
        playWhileSampleSetsChange (*session, driver, kits, 8, 40, [&] (int b) {
            const auto& move = moves[(size_t) b % moves.size()];
            driver.changeParameter (move.id, move.values[(size_t) (b / (int) moves.size()) % 3]);
        });

        EXPECT_GT (driver.measuredBlocks, 700);
        EXPECT_EQ (driver.allocations, 0u) << "over " << driver.measuredBlocks << " blocks";
        EXPECT_EQ (driver.frees, 0u) << "over " << driver.measuredBlocks << " blocks";
        EXPECT_GT (driver.outputPeak, 0.05f);

        // The last restore's kit is the one in place.
        auto xml = corvane::host::decodePluginState (corvane::hosttest::pluginBlock (*session));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("selectedSampleFiles").upToFirstOccurrenceOf ("\n", false, false),
                   kits.kits[0].getFirst().getFullPathName());
    }
}

// A mutex on the audio thread makes it wait whenever a lower-priority thread holding it is
// descheduled. The wrapper's own callback lock (one per process call, which nothing else in the
// plug-in takes) is the only one allowed, with the host's bypass off and on. Parameter changes stay
// out of these blocks: the framework notifies a changed parameter's listeners under locks of its own.
TEST (VST3RealTimeSafety, ProcessTakesNoLockButTheWrappersWhileSampleSetsChangeAndTheWindowReadsThem)
{
    if (! MutexLockCounter::available)
        GTEST_SKIP() << "the sanitizer intercepts pthread_mutex_lock";

    corvane::host::initialiseHostFramework();
    const TwoKits kits;
    ASSERT_TRUE (kits.written);

    for (const auto& [inputs, hostBypassed] : { std::pair { 1, false }, { 2, false }, { 1, true }, { 2, true } })
    {
        SCOPED_TRACE (juce::String (inputs) + " in" + (hostBypassed ? ", bypassed by the host" : ""));
        auto session = openSession (inputs, rate, blockSize);
        ASSERT_NE (session, nullptr);

        auto* processor = corvane::host::audioProcessorOf (session->instance());
        ASSERT_NE (processor, nullptr);
        const auto hostBypass = hostBypassIdOf (*session);
        ASSERT_NE (hostBypass, Vst::kNoParamId);

        // The open window reads the sample set on every tick of its timer, on the plug-in's
        // message thread.
        std::unique_ptr<juce::AudioProcessorEditor> window (session->instance().createEditorIfNeeded());
        ASSERT_NE (window, nullptr);

        AudioThreadDriver driver (*processor, inputs);
        // Switched during the warm-up: the framework's notice of a parameter change takes locks.
        playWhileSampleSetsChange (*session, driver, kits, 40, 100, [&] (int b) {
            if (b == 0 && hostBypassed)
                driver.changeParameter (hostBypass, 1.0);
        });
        window.reset();

        EXPECT_GT (driver.measuredBlocks, 4000);
        EXPECT_EQ (driver.locks, (std::size_t) driver.measuredBlocks) << "over " << driver.measuredBlocks << " blocks";
        EXPECT_EQ (driver.allocations, 0u);
        EXPECT_GT (driver.outputPeak, 0.05f);
    }
}
