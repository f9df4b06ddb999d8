/*
 * Tests sample analysis routines on small hand-built and seeded-noise buffers. resampleBuffer is
 * covered for output length, exact per-sample arithmetic and bit-identity with plainResample and
 * each kernel form. computeRms and the batched computeRmsOfEach are checked for float accumulation
 * order and agreement. computeOnsetPreview is checked for binning of a window taken at the file's
 * own rate, and allWithinMagnitude for catching one out-of-range value anywhere in a span.
 * bufferOf and noiseBuffer build the inputs; resamplingRatePairs and plainResample supply rates
 * and reference output.
 */
#include "SampleAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace
{
// The frame count comes from the first channel, so every later channel must hold at least that
// many samples.
juce::AudioBuffer<float> bufferOf (std::initializer_list<std::vector<float>> channels)
{
    const auto frames = (int) channels.begin()->size();
    juce::AudioBuffer<float> b ((int) channels.size(), frames);
    int c = 0;

    for (const auto& ch : channels)
    {
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, ch[(size_t) i]);

        ++c;
    }

    return b;
}

// Fills channel by channel from one seeded generator, so the same shape and seed always give the
// same buffer.
juce::AudioBuffer<float> noiseBuffer (int channels, int frames, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    juce::AudioBuffer<float> b (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, dist (rng));

    return b;
}
} // namespace

// Length is max(1, round(n × to / from)), halves away from zero: 7 × 1.5 = 10.5 → 11; 441 × 48000
// / 44100 = 480 exactly.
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

// Positions 0, 0.5, 1, 1.5: a, the midpoint, b, then b again because the upper neighbour is
// clamped to the last sample.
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
                // Position by direct double division, matching plainResample below.
                const double pos = (double) k / ratio;
                const int i0 = std::min ((int) pos, n - 1);
                const int i1 = std::min (i0 + 1, n - 1);
                const float frac = (float) (pos - i0);
                // Float blend in this exact operand order; any reordering could flip the last bit
                // and count as a mismatch.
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
    // Output length is at least 1 even when n × ratio rounds to 0.
    const int m = std::max (1, (int) std::round ((double) n * ratio));
    juce::AudioBuffer<float> out (source.getNumChannels(), m);

    for (int ch = 0; ch < source.getNumChannels(); ++ch)
    {
        const float* x = source.getReadPointer (ch);

        for (int k = 0; k < m; ++k)
        {
            const double pos = (double) k / ratio;
            // Past the last sample i0 stays at n - 1 and i1 equals it, so the blend returns x[n -
            // 1] whatever frac is.
            const int i0 = (int) std::clamp ((long long) pos, 0LL, (long long) n - 1);
            const int i1 = std::min (i0 + 1, n - 1);
            const float frac = (float) (pos - i0);
            out.setSample (ch, k, (x[i1] - x[i0]) * frac + x[i0]);
        }
    }

    return out;
}

// Also requires equal shape, so a length error fails here rather than reading past a buffer.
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
    // Both directions of common conversions, near-equal rates and extreme ratios.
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

    // Seeded so any failing random pair reproduces.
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

    // Short lengths hit every vector-block tail and the clamped end; long ones run many blocks far
    // from position zero.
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
    using Kernel = void (*) (const float* const*, float* const*, int, const corvane::detail::ResampleLayout&);
    // resampleBaseline fits the Kernel signature directly; the range form needs a lambda to pass
    // its start and end.
    std::vector<std::pair<const char*, Kernel>> kernels = {
        { "one position at a time", [] (const float* const* x, float* const* y, int channels, const corvane::detail::ResampleLayout& r) { corvane::detail::resampleRange (x, y, channels, r, 0, r.outputFrames); } },
        { "baseline", corvane::detail::resampleBaseline }
    };

    // The AVX2 kernel joins the list only when the CPU flag reports AVX2 with FMA.
    if (corvane::cpu::hasAvx2AndFma)
        kernels.emplace_back ("avx2", corvane::detail::resampleAvx2);

    for (const auto& [name, kernel] : kernels)
        for (const auto& [from, to] : resamplingRatePairs())
            for (int n : { 1, 2, 7, 9, 17, 31, 300, 2049, 50000 })
            {
                const auto source = noiseBuffer (2, n, (std::uint32_t) n + 5);
                const auto expected = plainResample (source, from, to);
                juce::AudioBuffer<float> out (2, expected.getNumSamples());
                kernel (source.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2,
                        { to / from, n, expected.getNumSamples() });
                EXPECT_TRUE (sameBits (out, expected)) << name << " " << n << " frames " << from << " -> " << to;
            }
}

TEST (Resampling, PositionsWithoutDivisionEqualTheDivision)
{
    // A position one ulp off rarely shows in the float output, so the quotients are checked
    // themselves: every k up to 2^18 and spot checks up to 2^31, for each rate pair.
    if (! corvane::cpu::hasAvx2AndFma)
        GTEST_SKIP() << "no AVX2 with FMA on this machine";

    std::vector<double> k;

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
        // Asserted for every pair, so the quotient check below is never run on a ratio the form
        // does not cover.
        ASSERT_TRUE (corvane::detail::divisionFreeFormHolds (ratio));
        corvane::detail::divideWithoutDivision (k.data(), quotients.data(), (int) k.size(), ratio);
        int mismatches = 0;

        // Compared with != against true division: no rounding slack is allowed.
        for (size_t i = 0; i < k.size(); ++i)
            if (quotients[i] != k[i] / ratio)
                ++mismatches;

        EXPECT_EQ (mismatches, 0) << from << " -> " << to;
    }
}

TEST (Resampling, NonPositiveRatesReturnAnUnchangedCopy)
{
    const auto source = noiseBuffer (1, 10, 3);

    // Each pair holds a zero or negative rate; the result must be an unchanged copy of the source.
    for (const auto& rates : { std::pair { 0.0, 48000.0 }, std::pair { 44100.0, -1.0 }, std::pair { -44100.0, 0.0 } })
    {
        const auto out = corvane::resampleBuffer (source, rates.first, rates.second);
        ASSERT_EQ (out.getNumSamples(), 10);

        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (out.getSample (0, i), source.getSample (0, i));
    }
}

TEST (SampleRms, AccumulatesInOneFloatChannelByChannel)
{
    // Channel 0 holds many tiny squares, channel 1 one large one: in channel order the tiny
    // ones build up before the large one swamps them; interleaved or in double they would not.
    std::vector<float> quiet (1000, 1.0e-4f), loud (1000, 0.0f);
    // Channel 1 is silent except for one 1.0 at its start.
    loud[0] = 1.0f;
    const auto buffer = bufferOf ({ quiet, loud });

    // Reference sum in float, channel 0 first, then channel 1: 1000 × 1e-8 builds up to about 1e-5
    // before the 1.0 is added.
    float sum = 0.0f;

    for (float v : quiet)
        sum += v * v;

    for (float v : loud)
        sum += v * v;

    // RMS divides by all samples of all channels, here 2 × 1000 = 2000.
    EXPECT_EQ (corvane::computeRms (buffer), std::sqrt (sum / 2000.0f));
    // If 1.0 came first, each 1e-8 would be below half an ulp of 1.0 and vanish, leaving exactly 1
    // / 2000; this proves the quiet channel counted.
    EXPECT_NE (corvane::computeRms (buffer), std::sqrt (1.0f / 2000.0f));

    // Every square is 0.25, so the mean is 0.25 and its root is exactly 0.5.
    EXPECT_EQ (corvane::computeRms (bufferOf ({ { 0.5f, -0.5f, 0.5f, -0.5f } })), 0.5f);
    // An empty buffer yields 0 rather than 0 / 0.
    EXPECT_EQ (corvane::computeRms (juce::AudioBuffer<float>()), 0.0f);
}

TEST (SampleRms, BatchOfBuffersMatchesOneAtATimeBitForBit)
{
    // Mixed lengths and channel counts, so the interleaved runs stop and restart mid-channel.
    std::vector<juce::AudioBuffer<float>> buffers;
    // Includes a zero-frame buffer and a six-channel one, so runs through the batch end at uneven
    // points.
    const int shapes[][2] = { { 2, 1000 }, { 1, 2500 }, { 3, 333 }, { 2, 0 }, { 2, 1 }, { 1, 4096 }, { 2, 999 }, { 6, 17 } };

    for (const auto& shape : shapes)
        buffers.push_back (noiseBuffer (shape[0], shape[1], (std::uint32_t) (shape[0] * 7919 + shape[1])));

    // Each rotation puts every buffer in every slot of the eight-wide batch once.
    for (int rotation = 0; rotation < 8; ++rotation)
    {
        const juce::AudioBuffer<float>* batch[8];
        float results[8];

        for (int b = 0; b < 8; ++b)
            batch[b] = &buffers[(size_t) ((b + rotation) % 8)];

        // Fills results[b] for batch[b]; each must equal the single-buffer result bit for bit.
        corvane::computeRmsOfEach (batch, results);

        for (int b = 0; b < 8; ++b)
            EXPECT_EQ (results[b], corvane::computeRms (*batch[b])) << "buffer " << (b + rotation) % 8;
    }
}

TEST (OnsetPreview, ShortSampleFillsOneBinPerSampleAndLeavesTheRestZero)
{
    // 100 samples at 48 kHz: the 50 ms window is cut to 100, so 156 bins are empty.
    std::vector<float> ramp (100);

    // Values 0.01 to 1.00 are distinct and nonzero, so every filled bin can be told apart from an
    // empty one.
    for (int i = 0; i < 100; ++i)
        ramp[(size_t) i] = 0.01f * (float) (i + 1);

    float points[corvane::onsetPreviewPoints];
    corvane::computeOnsetPreview (bufferOf ({ ramp }), 48000.0, points);

    std::vector<float> nonZero;

    for (int k = 0; k < corvane::onsetPreviewPoints; ++k)
    {
        // Bin k covers samples [100k/256, 100(k+1)/256). With 100 samples across 256 bins, each
        // bin holds one sample or none: k = 2 covers [0, 1), and k = 3 covers [1, 1), which is
        // empty.
        const int start = 100 * k / 256, end = 100 * (k + 1) / 256;

        if (start == end)
            EXPECT_EQ (points[k], 0.0f) << "bin " << k;
        else
            nonZero.push_back (points[k]);
    }

    // Nonzero bins in order reproduce the ramp, so each sample lands in exactly one bin, in
    // sequence.
    EXPECT_EQ (nonZero, ramp);
}

TEST (OnsetPreview, WindowRoundsHalfToEvenAtTheFilesOwnRate)
{
    // 22050 Hz: 1102.5 samples round to 1102, so index 1101 is the last one shown.
    juce::AudioBuffer<float> audio (1, 4000);
    audio.clear();
    audio.setSample (0, 1101, 0.5f);
    audio.setSample (0, 1102, 0.9f);

    float points[corvane::onsetPreviewPoints];
    corvane::computeOnsetPreview (audio, 22050.0, points);
    // The last bin ends at index 1101, whose 0.5 is shown; the 0.9 at 1102 falls outside the
    // window.
    EXPECT_EQ (points[255], 0.5f);

    // The stored buffer may be at another rate; the window still comes from the file's rate.
    corvane::computeOnsetPreview (audio, 44100.0, points);
    // With a 2205-sample window the last bin covers indices 2196 to 2204, all zero.
    EXPECT_EQ (points[255], 0.0f);
    EXPECT_EQ (points[128], 0.9f); // 2205 * 128 / 256 = 1102
}

TEST (OnsetPreview, BinKeepsTheFirstLargestChannelMeanClampedToUnit)
{
    // One bin per sample pair at W = 512 (10240 Hz gives 512).
    juce::AudioBuffer<float> audio (2, 600);
    audio.clear();
    audio.setSample (0, 0, -0.4f);
    audio.setSample (1, 0, -0.6f); // mean -0.5 first
    audio.setSample (0, 1, 0.5f);
    audio.setSample (1, 1, 0.5f); // +0.5: not strictly larger
    audio.setSample (0, 2, 3.0f);
    audio.setSample (1, 2, 1.0f); // mean 2 clamps to 1
    audio.setSample (0, 4, -4.0f);
    audio.setSample (1, 4, 0.0f); // mean -2 clamps to -1
    audio.setSample (0, 6, 0.25f);
    audio.setSample (1, 6, -0.25f); // mean 0

    float points[corvane::onsetPreviewPoints];
    corvane::computeOnsetPreview (audio, 10240.0, points);

    // Bin 0 compares channel means -0.5 and +0.5. They are equal in magnitude, so the first is
    // kept: largest means by magnitude, ties go to the earlier sample.
    EXPECT_EQ (points[0], -0.5f);
    // Bin 1 (samples 2, 3) has mean 2, clamped to 1; bin 2 (samples 4, 5) has mean -2, clamped to
    // -1.
    EXPECT_EQ (points[1], 1.0f);
    EXPECT_EQ (points[2], -1.0f);
    EXPECT_EQ (points[3], 0.0f);
}

TEST (SampleValues, AllWithinMagnitudeFindsOneBadValueAnywhere)
{
    // One bad value at each place the vector loop and its tail can meet it, in clean noise.
    constexpr float limit = 1.0e6f;
    // NaN, both infinities, the float just above the limit and a large negative value must each
    // fail the check.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::nextafter (limit, 2.0f * limit), -2.0f * limit };

    // Counts around 16 place the bad value in the vector body, at its edge or in the scalar tail.
    for (int count : { 1, 3, 15, 16, 17, 33, 100 })
    {
        auto clean = noiseBuffer (1, count, (std::uint32_t) count);
        // Values of exactly +limit and -limit are kept in the clean buffer, so the bound is
        // inclusive.
        clean.setSample (0, count / 2, limit);
        clean.setSample (0, 0, -limit);
        EXPECT_TRUE (corvane::allWithinMagnitude (clean.getReadPointer (0), count, limit)) << count;

        // The start, middle and end, plus indices 15 and 16 clamped to the buffer.
        for (int at : { 0, count / 2, count - 1, std::min (15, count - 1), std::min (16, count - 1) })
            for (float value : bad)
            {
                // A fresh copy per case, so only one bad value is present at a time.
                auto dirty = clean;
                dirty.setSample (0, at, value);
                EXPECT_FALSE (corvane::allWithinMagnitude (dirty.getReadPointer (0), count, limit))
                    << value << " at " << at << " of " << count;
            }
    }

    // A null pointer with count 0 reports every value within range.
    EXPECT_TRUE (corvane::allWithinMagnitude (nullptr, 0, limit));
}
