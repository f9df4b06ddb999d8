/*
 * Checks what the processor feeds the editor: hit-history frames, meter levels, the onset preview
 * and audition requests. Tests expect one frame for every 288 processed samples, whatever the
 * block sizes. The frames go into a ring that readHitHistory drains oldest first, and bypassed
 * blocks neither push frames nor advance the count. Tests drain the ring before a check so that
 * counts cover only the blocks that follow. A pending audition is taken by the next processed
 * block and dropped by prepare, transport start, a bypassed block or a sample-set load.
 */
#include "AudioFiles.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using corvane::HitHistoryFrame;
using corvane::test::ProcessorHarness;
using corvane::test::TempFolder;
using corvane::test::writeConstantWav;

namespace
{
constexpr int frameSamples = corvane::historyFrameSamples;
constexpr int ringCapacity = corvane::historyCapacity;

/** Processes a block of the given length; every sample has the given value (alternating sign). */
void runBlock (ProcessorHarness& h, int numSamples, float amplitude = 0.0f)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();

    // Only channel 0 is filled, alternating +amplitude and -amplitude, so the peak is the
    // amplitude. An amplitude of 0 gives silence.
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, (i & 1) != 0 ? -amplitude : amplitude);

    h.processBlock (buffer);
}

std::vector<HitHistoryFrame> drain (NewProjectAudioProcessor& p, int maximum = ringCapacity)
{
    // Allocates at least one element so the pointer is valid even for a maximum of 0. It then
    // shrinks to the count actually read.
    std::vector<HitHistoryFrame> frames ((size_t) std::max (maximum, 1));
    frames.resize ((size_t) p.readHitHistory (frames.data(), maximum));
    return frames;
}

bool sameFrame (const HitHistoryFrame& a, const HitHistoryFrame& b)
{
    // Compares every field one by one, so that two frames count as equal only when all fields
    // match.
    return a.level == b.level && a.hit == b.hit && a.velocity == b.velocity && a.position == b.position && a.fired == b.fired && a.voiceStarted == b.voiceStarted && a.layer == b.layer && a.sample == b.sample;
}

/** Tagged files: velocity tag v + 1 for layer v, round-robin tags 1..count per layer. Tiny files keep it fast. */
juce::Array<juce::File> writeTaggedSet (const TempFolder& folder, std::initializer_list<int> samplesPerLayer)
{
    juce::Array<juce::File> files;
    // Layer 0 gets tag v1. For example, {2, 3} writes k_v1_rr1, k_v1_rr2 and then k_v2_rr1 to
    // k_v2_rr3, with constant values 0.1 and 0.2.
    int velocity = 1;

    for (int count : samplesPerLayer)
    {
        for (int rr = 1; rr <= count; ++rr)
            files.add (writeConstantWav (folder, "k_v" + juce::String (velocity) + "_rr" + juce::String (rr) + ".wav",
                                         0.1f * (float) velocity, 4));
        ++velocity;
    }

    return files;
}

/** Requests an audition and returns the frame of the 288 samples that follow. */
HitHistoryFrame auditionFrame (ProcessorHarness& h, int layer, int sample)
{
    // Draining first ensures that the one frame read back comes from the block after the request.
    drain (h.processor());
    h.processor().requestAudition (layer, sample);
    runBlock (h, frameSamples);
    const auto frames = drain (h.processor());
    EXPECT_EQ (frames.size(), 1u);
    // Returns a default frame if none arrived, so the caller's checks fail instead of indexing an
    // empty vector.
    return frames.empty() ? HitHistoryFrame {} : frames.back();
}
} // namespace

TEST (EditorFeeds, OneFrameForEvery288ProcessedSamplesWhateverTheBlockSizes)
{
    const std::vector<std::vector<int>> sequences = {
        { 512 },
        { 64, 512 },
        { 63, 512 },
        { 287, 1, 288 },
        { 288, 288, 288 },
        { 100, 100, 88, 100 },
        { 0, 1000, 0, 152 },
        { 4096, 7, 281 },
        { 1, 1, 1, 285, 575, 1 },
    };

    for (const auto& sizes : sequences)
    {
        ProcessorHarness h;
        int total = 0;

        for (int n : sizes)
        {
            // Counts the multiples of 288 crossed by this block. At total 287 with n = 1, 288/288
            // - 287/288 = 1. A block of 4096 from 0 yields 14 frames.
            const int expected = (total + n) / frameSamples - total / frameSamples;
            runBlock (h, n);
            total += n;
            EXPECT_EQ ((int) drain (h.processor()).size(), expected) << "block " << n << " after " << total - n;
        }
    }
}

TEST (EditorFeeds, BypassedBlocksNeitherPushFramesNorAdvanceTheCount)
{
    ProcessorHarness h;
    // These 200 samples plus the 87 later give 287, which is one short of a frame. The bypassed
    // 1512 samples must add nothing to that count.
    runBlock (h, 200);
    h.setParameter ("bypass", 1.0f);
    runBlock (h, 1000);
    runBlock (h, 512);
    EXPECT_TRUE (drain (h.processor()).empty());

    h.setParameter ("bypass", 0.0f);
    runBlock (h, 87);
    EXPECT_TRUE (drain (h.processor()).empty());
    runBlock (h, 1);
    EXPECT_EQ (drain (h.processor()).size(), 1u);
}

TEST (EditorFeeds, AnAuditionFrameShowsAStartedVoiceWithoutAFiredHit)
{
    ProcessorHarness h;
    TempFolder folder;
    ASSERT_TRUE (h.processor().loadSampleFiles (writeTaggedSet (folder, { 2, 3 })));

    // With layers of 2 and 3 samples, layer 1 sample 2 is the last sample of the last layer.
    const auto frame = auditionFrame (h, 1, 2);
    EXPECT_TRUE (frame.voiceStarted);
    EXPECT_FALSE (frame.fired);
    EXPECT_FALSE (frame.hit);
    EXPECT_EQ (frame.layer, 1);
    EXPECT_EQ (frame.sample, 2);

    // The next frame starts nothing but still carries the last started voice.
    runBlock (h, frameSamples);
    const auto next = drain (h.processor());
    ASSERT_EQ (next.size(), 1u);
    EXPECT_FALSE (next[0].voiceStarted);
    EXPECT_EQ (next[0].layer, 1);
    EXPECT_EQ (next[0].sample, 2);

    // Out-of-range requests show the indices that actually played.
    const auto clamped = auditionFrame (h, 9, 7);
    EXPECT_TRUE (clamped.voiceStarted);
    EXPECT_EQ (clamped.layer, 1);
    EXPECT_EQ (clamped.sample, 2);
}

TEST (EditorFeeds, FrameSampleIndexIsClampedTo255)
{
    ProcessorHarness h;
    TempFolder folder;
    ASSERT_TRUE (h.processor().loadSampleFiles (writeTaggedSet (folder, { 300 })));
    ASSERT_EQ (h.processor().getLayerInfo().maxSamplesPerLayer, 300);

    const struct
    {
        int requested;
        int shown;
    } cases[] = { { 254, 254 }, { 255, 255 }, { 256, 255 }, { 299, 255 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        const auto frame = auditionFrame (h, 0, c.requested);
        EXPECT_TRUE (frame.voiceStarted) << c.requested;
        EXPECT_EQ (frame.layer, 0) << c.requested;
        EXPECT_EQ ((int) frame.sample, c.shown) << c.requested;
    }
}

TEST (EditorFeeds, FullRingDropsTheOldestFrame)
{
    // A reference processor drained after every block records every frame in order.
    ProcessorHarness unread;
    ProcessorHarness reference;
    std::vector<HitHistoryFrame> all;

    const auto runFrame = [&] (int k) {
        // Varying the amplitude per frame keeps neighbouring frames different, so a shift by one
        // frame is detectable.
        const float amplitude = 0.001f * (float) (1 + k % 500);
        runBlock (unread, frameSamples, amplitude);
        runBlock (reference, frameSamples, amplitude);
        const auto frames = drain (reference.processor());
        all.insert (all.end(), frames.begin(), frames.end());
    };

    // With ringCapacity - 1 frames unread the ring is full. The next frame must push out the
    // oldest, so at most ringCapacity - 1 frames are kept.
    for (int k = 0; k < ringCapacity - 1; ++k)
        runFrame (k);

    ASSERT_EQ ((int) all.size(), ringCapacity - 1);
    ASSERT_FALSE (sameFrame (all[0], all[1]));

    runFrame (ringCapacity - 1);

    // Reads in two parts to show that a partial read keeps order and leaves the rest in place.
    const auto first = drain (unread.processor(), 512);
    ASSERT_EQ (first.size(), 512u);

    for (size_t k = 0; k < first.size(); ++k)
        ASSERT_TRUE (sameFrame (first[k], all[k + 1])) << k;

    const auto rest = drain (unread.processor());
    // The two reads together hold all[1] through the newest frame, ringCapacity - 1 frames in
    // total.
    ASSERT_EQ ((int) rest.size(), ringCapacity - 1 - 512);
    EXPECT_TRUE (sameFrame (rest.back(), all.back()));
    EXPECT_TRUE (drain (unread.processor()).empty());
}

TEST (EditorFeeds, ReadingWithoutFramesOrDestinationReturnsZeroAndKeepsTheRing)
{
    ProcessorHarness h;
    EXPECT_TRUE (drain (h.processor()).empty());

    runBlock (h, 3 * frameSamples);
    HitHistoryFrame frames[4];
    // A null destination or a count of zero or less returns 0 and consumes nothing. The three
    // stored frames then come out as 2, 1 and 0.
    EXPECT_EQ (h.processor().readHitHistory (nullptr, 4), 0);
    EXPECT_EQ (h.processor().readHitHistory (frames, 0), 0);
    EXPECT_EQ (h.processor().readHitHistory (frames, -1), 0);
    EXPECT_EQ (h.processor().readHitHistory (frames, 2), 2);
    EXPECT_EQ (h.processor().readHitHistory (frames, 4), 1);
    EXPECT_EQ (h.processor().readHitHistory (frames, 4), 0);
}

TEST (EditorFeeds, MeterLevelsAreClampedTo1Point5)
{
    const struct
    {
        float peak;
        bool bypass;
        float shown;
    } cases[] = {
        { 2.0f, false, 1.5f },
        { 2.0f, true, 1.5f },
        { 0.5f, false, 0.5f },
        { 1.25f, true, 1.25f },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.setParameter ("bypass", c.bypass ? 1.0f : 0.0f);
        // A peak of 2.0 is reported as 1.5, while 0.5 and 1.25 pass unchanged, for input and for
        // bypassed output alike.
        runBlock (h, 512, c.peak);

        float input = -1.0f, output = -1.0f;
        h.processor().getMeterLevels (input, output);
        EXPECT_FLOAT_EQ (input, c.shown) << c.peak << " " << c.bypass;

        if (c.bypass)
            EXPECT_FLOAT_EQ (output, c.shown) << c.peak;
        else
            EXPECT_FLOAT_EQ (output, 0.0f) << "full mix and no sample: silence";
    }
}

TEST (EditorFeeds, OnsetPreviewCopiesUpToTheMaximumOnceASampleIsLoaded)
{
    ProcessorHarness h;
    float points[300] {};
    // Before any sample is loaded the preview is empty and nothing is copied.
    EXPECT_EQ (h.processor().copyOnsetPreview (points, 100), 0);

    TempFolder folder;
    const auto hit = folder.file ("hit.wav");
    ASSERT_TRUE (corvane::test::writeAudioFile (hit, corvane::test::drumSampleBuffer (1, 4800, 0.8f, 48000.0), 48000.0));
    ASSERT_TRUE (h.processor().loadSampleFile (hit));

    float all[300] {};
    // The preview holds 256 points, so a request for 300 copies 256, and a shorter request copies
    // the same leading points.
    EXPECT_EQ (h.processor().copyOnsetPreview (all, 300), 256);
    EXPECT_EQ (h.processor().copyOnsetPreview (points, 100), 100);
    EXPECT_TRUE (std::equal (points, points + 100, all));
    // A null destination or a count of zero or less copies nothing.
    EXPECT_EQ (h.processor().copyOnsetPreview (nullptr, 100), 0);
    EXPECT_EQ (h.processor().copyOnsetPreview (points, 0), 0);
    EXPECT_EQ (h.processor().copyOnsetPreview (points, -5), 0);
}

TEST (EditorFeeds, AuditionWaitsForALoadedSetAndIsStartedOnce)
{
    ProcessorHarness h;
    // With no sample set loaded, a processed block leaves the request pending.
    h.processor().requestAudition (0, 0);
    runBlock (h, 512);
    EXPECT_TRUE (h.processor().voices().isAuditionPending());

    // Every publish clears the request, so one made before the first load never plays.
    TempFolder folder;
    // Loading a set clears the request, so none of the following four frames starts a voice.
    ASSERT_TRUE (h.processor().loadSampleFiles (writeTaggedSet (folder, { 1 })));
    EXPECT_FALSE (h.processor().voices().isAuditionPending());
    drain (h.processor());
    runBlock (h, 4 * frameSamples);

    for (const auto& frame : drain (h.processor()))
        EXPECT_FALSE (frame.voiceStarted);

    // Requests made before the audio thread takes one merge into the last.
    h.processor().requestAudition (0, 0);
    h.processor().requestAudition (0, 0);
    runBlock (h, 4 * frameSamples);
    const auto frames = drain (h.processor());
    ASSERT_EQ (frames.size(), 4u);
    EXPECT_TRUE (frames[0].voiceStarted);
    EXPECT_FALSE (frames[1].voiceStarted || frames[2].voiceStarted || frames[3].voiceStarted);
}

TEST (EditorFeeds, PendingAuditionIsDroppedByPrepareTransportBypassAndPublish)
{
    struct Case
    {
        const char* name;
        std::function<void (ProcessorHarness&, const juce::Array<juce::File>&)> event;
    };

    const Case cases[] = {
        { "prepare", [] (ProcessorHarness& h, const auto&) { h.prepare (48000.0); } },
        { "transport start", [] (ProcessorHarness& h, const auto&) {
             h.playHead().playing = true;
             runBlock (h, frameSamples);
         } },
        { "bypassed block", [] (ProcessorHarness& h, const auto&) {
             h.setParameter ("bypass", 1.0f);
             runBlock (h, 64);
             h.setParameter ("bypass", 0.0f);
         } },
        { "publish", [] (ProcessorHarness& h, const auto& files) { ASSERT_TRUE (h.processor().loadSampleFiles (files)); } },
    };

    TempFolder folder;
    const auto files = writeTaggedSet (folder, { 2 });

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        // Each case starts from a loaded set with a pending request, then applies one event and
        // expects the request to be gone. The next two frames must start no voice.
        ASSERT_TRUE (h.processor().loadSampleFiles (files));
        h.processor().requestAudition (0, 1);
        ASSERT_TRUE (h.processor().voices().isAuditionPending());

        c.event (h, files);
        EXPECT_FALSE (h.processor().voices().isAuditionPending()) << c.name;
        runBlock (h, 2 * frameSamples);

        for (const auto& frame : drain (h.processor()))
            EXPECT_FALSE (frame.voiceStarted) << c.name;
    }
}
