// Every thread that touches the processor in a host, at once: one processes blocks, one loads
// sample sets, one plays the editor (history, meters, preview, auditions), one saves and restores
// state. Meant to run under ThreadSanitizer; in a normal build it checks the output stays sane.
// CORVANE_STRESS_SECONDS sets the run time (default 3).

#include "AudioFiles.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using corvane::test::ProcessorHarness;
using corvane::test::TempFolder;

namespace
{
using Clock = std::chrono::steady_clock;

// Reads the run time from CORVANE_STRESS_SECONDS. An unset variable, text that atof reads as 0, or
// a value of zero or below falls back to 3 seconds.
double stressSeconds()
{
    if (const char* text = std::getenv ("CORVANE_STRESS_SECONDS"))
    {
        const double seconds = std::atof (text);

        if (seconds > 0.0)
            return seconds;
    }

    return 3.0;
}

void pause (int milliseconds) { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }

/** Small sample sets: an untagged one, a tagged one with round robin, a single stereo file. */
std::vector<juce::Array<juce::File>> writeSampleSets (const TempFolder& folder)
{
    // The plain and tagged sets are written at 48 kHz, the harness's rate. The stereo file uses
    // 44.1 kHz, so loading it brings in a rate different from the processor's.
    constexpr double rate = 48000.0;
    std::vector<juce::Array<juce::File>> sets (3);

    // Four untagged files with lengths of 600, 800, 1000 and 1200 samples and peaks from 0.2 to
    // 0.8, so each has a different loudness.
    for (int i = 0; i < 4; ++i)
    {
        auto file = folder.file ("plain" + juce::String (i) + ".wav");
        corvane::test::writeAudioFile (file, corvane::test::drumSampleBuffer (1, 600 + 200 * i, 0.2f * (float) (i + 1), rate), rate);
        sets[0].add (file);
    }

    // Three velocity tags times three round-robin tags make nine files. The peak follows the
    // velocity tag and the length follows the round-robin tag.
    for (int v = 1; v <= 3; ++v)
    {
        for (int rr = 1; rr <= 3; ++rr)
        {
            auto file = folder.file ("snare_v" + juce::String (v) + "_rr" + juce::String (rr) + ".wav");
            corvane::test::writeAudioFile (file, corvane::test::drumSampleBuffer (1, 500 + 100 * rr, 0.25f * (float) v, rate),
                                           rate);
            sets[1].add (file);
        }
    }

    auto stereo = folder.file ("stereo.wav");
    corvane::test::writeAudioFile (stereo, corvane::test::drumSampleBuffer (2, 2000, 0.9f, 44100.0), 44100.0);
    sets[2].add (stereo);
    return sets;
}

/** Input with a drum hit every 2400 samples, so the detector fires and voices play. */
std::vector<float> hitTrain (int length, double rate)
{
    std::vector<float> signal ((size_t) length, 0.0f);

    // Hits start at 100 and repeat every 2400 samples, so a 48000-sample train holds 20 of them.
    // Peaks cycle 0.2, 0.35, 0.5, 0.65, 0.8, and each hit has its own seed. A 4 ms burst lasts
    // 1152 samples at 48 kHz, so hits never overlap.
    for (int start = 100, k = 0; start < length; start += 2400, ++k)
        corvane::test::addNoiseBurst (signal, start, 0.2f + 0.15f * (float) (k % 5), 0.004f, rate, (std::uint32_t) k + 1);

    return signal;
}
} // namespace

TEST (ConcurrencyStress, ProcessingLoadingFeedsAndStateRunTogether)
{
    // Mono input, prepared for 256-sample blocks. The audio thread's blocks are at most 254
    // samples, so they stay within the prepared size.
    ProcessorHarness h (48000.0, 1, 256);
    auto& p = h.processor();
    TempFolder folder;
    const auto sets = writeSampleSets (folder);
    ASSERT_TRUE (p.loadSampleFiles (sets[0]));

    // Three saved states to cycle through: different files, parameters, and bypass on one.
    std::vector<juce::MemoryBlock> states;

    for (size_t s = 0; s < sets.size(); ++s)
    {
        // Each state comes from a processor of its own, which leaves the one under test untouched.
        // Across the three, mix becomes 0.3, 0.6 and 0.9, and rrMode becomes 0, 1 and 2.
        ProcessorHarness source;
        source.processor().loadSampleFiles (sets[s]);
        source.setParameter ("mix", 0.3f * (float) (s + 1));
        source.setParameter ("rrMode", (float) s);
        source.setParameter ("bypass", s == 2 ? 1.0f : 0.0f);
        states.emplace_back();
        source.processor().getStateInformation (states.back());
    }

    const auto input = hitTrain (48000, 48000.0);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (stressSeconds()));
    std::atomic<bool> stop { false };

    std::atomic<long> blocks { 0 }, loads { 0 }, frames { 0 }, restores { 0 };
    std::atomic<bool> outputFinite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        size_t position = 0;

        while (! stop.load())
        {
            const int n = 32 + (int) (position % 7) * 37; // varying block sizes, 32..254
            buffer.setSize (2, n, false, false, true);
            buffer.clear();

            // The input is read as a loop that wraps at its 48000 samples. Only channel 0 is
            // filled, as the input is mono.
            for (int i = 0; i < n; ++i)
                buffer.setSample (0, i, input[(position + (size_t) i) % input.size()]);

            // Position is advanced before the transport line below. At 48000 samples a second, the
            // transport plays during every odd second of the stream and stops in every even one.
            position += (size_t) n;

            // Start and stop the transport now and then, which resets the detector mid-stream.
            h.playHead().playing = (position / 48000) % 2 == 1;
            h.processBlock (buffer);

            // Any NaN or infinity on either channel fails the test at the end; the loop itself
            // keeps running.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        outputFinite.store (false);

            ++blocks;
        } });

    std::thread loader ([&] {
        for (size_t k = 0; ! stop.load(); ++k)
        {
            if (p.loadSampleFiles (sets[k % sets.size()]))
                ++loads;

            pause (3);
        } });

    std::thread editor ([&] {
        std::vector<corvane::HitHistoryFrame> history (512);
        float preview[256];
        std::uint32_t seed = 12345;

        while (! stop.load())
        {
            frames += p.readHitHistory (history.data(), (int) history.size());

            float in = 0.0f, out = 0.0f;
            p.getMeterLevels (in, out);
            p.copyOnsetPreview (preview, 256);

            const auto info = p.getLayerInfo();
            juce::ignoreUnused (p.getSampleStatusText());

            seed = seed * 1664525u + 1013904223u;
            // The layer argument runs from -1 to numLayers: with 3 layers the modulo gives 0..4,
            // and subtracting 1 gives -1..3. The second argument runs from 0 to 4.
            p.requestAudition ((int) (seed >> 8) % std::max (info.numLayers + 2, 1) - 1, (int) (seed >> 20) % 5);
            pause (1);
        } });

    std::thread state ([&] {
        juce::MemoryBlock saved;

        for (size_t k = 0; ! stop.load(); ++k)
        {
            p.getStateInformation (saved);
            // Every fourth round restores the state just saved from this same processor, a round
            // trip. The other rounds cycle through the three prepared states.
            const auto& next = (k % 4 == 3) ? saved : states[k % states.size()];
            p.setStateInformation (next.getData(), (int) next.getSize());
            ++restores;
            pause (2);
        } });

    // The main thread only waits. Once the deadline passes it raises stop and joins every worker
    // before reading any counter.
    while (Clock::now() < deadline)
        pause (10);

    stop.store (true);
    audio.join();
    loader.join();
    editor.join();
    state.join();

    std::printf ("blocks %ld, loads %ld, restores %ld, frames read %ld\n", blocks.load(), loads.load(), restores.load(),
                 frames.load());

    EXPECT_TRUE (outputFinite.load());
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (loads.load(), 10);
    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (frames.load(), 0);
    // Whatever state or sample set was applied last, the processor must end with at least one
    // layer.
    EXPECT_GT (p.getLayerInfo().numLayers, 0);
}
