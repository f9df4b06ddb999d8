#include "TriggerFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace corvane::test;
using namespace corvane::test::trigger;

namespace
{
juce::AudioBuffer<float> twoChannelSample (int frames, float left, float right)
{
    juce::AudioBuffer<float> b (2, frames);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), left, frames);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), right, frames);
    return b;
}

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
            const bool playing = i >= v.firstFrameAt && i < v.firstFrameAt + frames;
            ASSERT_EQ (log.output[0][(size_t) i], playing ? c.left * v.gain : 0.0f) << "sample " << i;
            ASSERT_EQ (log.output[1][(size_t) i], playing ? c.right * v.gain : 0.0f) << "sample " << i;
        }

        EXPECT_FALSE (h.processor().getVoice (v.slot).active);
    }
}

TEST (VoiceRendering, PhaseInvertNegatesTheVoicesButNotTheDry)
{
    const auto input = oneKick();

    const auto render = [&] (float mix, bool invert)
    {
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
            ASSERT_NEAR (half[(size_t) c][i] - halfInverted[(size_t) c][i], wet[(size_t) c][i], 1.0e-6f) << "sample " << i;
        }
    }
}

TEST (VoiceRendering, APublishedSetStopsThePlayingVoicesAtTheNextBlock)
{
    ProcessorHarness h (rate);
    TempFolder folder;
    const auto longSet = writeSamples (folder, { { "long.wav", constantBuffer (1, ms (1000), 0.2f) } });
    const auto shortSet = writeSamples (folder, { { "short.wav", constantBuffer (1, 8, 0.2f) } });
    ASSERT_TRUE (h.processor().loadSampleFiles (longSet));
    h.setParameter ("retrigger", 5.0f);

    const auto playing = run (h, burstTrain (ms (300), evenBursts (8, ms (20), ms (30), 0.7f), HitShape::kick, 0.006));
    ASSERT_GE (playing.voices.size(), 8u);

    ASSERT_TRUE (h.processor().loadSampleFiles (shortSet));
    const auto after = run (h, std::vector<float> ((size_t) ms (20), 0.0f));

    for (int v = 0; v < NewProjectAudioProcessor::numVoices; ++v)
        EXPECT_FALSE (h.processor().getVoice (v).active);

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

    std::atomic<bool> done{ false };
    std::atomic<int> loads{ 0 };

    std::thread loader ([&]
                        {
        for (int k = 0; ! done.load(); ++k)
        {
            h.processor().loadSampleFiles ((k % 2) == 0 ? shortSet : longSet);
            loads.fetch_add (1);
        } });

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
    loader.join();

    // 16 voices of at most 0.25 at a gain of at most 2.5.
    EXPECT_LE (largest, 16.0f * 0.25f * 2.5f);
    EXPECT_GT (voices, 0);
    EXPECT_GT (loads.load(), 10);
}
