// Renders fixed drum fixtures through the whole engine and compares every output bit with a
// stored reference (one hash per 4096-sample chunk), so that speed work can never change the
// sound. Only with CORVANE_WRITE_REFERENCE=1 does the test write the reference instead; a missing
// reference fails, so that a lost file cannot pass as a freshly written one.

#include "AudioFiles.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#ifndef CORVANE_REFERENCE_DIR
#error "CORVANE_REFERENCE_DIR must point at tests/reference"
#endif

namespace
{
using namespace corvane::test;

// The last chunk is shorter when the output length is not a multiple of 4096.
constexpr int chunkSamples = 4096;

// 64-bit FNV-1a over each float's raw bit pattern, low byte first, so any bit change, including
// 0.0 against -0.0, changes the hash; passing the hash in lets calls chain.
std::uint64_t fnv1a (const float* data, int count, std::uint64_t hash)
{
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, data + i, sizeof bits);

        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }

    return hash;
}

// For each chunk, channel 0 is hashed and the result seeds channel 1, so both channels share one
// 16-digit hex line; out needs two channels even for mono scenarios. A 144000-sample output would
// give 35 full chunks plus a 640-sample tail, so 36 lines.
juce::StringArray chunkHashes (const Signal& out)
{
    juce::StringArray lines;
    const int total = (int) out[0].size();

    for (int start = 0; start < total; start += chunkSamples)
    {
        const int n = std::min (chunkSamples, total - start);
        auto h = fnv1a (out[0].data() + start, n, 14695981039346656037ull);
        h = fnv1a (out[1].data() + start, n, h);
        lines.add (juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16));
    }

    return lines;
}

// name names both the reference file and the test instance; parameters are applied in order before
// any samples load.
struct Scenario
{
    const char* name;
    int inputs;
    int blockSize;
    std::vector<std::pair<const char*, float>> parameters;
};

/** Three velocity layers with two round-robin samples each: mono and stereo, some at 44.1 kHz. */
juce::Array<juce::File> writeSampleSet (const TempFolder& folder)
{
    juce::Array<juce::File> files;

    // The first round robin is mono and the second stereo, and layer 2 is written at 44.1 kHz so
    // the loader must resample it. Layer 1 lasts 0.1 s (4800 frames at 48 kHz); layer 3 round
    // robin 2 peaks at 0.25·3 + 0.05·2 = 0.85.
    for (int layer = 1; layer <= 3; ++layer)
        for (int rr = 1; rr <= 2; ++rr)
        {
            const int channels = rr == 1 ? 1 : 2;
            const double rate = layer == 2 ? 44100.0 : 48000.0;
            auto audio = drumSampleBuffer (channels, (int) (rate * (0.05 + 0.05 * layer)), 0.25f * (float) layer + 0.05f * (float) rr, rate);
            auto file = folder.file ("ref_v" + juce::String (layer) + "_rr" + juce::String (rr) + ".wav");
            writeAudioFile (file, audio, rate, FileKind::wavFloat);
            files.add (file);
        }

    return files;
}

/** Hits of many strengths, a few close pairs, tones and noise, over three seconds. */
Signal drumFixture (int channels, double rate)
{
    const int length = (int) (rate * 3.0);
    Signal in ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    // Start positions in samples, all below the 144000-sample length; 16000/17400 and 40000/41100
    // are the close pairs, 1400 and 1100 samples apart.
    const int starts[] = { 2400, 9000, 16000, 17400, 26000, 31000, 40000, 41100, 52000, 60000,
                           70000, 76000, 84000, 90000, 99000, 104000, 112000, 118000, 126000, 133000 };

    for (int n = 0; n < (int) std::size (starts); ++n)
    {
        // Strength is spread by (n·37) % 19 over 0.08–0.98: n = 0 gives 0.08, n = 1 gives 37 % 19
        // = 18, so 0.98, and n = 2 gives 0.93.
        const float peak = 0.08f + 0.9f * (float) ((n * 37) % 19) / 18.0f;

        for (int c = 0; c < channels; ++c)
        {
            // Every third hit is a tone, at 90 Hz on channel 0 and 130 Hz on channel 1; channel
            // offsets and per-channel seeds keep stereo channels different.
            if (n % 3 == 0)
                addToneHit (in[(size_t) c], starts[n] + c * 3, peak, 90.0f + 40.0f * (float) c, 0.04f, rate, (std::uint32_t) (n + 11));
            else
                addNoiseBurst (in[(size_t) c], starts[n] + c * 2, peak, 0.008f, rate, (std::uint32_t) (n * 3 + 1 + c));
        }
    }

    return in;
}

class ReferenceRendering : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (ReferenceRendering, OutputMatchesStoredReferenceBitForBit)
{
    const auto& scenario = GetParam();
    TempFolder folder;
    ProcessorHarness h (48000.0, scenario.inputs, scenario.blockSize);

    for (const auto& [id, value] : scenario.parameters)
        h.setParameter (id, value);

    ASSERT_TRUE (h.processor().loadSampleFiles (writeSampleSet (folder)));

    // Deterministic round robin: the prepare seeds from the clock.
    h.processor().voices().setRandomState (0x12345678u);
    h.playHead().playing = true;
    h.playHead().timeInSamples = 0;

    const auto out = h.process (drumFixture (scenario.inputs, 48000.0));
    const auto hashes = chunkHashes (out);

    // The fixture must exercise the voices, not only the dry path.
    std::vector<corvane::HitHistoryFrame> frames (4096);
    // History can hold up to 4096 frames; count is how many were read.
    const int count = h.processor().readHitHistory (frames.data(), (int) frames.size());
    int voicesStarted = 0;

    for (int i = 0; i < count; ++i)
        voicesStarted += frames[(size_t) i].voiceStarted ? 1 : 0;

    EXPECT_GE (voicesStarted, 8);

    const auto reference = juce::File (CORVANE_REFERENCE_DIR).getChildFile (juce::String (scenario.name) + ".txt");
    // Any value of the variable enables writing, since only its presence is checked.
    if (std::getenv ("CORVANE_WRITE_REFERENCE") != nullptr)
    {
        reference.getParentDirectory().createDirectory();
        ASSERT_TRUE (reference.replaceWithText (hashes.joinIntoString ("\n") + "\n"));
        // The run is skipped so a writing run is never reported as a pass.
        GTEST_SKIP() << "reference written: " << reference.getFullPathName();
    }

    ASSERT_TRUE (reference.existsAsFile()) << reference.getFullPathName()
                                           << " is missing; CORVANE_WRITE_REFERENCE=1 writes it";

    juce::StringArray expected;
    // trim() drops the final newline so no empty line is added.
    expected.addLines (reference.loadFileAsString().trim());
    // Equal sizes first, so the loop below indexes both arrays in range.
    ASSERT_EQ (expected.size(), hashes.size());

    // EXPECT, not ASSERT, so every differing chunk is reported, not only the first.
    for (int i = 0; i < hashes.size(); ++i)
        EXPECT_EQ (hashes[i], expected[i]) << "first differing chunk starts at sample " << i * chunkSamples;
}

// Instance names come from Scenario::name, so each must be unique and valid as a test name; block
// sizes 512, 96 and 33 vary how blocks line up with hits.
INSTANTIATE_TEST_SUITE_P (
    Scenarios, ReferenceRendering,
    ::testing::Values (
        Scenario { "default_mono_block512", 1, 512, {} },
        Scenario { "shaped_stereo_block96", 2, 96, { { "leveling", 0.4f }, { "velocityCurve", 0.35f }, { "rrMode", 1.0f }, { "phaseInvert", 1.0f }, { "inputHPF", 80.0f }, { "inputLPF", 12000.0f }, { "mix", 0.7f }, { "output", -3.0f }, { "retrigger", 8.0f }, { "sensitivity", 0.8f }, { "detail", 0.3f } } },
        Scenario { "norepeat_mono_block33", 1, 33, { { "rrMode", 2.0f }, { "rrReset", 2.0f }, { "velocityCurve", -0.6f }, { "leveling", 1.0f }, { "detail", 0.9f } } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
