/*
 * Checks how started voices reach the output: channel mapping, phase inversion, replacing the
 * sample set while voices play, block-size independence and how long a voice keeps its slot. Each
 * test writes sample files into a temporary folder, loads them into a fresh harness, sets
 * parameters and drives input through the shared `run` helper or `process`. `run` logs each voice
 * with the output sample that carries its frame 0, which lets the rendering tests check the output
 * sample by sample.
 */
#include "TriggerFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace corvane::test;
using namespace corvane::test::trigger;

namespace
{
// Every frame holds the same left and right value, so each output sample shows which sample
// channel fed which output channel.
juce::AudioBuffer<float> twoChannelSample (int frames, float left, float right)
{
    juce::AudioBuffer<float> b (2, frames);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), left, frames);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), right, frames);
    return b;
}

// One kick at 30 ms with a 6 ms decay; the tests below expect exactly one voice from it.
std::vector<float> oneKick (int length = ms (150))
{
    return burstTrain (length, { { ms (30), 0.7f } }, HitShape::kick, 0.006);
}
} // namespace

TEST (VoiceRendering, MonoSamplePlaysBothSidesAndStereoSampleSplitsItsChannels)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> sample;
        float left, right;
    };

    // Sample length; the voice must fill exactly this many consecutive output samples.
    constexpr int frames = 300;
    const Case cases[] = {
        { "mono", constantBuffer (1, frames, 0.25f), 0.25f, 0.25f },
        { "stereo", twoChannelSample (frames, 0.25f, -0.5f), 0.25f, -0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness h (rate);
        TempFolder folder;
        ASSERT_TRUE (h.processor().loadSampleFiles (writeSamples (folder, { { "s.wav", c.sample } })));
        h.setParameter ("mix", 1.0f);

        const auto log = run (h, oneKick());
        ASSERT_EQ (log.voices.size(), 1u);
        const auto& v = log.voices[0];

        // Frames 0 .. length - 1 on consecutive samples, silence before and after.
        for (int i = 0; i < (int) log.output[0].size(); ++i)
        {
            // For example, with firstFrameAt at 1500 the window is samples 1500 to 1799;
            // everything else must be exactly zero because mix is 1, so no dry leaks in.
            const bool playing = i >= v.firstFrameAt && i < v.firstFrameAt + frames;
            // Exact equality holds because the sample is constant, so each output sample is that
            // value times the voice gain; the mono case must give the same value on both sides.
            ASSERT_EQ (log.output[0][(size_t) i], playing ? c.left * v.gain : 0.0f) << "sample " << i;
            ASSERT_EQ (log.output[1][(size_t) i], playing ? c.right * v.gain : 0.0f) << "sample " << i;
        }

        // By the end of the 150 ms run the 300-frame voice has ended and released its slot.
        EXPECT_FALSE (h.processor().voices().voice (v.slot).active);
    }
}

TEST (VoiceRendering, PhaseInvertNegatesTheVoicesButNotTheDry)
{
    const auto input = oneKick();

    // A new harness per call, so each render starts from the same state and the six renders differ
    // only in mix and inversion.
    const auto render = [&] (float mix, bool invert) {
        ProcessorHarness h (rate);
        TempFolder folder;
        EXPECT_TRUE (h.processor().loadSampleFiles (writeSamples (folder, { { "s.wav", drumSampleBuffer (2, 2400, 0.8f, rate) } })));
        h.setParameter ("mix", mix);
        h.setParameter ("phaseInvert", invert ? 1.0f : 0.0f);
        return run (h, input).output;
    };

    const auto wet = render (1.0f, false);
    const auto wetInverted = render (1.0f, true);
    const auto dry = render (0.0f, false);
    const auto dryInverted = render (0.0f, true);
    const auto half = render (0.5f, false);
    const auto halfInverted = render (0.5f, true);

    // Both wet and dry must carry signal, otherwise the comparisons below would pass on silence.
    ASSERT_GT (firstIndexAbove (wet[0], 0.01f), 0);
    ASSERT_GT (firstIndexAbove (dry[0], 0.01f), 0);

    for (int c = 0; c < 2; ++c)
    {
        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_EQ (wetInverted[(size_t) c][i], -wet[(size_t) c][i]) << "sample " << i;
            ASSERT_EQ (dryInverted[(size_t) c][i], dry[(size_t) c][i]) << "sample " << i;

            // At half mix the voice cancels between the two polarities; the dry adds up.
            ASSERT_NEAR (half[(size_t) c][i] + halfInverted[(size_t) c][i], dry[(size_t) c][i], 1.0e-6f) << "sample " << i;
            // Half mix is dry part plus or minus voice part, so the difference doubles the voice
            // part; matching the full wet shows each part is scaled by one half.
            ASSERT_NEAR (half[(size_t) c][i] - halfInverted[(size_t) c][i], wet[(size_t) c][i], 1.0e-6f) << "sample " << i;
        }
    }
}

TEST (VoiceRendering, APublishedSetStopsThePlayingVoicesAtTheNextBlock)
{
    ProcessorHarness h (rate);
    TempFolder folder;
    // A 1000 ms constant sample keeps every voice playing long past the first run; the short set
    // has only 8 frames.
    const auto longSet = writeSamples (folder, { { "long.wav", constantBuffer (1, ms (1000), 0.2f) } });
    const auto shortSet = writeSamples (folder, { { "short.wav", constantBuffer (1, 8, 0.2f) } });
    ASSERT_TRUE (h.processor().loadSampleFiles (longSet));
    // At 5 ms retrigger, bursts 30 ms apart each start their own voice.
    h.setParameter ("retrigger", 5.0f);

    const auto playing = run (h, burstTrain (ms (300), evenBursts (8, ms (20), ms (30), 0.7f), HitShape::kick, 0.006));
    ASSERT_GE (playing.voices.size(), 8u);

    // A new set is published while the long voices are still mid-buffer; all slots must be
    // inactive and the following 20 ms silent.
    ASSERT_TRUE (h.processor().loadSampleFiles (shortSet));
    const auto after = run (h, std::vector<float> ((size_t) ms (20), 0.0f));

    for (int v = 0; v < NewProjectAudioProcessor::numVoices; ++v)
        EXPECT_FALSE (h.processor().voices().voice (v).active);

    for (float x : after.output[0])
        ASSERT_EQ (x, 0.0f);
}

TEST (VoiceRendering, VoicesStayInsideTheirBufferWhileShorterSetsArriveFromAnotherThread)
{
    // The loader publishes long and short sets as fast as it can while dense hits keep many long
    // voices playing; a voice that outlives its set must end at the new buffer's end (a sanitizer
    // build turns any overrun into a failure, here it shows as a value no sample holds).
    ProcessorHarness h (rate, 1, 32);
    TempFolder folder;
    const auto longSet = writeSamples (folder, { { "long_v1.wav", constantBuffer (1, ms (500), 0.125f) },
                                                 { "long_v2.wav", constantBuffer (1, ms (400), 0.25f) } });
    const auto shortSet = writeSamples (folder, { { "short_v1.wav", constantBuffer (1, 3, 0.125f) },
                                                  { "short_v2.wav", constantBuffer (1, 5, 0.25f) } });
    ASSERT_TRUE (h.processor().loadSampleFiles (longSet));
    h.setParameter ("retrigger", 5.0f);
    h.setParameter ("mix", 1.0f);

    // `done` ends the loader loop; `loads` counts completed publications.
    std::atomic<bool> done { false };
    std::atomic<int> loads { 0 };

    std::thread loader ([&] {
        for (int k = 0; ! done.load(); ++k)
        {
            // Alternates short and long sets, so a voice started on a long buffer often finds a 3-
            // or 5-frame buffer at the next block.
            h.processor().loadSampleFiles ((k % 2) == 0 ? shortSet : longSet);
            loads.fetch_add (1);
        } });

    // 90 bursts 22 ms apart from 10 ms: the last starts at 1968 ms, inside the 2000 ms input.
    const auto input = burstTrain (ms (2000), evenBursts (90, ms (10), ms (22), 0.8f), HitShape::kick, 0.006);
    float largest = 0.0f;
    int voices = 0;

    for (int pass = 0; pass < 20; ++pass)
    {
        const auto log = run (h, input, 32);
        voices += (int) log.voices.size();

        for (const auto& channel : log.output)
            for (float x : channel)
            {
                ASSERT_TRUE (std::isfinite (x));
                largest = std::max (largest, std::abs (x));
            }
    }

    done.store (true);
    // Joined before the checks and before the harness and folder go out of scope, because the
    // loader uses both.
    loader.join();

    // 16 voices of at most 0.25 at a gain of at most 2.5.
    EXPECT_LE (largest, 16.0f * 0.25f * 2.5f);
    EXPECT_GT (voices, 0);
    // Both threads must have done real work, or the race was never exercised.
    EXPECT_GT (loads.load(), 10);
}

TEST (VoiceRendering, OutputIsTheSameWhateverTheHostsBlockSize)
{
    // Voices are summed in runs between voice starts; one-sample blocks give the plain
    // sample-by-sample order. Dense hits on long samples make the seventeenth voice cut the oldest,
    // short samples free their slot inside a run, and the sums' order shows in the bits.
    TempFolder folder;
    const auto files = writeSamples (folder, { { "a_v1_rr1.wav", drumSampleBuffer (1, 7, 0.9f, rate) },
                                               { "a_v1_rr2.wav", drumSampleBuffer (2, 13, 0.7f, rate) },
                                               { "a_v2_rr1.wav", drumSampleBuffer (2, ms (900), 0.6f, rate) },
                                               { "a_v2_rr2.wav", drumSampleBuffer (1, ms (700), 0.5f, rate) },
                                               { "a_v3_rr1.wav", drumSampleBuffer (1, ms (1000), 0.8f, rate) },
                                               { "a_v3_rr2.wav", drumSampleBuffer (2, 257, 0.4f, rate) } });

    std::vector<Burst> bursts;

    // Spacing of 25 ms plus 0 to 10 samples of jitter; for k = 3 that is 21 samples and a peak of
    // 0.45 + 0.5 × 6 / 8 = 0.825.
    for (int k = 0; k < 70; ++k)
        bursts.push_back ({ ms (10) + k * ms (25) + (k * 7) % 11, 0.45f + 0.5f * (float) ((k * 5) % 9) / 8.0f });

    const auto mono = burstTrain (ms (1800), bursts, HitShape::kick, 0.004);
    Signal stereo { mono, mono };

    // The right input is the left delayed by 3 samples at 0.8, so the two inputs differ.
    for (size_t i = 3; i < mono.size(); ++i)
        stereo[1][i] = 0.8f * mono[i - 3];

    const auto render = [&] (int blockSize, int& voicesStarted) {
        ProcessorHarness h (rate, 2, blockSize);
        EXPECT_TRUE (h.processor().loadSampleFiles (files));
        h.setParameter ("retrigger", 5.0f);
        h.setParameter ("leveling", 0.3f);
        h.setParameter ("rrMode", 1.0f);
        h.setParameter ("phaseInvert", 1.0f);
        h.setParameter ("mix", 0.7f);
        // A fixed random state makes round-robin mode 1 choose the same order in every render.
        h.processor().voices().setRandomState (0x2468ace1u);
        const auto out = h.process (stereo);
        // Only compared between renders, so any fixed offset in serial numbering cancels out.
        voicesStarted = (int) (newestSerial (h.processor()) - 1);
        return out;
    };

    int reference = 0;
    const auto expected = render (1, reference);
    // Over 48 voice starts means slots were reused and cut many times.
    ASSERT_GT (reference, 3 * NewProjectAudioProcessor::numVoices);

    // Sizes around and off a power of two and one longer than many hit spacings; each must match
    // the one-sample render.
    for (int blockSize : { 3, 64, 255, 256, 700 })
    {
        SCOPED_TRACE (blockSize);
        int started = 0;
        const auto out = render (blockSize, started);
        EXPECT_EQ (started, reference);

        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < mono.size(); ++i)
                ASSERT_EQ (out[(size_t) c][i], expected[(size_t) c][i]) << "channel " << c << ", sample " << i;
    }
}

TEST (VoiceRendering, AVoiceHoldsItsSlotUntilTheSampleAfterItsLastFrame)
{
    // Sixteen auditions, one per block; the short one in slot 1 plays its last frame on the last
    // sample before the seventeenth start. It is still active then, so the seventeenth voice cuts
    // the oldest (slot 0) instead of taking slot 1.
    constexpr int block = 32;
    // The long sample (4000 frames) outlasts the test; the short one is 15 blocks, 480 frames.
    ProcessorHarness h (rate, 1, block);
    TempFolder folder;
    ASSERT_TRUE (h.processor().loadSampleFiles (writeSamples (folder, { { "x_v1_rr1.wav", constantBuffer (1, 4000, 0.1f) },
                                                                        { "x_v1_rr2.wav", constantBuffer (1, 15 * block, 0.1f) } })));
    const Signal silence { std::vector<float> ((size_t) block, 0.0f) };

    for (int k = 0; k < NewProjectAudioProcessor::numVoices + 1; ++k)
    {
        // Only the second audition (k = 1) uses the second sample. It starts in block 1 and covers
        // blocks 1 to 15, and the seventeenth audition comes in block 16.
        h.processor().requestAudition (0, k == 1 ? 1 : 0);
        h.process (silence);
    }

    const auto& p = h.processor();
    EXPECT_EQ (p.voices().voice (0).serial, newestSerial (p));
    // The voice that cut slot 0 has played exactly one 32-sample block.
    EXPECT_EQ (p.voices().voice (0).position, block);
    // The short voice is gone once its last frame has been rendered, yet it did not give up its
    // slot to the seventeenth start.
    EXPECT_FALSE (p.voices().voice (1).active);

    for (int v = 2; v < NewProjectAudioProcessor::numVoices; ++v)
        EXPECT_TRUE (p.voices().voice (v).active) << "slot " << v;
}
