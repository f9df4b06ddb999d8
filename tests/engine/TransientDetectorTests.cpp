#include "TriggerFixtures.h"

#include <gtest/gtest.h>

using namespace corvane::test;
using namespace corvane::test::trigger;

namespace
{
constexpr int peakSearchSamples = 384; // 8 ms at 48 kHz

/** One long impulse sample: each voice shows in the output as a single sample at its start. */
void loadImpulse (ProcessorHarness& h, const TempFolder& folder)
{
    ASSERT_TRUE (h.processor().loadSampleFiles (writeSamples (folder, { { "click.wav", impulseSample (4000) } })));
}

/** Two velocity layers: with "leveling" at 1 every non-flam hit plays at gain 1, a flam not. */
void loadTwoLayers (ProcessorHarness& h, const TempFolder& folder)
{
    ASSERT_TRUE (h.processor().loadSampleFiles (writeSamples (folder, { { "tom_v1.wav", constantBuffer (1, 4000, 0.2f) },
                                                                        { "tom_v2.wav", constantBuffer (1, 4000, 0.6f) } })));
}

std::vector<int> nonZeroSamples (const std::vector<float>& signal)
{
    std::vector<int> at;

    for (int i = 0; i < (int) signal.size(); ++i)
        if (signal[(size_t) i] != 0.0f)
            at.push_back (i);

    return at;
}
} // namespace

TEST (TransientDetector, FindsEveryHitOfASpacedTrainAndStartsOneVoiceEach)
{
    for (const auto shape : { HitShape::kick, HitShape::noise })
    {
        SCOPED_TRACE (shape == HitShape::kick ? "kicks" : "noise bursts");
        ProcessorHarness h (rate);
        TempFolder folder;
        loadImpulse (h, folder);

        std::vector<Burst> bursts;

        for (int k = 0; k < 12; ++k)
            bursts.push_back ({ ms (60) + k * ms (150) + (k * 37) % 101, 0.4f + 0.05f * (float) ((k * 5) % 12) });

        const auto log = run (h, burstTrain (ms (1900), bursts, shape));

        ASSERT_EQ (log.hits.size(), bursts.size());
        ASSERT_EQ (log.voices.size(), bursts.size());

        for (size_t k = 0; k < bursts.size(); ++k)
        {
            EXPECT_GE (log.hits[k], bursts[k].start) << "hit " << k;
            EXPECT_LT (log.hits[k], bursts[k].start + peakSearchSamples) << "hit " << k;
        }

        // The editor's feed tells the same story, one frame per hit.
        const auto frames = drainHistory (h.processor());
        EXPECT_EQ (countFrames (frames, &HitHistoryFrame::hit), (int) bursts.size());
        EXPECT_EQ (countFrames (frames, &HitHistoryFrame::fired), (int) bursts.size());
        EXPECT_EQ (countFrames (frames, &HitHistoryFrame::voiceStarted), (int) bursts.size());
    }
}

TEST (TransientDetector, HitsWithoutASampleSetAreReportedButNeverPending)
{
    ProcessorHarness h (rate);
    const auto log = run (h, burstTrain (ms (700), evenBursts (4, ms (50), ms (150))));

    EXPECT_EQ (log.hits.size(), 4u);
    EXPECT_TRUE (log.voices.empty());
    EXPECT_FALSE (h.processor().detector().hasPendingHit());

    const auto frames = drainHistory (h.processor());
    EXPECT_EQ (countFrames (frames, &HitHistoryFrame::hit), 4);
    EXPECT_EQ (countFrames (frames, &HitHistoryFrame::fired), 0);
}

TEST (TransientDetector, NoHitWhileTheRingFillsAfterATransportStart)
{
    struct Case
    {
        int burstStart;
        int firstHit; // -1: any sample from the end of the fill on
    };

    // Hits that begin during the fill are held back to the sample that completes it.
    const Case cases[] = {
        { 0, ringLength - 1 },
        { 200, ringLength - 1 },
        { 450, ringLength - 1 },
        { 470, -1 },
        { 600, -1 },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h (rate);
        TempFolder folder;
        loadImpulse (h, folder);

        // Some hits before the start, so the reset has state to clear.
        run (h, burstTrain (ms (400), evenBursts (2, ms (50), ms (150))));

        h.playHead().playing = true;
        h.playHead().timeInSamples = 0;
        const auto log = run (h, burstTrain (ms (100), { { c.burstStart, 0.8f } }), 16);

        ASSERT_EQ (log.hits.size(), 1u) << "burst at " << c.burstStart;

        if (c.firstHit >= 0)
            EXPECT_EQ (log.hits[0], c.firstHit) << "burst at " << c.burstStart;
        else
            EXPECT_GT (log.hits[0], ringLength - 1) << "burst at " << c.burstStart;
    }
}

TEST (TransientDetector, RetriggerZoneAndFlamRulesByTheNumbers)
{
    // Two short kicks `gap` ms apart. The second is either not found, found where it starts,
    // or held back to exactly the end of the 20 ms hold-off or of the 40 ms zone.
    enum Second
    {
        none,
        natural,
        atHoldOffEnd,
        atZoneEnd
    };

    struct Case
    {
        float retriggerMs;
        int gapMs;
        float sensitivity;
        Second second;
        bool flam;
    };

    const Case cases[] = {
        { 5.0f, 14, 0.5f, atHoldOffEnd, true }, // never closer than 20 ms, however low the setting
        { 5.0f, 26, 0.5f, natural, true },      // retrigger of 10 ms or less: no zone
        { 10.0f, 26, 0.5f, natural, true },
        { 5.0f, 38, 0.5f, natural, false }, // beyond the 35 ms flam window
        { 11.0f, 26, 0.5f, none, false },   // above 10 ms the 40 ms zone holds
        { 11.0f, 32, 0.5f, atZoneEnd, false },
        { 25.0f, 14, 0.5f, none, false },
        { 25.0f, 32, 0.5f, atZoneEnd, false },
        { 25.0f, 48, 0.5f, natural, false },
        { 5.0f, 26, 0.1f, none, false }, // low sensitivity keeps the zone even at 5 ms
        { 5.0f, 38, 0.1f, atZoneEnd, false },
        { 5.0f, 48, 0.1f, natural, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("retrigger ") + juce::String (c.retriggerMs) + " gap " + juce::String (c.gapMs) + " sensitivity " + juce::String (c.sensitivity));
        ProcessorHarness h (rate);
        TempFolder folder;
        loadTwoLayers (h, folder);
        h.setParameter ("retrigger", c.retriggerMs);
        h.setParameter ("sensitivity", c.sensitivity);
        h.setParameter ("leveling", 1.0f);

        const int first = ms (50);
        const int second = first + ms (c.gapMs);
        const auto log = run (h, burstTrain (ms (200), { { first, 0.8f }, { second, 0.8f } }, HitShape::kick, 0.006));

        ASSERT_GE (log.hits.size(), 1u);
        ASSERT_LT (log.hits[0] - first, 100);

        if (c.second == none)
        {
            EXPECT_EQ (log.hits.size(), 1u);
            continue;
        }

        ASSERT_EQ (log.hits.size(), 2u);
        const int interval = log.hits[1] - log.hits[0];

        if (c.second == atHoldOffEnd)
            EXPECT_EQ (interval, ms (20));
        else if (c.second == atZoneEnd)
            EXPECT_EQ (interval, ms (40));
        else
            EXPECT_TRUE (log.hits[1] >= second && log.hits[1] < second + 100) << log.hits[1] - second;

        // Leveling at 1 lifts every hit to full gain, except a flam, which keeps 85 % of its own level.
        ASSERT_EQ (log.voices.size(), 2u);
        EXPECT_NEAR (log.voices[0].gain, 1.0f, 1.0e-6f);

        if (c.flam)
            EXPECT_LT (log.voices[1].gain, 0.99f);
        else
            EXPECT_NEAR (log.voices[1].gain, 1.0f, 1.0e-6f);
    }
}

TEST (TransientDetector, HoldWindowForgetsTheLastHitAfterTheHoldLimit)
{
    struct Case
    {
        float retriggerMs;
        int holdLimit; // max (2 x retrigger samples, 80 ms)
    };

    const Case cases[] = { { 5.0f, 3840 }, { 25.0f, 3840 }, { 50.0f, 4800 }, { 250.0f, 24000 } };

    for (const auto& c : cases)
    {
        ProcessorHarness h (rate);
        h.setParameter ("retrigger", c.retriggerMs);
        const int length = ms (60);
        const auto log = run (h, burstTrain (length, { { ms (20), 0.8f } }, HitShape::kick, 0.006));
        ASSERT_EQ (log.hits.size(), 1u);

        auto& p = h.processor();
        const int untilLimit = log.hits[0] + c.holdLimit - (length - 1);
        run (h, std::vector<float> ((size_t) untilLimit, 0.0f), 4096);
        EXPECT_EQ (p.detector().samplesSinceHit(), c.holdLimit) << c.retriggerMs;

        run (h, std::vector<float> (1, 0.0f));
        EXPECT_EQ (p.detector().samplesSinceHit(), -1) << c.retriggerMs;
    }
}

TEST (TransientDetector, VoiceStartsOnTheSampleWhereTheHitsOnsetLeavesTheDelayedDry)
{
    struct Case
    {
        int inputs;
        int blockSize;
    };

    const Case cases[] = { { 1, 512 }, { 1, 64 }, { 1, 1 }, { 1, 333 }, { 2, 96 } };

    std::vector<Burst> bursts;

    for (int k = 0; k < 6; ++k)
        bursts.push_back ({ ms (40) + k * ms (120) + k * 13, 0.3f + 0.12f * (float) k });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputs) + " inputs, blocks of " + juce::String (c.blockSize));

        // The first `count` hits; on two inputs the right one carries them a little softer.
        const auto input = [&] (size_t count) {
            const auto mono = burstTrain (ms (800), { bursts.begin(), bursts.begin() + (long) count });
            Signal in (1, mono);

            if (c.inputs == 2)
            {
                in.push_back (mono);

                for (auto& x : in[1])
                    x *= 0.7f;
            }

            return in;
        };

        const auto render = [&] (float mix, size_t count) {
            ProcessorHarness h (rate, c.inputs, c.blockSize);
            TempFolder folder;
            loadImpulse (h, folder);
            h.setParameter ("mix", mix);
            return run (h, input (count), c.blockSize);
        };

        // A hit's onset in the delayed dry is the first sample where the dry differs from the
        // dry of the same input without that hit.
        const auto dry = render (0.0f, bursts.size());
        std::vector<int> dryOnsets;

        for (size_t k = 0; k < bursts.size(); ++k)
        {
            const auto before = render (0.0f, k);
            int onset = -1;

            for (int i = 0; i < (int) dry.output[0].size() && onset < 0; ++i)
                if (dry.output[0][(size_t) i] != before.output[0][(size_t) i])
                    onset = i;

            dryOnsets.push_back (onset);
            EXPECT_EQ (onset, bursts[k].start + ringLength);
        }

        // With an impulse sample and no dry, the output is one sample per voice, at its onset.
        const auto wet = render (1.0f, bursts.size());
        EXPECT_EQ (nonZeroSamples (wet.output[0]), dryOnsets);
        ASSERT_EQ (wet.voices.size(), bursts.size());

        for (size_t k = 0; k < bursts.size(); ++k)
        {
            EXPECT_EQ (wet.voices[k].firstFrameAt, dryOnsets[k]);
            EXPECT_EQ (wet.output[0][(size_t) dryOnsets[k]], wet.voices[k].gain);
        }
    }
}

TEST (TransientDetector, BypassedBlockDropsAPendingHitSoItNeverFires)
{
    for (const bool bypassWhilePending : { false, true })
    {
        SCOPED_TRACE (bypassWhilePending ? "bypassed while pending" : "never bypassed");
        ProcessorHarness h (rate);
        TempFolder folder;
        loadImpulse (h, folder);
        h.setParameter ("mix", 1.0f);

        auto& p = h.processor();
        const auto input = burstTrain (ms (200), { { ms (40), 0.7f } });
        std::vector<float> output;
        juce::AudioBuffer<float> buffer (2, 1);
        bool wasPending = false;

        for (int i = 0; i < (int) input.size(); ++i)
        {
            // One bypassed sample right after the hit became pending; its output is the raw input.
            const bool bypass = bypassWhilePending && p.detector().hasPendingHit() && ! wasPending;
            wasPending = wasPending || p.detector().hasPendingHit();
            h.setParameter ("bypass", bypass ? 1.0f : 0.0f);
            buffer.clear();
            buffer.setSample (0, 0, input[(size_t) i]);
            h.processBlock (buffer);
            output.push_back (bypass ? 0.0f : buffer.getSample (0, 0));
        }

        ASSERT_TRUE (wasPending);
        EXPECT_FALSE (p.detector().hasPendingHit());
        EXPECT_EQ (nonZeroSamples (output).size(), bypassWhilePending ? 0u : 1u);
    }
}
