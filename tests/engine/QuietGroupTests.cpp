// The trigger test skips groups of samples it proves free of hits. Whatever the envelopes and
// the state, a skip must leave the detector exactly where step () sample by sample would and
// never pass over a hit; a processor that skips must play what one that never does plays.

#include "TriggerFixtures.h"

#include "Isa.h"
#include "TransientDetector.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace corvane::test;
using namespace corvane::test::trigger;
using corvane::BlockSettings;
using corvane::DetectorEnvelopes;
using corvane::TransientDetector;
namespace pid = corvane::ParameterID;

using State = TransientDetector::State;
using SkipForm = int (*) (const BlockSettings&, const TransientDetector::TriggerTerms&, State&, const DetectorEnvelopes*, int) noexcept;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

float up (float v) { return std::nextafter (v, inf); }
float down (float v) { return std::nextafter (v, -inf); }

BlockSettings settingsFor (double sampleRate, float detail, float sensitivity, float retrigger)
{
    corvane::RawParameters raw;
    raw[corvane::Parameter::detail] = detail;
    raw[corvane::Parameter::sensitivity] = sensitivity;
    raw[corvane::Parameter::retrigger] = retrigger;
    return corvane::computeBlockSettings (raw, sampleRate, corvane::lookAheadSamplesFor (sampleRate));
}

/** Envelopes that dwell on the bounds of the quiet-group test: runs of quiet, of the band where
    the re-arm count's test needs the threshold itself, of levels right at the threshold (and one
    float either side, for the level and the re-arm tests, at each sample's own noise floor), of
    loud hits with a slow envelope low enough to pass the difference and ratio tests, and hits
    repeated exactly a hold-off apart; hostile ones add zeros of both signs, NaN and infinity. */
std::vector<DetectorEnvelopes> adversarialEnvelopes (const BlockSettings& s, const TransientDetector::TriggerTerms& terms,
                                                     int n, bool hostile, std::mt19937& random)
{
    const auto uniform = [&] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); };
    std::vector<DetectorEnvelopes> e ((size_t) n);
    const float t = s.detectionThreshold;
    float floor = s.floorMinimum;
    float fast = 0.0f;
    int kind = 0, left = 0;

    for (int k = 0; k < n; ++k)
    {
        if (--left <= 0)
        {
            kind = (int) (random() % (hostile ? 8 : 7));
            left = 1 + (int) (random() % 60);

            // The floor moves the threshold between its bounds now and then.
            if (random() % 4 == 0)
                floor = std::array<float, 4> { s.floorMinimum, 0.5f * t / s.floorScale, 1.1f * t / s.floorScale, 3.0f * t / s.floorScale }[random() % 4];
        }

        const float z = TransientDetector::thresholdFor (s, terms, floor, false);
        const float exact[] = { terms.hitFloor, down (terms.hitFloor), up (terms.hitFloor), terms.surelyBelow, down (terms.surelyBelow),
                                terms.surelyNotBelow, down (terms.surelyNotBelow), z * s.riseFactor, down (z * s.riseFactor),
                                up (z * s.riseFactor), z * corvane::detectorTuning::rearmThresholdShare,
                                down (z * corvane::detectorTuning::rearmThresholdShare),
                                up (z * corvane::detectorTuning::rearmThresholdShare) };
        const float special[] = { 0.0f, -0.0f, notANumber, inf, std::numeric_limits<float>::denorm_min(), -1.0f };

        switch (kind)
        {
            case 0:
                fast = uniform (0.0f, terms.surelyBelow);
                break;
            case 1:
                fast = uniform (terms.surelyBelow, 1.1f * terms.surelyNotBelow);
                break;
            case 2:
                fast = exact[random() % std::size (exact)];
                break;
            case 3:
                fast = uniform (terms.hitFloor, 4.0f);
                break;
            case 4:
                fast = fast * 0.97f;
                break;
            case 5:
                fast = k % std::max (s.retriggerSamples, 1) < 3 ? 2.0f : 0.0001f;
                break;
            case 6:
                fast = uniform (0.0f, 2.0f * terms.hitFloor);
                break;
            default:
                fast = special[random() % std::size (special)];
                break;
        }

        const float slow = std::abs (fast) * std::array<float, 4> { 0.01f, 0.3f, 0.9f, 1.0f }[random() % 4];
        e[(size_t) k] = { uniform (0.0f, 1.0f), fast, slow, floor };
    }

    return e;
}

/** A state near the edges of the hold window, hold-off, spacing, zone and re-arm count. */
State adversarialState (const BlockSettings& s, std::mt19937& random)
{
    const auto near = [&] (int bound) { return std::max (bound + (int) (random() % 5) - 2, 0); };
    State d;
    d.armed = random() % 2 == 0;
    const int sinceChoices[] = { -1, near (0), near (s.spacingSamples), near (s.zoneSamples), near (s.retriggerSamples),
                                 near (s.holdLimitSamples), (int) (random() % (unsigned) s.holdLimitSamples) };
    d.samplesSinceHit = sinceChoices[random() % std::size (sinceChoices)];
    d.holdOffCounter = std::array<int, 4> { 0, 1, near (16), (int) (random() % (unsigned) (s.retriggerSamples + 1)) }[random() % 4];
    d.belowThresholdCount = near (random() % 2 == 0 ? 0 : s.rearmCount);
    d.minSinceHit = std::array<float, 5> { 0.0f, -0.0f, 0.001f, 0.5f, notANumber }[random() % 5];
    d.warmUpCounter = random() % 8 == 0 ? (int) (random() % 40) : 0;
    return d;
}

struct Tally
{
    long long samples = 0, skipped = 0, hits = 0;
};

/** Runs the envelopes through step () sample by sample, and again with the quiet groups as the
    block frame runs them (a skip of at most a random limit, as a waiting hit imposes, then step ()
    on the sample it stops at); after every skip and every step the states must have the same bits. */
void expectSkipsMatchSteps (const BlockSettings& s, const std::vector<DetectorEnvelopes>& e, const State& start, SkipForm form,
                            std::mt19937& random, Tally& tally)
{
    const auto terms = TransientDetector::triggerTermsFor (s);
    const int n = (int) e.size();
    std::vector<State> after ((size_t) n);
    std::vector<bool> hit ((size_t) n);
    State d = start;

    for (int k = 0; k < n; ++k)
    {
        int since = -1;
        hit[(size_t) k] = TransientDetector::step (s, terms, d, e[(size_t) k], false, since);
        after[(size_t) k] = d;
    }

    State x = start;

    for (int i = 0; i < n;)
    {
        const int limit = random() % 4 == 0 ? (int) (random() % (unsigned) (n - i + 1)) : n - i;
        const int quiet = ! terms.quietBoundsHold || x.warmUpCounter > 0 ? 0 : form (s, terms, x, e.data() + i, limit);
        ASSERT_GE (quiet, 0);
        ASSERT_LE (quiet, limit);

        for (int k = i; k < i + quiet; ++k)
            ASSERT_FALSE (hit[(size_t) k]) << "a skip passed over the hit at " << k;

        i += quiet;
        tally.skipped += quiet;

        if (quiet > 0)
        {
            ASSERT_TRUE (x.hasSameBitsAs (after[(size_t) i - 1])) << "state after skipping to " << i;
        }

        if (i < n)
        {
            int since = -1;
            ASSERT_EQ (TransientDetector::step (s, terms, x, e[(size_t) i], false, since), hit[(size_t) i]) << "sample " << i;
            ASSERT_TRUE (x.hasSameBitsAs (after[(size_t) i])) << "state after sample " << i;
            ++i;
        }
    }

    tally.samples += n;

    for (const bool h : hit)
        tally.hits += h ? 1 : 0;
}

std::vector<std::pair<const char*, SkipForm>> skipForms()
{
    std::vector<std::pair<const char*, SkipForm>> forms { { "baseline", &TransientDetector::skipQuietSamplesBaseline } };

    if (corvane::canRun (corvane::Isa::avx2))
        forms.push_back ({ "avx2", &TransientDetector::skipQuietSamplesAvx2 });

    return forms;
}
} // namespace

TEST (QuietGroups, SkipsLeaveTheDetectorExactlyWhereStepWouldAndNeverPassAHit)
{
    for (const auto& [name, form] : skipForms())
    {
        SCOPED_TRACE (name);
        std::mt19937 random (11);
        Tally tally;

        for (int scenario = 0; scenario < 1000; ++scenario)
        {
            const auto uniform = [&] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); };
            const double sampleRate = std::array<double, 4> { 48000.0, 44100.0, 96000.0, 22050.0 }[random() % 4];
            // Retrigger at and either side of the zone's bound; sensitivity at its ends too.
            const float retrigger = std::array<float, 6> { 1.0f, 10.0f, 10.5f, 25.0f, 250.0f, uniform (1.0f, 250.0f) }[random() % 6];
            const float sensitivity = std::array<float, 3> { 0.0f, 1.0f, uniform (0.0f, 1.0f) }[random() % 3];
            const float detail = std::array<float, 3> { 0.0f, 1.0f, uniform (0.0f, 1.0f) }[random() % 3];
            const auto s = settingsFor (sampleRate, detail, sensitivity, retrigger);
            const auto terms = TransientDetector::triggerTermsFor (s);
            ASSERT_TRUE (terms.quietBoundsHold);

            const auto e = adversarialEnvelopes (s, terms, 600 + (int) (random() % 1500), scenario % 4 == 3, random);
            expectSkipsMatchSteps (s, e, adversarialState (s, random), form, random, tally);

            if (::testing::Test::HasFatalFailure())
                return;
        }

        // The cases must have both skipped much and held hits, or they show nothing.
        EXPECT_GT (tally.skipped, tally.samples / 5) << tally.skipped << " of " << tally.samples;
        EXPECT_GT (tally.hits, 400) << tally.hits;
    }
}

namespace
{
/** Two processors fed the same blocks, one skipping quiet groups and one testing every sample. */
class SkipTwins
{
public:
    SkipTwins (double sampleRate, int inputs) :
        skipping (sampleRate, inputs, 700), exact (sampleRate, inputs, 700)
    {
        exact.processor().setQuietSampleSkipping (false);
    }

    void set (const juce::String& id, float value)
    {
        skipping.setParameter (id, value);
        exact.setParameter (id, value);
    }

    void block (const Signal& input, int start, int n)
    {
        juce::AudioBuffer<float> a (std::max (skipping.inputChannels, 2), n);
        a.clear();

        for (int c = 0; c < skipping.inputChannels; ++c)
            a.copyFrom (c, 0, input[(size_t) c].data() + start, n);

        juce::AudioBuffer<float> b;
        b.makeCopyOf (a);
        skipping.processBlock (a);
        exact.processBlock (b);

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (corvane::bitsOf (a.getSample (c, i)), corvane::bitsOf (b.getSample (c, i)))
                    << "block at " << start << " channel " << c << " sample " << i;

        auto& p = skipping.processor();
        auto& q = exact.processor();
        ASSERT_TRUE (p.hasSameSignalStateAs (q)) << "block at " << start;
        ASSERT_EQ (p.detector().hasPendingHit(), q.detector().hasPendingHit()) << "block at " << start;

        const auto framesA = drainHistory (p);
        const auto framesB = drainHistory (q);
        ASSERT_EQ (framesA.size(), framesB.size());

        for (size_t k = 0; k < framesA.size(); ++k)
            ASSERT_TRUE (corvane::bitsOf (framesA[k].level) == corvane::bitsOf (framesB[k].level) && framesA[k].hit == framesB[k].hit
                         && framesA[k].fired == framesB[k].fired && framesA[k].voiceStarted == framesB[k].voiceStarted)
                << "block at " << start << " frame " << k;

        hits += (int) std::count_if (framesA.begin(), framesA.end(), [] (const auto& f) { return f.hit; });
    }

    ProcessorHarness skipping, exact;
    int hits = 0;
};

struct DenseSession
{
    double rate;
    int inputs;
    std::uint32_t seed;
};

class QuietGroupsInTheProcessor : public ::testing::TestWithParam<DenseSession>
{
};
} // namespace

// Dense material at the detector's edges: bursts whose peaks step finely through the level where
// detection starts, bursts spaced one hold-off apart (and a sample either side), hits that start
// near block and chunk edges, with the knobs moving and block sizes from 1 to 700.
TEST_P (QuietGroupsInTheProcessor, PlayBitForBitWhatTheSampleBySampleTestPlays)
{
    const auto session = GetParam();
    SkipTwins twins (session.rate, session.inputs);
    std::mt19937 random (session.seed);
    const auto uniform = [&] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); };
    const auto samples = [&] (double seconds) { return (int) (seconds * session.rate); };

    TempFolder folder;
    const auto files = writeSamples (folder, { { "click_v1.wav", impulseSample (900) }, { "click_v2.wav", impulseSample (1500) } });
    twins.skipping.processor().loadSampleFiles (files);
    twins.exact.processor().loadSampleFiles (files);

    for (int segment = 0; segment < 40; ++segment)
    {
        const float retrigger = std::array<float, 5> { 1.0f, 10.0f, 20.0f, 25.0f, uniform (1.0f, 120.0f) }[random() % 5];
        twins.set (pid::retrigger, retrigger);
        twins.set (pid::detail, std::array<float, 3> { 0.0f, 1.0f, uniform (0.0f, 1.0f) }[random() % 3]);
        twins.set (pid::sensitivity, std::array<float, 3> { 0.0f, 1.0f, uniform (0.0f, 1.0f) }[random() % 3]);

        const int length = samples (uniform (0.3f, 0.9f));
        Signal input ((size_t) session.inputs, std::vector<float> ((size_t) length, 0.0f));
        const int holdOff = samples (std::max (20.0f, retrigger) * 0.001);
        const int kind = (int) (random() % 3);
        int at = (int) (random() % 64);

        for (int hit = 0; at < length; ++hit)
        {
            const float peak = kind == 0 ? 0.01f + 0.004f * (float) hit : uniform (0.05f, 0.9f);

            for (int c = 0; c < session.inputs; ++c)
                addNoiseBurst (input[(size_t) c], at, peak * (c == 0 ? 1.0f : 0.7f), uniform (0.003f, 0.03f), session.rate, random());

            if (kind == 1)
                at += holdOff + (int) (random() % 3) - 1;
            else if (kind == 2)
                at = (at / 256 + 1 + (int) (random() % 3)) * 256 - 2 + (int) (random() % 5);
            else
                at += samples (uniform (0.01f, 0.06f));
        }

        for (int start = 0; start < length;)
        {
            const int n = std::min (1 + (int) (random() % 700), length - start);
            twins.block (input, start, n);

            if (::testing::Test::HasFatalFailure())
                return;

            start += n;
        }
    }

    EXPECT_GT (twins.hits, 100);
}

INSTANTIATE_TEST_SUITE_P (Sessions, QuietGroupsInTheProcessor,
                          ::testing::Values (DenseSession { 48000.0, 1, 1 }, DenseSession { 48000.0, 2, 2 },
                                             DenseSession { 44100.0, 1, 3 }, DenseSession { 96000.0, 2, 4 }),
                          [] (const ::testing::TestParamInfo<DenseSession>& param) {
                              const auto& s = param.param;
                              return std::to_string ((int) s.rate) + "Hz_" + (s.inputs == 1 ? "mono" : "stereo");
                          });
