// The settled-silence shortcut must be invisible: a processor that takes it and one that always
// runs the full computation are driven with the same random session (silence long enough to
// settle, hits, near-silence, parameter moves, transport, bypass, auditions, sample loads, block
// sizes from 1 to 700) and must agree bit for bit on everything observable after every block.

#include "TriggerFixtures.h"

#include <gtest/gtest.h>

#include <string>

#include <cstring>
#include <random>

namespace
{
using namespace corvane::test;
using namespace corvane::test::trigger;
namespace pid = corvane::ParameterID;

// Compares bit patterns rather than values, so -0.0 against 0.0, denormal differences and NaNs all
// count as mismatches.
std::uint32_t bits (float v)
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

// Decays by e every 600 samples. The second channel runs at twice the frequency, so the two
// channels differ.
juce::AudioBuffer<float> decayingTone (int frames, float frequency)
{
    juce::AudioBuffer<float> b (2, frames);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, (float) (std::exp (-i / 600.0) * std::sin (frequency * i * (1 + c))));

    return b;
}

/** Two processors fed identically: one may take the shortcut, the other never does. */
class Twins
{
public:
    // Both take 700 as the third argument, the largest block the session feeds.
    Twins (double rate, int inputs) :
        shortcut (rate, inputs, 700), full (rate, inputs, 700)
    {
        full.processor().setSettledSilenceShortcut (false);
        // The same voice random seed makes every random choice in playback agree between the two
        // processors.
        shortcut.processor().voices().setRandomState (0x1234567u);
        full.processor().voices().setRandomState (0x1234567u);
    }

    void set (const juce::String& id, float value)
    {
        shortcut.setParameter (id, value);
        full.setParameter (id, value);
    }

    void transport (bool playing, std::optional<std::int64_t> time)
    {
        for (auto* h : { &shortcut, &full })
        {
            h->playHead().playing = playing;
            h->playHead().timeInSamples = time;
        }
    }

    void load (const juce::Array<juce::File>& files)
    {
        shortcut.processor().loadSampleFiles (files);
        full.processor().loadSampleFiles (files);
    }

    void audition (int layer, int sample)
    {
        shortcut.processor().requestAudition (layer, sample);
        full.processor().requestAudition (layer, sample);
    }

    /** One block of the signal from `start`; returns false (after a test failure) on any difference. */
    bool block (const Signal& input, int start, int n)
    {
        // At least two channels, so a mono session still has a second, output-only channel to
        // check.
        const int channels = std::max (shortcut.inputChannels, 2);
        juce::AudioBuffer<float> a (channels, n), b (channels, n);
        a.clear();

        for (int c = 0; c < shortcut.inputChannels; ++c)
            a.copyFrom (c, 0, input[(size_t) c].data() + start, n);

        // Garbage in the unused output channel must be cleared the same way.
        for (int c = shortcut.inputChannels; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                a.setSample (c, i, 0.25f);

        // The copy is taken after the garbage is written and before either processor runs, so both
        // start from identical buffers.
        b.makeCopyOf (a);

        // Read before the block is processed, so the count is of blocks that began in the settled
        // state.
        if (shortcut.processor().isSettledInSilence())
            ++settledBlocks;

        shortcut.processBlock (a);
        full.processBlock (b);
        ++blocks;
        return same (a, b);
    }

    int blocks = 0;
    int settledBlocks = 0;
    ProcessorHarness shortcut, full;

private:
    // Compares everything observable after a block: output samples, meters, the history frames
    // from this block, detector and voice counters, the random state, round-robin state for four
    // layers and every voice.
    bool same (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto& p = shortcut.processor();
        auto& q = full.processor();

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (bits (a.getSample (c, i)) != bits (b.getSample (c, i)))
                {
                    ADD_FAILURE() << "block " << blocks << " channel " << c << " sample " << i << ": "
                                  << a.getSample (c, i) << " vs " << b.getSample (c, i);
                    return false;
                }

        float inA, outA, inB, outB;
        p.getMeterLevels (inA, outA);
        q.getMeterLevels (inB, outB);
        EXPECT_EQ (bits (inA), bits (inB)) << "block " << blocks;
        EXPECT_EQ (bits (outA), bits (outB)) << "block " << blocks;

        // Draining empties each history, so every block compares only the frames it added.
        const auto framesA = drainHistory (p);
        const auto framesB = drainHistory (q);
        EXPECT_EQ (framesA.size(), framesB.size()) << "block " << blocks;

        for (size_t k = 0; k < std::min (framesA.size(), framesB.size()); ++k)
        {
            const auto& x = framesA[k];
            const auto& y = framesB[k];
            EXPECT_TRUE (bits (x.level) == bits (y.level) && x.hit == y.hit && bits (x.velocity) == bits (y.velocity)
                         && bits (x.position) == bits (y.position) && x.fired == y.fired
                         && x.voiceStarted == y.voiceStarted && x.layer == y.layer && x.sample == y.sample)
                << "block " << blocks << " frame " << k;
        }

        EXPECT_TRUE (p.hasSameSignalStateAs (q)) << "block " << blocks;
        EXPECT_EQ (p.detector().samplesSinceHit(), q.detector().samplesSinceHit()) << "block " << blocks;
        EXPECT_EQ (p.voices().samplesSinceVoiceStart(), q.voices().samplesSinceVoiceStart()) << "block " << blocks;
        EXPECT_EQ (p.detector().hasPendingHit(), q.detector().hasPendingHit()) << "block " << blocks;
        EXPECT_EQ (p.voices().isAuditionPending(), q.voices().isAuditionPending()) << "block " << blocks;
        EXPECT_EQ (p.voices().randomState(), q.voices().randomState()) << "block " << blocks;

        for (int l = 0; l < 4; ++l)
        {
            EXPECT_EQ (p.voices().roundRobinLast (l), q.voices().roundRobinLast (l)) << "block " << blocks;
            EXPECT_EQ (p.voices().roundRobinCounter (l), q.voices().roundRobinCounter (l)) << "block " << blocks;
        }

        for (int v = 0; v < NewProjectAudioProcessor::numVoices; ++v)
        {
            const auto& x = p.voices().voice (v);
            const auto& y = q.voices().voice (v);
            EXPECT_TRUE (x.active == y.active && x.position == y.position && x.layer == y.layer
                         && x.sample == y.sample && bits (x.gain) == bits (y.gain) && x.delay == y.delay)
                << "block " << blocks << " voice " << v;
        }

        // HasFailure covers the whole test so far, so any earlier mismatch, EXPECTs included,
        // makes this false and ends the session.
        return ! ::testing::Test::HasFailure();
    }
};

struct Session
{
    double rate;
    int inputs;
    std::uint32_t seed;
};

void runRandomSession (const Session& session)
{
    Twins twins (session.rate, session.inputs);
    std::mt19937 random (session.seed);
    const auto uniform = [&] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); };
    const auto chance = [&] (float p) { return uniform (0.0f, 1.0f) < p; };
    const auto seconds = [&] (float s) { return (int) (s * (float) session.rate); };

    TempFolder folder;
    const auto files = writeSamples (folder, { { "tone_v1.wav", decayingTone (3000, 0.05f) },
                                               { "tone_v2.wav", decayingTone (5000, 0.02f) },
                                               { "other_v1.wav", decayingTone (800, 0.11f) } });
    // Three samples under two names, so auditions and round robin have more than one layer and
    // sample to choose from.
    twins.load (files);
    twins.set (pid::mix, 0.7f);

    bool playing = false;
    std::int64_t time = 0;

    for (int segment = 0; segment < 70; ++segment)
    {
        // Events between segments.
        if (chance (0.3f))
        {
            // One of nine parameters is picked at random. The lookup below falls back to the first
            // table entry if the id is not listed.
            const auto id = std::array<const char*, 9> { pid::detail, pid::sensitivity, pid::retrigger, pid::mix,
                                                         pid::output, pid::inputHPF, pid::inputLPF, pid::leveling,
                                                         pid::phaseInvert }[(size_t) (random() % 9)];
            const auto* spec = &corvane::parameterTable[0];

            for (const auto& s : corvane::parameterTable)
                if (juce::String (s.id) == id)
                    spec = &s;

            // A toggle gets 0 or 1; any other parameter gets a uniform value across its range.
            twins.set (id, spec->kind == corvane::ParameterKind::toggle ? (float) (random() % 2)
                                                                        : uniform (spec->start, spec->end));
        }

        if (chance (0.1f))
            twins.set (pid::rrReset, (float) (random() % 3));

        if (chance (0.15f))
        {
            // A stopped transport always starts. A playing one keeps playing 30% of the time,
            // otherwise it stops.
            playing = ! playing || chance (0.3f);
            // A playing transport jumps back 5000 samples half the time, like a loop. Otherwise
            // time moves on by 100.
            time = playing && chance (0.5f) ? time - 5000 : time + 100;
            twins.transport (playing, time);
        }

        // Bypass turns on 6% of the time. Otherwise it turns off in 30% of the remaining cases, so
        // some stretches stay bypassed.
        if (chance (0.06f))
            twins.set (pid::bypass, 1.0f);
        else if (chance (0.3f))
            twins.set (pid::bypass, 0.0f);

        if (chance (0.1f))
            twins.audition ((int) (random() % 3), (int) (random() % 2));

        // Reloads either all three files or only the third, which changes the layer set between
        // segments.
        if (chance (0.04f))
            twins.load (chance (0.5f) ? files : juce::Array<juce::File> { files[2] });

        // The segment's signal.
        const int kind = (int) (random() % 10);
        int length = 0;
        Signal input ((size_t) session.inputs);

        if (kind < 5)
            length = seconds (chance (0.3f) ? uniform (8.0f, 14.0f) : uniform (0.05f, 3.0f)); // silence
        else
            length = seconds (uniform (0.05f, 0.6f));

        for (auto& channel : input)
            channel.assign ((size_t) length, 0.0f);

        for (int c = 0; c < session.inputs; ++c)
        {
            auto& x = input[(size_t) c];

            if (kind >= 5 && kind < 8)
                addNoiseBurst (x, (int) (random() % (unsigned) std::max (length / 2, 1)), uniform (0.05f, 1.0f), 0.02f,
                               session.rate, random());
            else if (kind == 8 && ! x.empty())
                x[(size_t) (random() % x.size())] = chance (0.5f) ? -0.0f : std::numeric_limits<float>::denorm_min();
            else if (kind == 9 && ! x.empty())
                x[(size_t) (random() % x.size())] = uniform (-1e-30f, 1e-30f);
        }

        for (int start = 0; start < length;)
        {
            // Block sizes run from 1 to 700, clipped to what is left of the segment.
            const int n = std::min (1 + (int) (random() % 700), length - start);

            if (! twins.block (input, start, n))
                return;

            start += n;

            // Transport time advances only while playing, like a host play head.
            if (playing)
                time += n;
        }
    }

    // The session must have reached the shortcut often, or it shows nothing.
    EXPECT_GT (twins.settledBlocks, twins.blocks / 20) << twins.blocks << " blocks";
}

class SettledSilence : public ::testing::TestWithParam<Session>
{
};

TEST_P (SettledSilence, ShortcutMatchesTheFullComputationBitForBit)
{
    runRandomSession (GetParam());
}

INSTANTIATE_TEST_SUITE_P (Sessions, SettledSilence,
                          ::testing::Values (Session { 48000.0, 1, 1 }, Session { 48000.0, 2, 2 },
                                             Session { 44100.0, 1, 3 }, Session { 96000.0, 2, 4 },
                                             Session { 22050.0, 2, 5 }, Session { 192000.0, 1, 6 }),
                          [] (const ::testing::TestParamInfo<Session>& param) {
                              const auto& s = param.param;
                              // Names a case like "48000Hz_mono_seed1" from rate, channel count
                              // and seed.
                              return std::to_string ((int) s.rate) + "Hz_" + (s.inputs == 1 ? "mono" : "stereo") + "_seed" + std::to_string (s.seed);
                          });

// After a loud hit the detector's slow envelope decays by its release until flush-to-zero stops
// it; the shortcut starts once that state holds and the look-ahead ring is rewritten.
TEST (SettledSilenceTiming, SettlesWithinSecondsOfTheLastHitAndLeavesOnTheFirstNonZeroSample)
{
    for (const int inputs : { 1, 2 })
    {
        ProcessorHarness h (rate, inputs, 512);
        Signal hit ((size_t) inputs, burstTrain (ms (100), { { 0, 1.0f } }, HitShape::noise));
        h.process (hit);

        const Signal silence ((size_t) inputs, std::vector<float> (512, 0.0f));
        int blocks = 0;

        // The cap is 48000 * 30 / 512 = 2812 blocks, about 30 s at 48 kHz, so a detector that
        // never settles still ends the loop.
        while (! h.processor().isSettledInSilence() && blocks < 48000 * 30 / 512)
        {
            h.process (silence);
            ++blocks;
        }

        const double settleSeconds = blocks * 512.0 / rate;
        // Records the measured settling time in the test output for each channel count.
        RecordProperty ("settle_seconds_" + std::to_string (inputs), std::to_string (settleSeconds));
        EXPECT_LT (settleSeconds, 15.0) << inputs << " inputs";

        // One non-zero sample at the end of a block leaves the settled state.
        Signal blip = silence;
        // A single 1e-6 at the very last sample of the first channel, to test that a late non-zero
        // sample is still noticed.
        blip[0].back() = 1e-6f;
        h.process (blip);
        EXPECT_FALSE (h.processor().isSettledInSilence());
    }
}
} // namespace
