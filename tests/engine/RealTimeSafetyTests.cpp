/*
 * Checks that the processor's audio callback does no heap allocation and frees nothing while it
 * plays steadily. guardedBlock copies one 256-sample slice of a stereo input into the buffer and
 * counts allocations made inside processBlock alone. activeVoices counts busy voices, so each test
 * can show the voice pool is full when the count is taken. The first test warms up and then
 * changes parameters, auditions and the transport between blocks; it ends by showing that a large
 * input-filter cutoff move allocates once. The second test runs blocks on its own thread while the
 * main thread keeps swapping sample kits.
 */
#include "AllocationGuard.h"
#include "TriggerFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace corvane::test;
using namespace corvane::test::trigger;

namespace
{
// Both tests build their harness and buffers with this size and step through their input signals
// in whole multiples of it.
constexpr int blockSize = 256;

/** Runs one block with the allocation counter armed around processBlock only. */
std::size_t guardedBlock (ProcessorHarness& h, const Signal& input, int start, juce::AudioBuffer<float>& buffer)
{
    buffer.clear();

    // The caller must keep start + blockSize inside each input channel; the tests keep b below
    // blocks so every slice is full.
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, input[(size_t) c].data() + start, blockSize);

    // The guard is created after the copy, so only processBlock's allocations are counted; count()
    // is read while the guard is still alive.
    AllocationGuard guard;
    h.processBlock (buffer);
    return guard.count();
}

// Equals numVoices only when every voice's active flag is set, which is how the tests show voice
// stealing or overlap was reached.
int activeVoices (const NewProjectAudioProcessor& p)
{
    int n = 0;

    for (int v = 0; v < NewProjectAudioProcessor::numVoices; ++v)
        n += p.voices().voice (v).active ? 1 : 0;

    return n;
}
} // namespace

TEST (RealTimeSafety, SteadyStateBlocksNeverAllocateAndOnlyAFilterRedesignDoes)
{
    ProcessorHarness h (rate, 2, blockSize);
    TempFolder folder;
    auto& p = h.processor();

    // Four layers of two one-second stereo round-robin samples.
    std::vector<std::pair<juce::String, juce::AudioBuffer<float>>> samples;

    // Eight one-second stereo files tagged by layer and round robin, with the layer setting the
    // level: layer 3 gives 0.6, layer 4 gives 0.8.
    for (int layer = 1; layer <= 4; ++layer)
        for (int rr = 1; rr <= 2; ++rr)
            samples.push_back ({ "kit_v" + juce::String (layer) + "_rr" + juce::String (rr) + ".wav",
                                 drumSampleBuffer (2, (int) rate, 0.2f * (float) layer, rate) });

    ASSERT_TRUE (p.loadSampleFiles (writeSamples (folder, samples)));
    h.setParameter ("retrigger", 5.0f);
    // The transport plays from sample 0 so that stopping it at step 40 is a real play-to-stop
    // change.
    h.playHead().playing = true;
    h.playHead().timeInSamples = 0;

    // A hit every 24 ms, of changing strength, on both channels.
    std::vector<Burst> bursts;

    // Hit k starts at 10 + 24·k ms, so the last (k = 159) starts at 3826 ms, inside the 4000 ms
    // train; strength cycles from 0.45 to 0.95 in 11 steps.
    for (int k = 0; k < 160; ++k)
        bursts.push_back ({ ms (10) + k * ms (24), 0.45f + 0.05f * (float) (k % 11) });

    const auto mono = burstTrain (ms (4000), bursts, HitShape::kick, 0.006);
    const Signal input { mono, mono };
    // Only whole blocks are used; any tail shorter than 256 samples is dropped.
    const int blocks = (int) mono.size() / blockSize;
    juce::AudioBuffer<float> buffer (2, blockSize);

    // Warm up until every voice is busy.
    int b = 0;

    // The first quarter of the signal is warm-up, and its allocation counts are thrown away.
    for (; b < blocks / 4; ++b)
        guardedBlock (h, input, b * blockSize, buffer);

    ASSERT_EQ (activeVoices (p), NewProjectAudioProcessor::numVoices);

    // Parameter moves that leave the input filters alone, auditions and a transport restart,
    // made between blocks as a host's other threads would.
    const std::pair<const char*, std::vector<float>> moves[] = {
        { "detail", { 0.3f, 0.67f, 0.9f } },
        { "sensitivity", { 0.2f, 0.5f, 0.8f } },
        { "retrigger", { 5.0f, 8.0f, 30.0f } },
        { "leveling", { 0.0f, 0.5f, 1.0f } },
        { "velocityCurve", { -0.7f, 0.0f, 0.4f } },
        { "rrMode", { 0.0f, 1.0f, 2.0f } },
        { "rrReset", { 0.0f, 1.0f, 2.0f } },
        { "mix", { 1.0f, 0.4f, 0.0f } },
        { "output", { -6.0f, 0.0f, 3.0f } },
        { "phaseInvert", { 0.0f, 1.0f, 0.0f } },
        { "inputHPF", { 20.0f, 20.3f, 20.0f } },
        { "inputLPF", { 20000.0f, 19999.6f, 20000.0f } },
    };

    // In the moves above, the filter cutoffs change by at most 0.4 Hz (20 → 20.3, 20000 →
    // 19999.6), so no coefficients are redesigned during this loop.
    std::size_t steadyAllocations = 0;
    int steadyBlocks = 0;
    int mostVoices = 0;
    // The check after the loop needs this value to grow by more than 50, so hits must keep being
    // detected while parameters change.
    std::uint64_t serialBefore = newestSerial (p);

    // The loop stops 20 blocks before the end, leaving room for the extra block at step 40 and the
    // four filter blocks after it.
    for (int step = 0; b < blocks - 20; ++b, ++step)
    {
        // step picks the parameter cyclically and step / 12 picks its value: step 13 gives
        // "sensitivity" with value index (13 / 12) % 3 = 1, so 0.5.
        const auto& [id, values] = moves[(size_t) step % std::size (moves)];
        h.setParameter (id, values[(size_t) (step / (int) std::size (moves)) % values.size()]);

        // Steps 3, 10, 17 and so on request an audition; the EXPECT_FALSE below requires each
        // request to be used up by the very next block.
        if (step % 7 == 3)
            p.requestAudition (step % 5, step % 3);

        // One block runs with the transport stopped and is counted; b is advanced so the next
        // block resumes playing on the following slice.
        if (step == 40)
        {
            h.playHead().playing = false;
            steadyAllocations += guardedBlock (h, input, b++ * blockSize, buffer);
            h.playHead().playing = true;
        }

        steadyAllocations += guardedBlock (h, input, b * blockSize, buffer);
        ++steadyBlocks;
        mostVoices = std::max (mostVoices, activeVoices (p));
        EXPECT_FALSE (p.voices().isAuditionPending());
    }

    EXPECT_EQ (steadyAllocations, 0u) << "over " << steadyBlocks << " blocks";
    EXPECT_EQ (mostVoices, NewProjectAudioProcessor::numVoices);
    EXPECT_GT (newestSerial (p), serialBefore + 50);

    // A cutoff move of more than half a hertz designs new coefficients: that block allocates,
    // the next one no longer does.
    h.setParameter ("inputHPF", 250.0f);
    EXPECT_GT (guardedBlock (h, input, b++ * blockSize, buffer), 0u);
    EXPECT_EQ (guardedBlock (h, input, b++ * blockSize, buffer), 0u);

    h.setParameter ("inputLPF", 8000.0f);
    EXPECT_GT (guardedBlock (h, input, b++ * blockSize, buffer), 0u);
    EXPECT_EQ (guardedBlock (h, input, b++ * blockSize, buffer), 0u);
}

TEST (RealTimeSafety, ReplacedSampleSetsAreNeverFreedInsideABlock)
{
    ProcessorHarness h (rate, 2, blockSize);
    TempFolder folder;
    auto& p = h.processor();

    // Two kits of one-second samples, replacing each other while every voice plays.
    std::vector<std::pair<juce::String, juce::AudioBuffer<float>>> kitA, kitB;

    // Kit A is four stereo layers and kit B three mono layers, so each swap changes both the layer
    // count and the channel layout under the playing voices.
    for (int layer = 1; layer <= 4; ++layer)
        kitA.push_back ({ "a_v" + juce::String (layer) + ".wav", drumSampleBuffer (2, (int) rate, 0.2f * (float) layer, rate) });

    for (int i = 0; i < 3; ++i)
        kitB.push_back ({ "b" + juce::String (i) + ".wav", drumSampleBuffer (1, (int) rate, 0.3f + 0.2f * (float) i, rate) });

    // Both kits are written to disk before the audio thread starts, so the load loop only reads
    // files.
    const juce::Array<juce::File> kits[2] = { writeSamples (folder, kitA), writeSamples (folder, kitB) };
    ASSERT_TRUE (p.loadSampleFiles (kits[0]));
    h.setParameter ("retrigger", 5.0f);
    h.playHead().playing = true;
    h.playHead().timeInSamples = 0;

    const auto mono = burstTrain (ms (2000), evenBursts (80, ms (10), ms (24), 0.6f), HitShape::kick, 0.006);
    const int signalBlocks = (int) mono.size() / blockSize;

    // Only blocksDone and stop are shared while the thread runs; the counters are written only by
    // the audio thread and read after join().
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> stop { false };
    std::size_t allocations = 0, frees = 0;
    int measured = 0, mostVoices = 0;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);

        // b wraps around the signal through the modulo, so the thread can run as many blocks as
        // the loads need.
        for (int b = 0; ! stop.load(); ++b)
        {
            const int start = (b % signalBlocks) * blockSize;

            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, mono.data() + start, blockSize);

            AllocationGuard guard;
            h.processBlock (buffer);

            // The first 64 blocks are not counted, so any first-block setup is not included in the
            // totals.
            if (b >= 64)
            {
                allocations += guard.count();
                frees += guard.frees();
                ++measured;
                mostVoices = std::max (mostVoices, activeVoices (p));
            }

            // Stores the number of blocks finished, which waitForBlocks compares against.
            blocksDone.store (b + 1);
        }
    });

    const auto waitForBlocks = [&] (int count) {
        while (blocksDone.load() < count)
            std::this_thread::yield();
    };

    // Loads and auditions from this thread while blocks run back to back.
    waitForBlocks (200);

    // Odd loads publish kit B and even loads kit A, so the twelfth leaves kit A's four layers,
    // which the last check relies on; each load is followed by 30 blocks during which the replaced
    // set must not be released inside a block.
    for (int load = 1; load <= 12; ++load)
    {
        EXPECT_TRUE (p.loadSampleFiles (kits[load % 2]));
        p.requestAudition (load % 3, 0);
        waitForBlocks (blocksDone.load() + 30);
    }

    // The thread must be joined before the plain counters are read.
    stop.store (true);
    audio.join();

    EXPECT_EQ (frees, 0u) << "over " << measured << " blocks";
    EXPECT_EQ (allocations, 0u) << "over " << measured << " blocks";
    EXPECT_EQ (mostVoices, NewProjectAudioProcessor::numVoices);
    EXPECT_EQ (p.getLayerInfo().numLayers, 4);
}
