/*
 * Checks the detector's input stage in each available form against a one-sample-at-a-time
 * reference, bit for bit. The baseline form always runs, and the AVX2 form runs only when the CPU
 * has AVX2. A form receives a DetectorInputRun of pointers into caller buffers, the envelope
 * rates, the follower state and the previous transient value. It writes per-sample filtered
 * signals, levels, envelopes, transient envelope and slope. The section and follower state it
 * leaves behind must also match, because runs follow one another. The input guard's forms are
 * compared with usableInputSample in the same way.
 */
#include "BlockSettings.h"
#include "CpuFeatures.h"
#include "DetectorInputs.h"
#include "FloatBits.h"
#include "Limit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using corvane::sameBits;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/** A signal with the values that tell arithmetic apart: drum-like bursts, near-silence,
    subnormals, both zeros and (where wanted) magnitudes the engine never lets in. */
std::vector<float> awkwardSignal (int n, unsigned seed, bool withNonFinite)
{
    // A fixed seed, so every run and every form sees the same signal and a failure repeats.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        // Each sample is one of nine kinds: zero of either sign, a subnormal at 1e-39 scale, a
        // burst up to 3, or an ordinary value. Kinds 4 and 5 give 3e38, -inf or 2e30 only when
        // withNonFinite is set, and small finite values otherwise.
        switch (random() % 9)
        {
            case 0:
                x[(size_t) i] = 0.0f;
                break;
            case 1:
                x[(size_t) i] = -0.0f;
                break;
            case 2:
                x[(size_t) i] = unit (random) * 1.0e-39f;
                break;
            case 3:
                x[(size_t) i] = unit (random) * 3.0f;
                break;
            case 4:
                x[(size_t) i] = withNonFinite ? (random() % 2 ? 3.0e38f : -inf) : 1.0e-6f;
                break;
            case 5:
                x[(size_t) i] = withNonFinite ? 2.0e30f : unit (random) * 1.0e-3f;
                break;
            default:
                x[(size_t) i] = unit (random);
                break;
        }
    }

    return x;
}

using Form = void (*) (const corvane::DetectorInputRun&, const corvane::EnvelopeRates&, corvane::DetectorEnvelopes&, float) noexcept;

// AVX2 is added only when cpu::hasAvx2 is set, so a machine without it tests the baseline alone.
std::vector<std::pair<const char*, Form>> forms()
{
    std::vector<std::pair<const char*, Form>> all { { "baseline", corvane::detail::runDetectorInputsBaseline } };

    if (corvane::cpu::hasAvx2)
        all.emplace_back ("avx2", corvane::detail::runDetectorInputsAvx2);

    return all;
}

/** The detector's input work one sample at a time, as the scalar forms write it. */
struct ScalarReference
{
    // Per channel, sections 0 and 1 in series give the filtered signal, and section 2 filters that
    // result again to give the transient value.
    corvane::Biquad sections[2][3];
    corvane::DetectorEnvelopes e { 0.0f, 0.0f, 0.0f, 0.001f };
    float previous = 0.0f;
    float filtered[2] {}, level = 0.0f, slope = 0.0f;

    void process (const float* x, int channels, const corvane::EnvelopeRates& r)
    {
        // The level is the largest absolute filtered value over the channels, and v is the largest
        // absolute output of section 2.
        level = 0.0f;
        float v = 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            filtered[c] = sections[c][1].process (sections[c][0].process (x[c]));
            level = std::max (level, std::abs (filtered[c]));
            v = std::max (v, std::abs (sections[c][2].process (filtered[c])));
        }

        // The target j is twice the level held to [0, 4]; a level of 3 gives 4. Each follower
        // moves toward it at its attack rate when j is above it and at its release rate otherwise,
        // written as (target - e) * rate + e. The floor follower never drops below floorMinimum.
        // Results are compared by bits, so the order of these operations matters.
        const float j = corvane::limit (2.0f * level, 0.0f, 4.0f);
        e.fast = (j - e.fast) * (j > e.fast ? r.fastAttack : r.fastRelease) + e.fast;
        e.slow = (j - e.slow) * (j > e.slow ? r.slowAttack : r.slowRelease) + e.slow;
        e.floor = std::max ((j - e.floor) * (j > e.floor ? r.floorAttack : r.floorRelease) + e.floor, r.floorMinimum);
        e.transient = (v - e.transient) * (v > e.transient ? r.transientAttack : r.transientRelease) + e.transient;
        // The slope is the transient follower's change since the previous sample. previous
        // persists across calls, and the forms receive it at the start of each run.
        slope = e.transient - previous;
        previous = e.transient;
    }
};

// All four followers must match bit for bit.
bool same (const corvane::DetectorEnvelopes& a, const corvane::DetectorEnvelopes& b)
{
    return sameBits (a.transient, b.transient) && sameBits (a.fast, b.fast) && sameBits (a.slow, b.slow) && sameBits (a.floor, b.floor);
}

// The pipelined filters and side-by-side followers against the one-sample-at-a-time forms, for
// one and two channels, over runs of every short length (the pipeline's start and end overlap
// there) and longer ones, one after another so the state handed on between runs counts too.
TEST (DetectorInputs, MatchTheOneSampleAtATimeFormsBitForBit)
{
    const double rates[] = { 22050.0, 48000.0, 192000.0 };
    const corvane::EnvelopeRates envelopeRates { 0.5f, 0.01f, 0.3f, 0.002f, 0.05f, 0.0004f, 0.001f, 0.2f, 0.0005f };

    for (const auto& [name, form] : forms())
    {
        for (const double rate : rates)
        {
            for (int channels = 1; channels <= 2; ++channels)
            {
                ScalarReference reference;

                for (int c = 0; c < 2; ++c)
                {
                    // The two channels get different high-passes (150 Hz and 40 Hz), so mixing up
                    // one channel's sections with the other's would show. The 9 kHz low-pass goes
                    // through designableFrequency so it stays below Nyquist at 22.05 kHz.
                    reference.sections[c][0].setCoefficients (*Coefficients::makeHighPass (rate, c == 0 ? 150.0f : 40.0f));
                    reference.sections[c][1].setCoefficients (*Coefficients::makeLowPass (rate, corvane::designableFrequency (9000.0f, rate)));
                    reference.sections[c][2].setCoefficients (*Coefficients::makeHighPass (rate, 1800.0f));
                }

                corvane::Biquad sections[2][3];
                // The form's sections are copies of the reference's six, so both start from the
                // same coefficients and zero state. The follower state starts from the reference's
                // initial values in the same way.
                std::copy (&reference.sections[0][0], &reference.sections[0][0] + 6, &sections[0][0]);
                corvane::DetectorEnvelopes state = reference.e;

                std::vector<float> input[2] = { awkwardSignal (4000, 7, false), awkwardSignal (4000, 8, false) };
                // The largest magnitudes the input guard lets in.
                input[0][100] = corvane::maxInputMagnitude;
                input[1][2500] = -corvane::maxInputMagnitude;
                const size_t total = input[0].size();
                std::vector<float> filtered[2] = { std::vector<float> (total), std::vector<float> (total) };
                std::vector<float> level (total), transient (total), slope (total);
                std::vector<corvane::DetectorEnvelopes> envelopes (total);
                size_t at = 0;

                // Run lengths go 0, 1, ..., 39, then 300, then 1 to 39 and 300 again, until all
                // 4000 samples are used. The zero-length run checks an empty call, and the last
                // run is cut to whatever samples remain.
                for (int length = 0; at < total; length = (length + 1) % 40 == 0 ? 300 : (length + 1) % 300)
                {
                    corvane::DetectorInputRun run;
                    run.channels = channels;
                    run.n = (int) std::min ((size_t) length, total - at);

                    for (int c = 0; c < 2; ++c)
                    {
                        run.input[c] = input[c].data() + at;
                        run.filtered[c] = filtered[c].data() + at;

                        for (int k = 0; k < 3; ++k)
                            run.sections[c][k] = &sections[c][k];
                    }

                    run.level = level.data() + at;
                    run.envelopes = envelopes.data() + at;
                    run.transientEnvelope = transient.data() + at;
                    run.transientSlope = slope.data() + at;
                    // reference.previous holds the transient value at the end of the samples
                    // already checked, which is exactly what the next run needs.
                    form (run, envelopeRates, state, reference.previous);

                    // The reference steps through the same samples one at a time. The second
                    // channel's filtered output is compared only when two channels run.
                    for (int i = 0; i < run.n; ++i, ++at)
                    {
                        const float x[2] = { input[0][at], input[1][at] };
                        reference.process (x, channels, envelopeRates);
                        const auto& e = reference.e;
                        ASSERT_TRUE (sameBits (reference.filtered[0], filtered[0][at])
                                     && (channels == 1 || sameBits (reference.filtered[1], filtered[1][at]))
                                     && sameBits (reference.level, level[at]) && same (e, envelopes[at])
                                     && sameBits (e.transient, transient[at]) && sameBits (reference.slope, slope[at]))
                            << name << " rate " << rate << " channels " << channels << " sample " << at << " in a run of " << run.n;
                    }

                    // The follower state handed back after each run must equal the reference's,
                    // because the next run starts from it.
                    ASSERT_TRUE (same (reference.e, state)) << name << " followers after sample " << at;

                    // The filter state s0 and s1 of every section in use must also match after
                    // each run, since the next run continues from it.
                    for (int c = 0; c < channels; ++c)
                        for (int k = 0; k < 3; ++k)
                            ASSERT_TRUE (sameBits (reference.sections[c][k].s0, sections[c][k].s0)
                                         && sameBits (reference.sections[c][k].s1, sections[c][k].s1))
                                << name << " channel " << c << " section " << k << " state after sample " << at;
                }
            }
        }
    }
}

// Levels far out of range (they clamp), and a NaN, must pass the followers the way the scalar
// comparisons let them.
TEST (DetectorInputs, FollowersTakeOutOfRangeLevelsLikeTheScalarForm)
{
    const corvane::EnvelopeRates envelopeRates { 0.5f, 0.01f, 0.3f, 0.002f, 0.05f, 0.0004f, 0.001f, 0.2f, 0.0005f };

    for (const auto& [name, form] : forms())
    {
        // Pass-through sections (b0 = 1, the rest 0) hand the input on unchanged as the level.
        ScalarReference reference;
        corvane::Biquad sections[2][3];
        // Default sections pass the input through, so ±3e38 becomes a level far above 4 that the
        // followers must clamp, and the NaN at sample 480 must pass through the comparisons as the
        // scalar form lets it.
        auto input = awkwardSignal (500, 21, false);
        input[400] = 3.0e38f;
        input[401] = -3.0e38f;
        input[480] = nan;
        std::vector<float> filtered (input.size()), level (input.size()), transient (input.size()), slope (input.size());
        std::vector<corvane::DetectorEnvelopes> envelopes (input.size());
        corvane::DetectorEnvelopes state = reference.e;

        corvane::DetectorInputRun run;
        run.n = (int) input.size();
        run.input[0] = input.data();
        run.filtered[0] = filtered.data();

        for (int k = 0; k < 3; ++k)
            run.sections[0][k] = &sections[0][k];

        run.level = level.data();
        run.envelopes = envelopes.data();
        run.transientEnvelope = transient.data();
        run.transientSlope = slope.data();
        // A previous transient value of 0.0f, matching the reference's starting value.
        form (run, envelopeRates, state, 0.0f);

        for (size_t i = 0; i < input.size(); ++i)
        {
            reference.process (&input[i], 1, envelopeRates);
            // Only the level and the four followers are compared here.
            ASSERT_TRUE (sameBits (reference.level, level[i]) && same (reference.e, envelopes[i])) << name << " sample " << i;
        }
    }
}

TEST (DetectorInputs, GuardMatchesItsScalarForm)
{
    // A signal with non-finite and huge values, plus NaN, -NaN and 2e30 at fixed places.
    auto a = awkwardSignal (37, 3, true);
    a[5] = nan;
    a[30] = -nan;
    a[31] = 2.0e30f;

    std::vector<std::pair<const char*, float (*) (const float*, int, float*) noexcept>> forms {
        { "baseline", &corvane::detail::guardInputRunBaseline }
    };

    if (corvane::cpu::hasAvx2)
        forms.push_back ({ "avx2", &corvane::detail::guardInputRunAvx2 });

    for (const auto& [name, guard] : forms)
    {
        SCOPED_TRACE (name);

        // Every length from 0 to 37, so each form's main loop and its leftover handling both meet
        // short and uneven lengths.
        for (int n = 0; n <= 37; ++n)
        {
            // One extra slot preset to 1.0f catches any write past the n samples.
            std::vector<float> guarded ((size_t) n + 1, 1.0f);
            // The guard returns the largest absolute guarded value. For n = 0 it must return 0.
            const float peak = guard (a.data(), n, guarded.data());
            float expectedPeak = 0.0f;

            for (int i = 0; i < n; ++i)
            {
                const float x = corvane::usableInputSample (a[(size_t) i]);
                expectedPeak = std::max (expectedPeak, std::abs (x));
                ASSERT_TRUE (sameBits (x, guarded[(size_t) i])) << "sample " << i << " of " << n;
            }

            EXPECT_TRUE (sameBits (expectedPeak, peak)) << n;
            EXPECT_EQ (guarded[(size_t) n], 1.0f) << "wrote past the end at " << n;
        }
    }
}
} // namespace
