#include "OnsetPreview.h"
#include "SampleBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using testbuffers::bufferOf;
using testbuffers::noiseBuffer;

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
