// What a careless or hostile host can hand the plug-in through the raw VST3 interface, below the
// checks a framework-based host makes: process calls longer than the prepared block, buses handed
// over incomplete, and component states whose wrapper trailer is forged.
#include "AllocationGuard.h"
#include "DirectProcess.h"
#include "ForgedWrapperState.h"
#include "HostTestSupport.h"
#include "SameAudio.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <cstring>
#include <vector>

using corvane::hosttest::openSession;
namespace Vst = Steinberg::Vst;

namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlock = 512;

Vst::IComponent* componentOf (Vst::IAudioProcessor& processor)
{
    Vst::IComponent* component = nullptr;

    if (processor.queryInterface (Vst::IComponent::iid, (void**) &component) != Steinberg::kResultOk || component == nullptr)
        return nullptr;

    component->release(); // the instance keeps it alive
    return component;
}

/** Runs the input through the plug-in's process in blocks of the given length with the transport
    playing from zero, as a host's audio thread does: its buffers hold exactly one block, so a
    read or write past them is caught. No input bus (0 channels) sends none. Returns the stereo
    output; counts the heap allocations and frees inside the process calls. */
juce::AudioBuffer<float> processInBlocks (Vst::IAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                          int inputChannels, int blockLength, std::size_t& allocations)
{
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (2, total);

    for (int start = 0; start < total; start += blockLength)
    {
        const int n = std::min (blockLength, total - start);
        std::vector<std::vector<float>> in ((size_t) inputChannels), out (2, std::vector<float> ((size_t) n, 0.0f));
        std::vector<float*> inPointers, outPointers;

        for (int c = 0; c < inputChannels; ++c)
        {
            const auto* x = input.getReadPointer (c % input.getNumChannels(), start);
            in[(size_t) c].assign (x, x + n);
            inPointers.push_back (in[(size_t) c].data());
        }

        for (auto& channel : out)
            outPointers.push_back (channel.data());

        auto inBus = corvane::host::busOver (inputChannels, inPointers.data());
        auto outBus = corvane::host::busOver (2, outPointers.data());

        Vst::ProcessContext context {};
        context.sampleRate = rate;
        context.tempo = 120.0;
        context.projectTimeSamples = start;
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;

        auto data = corvane::host::realtimeProcessData (inputChannels > 0 ? &inBus : nullptr, outBus, &context, n);

        corvane::test::AllocationGuard guard;
        EXPECT_EQ (processor.process (data), Steinberg::kResultTrue);
        allocations += guard.count() + guard.frees();

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, out[(size_t) c].data(), n);
    }

    return output;
}

/** A decaying 150 Hz tone: the sample the hits trigger. */
juce::AudioBuffer<float> toneSample()
{
    juce::AudioBuffer<float> audio (1, 9600);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.7f * std::exp (-(float) i / 2400.0f) * std::sin (juce::MathConstants<float>::twoPi * 150.0f * (float) i / (float) rate));

    return audio;
}

/** Noise hits of changing strength every 100 ms over about 1.4 s, over a quiet floor. */
juce::AudioBuffer<float> drumTrack (int channels)
{
    juce::AudioBuffer<float> track (std::max (channels, 1), 65536);
    track.clear();
    juce::Random random (7);

    for (int ch = 0; ch < track.getNumChannels(); ++ch)
        for (int i = 0; i < track.getNumSamples(); ++i)
            track.setSample (ch, i, 0.002f * (random.nextFloat() - 0.5f));

    for (int k = 0; k * 4800 + 3000 < track.getNumSamples(); ++k)
        corvane::hosttest::addNoiseHit (track, 1000 + k * 4800, 1200, 0.3f + 0.05f * (float) (k % 12), 20 + k);

    return track;
}
} // namespace

TEST (VST3HostileHost, ABlockLongerThanThePreparedMaximumSoundsAsThePreparedSizeBlocksWould)
{
    corvane::host::initialiseHostFramework();
    auto folder = juce::File::createTempFile ("corvane-long-blocks");
    ASSERT_TRUE (folder.createDirectory());
    const juce::ScopeGuard cleanUp { [&] { folder.deleteRecursively(); } };
    const auto sample = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (corvane::host::writeWav (sample, toneSample(), rate, 24));

    struct Case
    {
        const char* name;
        int inputChannels; // 0: the host switches the input bus off
        int blockLength;
        int shrunkMaximum; // > 0: setupProcessing lowers the maximum afterwards, with no new activation
    };

    const Case cases[] = {
        { "mono, 1,024-sample blocks", 1, 1024, 0 },
        { "stereo, 4,096-sample blocks", 2, 4096, 0 },
        { "mono, one 65,536-sample block", 1, 65536, 0 },
        { "maximum lowered to 128 without a new activation, 512-sample blocks", 1, 512, 128 },
        { "input bus off, 4,096-sample blocks", 0, 4096, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto track = drumTrack (std::max (c.inputChannels, 1));

        // The same track through an instance of the same setup, in blocks of the prepared size.
        std::size_t allocations = 0;
        const auto render = [&] (int blockLength, int shrunkMaximum) -> juce::AudioBuffer<float> {
            auto session = openSession (std::max (c.inputChannels, 1), rate, preparedBlock);

            if (session == nullptr)
                return {};

            session->setComponentState (corvane::host::withSampleFiles (corvane::hosttest::pluginBlock (*session), { sample }));
            auto* processor = corvane::host::audioProcessorOf (session->instance());
            auto* component = processor != nullptr ? componentOf (*processor) : nullptr;

            if (component == nullptr)
            {
                ADD_FAILURE() << "no VST3 audio processor";
                return {};
            }

            if (c.inputChannels == 0)
            {
                EXPECT_EQ (component->activateBus (Vst::kAudio, Vst::kInput, 0, false), Steinberg::kResultTrue);
            }

            if (shrunkMaximum > 0)
            {
                Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, shrunkMaximum, rate };
                EXPECT_EQ (processor->setupProcessing (setup), Steinberg::kResultTrue);
            }

            return processInBlocks (*processor, track, c.inputChannels, blockLength, allocations);
        };

        const auto expected = render (preparedBlock, 0);
        const auto output = render (c.blockLength, c.shrunkMaximum);
        ASSERT_EQ (output.getNumSamples(), track.getNumSamples());
        EXPECT_TRUE (corvane::test::sameAudio (output, expected));
        EXPECT_EQ (allocations, 0u) << "in the process calls";

        if (c.inputChannels > 0)
        {
            EXPECT_GT (corvane::hosttest::peakOf (output, 0, output.getNumSamples()), 0.1f);
        }
    }
}

// Buses the host hands over incomplete or unlike the arrangement it agreed to: the framework
// processes silence when the input does not fit and clears the outputs when they do not fit, and
// no null channel is read or written. The complete buses (the wrapper's direct path) are the control.
TEST (VST3HostileHost, BusesHandedOverIncompleteOrUnlikeTheArrangementAreNeitherReadNorWritten)
{
    constexpr int blocks = 4; // the dry signal comes out after the 10 ms latency
    constexpr float untouched = 7.0f;

    struct Case
    {
        const char* name;
        int inputChannels;     // channels the input bus claims (the arrangement is mono)
        bool nullInputChannel; // its first channel pointer is null
        int outputChannels;    // channels the output bus claims (the arrangement is stereo)
        bool nullSecondOutput; // the second output channel pointer is null
        bool signalComesOut;   // else the first output is silent
    };

    const Case cases[] = {
        { "complete buses", 1, false, 2, false, true },
        { "a null input channel", 1, true, 2, false, false },
        { "two input channels on a mono arrangement", 2, false, 2, false, false },
        { "a null second output channel", 1, false, 2, true, false },
        { "one output channel on a stereo arrangement", 1, false, 1, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto session = openSession (1, rate, preparedBlock);
        ASSERT_NE (session, nullptr);
        ASSERT_TRUE (session->setParameter ("Mix", 0.0f)); // all dry: no samples needed to hear the input
        auto* processor = corvane::host::audioProcessorOf (session->instance());
        ASSERT_NE (processor, nullptr);

        std::vector<std::vector<float>> in (2, std::vector<float> (preparedBlock)), out (2, std::vector<float> (preparedBlock));
        juce::Random random (3);

        for (auto& channel : in)
            for (auto& x : channel)
                x = 0.8f * (random.nextFloat() - 0.5f);

        float* inPointers[2] = { c.nullInputChannel ? nullptr : in[0].data(), in[1].data() };
        float* outPointers[2] = { out[0].data(), c.nullSecondOutput ? nullptr : out[1].data() };

        auto inBus = corvane::host::busOver (c.inputChannels, inPointers);
        auto outBus = corvane::host::busOver (c.outputChannels, outPointers);

        Vst::ProcessContext context {};
        context.sampleRate = rate;
        context.state = Vst::ProcessContext::kPlaying;

        auto data = corvane::host::realtimeProcessData (&inBus, outBus, &context, preparedBlock);

        float peak = 0.0f;

        for (int b = 0; b < blocks; ++b)
        {
            for (auto& channel : out)
                std::fill (channel.begin(), channel.end(), untouched);

            context.projectTimeSamples = b * preparedBlock;
            EXPECT_EQ (processor->process (data), Steinberg::kResultTrue);

            for (const auto x : out[0])
                peak = std::max (peak, std::abs (x));
        }

        // Every sample of the first output was written (none is left at the marker).
        EXPECT_LT (peak, untouched);

        if (c.signalComesOut)
        {
            EXPECT_GT (peak, 0.1f);
        }
        else
        {
            EXPECT_EQ (peak, 0.0f);
        }

        if (c.nullSecondOutput || c.outputChannels < 2)
        {
            EXPECT_TRUE (std::all_of (out[1].begin(), out[1].end(), [] (float x) { return x == untouched; }));
        }
    }
}

namespace
{
using corvane::test::withWrapperTrailer;

/** The wrapper's private tree with one property holding arrays nested that deep. */
juce::MemoryBlock nestedArrays (int depth)
{
    juce::MemoryOutputStream out;
    corvane::test::writePrivateTreeStart (out, 1);
    out.writeString ("Deep");
    corvane::test::writeNestedArrays (out, depth);
    out.writeCompressedInt (0); // no children
    return out.getMemoryBlock();
}

/** Child trees nested that deep. */
juce::MemoryBlock nestedTrees (int depth)
{
    juce::MemoryOutputStream out;
    corvane::test::writePrivateTreeStart (out, 0);
    out.writeCompressedInt (1);
    corvane::test::writeTreeChain (out, depth);
    return out.getMemoryBlock();
}

/** An array of 30 bytes that claims 2^31 - 1 elements. */
juce::MemoryBlock hugeArrayClaim()
{
    juce::MemoryOutputStream out;
    corvane::test::writePrivateTreeStart (out, 1);
    out.writeString ("Many");
    corvane::test::writeHugeArrayClaim (out);
    return out.getMemoryBlock();
}

/** A tree that claims 2^31 - 1 children and holds none. */
juce::MemoryBlock hugeChildClaim()
{
    juce::MemoryOutputStream out;
    corvane::test::writePrivateTreeStart (out, 0);
    out.writeCompressedInt (0x7fffffff);
    return out.getMemoryBlock();
}

/** What the wrapper itself writes: its private tree with the host's bypass. */
juce::MemoryBlock wrapperPrivateData (bool bypassed)
{
    juce::ValueTree tree ("JUCEPrivateData");
    tree.setProperty ("Bypass", bypassed, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace

TEST (VST3HostileHost, AForgedWrapperTrailerNeverKeepsThePluginFromItsState)
{
    corvane::host::initialiseHostFramework();

    // The plug-in's own block, with a setting away from its default.
    juce::MemoryBlock pluginBlock;
    {
        auto source = openSession();
        ASSERT_NE (source, nullptr);
        ASSERT_TRUE (source->setParameter ("Mix", 0.5f));
        juce::AudioBuffer<float> silence (1, 64);
        silence.clear();
        source->process (silence);
        pluginBlock = corvane::hosttest::pluginBlock (*source);
    }

    const auto sizeOf = [] (const juce::MemoryBlock& b) { return (juce::uint64) b.getSize(); };
    const auto own = wrapperPrivateData (true);

    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
        bool hostBypass;
    };

    const Case cases[] = {
        { "the wrapper's own trailer, host bypass on", withWrapperTrailer (pluginBlock, own), true },
        { "no trailer", pluginBlock, false },
        { "400,000 nested arrays", withWrapperTrailer (pluginBlock, nestedArrays (400000)), false },
        { "400,000 nested child trees", withWrapperTrailer (pluginBlock, nestedTrees (400000)), false },
        { "a 30-byte array claiming 2^31-1 elements", withWrapperTrailer (pluginBlock, hugeArrayClaim()), false },
        { "a tree claiming 2^31-1 children", withWrapperTrailer (pluginBlock, hugeChildClaim()), false },
        { "a size field larger than the block", withWrapperTrailer (pluginBlock, own, sizeOf (pluginBlock) + sizeOf (own) + 100), false },
        { "a size field of 2^40+64", withWrapperTrailer (pluginBlock, own, (1ull << 40) + 64), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto session = openSession();
        ASSERT_NE (session, nullptr);
        session->setComponentState (c.state);

        EXPECT_EQ (session->findParameter ("Mix")->getCurrentValueAsText(), "50 %");
        EXPECT_EQ (session->instance().getParameters().getLast()->getValue() >= 0.5f, c.hostBypass);
    }
}
