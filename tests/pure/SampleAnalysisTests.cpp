#include "SampleAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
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
                const double pos = (double) k / ratio;
                const int i0 = std::min ((int) pos, n - 1);
                const int i1 = std::min (i0 + 1, n - 1);
                const float frac = (float) (pos - i0);
                const float expected = (x[i1] - x[i0]) * frac + x[i0];

                if (out.getSample (ch, k) != expected)
                    ++mismatches;
            }
        }

        EXPECT_EQ (mismatches, 0) << c.frames << " frames " << r[0] << " -> " << r[1];
    }
}

TEST (Resampling, NonPositiveRatesReturnAnUnchangedCopy)
{
    const auto source = noiseBuffer (1, 10, 3);

    for (const auto& rates : { std::pair{ 0.0, 48000.0 }, std::pair{ 44100.0, -1.0 }, std::pair{ -44100.0, 0.0 } })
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
    loud[0] = 1.0f;
    const auto buffer = bufferOf ({ quiet, loud });

    float sum = 0.0f;

    for (float v : quiet)
        sum += v * v;

    for (float v : loud)
        sum += v * v;

    EXPECT_EQ (corvane::computeRms (buffer), std::sqrt (sum / 2000.0f));
    EXPECT_NE (corvane::computeRms (buffer), std::sqrt (1.0f / 2000.0f));

    EXPECT_EQ (corvane::computeRms (bufferOf ({ { 0.5f, -0.5f, 0.5f, -0.5f } })), 0.5f);
    EXPECT_EQ (corvane::computeRms (juce::AudioBuffer<float>()), 0.0f);
}

TEST (SampleRms, BatchOfBuffersMatchesOneAtATimeBitForBit)
{
    // Mixed lengths and channel counts, so the interleaved runs stop and restart mid-channel.
    std::vector<juce::AudioBuffer<float>> buffers;
    const int shapes[][2] = { { 2, 1000 }, { 1, 2500 }, { 3, 333 }, { 2, 0 }, { 2, 1 }, { 1, 4096 }, { 2, 999 }, { 6, 17 } };

    for (const auto& shape : shapes)
        buffers.push_back (noiseBuffer (shape[0], shape[1], (std::uint32_t) (shape[0] * 7919 + shape[1])));

    for (int rotation = 0; rotation < 8; ++rotation)
    {
        const juce::AudioBuffer<float>* batch[8];
        float results[8];

        for (int b = 0; b < 8; ++b)
            batch[b] = &buffers[(size_t) ((b + rotation) % 8)];

        corvane::computeRmsOfEach (batch, results);

        for (int b = 0; b < 8; ++b)
            EXPECT_EQ (results[b], corvane::computeRms (*batch[b])) << "buffer " << (b + rotation) % 8;
    }
}

TEST (OnsetPreview, ShortSampleFillsOneBinPerSampleAndLeavesTheRestZero)
{
    // 100 samples at 48 kHz: the 50 ms window is cut to 100, so 156 bins are empty.
    std::vector<float> ramp (100);

    for (int i = 0; i < 100; ++i)
        ramp[(size_t) i] = 0.01f * (float) (i + 1);

    float points[corvane::onsetPreviewPoints];
    corvane::computeOnsetPreview (bufferOf ({ ramp }), 48000.0, points);

    std::vector<float> nonZero;

    for (int k = 0; k < corvane::onsetPreviewPoints; ++k)
    {
        const int start = 100 * k / 256, end = 100 * (k + 1) / 256;

        if (start == end)
            EXPECT_EQ (points[k], 0.0f) << "bin " << k;
        else
            nonZero.push_back (points[k]);
    }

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
    EXPECT_EQ (points[255], 0.5f);

    // The stored buffer may be at another rate; the window still comes from the file's rate.
    corvane::computeOnsetPreview (audio, 44100.0, points);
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

    EXPECT_EQ (points[0], -0.5f);
    EXPECT_EQ (points[1], 1.0f);
    EXPECT_EQ (points[2], -1.0f);
    EXPECT_EQ (points[3], 0.0f);
}
