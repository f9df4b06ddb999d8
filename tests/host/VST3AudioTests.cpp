// Audio through the VST3 interface: the look-ahead delay, bypass and a long dense track, as a DAW hears them.
#include "HostTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using corvane::hosttest::openSession;

namespace
{
struct RunCase
{
    double rate;
    int inputs;
    int blockSize;
};

/** The input band-limited by the default 20 Hz high-pass and 20 kHz low-pass, per channel. */
juce::AudioBuffer<float> defaultFiltered (const juce::AudioBuffer<float>& input, double rate)
{
    juce::AudioBuffer<float> out (input);

    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        juce::dsp::IIR::Filter<float> highPass (juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 20.0f));
        juce::dsp::IIR::Filter<float> lowPass (juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 20000.0f));

        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (ch, i, lowPass.processSample (highPass.processSample (out.getSample (ch, i))));
    }

    return out;
}

/** Impulses in the filling ring and after it, over low noise; channel 1 differs from channel 0. */
juce::AudioBuffer<float> probeSignal (int channels, int length, int ringLength)
{
    juce::AudioBuffer<float> input (channels, length);
    juce::Random random (42);

    for (int ch = 0; ch < channels; ++ch)
    {
        for (int i = 0; i < length; ++i)
            input.setSample (ch, i, 0.01f * (random.nextFloat() - 0.5f));

        input.setSample (ch, 5 + ch, 1.0f);
        input.setSample (ch, 2 * ringLength + 37 + 3 * ch, -0.8f);
    }

    return input;
}

int latencyFor (double rate)
{
    return (int) std::lrint (rate * 0.01);
}

/** The host's bypass cases: mono and stereo input at two rates, with blocks shorter and longer
    than the latency and not dividing it. */
const RunCase hostBypassCases[] = { { 44100.0, 1, 512 }, { 44100.0, 2, 100 }, { 96000.0, 1, 1024 }, { 96000.0, 2, 333 } };

/** The input, ringLength samples late (silence before), on output channel ch: a mono input on both. */
float delayedInput (const juce::AudioBuffer<float>& input, int ch, int i, int ringLength)
{
    return i < ringLength ? 0.0f : input.getSample (juce::jmin (ch, input.getNumChannels() - 1), i - ringLength);
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** Counts the output samples in [from, to) whose bits differ from expected (ch, i); reports the first few. */
template <typename Expected>
int mismatchesIn (const juce::AudioBuffer<float>& output, int from, int to, Expected&& expected)
{
    int mismatches = 0;

    for (int ch = 0; ch < output.getNumChannels(); ++ch)
    {
        for (int i = from; i < to; ++i)
        {
            const float e = expected (ch, i);

            if (! sameBits (output.getSample (ch, i), e) && mismatches++ < 5)
                ADD_FAILURE() << "channel " << ch << " sample " << i << ": " << output.getSample (ch, i) << " expected " << e;
        }
    }

    return mismatches;
}
} // namespace

TEST (VST3Audio, DrySignalIsDelayedByTheReportedLatencyOnceTheRingHasFilled)
{
    const RunCase cases[] = { { 44100.0, 1, 512 }, { 48000.0, 2, 100 }, { 96000.0, 1, 1024 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.inputs) + " in, block " + juce::String (c.blockSize));
        auto session = openSession (c.inputs, c.rate, c.blockSize);
        ASSERT_NE (session, nullptr);

        const auto ringLength = latencyFor (c.rate);
        ASSERT_EQ (session->instance().getLatencySamples(), ringLength);

        // Mix at 0: only the dry path is heard. The transport starts at the first block.
        ASSERT_TRUE (session->setParameter ("Mix", 0.0f));
        session->playHead().playing = true;
        session->playHead().timeInSamples = 0;

        const auto input = probeSignal (c.inputs, 4 * ringLength, ringLength);
        const auto output = session->process (input);
        const auto filtered = defaultFiltered (input, c.rate);
        ASSERT_EQ (output.getNumChannels(), 2);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto source = juce::jmin (ch, c.inputs - 1);
            int mismatches = 0;

            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                // While the ring fills after the transport start the dry signal is undelayed,
                // so its first ringLength samples are heard twice.
                const auto expected = filtered.getSample (source, i < ringLength ? i : i - ringLength);

                if (output.getSample (ch, i) != expected && mismatches++ < 5)
                    ADD_FAILURE() << "channel " << ch << " sample " << i << ": " << output.getSample (ch, i)
                                  << " expected " << expected;
            }

            EXPECT_EQ (mismatches, 0) << "channel " << ch;
        }

        // The late impulse, plainly: quiet before its delayed arrival, clearly there on it (the
        // 20 kHz low-pass spreads it most at 96 kHz).
        const auto arrival = 2 * ringLength + 37 + ringLength;
        EXPECT_LT (corvane::hosttest::peakOf (output, arrival - ringLength + 64, arrival), 0.05f);
        EXPECT_GT (std::abs (output.getSample (0, arrival)), 0.1f);
    }
}

TEST (VST3Audio, BypassPassesTheInputUndelayedWithMonoOnBothChannels)
{
    for (const int inputs : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (inputs) + " in");
        auto session = openSession (inputs, 48000.0, 256);
        ASSERT_NE (session, nullptr);

        // The program's own "bypass" (the wrapper's host bypass is the last parameter).
        session->instance().getParameters()[7]->setValue (1.0f);
        session->playHead().playing = true;

        const auto input = probeSignal (inputs, 3000, 480);
        const auto output = session->process (input);
        ASSERT_EQ (output.getNumChannels(), 2);

        for (int ch = 0; ch < 2; ++ch)
        {
            int mismatches = 0;

            for (int i = 0; i < output.getNumSamples(); ++i)
                if (output.getSample (ch, i) != input.getSample (juce::jmin (ch, inputs - 1), i))
                    ++mismatches;

            EXPECT_EQ (mismatches, 0) << "channel " << ch;
        }

        // Bypass keeps the latency reported, so a DAW's compensation does not jump.
        EXPECT_EQ (session->instance().getLatencySamples(), 480);
    }
}

TEST (VST3Audio, DenseSteadyTrackKeepsTheOutputWithinWhatOneHitCanProduce)
{
    // Default parameters, a minute of hits 55 ms apart between two layers of a kit whose tags
    // do not follow loudness: every hit plays at a level-interpolation ratio above 1 and is held
    // to the gain of the one before.
    corvane::host::initialiseHostFramework();
    auto folder = juce::File::createTempFile ("corvane-host");
    ASSERT_TRUE (folder.createDirectory());
    const juce::ScopeGuard cleanUp { [&] { folder.deleteRecursively(); } };

    const auto kit = corvane::hosttest::writeSnareKitWithTagsOutOfLoudnessOrder (folder);
    ASSERT_EQ (kit.size(), 12);

    constexpr double rate = 44100.0;
    auto session = openSession (1, rate, 512);
    ASSERT_NE (session, nullptr);

    juce::StringArray paths;

    for (const auto& file : kit)
        paths.add (file.getFullPathName());

    juce::XmlElement state ("PARAMETERS");
    state.setAttribute ("selectedSampleFiles", paths.joinIntoString ("\n"));
    session->setComponentState (corvane::host::encodePluginState (state));
    session->playHead().playing = true;
    session->playHead().timeInSamples = 0;

    const auto output = session->process (corvane::hosttest::denseSteadyTrack (60.0));
    ASSERT_EQ (output.getNumChannels(), 2);

    int nonFinite = 0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            nonFinite += std::isfinite (output.getSample (ch, i)) ? 0 : 1;

    EXPECT_EQ (nonFinite, 0);

    // One hit plays at most 3 times its sample (+9.5 dB); the samples barely overlap. The first
    // and the last ten seconds sound alike: the hits keep their level instead of drifting.
    const auto second = (int) rate;
    const auto peak = corvane::hosttest::peakOf (output, 0, output.getNumSamples());
    const auto early = corvane::hosttest::peakOf (output, second, 11 * second);
    const auto late = corvane::hosttest::peakOf (output, 50 * second, 60 * second);
    EXPECT_LT (peak, juce::Decibels::decibelsToGain (12.0f));
    EXPECT_GT (early, 0.1f);
    EXPECT_NEAR (late / early, 1.0f, 0.1f) << early << " then " << late;
}

TEST (VST3Audio, HostBypassPlaysTheInputDelayedByTheLatencyBitForBitOnBothChannels)
{
    for (const auto& c : hostBypassCases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.inputs) + " in, block " + juce::String (c.blockSize));
        auto session = openSession (c.inputs, c.rate, c.blockSize);
        ASSERT_NE (session, nullptr);

        const auto ringLength = latencyFor (c.rate);
        ASSERT_EQ (session->instance().getLatencySamples(), ringLength);

        // The wrapper's bypass, which hosts' bypass buttons drive; the program's own stays off.
        auto* hostBypass = session->instance().getBypassParameter();
        ASSERT_NE (hostBypass, nullptr);
        hostBypass->setValue (1.0f);
        session->playHead().playing = true;

        // Values the engine's arithmetic would change: -0, a denormal, a NaN, beyond full scale.
        auto input = probeSignal (c.inputs, 5 * ringLength + 77, ringLength);
        input.setSample (0, ringLength + 3, -0.0f);
        input.setSample (0, ringLength + 4, 1.0e-40f);
        input.setSample (c.inputs - 1, 2 * ringLength + 5, std::numeric_limits<float>::quiet_NaN());
        input.setSample (c.inputs - 1, 3 * ringLength + 6, 7.5f);

        const auto output = session->process (input);
        ASSERT_EQ (output.getNumChannels(), 2);
        EXPECT_EQ (mismatchesIn (output, 0, output.getNumSamples(),
                                 [&] (int ch, int i) { return delayedInput (input, ch, i, ringLength); }),
                   0);
        EXPECT_EQ (session->instance().getLatencySamples(), ringLength);
    }
}

// Switching the host's bypass never moves the time line: bypassed blocks play the input as late as
// the latency (the input of the blocks before was recorded while they were processed), and the
// engine keeps running unheard, so the blocks after are those of a run never bypassed, bit for bit.
TEST (VST3Audio, SwitchingTheHostBypassKeepsTheDryTimeline)
{
    for (const auto& c : hostBypassCases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.inputs) + " in, block " + juce::String (c.blockSize));
        const auto ringLength = latencyFor (c.rate);
        const int blocksPerLatency = ringLength / c.blockSize + 1;
        const auto input = probeSignal (c.inputs, (8 * blocksPerLatency + 6) * c.blockSize, ringLength);

        // On for longer than the latency, off, then on for a single block, and off to the end.
        const int firstOn = 2 * blocksPerLatency + 1;
        const int firstOff = firstOn + 2 * blocksPerLatency + 1;
        const std::vector<int> switches { firstOn, firstOff, firstOff + 1, firstOff + 2 };

        // Mix at 0: only the dry path is heard. The transport starts at the first block.
        const auto render = [&] (const std::vector<int>& switchBlocks) {
            juce::AudioBuffer<float> output (2, input.getNumSamples());
            auto session = openSession (c.inputs, c.rate, c.blockSize);

            if (session == nullptr || ! session->setParameter ("Mix", 0.0f) || session->instance().getBypassParameter() == nullptr)
            {
                ADD_FAILURE() << "no session";
                return output;
            }

            session->playHead().playing = true;
            bool bypassed = false;
            int start = 0;

            for (size_t k = 0; k <= switchBlocks.size(); ++k)
            {
                const int end = k < switchBlocks.size() ? switchBlocks[k] * c.blockSize : input.getNumSamples();
                juce::AudioBuffer<float> segment (c.inputs, end - start);

                for (int ch = 0; ch < c.inputs; ++ch)
                    segment.copyFrom (ch, 0, input, ch, start, end - start);

                session->instance().getBypassParameter()->setValue (bypassed ? 1.0f : 0.0f);
                const auto out = session->process (segment);

                for (int ch = 0; ch < 2; ++ch)
                    output.copyFrom (ch, start, out, ch, 0, end - start);

                bypassed = ! bypassed;
                start = end;
            }

            return output;
        };

        const auto neverBypassed = render ({});
        const auto switched = render (switches);

        for (size_t k = 0; k <= switches.size(); ++k)
        {
            const int from = k == 0 ? 0 : switches[k - 1] * c.blockSize;
            const int to = k < switches.size() ? switches[k] * c.blockSize : input.getNumSamples();
            SCOPED_TRACE ("samples " + juce::String (from) + " to " + juce::String (to));

            if (k % 2 == 1)
                EXPECT_EQ (mismatchesIn (switched, from, to, [&] (int ch, int i) { return delayedInput (input, ch, i, ringLength); }), 0);
            else
                EXPECT_EQ (mismatchesIn (switched, from, to, [&] (int ch, int i) { return neverBypassed.getSample (ch, i); }), 0);
        }
    }
}
