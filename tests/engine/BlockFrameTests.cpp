/*
 * Checks the processor's per-block frame against references computed outside it. It covers
 * reported latency and ring length, the dry path (input run through a high-pass and then a
 * low-pass, then delayed by the ring), mix and output gain, bypass, input-filter redesign, empty
 * blocks and ring refills after backward jumps. The helpers build seeded noise, rerun the filter
 * pair over a whole signal, and map each filtered sample to the output sample that should hold it.
 * Most checks use exact equality, so each reference must match the engine's arithmetic bit for
 * bit.
 */
#include "AllocationGuard.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using corvane::test::ProcessorHarness;
using corvane::test::Signal;

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

// Each sample advances a 32-bit xorshift state, so a given seed always yields the same vector and
// two seeds give two distinct channels.
std::vector<float> noise (int length, std::uint32_t seed, float amplitude = 0.4f)
{
    std::vector<float> x ((size_t) length);

    for (auto& v : x)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Maps the state from 0..4294967295 onto -1..1 and then onto the amplitude: a state at
        // half the range gives about 0, and the maximum gives +amplitude.
        v = amplitude * (float) ((double) seed / 4294967295.0 * 2.0 - 1.0);
    }

    return x;
}

/** The input filter pair as the engine designs it, run over a whole signal. */
struct ReferenceFilter
{
    ReferenceFilter (double rate, float highPassHz = 20.0f, float lowPassHz = 20000.0f)
    {
        highPass.coefficients = Coefficients::makeHighPass (rate, highPassHz);
        lowPass.coefficients = Coefficients::makeLowPass (rate, lowPassHz);
    }

    std::vector<float> process (const std::vector<float>& x)
    {
        // Results are compared with exact equality, so the reference runs with denormals flushed
        // to zero.
        juce::ScopedNoDenormals noDenormals;
        std::vector<float> y (x.size());

        // Each sample goes through the high-pass first and then the low-pass. Exact comparison
        // depends on this order.
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = lowPass.processSample (highPass.processSample (x[i]));

        return y;
    }

    juce::dsp::IIR::Filter<float> highPass, lowPass;
};

/** Dry output for filtered input y after a ring reset at sample `from`: undelayed while the
    ring fills, then delayed by the ring length. */
float expectedDry (const std::vector<float>& y, int i, int ringLength, int from = 0)
{
    // With a ring of 441: i = 100 gives y[100] and i = 441 gives y[0]. With from = 1024: i = 1034
    // gives y[1034], and i = 1524 gives y[1083].
    return i - from < ringLength ? y[(size_t) i] : y[(size_t) (i - ringLength)];
}

/** A harness playing from time 0 with the dry signal audible. */
std::unique_ptr<ProcessorHarness> playingDry (double rate, int inputs = 1, int blockSize = 512)
{
    // Mix 0 leaves only the dry signal. Because the playhead runs from sample 0, the first block
    // already sees a playing transport.
    auto h = std::make_unique<ProcessorHarness> (rate, inputs, blockSize);
    h->setParameter ("mix", 0.0f);
    h->playHead().playing = true;
    h->playHead().timeInSamples = 0;
    return h;
}

juce::AudioBuffer<float> bufferOf (const std::vector<float>& x, int start, int length)
{
    // Channel 1 is cleared and only channel 0 carries the signal.
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.copyFrom (0, 0, x.data() + start, length);
    return buffer;
}

std::pair<float, float> meters (NewProjectAudioProcessor& p)
{
    // Starts at -1 so that an unwritten meter shows up in a failure message.
    float in = -1.0f, out = -1.0f;
    p.getMeterLevels (in, out);
    return { in, out };
}
} // namespace

TEST (BlockFrame, ReportsTenMillisecondsOfLatency)
{
    // 10 ms in whole samples is 441 at 44.1 kHz and 480 at 48 kHz.
    for (const auto& [rate, samples] : { std::pair { 44100.0, 441 }, std::pair { 48000.0, 480 } })
    {
        ProcessorHarness h (rate);
        EXPECT_EQ (h.processor().getLatencySamples(), samples);
        EXPECT_EQ (h.processor().getRingLength(), samples);
    }
}

TEST (BlockFrame, DryOutputAfterTransportStartRepeatsTheFirstRingOfFilteredInput)
{
    struct Case
    {
        double rate;
        int inputs;
    };

    for (const auto& c : { Case { 44100.0, 1 }, Case { 48000.0, 2 } })
    {
        SCOPED_TRACE (c.rate);
        // Blocks of 300 divide neither 441 nor 480, so the ring fills and wraps in the middle of a
        // block.
        auto h = playingDry (c.rate, c.inputs, 300);
        const int ring = h->processor().getRingLength();
        const Signal in { noise (4000, 11), noise (4000, 23) };
        const auto out = h->process (in);

        for (int side = 0; side < 2; ++side)
        {
            // A mono input feeds both sides.
            const auto y = ReferenceFilter (c.rate).process (in[(size_t) (c.inputs == 1 ? 0 : side)]);

            for (int i = 0; i < (int) y.size(); ++i)
                ASSERT_EQ (out[(size_t) side][(size_t) i], expectedDry (y, i, ring)) << "side " << side << " sample " << i;
        }
    }
}

TEST (BlockFrame, MixAndOutputGainScaleTheDelayedDry)
{
    struct Case
    {
        float mix, outputDb;
    };

    // Mix 1 silences the dry part. The -24 dB and +12 dB cases scale the gain down and up.
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 0.25f, 0.0f }, Case { 0.0f, -24.0f }, Case { 0.5f, 12.0f }, Case { 1.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "mix " << c.mix << " output " << c.outputDb);
        auto h = playingDry (44100.0);
        h->setParameter ("mix", c.mix);
        h->setParameter ("output", c.outputDb);

        const auto x = noise (2000, 5);
        const auto out = h->process ({ x });
        const auto y = ReferenceFilter (44100.0).process (x);
        // Reads the values back as stored and turns decibels into a linear factor: -24 dB gives
        // about 0.063 and +12 dB about 3.98.
        const float mix = h->getParameter ("mix");
        const float gain = std::pow (10.0f, h->getParameter ("output") * 0.05f);

        for (int i = 0; i < (int) x.size(); ++i)
        {
            // The wet term is zero because no sample is loaded. Both channels carry the same mono
            // dry signal.
            const float expected = ((1.0f - mix) * expectedDry (y, i, 441) + 0.0f * mix) * gain;
            ASSERT_EQ (out[0][(size_t) i], expected) << i;
            ASSERT_EQ (out[1][(size_t) i], expected) << i;
        }
    }
}

TEST (BlockFrame, BypassCopiesMonoInputUndelayedAndKeepsTheRingForResume)
{
    auto h = playingDry (44100.0, 1, 256);
    // The 1024 samples before bypass fill the 441-sample ring. The 512 bypassed samples are two
    // 256-sample blocks.
    const int before = 1024, bypassed = 512, after = 1024;
    const auto x = noise (before + bypassed + after, 9);
    const std::vector<float> first (x.begin(), x.begin() + before);
    const std::vector<float> middle (x.begin() + before, x.begin() + before + bypassed);
    const std::vector<float> last (x.begin() + before + bypassed, x.end());

    h->process ({ first });

    h->setParameter ("bypass", 1.0f);
    const auto passed = h->process ({ middle });
    // Under bypass, mono input reaches both outputs unchanged and undelayed.
    EXPECT_EQ (passed[0], middle);
    EXPECT_EQ (passed[1], middle);

    float peak = 0.0f;
    // The meters reflect only the last block, the final 256 bypassed samples, and input and output
    // show the same peak.
    for (int i = bypassed - 256; i < bypassed; ++i)
        peak = std::max (peak, std::abs (middle[(size_t) i]));
    EXPECT_EQ (meters (h->processor()), std::make_pair (peak, peak));

    // The filters and the ring skipped the bypassed samples: the dry stream continues as if
    // they never arrived.
    h->setParameter ("bypass", 0.0f);
    const auto resumed = h->process ({ last });
    std::vector<float> joined (first);
    joined.insert (joined.end(), last.begin(), last.end());
    // The expected stream filters first and last joined together, so the bypassed middle must
    // leave no trace.
    const auto y = ReferenceFilter (44100.0).process (joined);

    for (int i = 0; i < after; ++i)
        ASSERT_EQ (resumed[0][(size_t) i], expectedDry (y, before + i, 441)) << i;
}

TEST (BlockFrame, StereoBypassPassesBothChannelsAndMetersTheirPeak)
{
    ProcessorHarness h (48000.0, 2, 128);
    h.setParameter ("bypass", 1.0f);
    const Signal in { noise (128, 3, 0.3f), noise (128, 4, 0.7f) };
    const auto out = h.process (in);
    // Both channels pass through unchanged even though no playhead is set.
    EXPECT_EQ (out, in);

    float peak = 0.0f;
    for (const auto& channel : in)
        for (const float v : channel)
            peak = std::max (peak, std::abs (v));
    EXPECT_EQ (meters (h.processor()), std::make_pair (peak, peak));
}

TEST (BlockFrame, InputFiltersRedesignOnlyForMovesAboveHalfAHertz)
{
    struct Case
    {
        const char* id;
        float base, smallMove, largeMove;
    };

    // Moves of 0.4 Hz stay under the half-hertz threshold and moves of 0.6 Hz cross it, for each
    // filter.
    for (const auto& c : { Case { "inputHPF", 100.0f, 100.4f, 100.6f }, Case { "inputLPF", 5000.0f, 5000.4f, 5000.6f } })
    {
        SCOPED_TRACE (c.id);
        auto moved = playingDry (44100.0);
        auto kept = playingDry (44100.0);
        const auto x = noise (3 * 512, 17);

        // Processes one block of x in place and counts heap allocations inside processBlock. The
        // test expects a redesign to allocate and an unchanged design not to.
        auto runBlock = [&x] (ProcessorHarness& h, int index) {
            auto buffer = bufferOf (x, index * 512, 512);
            std::size_t allocations = 0;
            {
                corvane::test::AllocationGuard guard;
                h.processBlock (buffer);
                allocations = guard.count();
            }
            return std::make_pair (std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 512), allocations);
        };

        moved->setParameter (c.id, c.base);
        kept->setParameter (c.id, c.base);
        // The first block at the base value gives both harnesses the same filter state.
        runBlock (*moved, 0);
        runBlock (*kept, 0);

        moved->setParameter (c.id, c.smallMove);
        const auto [smallOut, smallAllocations] = runBlock (*moved, 1);
        // A small move must neither allocate nor change the output of the unmoved harness.
        EXPECT_EQ (smallAllocations, 0u);
        EXPECT_EQ (smallOut, runBlock (*kept, 1).first);

        moved->setParameter (c.id, c.largeMove);
        const auto [largeOut, largeAllocations] = runBlock (*moved, 2);
        EXPECT_GT (largeAllocations, 0u);
        EXPECT_NE (largeOut, runBlock (*kept, 2).first);
    }
}

TEST (BlockFrame, MetersHoldRawInputPeakAndOutputPeakAndZeroForAnEmptyBlock)
{
    auto h = playingDry (44100.0);
    // At -6 dB the output peak differs from the raw input peak.
    h->setParameter ("output", -6.0f);

    // Constant 0.1 with two spikes. The input meter must show the raw 0.9 from -0.9.
    std::vector<float> x (512, 0.1f);
    x[100] = 0.8f;
    x[300] = -0.9f; // a raw peak the filters would smooth
    auto buffer = bufferOf (x, 0, 512);
    h->processBlock (buffer);

    float outputPeak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            outputPeak = std::max (outputPeak, std::abs (buffer.getSample (c, i)));

    EXPECT_EQ (meters (h->processor()), std::make_pair (0.9f, outputPeak));

    juce::AudioBuffer<float> empty (2, 0);
    // A zero-length block resets both meters to 0.
    h->processBlock (empty);
    EXPECT_EQ (meters (h->processor()), std::make_pair (0.0f, 0.0f));
}

TEST (BlockFrame, EmptyBlockLeavesTheDryStreamUntouched)
{
    // The first 900 samples form three 300-sample blocks, and the empty block falls between them
    // and the rest.
    auto h = playingDry (44100.0, 1, 300);
    const auto x = noise (1500, 21);
    const std::vector<float> first (x.begin(), x.begin() + 900);
    const std::vector<float> rest (x.begin() + 900, x.end());

    h->process ({ first });
    juce::AudioBuffer<float> empty (2, 0);
    h->processBlock (empty);
    const auto out = h->process ({ rest });

    const auto y = ReferenceFilter (44100.0).process (x);
    // The reference filters x without a gap, so the empty block must advance neither the filters
    // nor the ring.
    for (int i = 0; i < (int) rest.size(); ++i)
        ASSERT_EQ (out[0][(size_t) i], expectedDry (y, 900 + i, 441)) << i;
}

TEST (BlockFrame, JumpBackOfMoreThanSixteenSamplesRefillsTheRing)
{
    struct Case
    {
        std::int64_t jump; // relative to the previous block's start; negative is forward
        bool resets;
    };

    // Going back 16 samples keeps the ring, while 17 or 5000 refills it. A forward jump of 3000
    // keeps it.
    for (const auto& c : { Case { 16, false }, Case { 17, true }, Case { 5000, true }, Case { -3000, false } })
    {
        SCOPED_TRACE (c.jump);
        auto h = playingDry (44100.0, 1, 512);
        const auto x = noise (4 * 512, 31);
        const std::vector<float> first (x.begin(), x.begin() + 2 * 512);
        const std::vector<float> rest (x.begin() + 2 * 512, x.end());

        h->playHead().timeInSamples = 10000;
        h->process ({ first });
        // The previous block is the second 512-sample block, starting at 10512. The new start lies
        // jump samples before it: 10495 for 17 and 13512 for -3000.
        h->playHead().timeInSamples = 10000 + 512 - c.jump;
        const auto out = h->process ({ rest });

        // The input filters keep their state across the reset.
        const auto y = ReferenceFilter (44100.0).process (x);
        // After a refill the ring restarts at filtered sample 1024. The next 441 outputs are
        // undelayed, and the rest are delayed again.
        const int from = c.resets ? 1024 : 0;

        for (int i = 0; i < (int) rest.size(); ++i)
            ASSERT_EQ (out[0][(size_t) i], expectedDry (y, 1024 + i, 441, from)) << i;
    }
}
