/*
 * Tests resampleBuffer, a linear resampler. The output length is max(1, round(frames × to /
 * from)), with halves rounded away from zero. Each output k reads position k / ratio computed in
 * double, blends its two neighbouring samples with a float fraction, and repeats the last sample
 * past the end. plainResample restates that arithmetic one sample at a time and serves as the
 * bit-exact reference. It is compared against resampleBuffer, against each kernel form the machine
 * can run, and against divideWithoutDivision's positions.
 */
#include "Resampling.h"
#include "SampleBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using testbuffers::bufferOf;
using testbuffers::noiseBuffer;

// With ratio = to / from, the length is max(1, round(n × ratio)): 3 × 1.5 = 4.5 → 5, and 1 × 8000
// / 96000 ≈ 0.083 → 0, raised to 1.
TEST (Resampling, OutputLengthRoundsHalvesAwayFromZeroAndIsNeverEmpty)
{
    struct Case
    {
        int frames;
        double from, to;
        int expected;
    };

    const Case cases[] = {
        { 44100, 44100.0, 48000.0, 48000 },
        { 441, 44100.0, 48000.0, 480 },
        { 1000, 44100.0, 48000.0, 1088 }, // 1088.43
        { 1001, 44100.0, 48000.0, 1090 }, // 1089.52
        { 3, 32000.0, 48000.0, 5 },       // 4.5: away from zero, not to even
        { 7, 32000.0, 48000.0, 11 },      // 10.5
        { 1, 48000.0, 44100.0, 1 },
        { 1, 96000.0, 8000.0, 1 }, // 0.083 would round to 0
        { 2, 1000.0, 2000.0, 4 },
    };

    for (const auto& c : cases)
    {
        const auto out = corvane::resampleBuffer (noiseBuffer (2, c.frames, 1), c.from, c.to);
        EXPECT_EQ (out.getNumSamples(), c.expected) << c.frames << " frames " << c.from << " -> " << c.to;
        EXPECT_EQ (out.getNumChannels(), 2);
    }
}

// Ratio 2 gives positions 0, 0.5, 1 and 1.5. At 1.5 the upper neighbour is clamped to the last
// index, so the output repeats b.
TEST (Resampling, UpsamplingTwoSamplesByTwoInterpolatesThenRepeatsTheLast)
{
    const float a = 0.3f, b = -0.7f;
    const auto out = corvane::resampleBuffer (bufferOf ({ { a, b } }), 22050.0, 44100.0);

    ASSERT_EQ (out.getNumSamples(), 4);
    EXPECT_EQ (out.getSample (0, 0), a);
    EXPECT_EQ (out.getSample (0, 1), (b - a) * 0.5f + a);
    EXPECT_EQ (out.getSample (0, 2), b);
    EXPECT_EQ (out.getSample (0, 3), b);
}

TEST (Resampling, EverySampleMatchesDoublePositionsAndSinglePrecisionBlend)
{
    // Guards the exact arithmetic: position k / ratio in double (not k times a reciprocal),
    // the fraction rounded to float, and the blend in float.
    struct Case
    {
        int frames;
        double from, to;
    };

    const Case cases[] = {
        { 1500, 44100.0, 48000.0 },
        { 1500, 48000.0, 44100.0 },
        { 1500, 22050.0, 96000.0 },
        { 1500, 96000.0, 44100.0 },
        { 1500, 44100.0, 48000.4 },
        { 777, 8000.0, 192000.0 },
        { 1, 44100.0, 48000.0 },
        { 2, 11025.0, 44100.0 },
        { 5, 48000.0, 8000.0 },
    };

    for (const auto& c : cases)
    {
        const auto source = noiseBuffer (3, c.frames, (std::uint32_t) c.frames);
        const double r[] = { c.from, c.to };
        const auto out = corvane::resampleBuffer (source, r[0], r[1]);
        const double ratio = r[1] / r[0];
        const int n = source.getNumSamples();
        int mismatches = 0;

        for (int ch = 0; ch < 3; ++ch)
        {
            const float* x = source.getReadPointer (ch);

            for (int k = 0; k < out.getNumSamples(); ++k)
            {
                // Divided directly, not multiplied by a reciprocal; the two can differ in the last
                // bit.
                const double pos = (double) k / ratio;
                // Truncates to the lower neighbour and clamps it to the last sample.
                const int i0 = std::min ((int) pos, n - 1);
                const int i1 = std::min (i0 + 1, n - 1);
                const float frac = (float) (pos - i0);
                // The blend order (x1 - x0) × frac + x0 is part of the contract; an algebraically
                // equal form can round differently.
                const float expected = (x[i1] - x[i0]) * frac + x[i0];

                if (out.getSample (ch, k) != expected)
                    ++mismatches;
            }
        }

        EXPECT_EQ (mismatches, 0) << c.frames << " frames " << r[0] << " -> " << r[1];
    }
}

namespace
{
/** The resampler exactly as described, one sample at a time, with nothing shared or reordered. */
juce::AudioBuffer<float> plainResample (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate)
{
    const double ratio = targetRate / sourceRate;
    const int n = source.getNumSamples();
    // Same length rule as resampleBuffer; std::round takes halves away from zero.
    const int m = std::max (1, (int) std::round ((double) n * ratio));
    juce::AudioBuffer<float> out (source.getNumChannels(), m);

    for (int ch = 0; ch < source.getNumChannels(); ++ch)
    {
        const float* x = source.getReadPointer (ch);

        for (int k = 0; k < m; ++k)
        {
            const double pos = (double) k / ratio;
            // Lower index clamped into [0, n - 1]. Past the end, pos - i0 can exceed 1, but with
            // i1 == i0 the blend still returns x[n - 1].
            const int i0 = (int) std::clamp ((long long) pos, 0LL, (long long) n - 1);
            const int i1 = std::min (i0 + 1, n - 1);
            const float frac = (float) (pos - i0);
            out.setSample (ch, k, (x[i1] - x[i0]) * frac + x[i0]);
        }
    }

    return out;
}

// memcmp compares bit patterns, so unlike == it tells -0.0 from 0.0 and distinguishes NaN
// payloads.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

/** Common conversions both ways, rates a fraction of a hertz apart, ratios near 1, 2, 1/2 and
    far beyond, and seeded random rates. */
std::vector<std::pair<double, double>> resamplingRatePairs()
{
    // Ratios near 1, 2 and 1/2, rates a fraction of a hertz apart, extreme pairs like 4000 ↔
    // 384000, and 1 ↔ 3.
    std::vector<std::pair<double, double>> pairs = {
        { 44100.0, 48000.0 },
        { 48000.0, 44100.0 },
        { 22050.0, 96000.0 },
        { 96000.0, 22050.0 },
        { 44100.0, 192000.0 },
        { 192000.0, 44100.0 },
        { 8000.0, 48000.0 },
        { 48000.0, 8000.0 },
        { 11025.0, 44100.0 },
        { 32000.0, 44100.0 },
        { 88200.0, 96000.0 },
        { 96000.0, 88200.0 },
        { 48000.0, 48000.6 },
        { 48000.6, 48000.0 },
        { 44099.7, 48000.3 },
        { 12345.678, 9876.54 },
        { 24000.0, 48000.0 },
        { 48000.0, 24000.0 },
        { 47999.0, 96001.0 },
        { 96001.0, 47999.0 },
        { 4000.0, 384000.0 },
        { 384000.0, 4000.0 },
        { 1.0, 3.0 },
        { 3.0, 1.0 },
    };

    // Fixed seed, so the 40 random pairs in 4000–384000 Hz are the same each run.
    std::mt19937 rng (2024);
    std::uniform_real_distribution<double> rate (4000.0, 384000.0);

    for (int i = 0; i < 40; ++i)
        pairs.emplace_back (rate (rng), rate (rng));

    return pairs;
}
} // namespace

TEST (Resampling, MatchesThePlainFormBitForBitOverManyRatesAndLengths)
{
    // Every length from 1 to 70 takes each path of the blocked forms, their tails and the
    // clamped end; the long ones run through many blocks and positions far from zero.
    std::vector<int> lengths;

    for (int n = 1; n <= 70; ++n)
        lengths.push_back (n);

    for (int n : { 127, 255, 256, 257, 1000, 4097, 44100 })
        lengths.push_back (n);

    for (const auto& [from, to] : resamplingRatePairs())
        for (int n : lengths)
        {
            const auto source = noiseBuffer (3, n, (std::uint32_t) n);
            EXPECT_TRUE (sameBits (corvane::resampleBuffer (source, from, to), plainResample (source, from, to)))
                << n << " frames " << from << " -> " << to;
        }
}

TEST (Resampling, EveryFormOfTheKernelMatchesThePlainForm)
{
    // The dispatcher picks one form per machine; the others must give the same bits where
    // they run, so each is held against the plain form here.
    using Kernel = void (*) (const float* const*, float* const*, int, const corvane::ResampleLayout&);
    // Capture-less lambdas convert to the Kernel function-pointer type. The plain form runs the
    // whole output range [0, outputFrames).
    std::vector<std::pair<const char*, Kernel>> kernels = {
        { "one position at a time", [] (const float* const* x, float* const* y, int channels, const corvane::ResampleLayout& r) { corvane::resampleLinearPlain (x, y, channels, r, 0, r.outputFrames); } },
        { "baseline", [] (const float* const* x, float* const* y, int channels, const corvane::ResampleLayout& r) { corvane::resampleLinear (x, y, channels, r, corvane::Isa::baseline); } }
    };

    // The AVX2 form is only tried where canRun reports it can execute.
    if (corvane::canRun (corvane::Isa::avx2))
        kernels.emplace_back ("avx2", [] (const float* const* x, float* const* y, int channels, const corvane::ResampleLayout& r) { corvane::resampleLinear (x, y, channels, r, corvane::Isa::avx2); });

    for (const auto& [name, kernel] : kernels)
        for (const auto& [from, to] : resamplingRatePairs())
            for (int n : { 1, 2, 7, 9, 17, 31, 300, 2049, 50000 })
            {
                const auto source = noiseBuffer (2, n, (std::uint32_t) n + 5);
                const auto expected = plainResample (source, from, to);
                juce::AudioBuffer<float> out (2, expected.getNumSamples());
                // The layout passes ratio to / from, the input frame count and the reference's
                // output length, so the kernel fills out to exactly that size.
                kernel (source.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2,
                        { to / from, n, expected.getNumSamples() });
                EXPECT_TRUE (sameBits (out, expected)) << name << " " << n << " frames " << from << " -> " << to;
            }
}

TEST (Resampling, PositionsWithoutDivisionEqualTheDivision)
{
    // A position one ulp off rarely shows in the float output, so the quotients are checked
    // themselves: every k up to 2^18 and spot checks up to 2^31, for each rate pair.
    if (! corvane::canRun (corvane::Isa::avx2))
        GTEST_SKIP() << "no AVX2 with FMA on this machine";

    std::vector<double> k;

    // Every k from 0 to 2^18 - 1, then 2^16 random k across the whole non-negative int range.
    for (int i = 0; i < (1 << 18); ++i)
        k.push_back (i);

    std::mt19937 rng (7);
    std::uniform_int_distribution<int> anywhere (0, std::numeric_limits<int>::max());

    for (int i = 0; i < (1 << 16); ++i)
        k.push_back (anywhere (rng));

    std::vector<double> quotients (k.size());

    for (const auto& [from, to] : resamplingRatePairs())
    {
        const double ratio = to / from;
        // Each pair must satisfy divisionFreeFormHolds before its quotients are checked.
        ASSERT_TRUE (corvane::divisionFreeFormHolds (ratio));
        corvane::divideWithoutDivision (k.data(), quotients.data(), (int) k.size(), ratio);
        int mismatches = 0;

        // Exact comparison against true double division; a single ulp off counts as a mismatch.
        for (size_t i = 0; i < k.size(); ++i)
            if (quotients[i] != k[i] / ratio)
                ++mismatches;

        EXPECT_EQ (mismatches, 0) << from << " -> " << to;
    }
}

TEST (Resampling, NonPositiveRatesReturnAnUnchangedCopy)
{
    const auto source = noiseBuffer (1, 10, 3);

    // A zero or negative rate on either side returns all 10 samples unchanged.
    for (const auto& rates : { std::pair { 0.0, 48000.0 }, std::pair { 44100.0, -1.0 }, std::pair { -44100.0, 0.0 } })
    {
        const auto out = corvane::resampleBuffer (source, rates.first, rates.second);
        ASSERT_EQ (out.getNumSamples(), 10);

        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (out.getSample (0, i), source.getSample (0, i));
    }
}
