#include "LayerChoice.h"
#include "TriggerFixtures.h"
#include "VelocityCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace corvane::test;
using namespace corvane::test::trigger;

namespace
{
const float velocityScale = std::pow (10.0f, -0.15f);

/** Kicks `spacing` apart, well outside each other's flam window. */
std::vector<float> kicks (const std::vector<float>& peaks, int spacing = ms (150))
{
    std::vector<Burst> bursts;

    for (size_t k = 0; k < peaks.size(); ++k)
        bursts.push_back ({ ms (40) + (int) k * spacing, peaks[k] });

    return burstTrain (ms (40) + (int) peaks.size() * spacing + ms (20), bursts, HitShape::kick, 0.006);
}

/** One layer of `count` round-robin samples. */
juce::Array<juce::File> roundRobinLayer (const TempFolder& folder, int count)
{
    std::vector<std::pair<juce::String, juce::AudioBuffer<float>>> samples;

    for (int k = 0; k < count; ++k)
        samples.push_back ({ "snare_v1_rr" + juce::String (k + 1) + ".wav", constantBuffer (1, 2000, 0.1f + 0.1f * (float) k) });

    return writeSamples (folder, samples);
}

/** Measured peak of each fired hit, from the history frames (one hit per frame). */
std::vector<float> measuredPeaks (NewProjectAudioProcessor& p)
{
    std::vector<float> peaks;

    for (const auto& f : drainHistory (p))
        if (f.fired)
            peaks.push_back (f.velocity);

    return peaks;
}

/** Layer loudness in tag order that rises steeply from layer to layer, so a hit between two
    layers plays the nearer one scaled by a ratio well away from 1. */
const std::vector<float> risingKit { 0.05f, 0.15f, 0.45f, 1.0f };

/** The history frames of fired hits, one per hit. */
std::vector<HitHistoryFrame> firedFrames (NewProjectAudioProcessor& p)
{
    std::vector<HitHistoryFrame> fired;

    for (const auto& f : drainHistory (p))
        if (f.fired)
            fired.push_back (f);

    return fired;
}

/** A velocity-tagged kit with three round robins per layer, at the given loudness per layer
    (in tag order). */
juce::Array<juce::File> taggedKit (const TempFolder& folder, const std::vector<float>& loudness)
{
    std::vector<std::pair<juce::String, juce::AudioBuffer<float>>> samples;

    for (int l = 0; l < (int) loudness.size(); ++l)
        for (int k = 1; k <= 3; ++k)
            samples.push_back ({ "snare_v" + juce::String (l + 1) + "_rr" + juce::String (k) + ".wav",
                                 constantBuffer (1, 2000, loudness[(size_t) l]) });

    return writeSamples (folder, samples);
}

/** The same hit every `spacing` samples: a 3 kHz ring with a sharp start. With the input
    high-pass at 300 Hz the filters have settled before the next hit, so every hit measures the
    same peak, bit for bit. */
std::vector<float> steadyHits (int count, float peak, int spacing = ms (60))
{
    std::vector<float> hit ((size_t) ms (30));

    for (size_t i = 0; i < hit.size(); ++i)
    {
        const double t = (double) i / rate;
        hit[i] = (float) (std::exp (-t / 0.004) * std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * t));
    }

    const float scale = peak / *std::max_element (hit.begin(), hit.end());
    std::vector<float> signal ((size_t) (ms (40) + count * spacing + ms (20)), 0.0f);

    for (int k = 0; k < count; ++k)
        for (size_t i = 0; i < hit.size(); ++i)
            signal[(size_t) (ms (40) + k * spacing) + i] = scale * hit[i];

    return signal;
}

/** The level-interpolation ratio a fired hit's frame implies (velocity curve at 0). */
float interpolationRatioOf (const HitHistoryFrame& f, float leveling, const std::vector<float>& levels)
{
    const int layers = (int) levels.size();

    if (layers <= 1)
        return 1.0f;

    const float x = std::min ((1.0f - leveling) * f.position + leveling, 1.0f);
    return corvane::levelInterpolationRatio (levels, corvane::layerPositionFor (x, layers));
}
} // namespace

TEST (HitToVoice, SteadinessHoldsTheGainOfNearlyEqualHitsWithinFourPercent)
{
    struct Case
    {
        float first, second;
        bool held; // the second peak is within 0.88..1.14 of the first
    };

    const Case cases[] = {
        { 0.50f, 0.52f, true },
        { 0.50f, 0.56f, true },  // held at +4 %
        { 0.50f, 0.46f, true },  // held at -4 %
        { 0.50f, 0.62f, false }, // ratio 1.24: free
        { 0.50f, 0.40f, false },
    };

    // With two layers (the hits fall a third of the way up) each hit's own level-interpolation
    // ratio comes on top of the held gain: the hold compares the gains before it.
    for (const int layers : { 1, 2 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (layers) + " layers, " + juce::String (c.first) + " then " + juce::String (c.second));
            ProcessorHarness h (rate);
            TempFolder folder;
            const auto files = layers == 1 ? writeSamples (folder, { { "one.wav", constantBuffer (1, 3000, 0.5f) } })
                                           : taggedKit (folder, { 0.4f, 1.0f });
            ASSERT_TRUE (h.processor().loadSampleFiles (files));
            const auto levels = h.processor().getLayerSet()->levels;

            const auto log = run (h, kicks ({ c.first, c.second }));
            const auto frames = firedFrames (h.processor());
            ASSERT_EQ (log.voices.size(), 2u);
            ASSERT_EQ (frames.size(), 2u);

            // No leveling: the gain is the measured peak at -3 dB, times the layer's ratio.
            const float r1 = interpolationRatioOf (frames[0], 0.0f, levels);
            const float r2 = interpolationRatioOf (frames[1], 0.0f, levels);
            ASSERT_TRUE (layers == 1 || std::abs (r1 - 1.0f) > 0.15f) << r1;

            const float g1 = velocityScale * frames[0].velocity;
            const float free = velocityScale * frames[1].velocity;
            EXPECT_EQ (log.voices[0].gain, r1 * g1);

            const float ratio = frames[1].velocity / frames[0].velocity;
            ASSERT_EQ (ratio >= 0.88f && ratio <= 1.14f, c.held) << ratio;

            if (c.held)
            {
                const float g2 = std::clamp (free, g1 * 0.96f, g1 * 1.04f);
                EXPECT_EQ (log.voices[1].gain, r2 * g2);
                EXPECT_LE (std::abs (g2 / g1 - 1.0f), 0.04f + 1.0e-6f);
            }
            else
            {
                EXPECT_EQ (log.voices[1].gain, r2 * free);
            }
        }
}

TEST (HitToVoice, FlamIsExemptFromSteadiness)
{
    ProcessorHarness h (rate);
    TempFolder folder;
    ASSERT_TRUE (h.processor().loadSampleFiles (writeSamples (folder, { { "one.wav", constantBuffer (1, 3000, 0.5f) } })));
    h.setParameter ("retrigger", 5.0f);

    const auto log = run (h, kicks ({ 0.5f, 0.56f }, ms (26)));
    const auto peaks = measuredPeaks (h.processor());
    ASSERT_EQ (log.voices.size(), 2u);
    ASSERT_EQ (peaks.size(), 2u);
    ASSERT_LE (log.hits[1] - log.hits[0], ms (35));

    EXPECT_EQ (log.voices[1].gain, velocityScale * peaks[1]);
}

TEST (HitToVoice, LevelingAtOnePlaysEveryHitOnTheTopLayerAtFullGain)
{
    ProcessorHarness h (rate);
    TempFolder folder;
    ASSERT_TRUE (h.processor().loadSampleFiles (writeSamples (folder, { { "tom_v1.wav", constantBuffer (1, 3000, 0.1f) },
                                                                        { "tom_v2.wav", constantBuffer (1, 3000, 0.3f) },
                                                                        { "tom_v3.wav", constantBuffer (1, 3000, 0.9f) } })));
    h.setParameter ("leveling", 1.0f);

    const auto log = run (h, kicks ({ 0.45f, 0.9f, 0.5f, 0.6f, 0.7f, 1.0f }));
    ASSERT_EQ (log.voices.size(), 6u);

    for (const auto& v : log.voices)
    {
        EXPECT_EQ (v.layer, 2);
        EXPECT_NEAR (v.gain, 1.0f, 1.0e-6f);
    }
}

TEST (HitToVoice, LayerAndGainFollowTheMeasuredPeakThroughTheCurve)
{
    const float curves[] = { 0.0f, 0.6f, -0.6f };

    for (const float curve : curves)
    {
        SCOPED_TRACE (juce::String ("curve ") + juce::String (curve));
        ProcessorHarness h (rate);
        TempFolder folder;
        ASSERT_TRUE (h.processor().loadSampleFiles (writeSamples (folder, { { "hat_v1.wav", constantBuffer (1, 3000, 0.1f) },
                                                                            { "hat_v2.wav", constantBuffer (1, 3000, 0.25f) },
                                                                            { "hat_v3.wav", constantBuffer (1, 3000, 0.5f) },
                                                                            { "hat_v4.wav", constantBuffer (1, 3000, 1.0f) } })));
        h.setParameter ("velocityCurve", curve);
        const auto levels = h.processor().getLayerSet()->levels;

        // Each peak at least 30 % from the one before, so steadiness never acts.
        const auto log = run (h, kicks ({ 0.4f, 0.55f, 0.75f, 1.0f, 1.3f, 0.7f, 0.45f }));
        const auto frames = drainHistory (h.processor());
        ASSERT_EQ (log.voices.size(), 7u);

        size_t k = 0;
        std::set<int> layersUsed;

        for (const auto& f : frames)
        {
            if (! f.fired)
                continue;

            ASSERT_LT (k, log.voices.size());
            const auto& v = log.voices[k++];

            // The frame shows the measured peak and the position m (both at most 1).
            const auto place = corvane::layerPositionFor (corvane::applyVelocityCurve (f.position, curve), 4);
            EXPECT_EQ (v.layer, place.index) << "hit " << k;
            EXPECT_EQ (f.layer, place.index) << "hit " << k;
            layersUsed.insert (v.layer);

            if (f.velocity < 1.0f)
            {
                const float g = std::min (velocityScale * f.velocity, 1.2f);
                EXPECT_EQ (v.gain, corvane::levelInterpolationRatio (levels, place) * g) << "hit " << k;
            }
        }

        EXPECT_EQ (k, log.voices.size());
        EXPECT_GE (layersUsed.size(), curve == 0.0f ? 3u : 2u);
    }
}

TEST (HitToVoice, CycleModePlaysTheLayersSamplesInTurn)
{
    ProcessorHarness h (rate);
    TempFolder folder;
    ASSERT_TRUE (h.processor().loadSampleFiles (roundRobinLayer (folder, 3)));

    const auto log = run (h, kicks (std::vector<float> (7, 0.6f)));
    EXPECT_EQ (sampleSequence (log), (std::vector<int> { 0, 1, 2, 0, 1, 2, 0 }));
    EXPECT_EQ (h.processor().voices().roundRobinCounter (0), 7);
    EXPECT_EQ (h.processor().voices().roundRobinLast (0), 0);
}

TEST (HitToVoice, RoundRobinRestartsOnlyOnTheResetsItsModeAllows)
{
    enum class Event
    {
        publish,
        prepare,
        transportStart,
        longSilence,
        shortSilence
    };

    struct Case
    {
        const char* name;
        Event event;
        float rrReset; // 0 Off, 1 Host Transport, 2 Threshold Timeout
        bool restarts;
    };

    const Case cases[] = {
        { "publish, Off", Event::publish, 0.0f, true },
        { "prepare, Off", Event::prepare, 0.0f, true },
        { "transport, Host Transport", Event::transportStart, 1.0f, true },
        { "transport, Off", Event::transportStart, 0.0f, false },
        { "transport, Threshold Timeout", Event::transportStart, 2.0f, false },
        { "1 s silence, Threshold Timeout", Event::longSilence, 2.0f, true },
        { "1 s silence, Off", Event::longSilence, 0.0f, false },
        { "1 s silence, Host Transport", Event::longSilence, 1.0f, false },
        { "0.1 s silence, Threshold Timeout", Event::shortSilence, 2.0f, false }, // 0.3 s since the last voice
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness h (rate);
        TempFolder folder;
        const auto files = roundRobinLayer (folder, 3);
        ASSERT_TRUE (h.processor().loadSampleFiles (files));
        h.setParameter ("rrReset", c.rrReset);
        h.playHead().playing = true;
        h.playHead().timeInSamples = 0;

        const auto before = run (h, kicks ({ 0.6f, 0.6f }));
        ASSERT_EQ (sampleSequence (before), (std::vector<int> { 0, 1 }));

        switch (c.event)
        {
            case Event::publish:
                ASSERT_TRUE (h.processor().loadSampleFiles (files));
                break;
            case Event::prepare:
                h.prepare (rate);
                break;
            case Event::transportStart:
                h.playHead().playing = false;
                run (h, std::vector<float> (64, 0.0f));
                h.playHead().playing = true;
                break;
            case Event::longSilence:
                run (h, std::vector<float> ((size_t) ms (1000), 0.0f));
                break;
            case Event::shortSilence:
                run (h, std::vector<float> ((size_t) ms (100), 0.0f));
                break;
        }

        const auto after = run (h, kicks ({ 0.6f }));
        ASSERT_EQ (after.voices.size(), 1u);
        EXPECT_EQ (after.voices[0].sample, c.restarts ? 0 : 2);
    }
}

TEST (HitToVoice, ThresholdTimeoutResetsExactlyAfterPoint45SecondsWithoutAVoice)
{
    ProcessorHarness h (rate);
    TempFolder folder;
    ASSERT_TRUE (h.processor().loadSampleFiles (roundRobinLayer (folder, 3)));
    h.setParameter ("rrReset", 2.0f);
    auto& p = h.processor();

    // Sample by sample, so the block that starts the voice is the sample it starts on.
    const int length = ms (60);
    const auto log = run (h, burstTrain (length, { { ms (15), 0.6f } }, HitShape::kick, 0.006), 1);
    ASSERT_EQ (log.voices.size(), 1u);
    const int started = log.voices[0].seenAt;

    const int timeout = 21600; // max (1, round (48000 x 0.45))
    run (h, std::vector<float> ((size_t) (started + timeout - 1 - (length - 1)), 0.0f), 4096);
    EXPECT_EQ (p.voices().roundRobinLast (0), 0);
    EXPECT_EQ (p.voices().roundRobinCounter (0), 1);

    run (h, std::vector<float> (1, 0.0f));
    EXPECT_EQ (p.voices().roundRobinLast (0), -1);
    EXPECT_EQ (p.voices().roundRobinCounter (0), 0);
}

TEST (HitToVoice, RandomModesDrawFromXorshiftAndNoRepeatNeverRepeats)
{
    const auto xorshift = [] (std::uint32_t& s) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };

    const auto pick = [&] (std::uint32_t& s, int n) { return (int) (((std::uint64_t) n * xorshift (s)) >> 32); };

    struct Case
    {
        float mode; // 1 Random, 2 Random No-Repeat
        int samples;
    };

    const Case cases[] = { { 1.0f, 3 }, { 1.0f, 2 }, { 2.0f, 2 }, { 2.0f, 3 }, { 2.0f, 4 }, { 2.0f, 1 }, { 1.0f, 1 } };
    constexpr int hits = 10;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("mode ") + juce::String (c.mode) + ", " + juce::String (c.samples) + " samples");
        ProcessorHarness h (rate);
        TempFolder folder;
        ASSERT_TRUE (h.processor().loadSampleFiles (roundRobinLayer (folder, c.samples)));
        h.setParameter ("rrMode", c.mode);

        const std::uint32_t seed = 0x2545F491u;
        h.processor().voices().setRandomState (seed);

        // Expected picks: Random draws every time (but not for one sample); No-Repeat draws
        // for its first pick, alternates two samples without drawing, and skips the last
        // pick among more.
        std::uint32_t state = seed;
        std::vector<int> expected;
        int last = -1;

        for (int k = 0; k < hits; ++k)
        {
            int next = 0;

            if (c.samples <= 1)
                next = 0;
            else if (c.mode == 1.0f || last < 0)
                next = pick (state, c.samples);
            else if (c.samples == 2)
                next = 1 - last;
            else
            {
                const int r = pick (state, c.samples - 1);
                next = r < last ? r : r + 1;
            }

            expected.push_back (next);
            last = next;
        }

        const auto log = run (h, kicks (std::vector<float> (hits, 0.6f)));
        const auto seq = sampleSequence (log);
        EXPECT_EQ (seq, expected);
        EXPECT_EQ (h.processor().voices().randomState(), state);

        if (c.mode == 2.0f && c.samples > 1)
        {
            for (size_t k = 1; k < seq.size(); ++k)
                EXPECT_NE (seq[k], seq[k - 1]);
        }
    }
}

TEST (HitToVoice, SeventeenthOverlappingHitCutsTheOldestVoice)
{
    ProcessorHarness h (rate);
    TempFolder folder;
    ASSERT_TRUE (h.processor().loadSampleFiles (writeSamples (folder, { { "long.wav", constantBuffer (1, ms (2000), 0.05f) } })));
    auto& p = h.processor();

    const auto log = run (h, kicks (std::vector<float> (18, 0.6f), ms (50)));
    ASSERT_EQ (log.voices.size(), 18u);

    // The first 16 fill the slots in order.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ (log.voices[(size_t) k].slot, k);

    // The 17th and 18th take the slots of the two oldest, serials 1 and 2.
    EXPECT_EQ (log.voices[16].slot, log.voices[0].slot);
    EXPECT_EQ (log.voices[17].slot, log.voices[1].slot);

    std::vector<std::uint64_t> serials;

    for (int v = 0; v < NewProjectAudioProcessor::numVoices; ++v)
    {
        EXPECT_TRUE (p.voices().voice (v).active);
        serials.push_back (p.voices().voice (v).serial);
    }

    std::sort (serials.begin(), serials.end());

    for (size_t k = 0; k < serials.size(); ++k)
        EXPECT_EQ (serials[k], log.voices[0].serial + 2 + k);
}

TEST (HitToVoice, PartialLevelingPullsEachHitTowardsTheSmoothedPeakBeforeItsGainAndLayer)
{
    // Replays the measured peaks through the leveling memory (rising 0.28, falling 0.08, moved
    // after use), the -3 dB gain with steadiness (held to the last gain as the hold left it), the pull of the gain and position towards full
    // and the level interpolation, and expects the engine's gain, layer and position bit for bit.
    struct Case
    {
        const char* name;
        int layers;
        float leveling;
        float curve;
    };

    const Case cases[] = { { "three layers", 3, 0.2f, 0.3f }, { "one layer", 1, 0.35f, 0.0f } };
    const std::vector<float> peaks { 0.45f, 0.85f, 0.5f, 0.7f, 0.72f, 0.45f, 0.9f, 0.6f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness h (rate);
        TempFolder folder;
        std::vector<std::pair<juce::String, juce::AudioBuffer<float>>> samples;

        for (int l = 1; l <= c.layers; ++l)
            samples.push_back ({ "tom_v" + juce::String (l) + ".wav", constantBuffer (1, 3000, 0.3f * (float) l) });

        ASSERT_TRUE (h.processor().loadSampleFiles (writeSamples (folder, samples)));
        h.setParameter ("leveling", c.leveling);
        h.setParameter ("velocityCurve", c.curve);
        const auto levels = h.processor().getLayerSet()->levels;
        const float leveling = h.getParameter ("leveling"); // as snapped to the parameter's steps
        const float curve = h.getParameter ("velocityCurve");

        const auto log = run (h, kicks (peaks));
        const auto frames = drainHistory (h.processor());
        ASSERT_EQ (log.voices.size(), peaks.size());

        float memory = 0.0f, lastPeak = 0.0f, lastGain = 0.0f;
        bool memoryValid = false, hasLast = false;
        size_t k = 0;

        for (const auto& f : frames)
        {
            if (! f.fired)
                continue;

            ASSERT_LT (f.velocity, 1.0f); // the frame then holds the peak itself
            const float p = f.velocity;
            const float amount = leveling;
            float e = memoryValid && amount > 0.0f ? (memory - p) * amount + p : p;

            if (memoryValid)
                memory = (p - memory) * (p > memory ? 0.28f : 0.08f) + memory;
            else
                memory = p;

            memoryValid = true;
            e = std::clamp (e, 0.0f, 1.5f);

            float g = std::min (velocityScale * e, 1.2f);

            if (hasLast)
            {
                const float r = e / std::max (lastPeak, 0.0001f);

                if (r >= 0.88f && r <= 1.14f)
                    g = std::clamp (g, lastGain * 0.96f, lastGain * 1.04f);
            }

            lastGain = g; // the next hit is held to the gain at this stage
            g = c.layers > 1 ? g + (1.0f - g) * amount : (1.0f - amount) * std::min (g, 1.0f) + amount;

            const float m = std::min (e, 1.0f);
            const float towardsFull = c.layers > 1 ? amount : 0.0f;
            const float x = std::min ((1.0f - towardsFull) * m + towardsFull, 1.0f);
            const auto place = corvane::layerPositionFor (corvane::applyVelocityCurve (x, curve), c.layers);

            if (c.layers > 1)
                g = corvane::levelInterpolationRatio (levels, place) * g;

            const auto& v = log.voices[k++];
            EXPECT_EQ (f.position, m) << "hit " << k;
            EXPECT_EQ (v.layer, place.index) << "hit " << k;
            EXPECT_EQ (v.gain, g) << "hit " << k;

            lastPeak = e;
            hasLast = true;
        }

        EXPECT_EQ (k, peaks.size());
    }
}

TEST (HitToVoice, SteadyHitsKeepTheFirstHitsGainWhateverTheLevelInterpolation)
{
    // Every hit of a run has the same peak, placed just above or just below a layer so that
    // its level-interpolation ratio is well away from 1. Were the hold to compare a gain before
    // the ratio with one after it, each hit would take the last one's ratio again: a runaway
    // with a ratio above 1, a fade with one below.
    const std::vector<float> tagsOutOfOrder { 0.2f, 0.9f, 0.3f, 1.0f };

    struct Case
    {
        const char* name;
        std::vector<float> loudness;
        float leveling;
        float peak;
        bool ratioAboveOne;
    };

    const Case cases[] = {
        { "rising kit, ratio > 1", risingKit, 0.0f, 0.41f, true },
        { "rising kit, ratio < 1", risingKit, 0.0f, 0.505f, false },
        { "rising kit, leveling, ratio > 1", risingKit, 0.3f, 0.61f, true },
        { "rising kit, leveling, ratio < 1", risingKit, 0.3f, 0.34f, false },
        { "tags out of order, ratio > 1", tagsOutOfOrder, 0.0f, 0.55f, true },
        { "tags out of order, ratio < 1", tagsOutOfOrder, 0.0f, 0.425f, false },
        { "tags out of order, leveling, ratio > 1", tagsOutOfOrder, 0.3f, 0.38f, true },
    };

    const float rrModes[] = { 0.0f, 1.0f, 2.0f };
    const int runs[] = { 2, 10, 1000 };

    for (const auto& c : cases)
        for (const float rrMode : rrModes)
            for (const int hits : runs)
            {
                SCOPED_TRACE (juce::String (c.name) + ", RR mode " + juce::String (rrMode) + ", " + juce::String (hits) + " hits");
                ProcessorHarness h (rate);
                TempFolder folder;
                ASSERT_TRUE (h.processor().loadSampleFiles (taggedKit (folder, c.loudness)));
                h.setParameter ("leveling", c.leveling);
                h.setParameter ("rrMode", rrMode);
                h.setParameter ("inputHPF", 300.0f);
                const auto levels = h.processor().getLayerSet()->levels;
                const float leveling = h.getParameter ("leveling");

                // In stretches the history ring holds, draining it after each.
                const auto input = steadyHits (hits, c.peak);
                constexpr size_t stretch = 512 * 64;
                std::vector<VoiceStart> voices;
                std::vector<HitHistoryFrame> fired;

                for (size_t start = 0; start < input.size(); start += stretch)
                {
                    const auto end = std::min (input.size(), start + stretch);
                    const auto log = run (h, std::vector<float> (input.begin() + (long) start, input.begin() + (long) end), 512);
                    voices.insert (voices.end(), log.voices.begin(), log.voices.end());
                    const auto frames = firedFrames (h.processor());
                    fired.insert (fired.end(), frames.begin(), frames.end());
                }

                ASSERT_EQ (voices.size(), (size_t) hits);
                ASSERT_EQ (fired.size(), (size_t) hits);

                for (const auto& f : fired)
                    ASSERT_EQ (f.velocity, fired.front().velocity) << "the hits must be of equal strength";

                const float ratio = interpolationRatioOf (fired.front(), leveling, levels);
                ASSERT_EQ (ratio > 1.0f, c.ratioAboveOne) << ratio;
                ASSERT_GT (std::abs (ratio - 1.0f), 0.15f) << ratio;

                float loudest = 0.0f;

                for (const auto& v : voices)
                    loudest = std::max (loudest, v.gain);

                EXPECT_EQ (voices.back().gain, voices.front().gain);
                EXPECT_LE (loudest, 3.0f);
            }
}
