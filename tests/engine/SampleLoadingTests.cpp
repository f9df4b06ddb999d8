/*
 * Checks how NewProjectAudioProcessor turns audio files into a published layer set. It covers
 * decoding each format, resampling to the engine rate, ordering files into layers by loudness or
 * by name tags, levels relative to the loudest layer, skipping unusable files, status text, the
 * onset preview, reloading at a new rate, and resets when a set is published. The SampleLoading
 * fixture owns a temp folder and a processor; its helpers write files there. sampleAt re-reads the
 * current layer set into the fixture, and preview copies the onset preview. decodeDirectly builds
 * reference audio with the framework's own reader, to compare against what the loader stored.
 */
#include "AudioFiles.h"
#include "Loudness.h"
#include "ProcessorHarness.h"
#include "ProcessorLayerSet.h"
#include "Resampling.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using corvane::test::FileKind;
using corvane::test::TempFolder;

namespace
{
using Processor = NewProjectAudioProcessor;

class SampleLoading : public ::testing::Test
{
protected:
    SampleLoading() { corvane::test::ensureJuceInitialised(); }

    // A failed write is reported under its name but the test goes on, and the path is returned
    // either way.
    juce::File writeFile (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate,
                          FileKind kind = FileKind::wavFloat)
    {
        auto file = folder.file (name);
        EXPECT_TRUE (corvane::test::writeAudioFile (file, audio, rate, kind)) << name;
        return file;
    }

    juce::File writeConstant (const juce::String& name, float value, int frames = 256, double rate = 44100.0)
    {
        return corvane::test::writeConstantWav (folder, name, value, frames, rate);
    }

    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto file = folder.file (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    // Keeping the shared_ptr in set keeps the returned LayerSample alive after later loads publish
    // new sets; the reference stays valid until the next call.
    const Processor::LayerSample& sampleAt (int layer, int index)
    {
        set = processor.getLayerSet();
        return set->layers[(size_t) layer].samples[(size_t) index];
    }

    // The buffer has 8 spare slots filled with 99, and the vector is cut to the count
    // copyOnsetPreview returns; this lets tests check that the count is capped at
    // onsetPreviewPoints and is 0 with nothing loaded.
    std::vector<float> preview()
    {
        std::vector<float> points (Processor::onsetPreviewPoints + 8, 99.0f);
        points.resize ((size_t) processor.copyOnsetPreview (points.data(), (int) points.size()));
        return points;
    }

    TempFolder folder;
    Processor processor;
    std::shared_ptr<const Processor::LayerSet> set;
};

/** The file decoded by the framework's own reader, as a reference. */
juce::AudioBuffer<float> decodeDirectly (const juce::File& file, double* rate = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    if (rate != nullptr)
        *rate = reader->sampleRate;

    return audio;
}

// mt19937 with a fixed seed makes each noise file the same on every run.
juce::MemoryBlock randomBytes (size_t size, std::uint32_t seed)
{
    juce::MemoryBlock bytes (size);
    std::mt19937 rng (seed);

    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) (rng() & 0xff);

    return bytes;
}

// Compares only the channels and samples both buffers have, so length and channel count must be
// checked separately.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;

    for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return worst;
}
} // namespace

TEST_F (SampleLoading, EachBasicFormatDecodesAllChannelsAtTheFilesLength)
{
    struct Case
    {
        FileKind kind;
        const char* name;
        float tolerance;
    };

    // Tolerances are one least-significant bit for 16- and 24-bit integer formats, exact for
    // float, and a loose bound for the lossy Ogg encoding.
    const Case cases[] = {
        { FileKind::wav16, "s16.wav", 1.0f / 32768.0f },
        { FileKind::wav24, "s24.wav", 1.0f / 8388608.0f },
        { FileKind::wavFloat, "f32.wav", 0.0f },
        { FileKind::aiff, "s24.aiff", 1.0f / 8388608.0f },
        { FileKind::flac, "s24.flac", 1.0f / 8388608.0f },
        { FileKind::ogg, "q5.ogg", 0.05f },
    };

    // 4410 frames is 0.1 s at 44.1 kHz.
    const auto source = corvane::test::drumSampleBuffer (2, 4410, 0.8f, 44100.0);

    for (const auto& c : cases)
    {
        const auto file = writeFile (c.name, source, 44100.0, c.kind);
        // Each single-file load replaces the previous set, so layer 0, sample 0 is always the
        // current case's file.
        ASSERT_TRUE (processor.loadSampleFiles ({ file })) << c.name;

        const auto& sample = sampleAt (0, 0);
        EXPECT_EQ (sample.audio.getNumChannels(), 2) << c.name;
        EXPECT_EQ (sample.audio.getNumSamples(), 4410) << c.name;
        EXPECT_EQ (sample.fileSampleRate, 44100.0) << c.name;
        EXPECT_LE (maxDifference (sample.audio, source), c.tolerance) << c.name;
        EXPECT_EQ (processor.getSampleStatusText(), juce::String (c.name));
    }
}

TEST_F (SampleLoading, Mp3DecodesAllChannelsAtTheEncodersSourceLength)
{
    // Runs a shell check for the lame encoder on PATH and skips if it is absent.
    if (std::system ("command -v lame > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "lame is not installed";

    const auto wav = writeFile ("tone.wav", corvane::test::drumSampleBuffer (2, 22050, 0.7f, 44100.0), 44100.0,
                                FileKind::wav16);
    const auto mp3 = folder.file ("tone.mp3");
    ASSERT_TRUE (corvane::test::encodeWithLame (wav, mp3, { "-b", "128" }));

    ASSERT_TRUE (processor.loadSampleFiles ({ mp3 }));
    const auto& sample = sampleAt (0, 0);
    EXPECT_EQ (sample.audio.getNumChannels(), 2);
    EXPECT_EQ (sample.fileSampleRate, 44100.0);
    EXPECT_EQ (sample.audio.getNumSamples(), 22050); // the encoder's delay and padding trimmed
    EXPECT_GT (corvane::computeRms (sample.audio), 0.05f);
    EXPECT_EQ (processor.getSampleStatusText(), "tone.mp3");
}

TEST_F (SampleLoading, StoredAudioAndLevelsAreTheDecodedFilesResampledBitForBit)
{
    // At 48 kHz the 44.1 and 22.05 kHz files must be resampled and the 48 kHz one kept as is.
    processor.prepareToPlay (48000.0, 512);

    const auto quiet = writeFile ("quiet.wav", corvane::test::drumSampleBuffer (2, 3000, 0.3f, 44100.0), 44100.0, FileKind::wav24);
    const auto loud = writeFile ("loud.wav", corvane::test::drumSampleBuffer (1, 5000, 0.9f, 22050.0), 22050.0, FileKind::wav16);
    const auto native = writeFile ("native.wav", corvane::test::drumSampleBuffer (2, 700, 0.5f, 48000.0), 48000.0);

    // Eight more, so loudness is also measured in the loader's batches and not only one by one.
    juce::Array<juce::File> files { loud, native, quiet };

    // f = 7 gives 1 + 7 % 3 = 2 channels, 500 + 397·7 = 3279 frames, 0.75 amplitude, written as 48
    // kHz float.
    for (int f = 0; f < 8; ++f)
        files.add (writeFile ("more" + juce::String (f) + ".wav",
                              corvane::test::drumSampleBuffer (1 + f % 3, 500 + 397 * f, 0.05f + 0.1f * (float) f, 44100.0),
                              f % 2 == 0 ? 44100.0 : 48000.0, f % 2 == 0 ? FileKind::wav16 : FileKind::wavFloat));

    ASSERT_TRUE (processor.loadSampleFiles (files));
    set = processor.getLayerSet();
    // Eleven untagged files give eleven layers, one file each.
    ASSERT_EQ (set->layers.size(), 11u);

    struct Expected
    {
        juce::File file;
        double rate = 0.0;
        juce::AudioBuffer<float> audio;
        float rms = 0.0f;
    };

    std::vector<Expected> expected;

    for (const auto& file : files)
    {
        Expected e;
        e.file = file;
        const auto decoded = decodeDirectly (file, &e.rate);
        // The expectation uses the same resampler and RMS routine, which is why exact equality can
        // be required below.
        e.audio = e.rate == 48000.0 ? decoded : corvane::resampleBuffer (decoded, e.rate, 48000.0);
        e.rms = corvane::computeRms (e.audio);
        expected.push_back (std::move (e));
    }

    // Ascending RMS should match layer order, and each level is that RMS over the loudest, so the
    // last level is exactly 1.
    std::sort (expected.begin(), expected.end(), [] (const auto& a, const auto& b) { return a.rms < b.rms; });

    for (size_t l = 0; l < expected.size(); ++l)
    {
        const auto& sample = set->layers[l].samples[0];
        EXPECT_EQ (sample.file, expected[l].file);
        EXPECT_TRUE (corvane::test::sameAudio (sample.audio, expected[l].audio)) << expected[l].file.getFileName();
        EXPECT_EQ (sample.fileSampleRate, expected[l].rate);
        EXPECT_EQ (set->levels[l], expected[l].rms / expected.back().rms);
    }

    for (const auto& e : expected)
    {
        if (! juce::Array<juce::File> { loud, quiet, native }.contains (e.file))
            continue;

        // Frames scale by 48000 / fileRate and are truncated here: 5000 · 48000 / 22050 and 3000 ·
        // 48000 / 44100.
        const int frames = e.file == loud ? 10884 : (e.file == quiet ? 3265 : 700); // 10884.35, 3265.31
        EXPECT_EQ (e.audio.getNumSamples(), frames) << e.file.getFileName();
    }
}

TEST_F (SampleLoading, UnusableFilesAreSkippedAndTheRestLoads)
{
    const auto good = writeConstant ("good.wav", 0.5f);

    juce::MemoryBlock truncated;
    // A file that ends after 16 bytes.
    truncated.append ("RIFF\x24\x00\x00\x00WAVEfmt ", 16);

    const auto emptyWav = folder.file ("nothing.wav");
    corvane::test::writeAudioFile (emptyWav, juce::AudioBuffer<float> (1, 0), 44100.0);

    const auto wavAsText = folder.file ("good-as.txt");
    ASSERT_TRUE (good.copyFileTo (wavAsText));

    const juce::File unusable[] = {
        writeBytes ("empty.wav", {}),
        writeBytes ("truncated.wav", truncated),
        writeBytes ("noise.wav", randomBytes (4096, 3)),
        writeBytes ("noise.flac", randomBytes (4096, 4)),
        writeBytes ("noise.ogg", randomBytes (4096, 5)),
        writeBytes ("noise.mp3", randomBytes (4096, 6)),
        emptyWav,                    // a valid header without a single frame
        wavAsText,                   // no format claims the extension
        folder.get(),                // a folder
        folder.file ("missing.wav"), // a missing path
        juce::File(),                // an empty path
    };

    for (const auto& bad : unusable)
    {
        // The bad file sits both before and after the good one, so neither position nor a
        // duplicate may stop the load.
        ASSERT_TRUE (processor.loadSampleFiles ({ bad, good, bad })) << bad.getFullPathName();
        EXPECT_EQ (processor.getLoadedFiles(), juce::Array<juce::File> { good }) << bad.getFullPathName();
        EXPECT_EQ (processor.getLayerInfo().numLayers, 1);
    }
}

TEST_F (SampleLoading, AWavOfAnUnsupportedSampleWidthLoadsAsSilence)
{
    // The reader accepts 12-bit WAV headers but decodes nothing: the frames must be zeros,
    // never whatever the memory held before.
    juce::MemoryOutputStream wav;
    // Two 12-bit channels need 3 bytes per frame, so the data chunk is 9000 bytes and the RIFF
    // size field is 36 + 9000.
    const int frames = 3000, channels = 2, bits = 12, blockAlign = channels * bits / 8;
    wav.write ("RIFF", 4);
    wav.writeInt (36 + frames * blockAlign);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);
    wav.writeShort ((short) channels);
    wav.writeInt (44100);
    wav.writeInt (44100 * blockAlign);
    wav.writeShort ((short) blockAlign);
    wav.writeShort ((short) bits);
    wav.write ("data", 4);
    wav.writeInt (frames * blockAlign);

    // Non-zero bytes in the data, so any value decoded from them would show up as non-silence.
    for (int i = 0; i < frames * blockAlign; ++i)
        wav.writeByte ((char) (0x55 + i));

    // A loud load first leaves freed, non-zero memory behind for the next allocation.
    ASSERT_TRUE (processor.loadSampleFile (writeConstant ("loud.wav", 0.9f, frames * 2)));
    ASSERT_TRUE (processor.loadSampleFile (writeBytes ("twelve.wav", wav.getMemoryBlock())));

    const auto& audio = sampleAt (0, 0).audio;
    ASSERT_GT (audio.getNumSamples(), 0);
    // Magnitude over every frame must be exactly zero.
    EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
}

TEST_F (SampleLoading, ALoadWithNoUsableFileChangesNothing)
{
    const juce::Array<juce::File> unusable { writeBytes ("empty.wav", {}), folder.get(), folder.file ("missing.wav"),
                                             writeBytes ("noise.wav", randomBytes (1000, 9)) };

    // An empty list fails as well as a list of only bad files.
    EXPECT_FALSE (processor.loadSampleFiles ({}));
    EXPECT_FALSE (processor.loadSampleFiles (unusable));
    EXPECT_EQ (processor.getSampleStatusText(), "No sample loaded");
    EXPECT_EQ (processor.getLayerInfo().numLayers, 0);
    EXPECT_EQ (processor.getLayerInfo().maxSamplesPerLayer, 0);
    EXPECT_TRUE (preview().empty());
    EXPECT_EQ (processor.getLayerSet(), nullptr);
    EXPECT_EQ (processor.getLastDirectory(), juce::File());
    EXPECT_EQ (processor.voices().roundRobinLast (0), 0); // no round-robin reset either

    ASSERT_TRUE (processor.loadSampleFiles ({ writeConstant ("a.wav", 0.2f), writeConstant ("b.wav", 0.4f) }));
    const auto setBefore = processor.getLayerSet();
    const auto filesBefore = processor.getLoadedFiles();
    const auto previewBefore = preview();
    // A pending audition and a changed last directory are state a failed load must leave alone.
    processor.requestAudition (1, 0);
    processor.setLastDirectory (folder.file ("elsewhere"));

    EXPECT_FALSE (processor.loadSampleFiles (unusable));
    EXPECT_EQ (processor.getLayerSet(), setBefore);
    EXPECT_EQ (processor.getLoadedFiles(), filesBefore);
    EXPECT_EQ (processor.getSampleStatusText(), "2 layers loaded");
    EXPECT_EQ (processor.getLayerInfo().numLayers, 2);
    EXPECT_EQ (preview(), previewBefore);
    EXPECT_TRUE (processor.voices().isAuditionPending());
    EXPECT_EQ (processor.getLastDirectory(), folder.file ("elsewhere"));
}

TEST_F (SampleLoading, StatusTextNamesASingleExistingFileElseCountsFiles)
{
    EXPECT_EQ (processor.getSampleStatusText(), "No sample loaded");

    const auto single = writeConstant ("Snare Top.wav", 0.3f);
    ASSERT_TRUE (processor.loadSampleFile (single));
    EXPECT_EQ (processor.getSampleStatusText(), "Snare Top.wav");

    ASSERT_TRUE (processor.loadSampleFiles ({ writeConstant ("k_v1_rr1.wav", 0.1f), writeConstant ("k_v1_rr2.wav", 0.2f),
                                              writeConstant ("k_v2.wav", 0.3f) }));
    EXPECT_EQ (processor.getSampleStatusText(), "3 layers loaded"); // counts files, not layers
    EXPECT_EQ (processor.getLayerInfo().numLayers, 2);
    EXPECT_EQ (processor.getLayerInfo().maxSamplesPerLayer, 2);

    ASSERT_TRUE (processor.loadSampleFile (single));
    ASSERT_TRUE (single.deleteFile());
    // The file no longer exists, so the text falls back to a count even for one file.
    EXPECT_EQ (processor.getSampleStatusText(), "1 layers loaded");
}

TEST_F (SampleLoading, LoadedFilesFollowLayerOrderAndSetTheLastFolder)
{
    const auto loudFolder = folder.file ("loud");
    const auto quietFolder = folder.file ("quiet");
    ASSERT_TRUE (loudFolder.createDirectory());
    ASSERT_TRUE (quietFolder.createDirectory());

    const auto loud = loudFolder.getChildFile ("x.wav");
    const auto quiet = quietFolder.getChildFile ("y.wav");
    const auto middle = loudFolder.getChildFile ("z.wav");
    // Constant signals have an RMS equal to their value, so the levels are 0.1/0.4, 0.2/0.4 and
    // 0.4/0.4, giving 0.25, 0.5 and 1.
    corvane::test::writeAudioFile (loud, corvane::test::constantBuffer (1, 100, 0.4f), 44100.0);
    corvane::test::writeAudioFile (quiet, corvane::test::constantBuffer (1, 100, 0.1f), 44100.0);
    corvane::test::writeAudioFile (middle, corvane::test::constantBuffer (1, 100, 0.2f), 44100.0);

    ASSERT_TRUE (processor.loadSampleFiles ({ loud, quiet, middle }));
    EXPECT_EQ (processor.getLoadedFiles(), (juce::Array<juce::File> { quiet, middle, loud }));
    EXPECT_EQ (processor.getLastDirectory(), quietFolder); // the first file in layer order, not in the list
    EXPECT_EQ (processor.getLayerSet()->levels, (std::vector<float> { 0.25f, 0.5f, 1.0f }));
    EXPECT_EQ (processor.getSampleStatusText(), "3 layers loaded");

    // Tagged: layer by layer, round-robin order within.
    const auto v2 = writeConstant ("kick_v2.wav", 0.5f);
    const auto rr2 = writeConstant ("kick_v1_rr2.wav", 0.3f);
    const auto rr1 = writeConstant ("kick_v1_rr1.wav", 0.3f);
    // v2 is listed first but goes last, and rr1 comes before rr2 whatever the input order.
    ASSERT_TRUE (processor.loadSampleFiles ({ v2, rr2, rr1 }));
    EXPECT_EQ (processor.getLoadedFiles(), (juce::Array<juce::File> { rr1, rr2, v2 }));
    // All three tagged files are in the folder root.
    EXPECT_EQ (processor.getLastDirectory(), folder.get());
}

TEST_F (SampleLoading, ItsOwnFileListReloadsAtEachNewRate)
{
    // One second at 44.1 kHz, so after each reload the frame count equals the engine rate.
    const auto file = writeConstant ("hit.wav", 0.5f, 44100);

    // Before any prepare the engine runs at 44.1 kHz.
    ASSERT_TRUE (processor.loadSampleFile (file));
    EXPECT_EQ (sampleAt (0, 0).audio.getNumSamples(), 44100);

    processor.prepareToPlay (48000.0, 256);
    // The stored audio is resampled while the file's own rate is kept.
    EXPECT_EQ (sampleAt (0, 0).audio.getNumSamples(), 48000);
    EXPECT_EQ (sampleAt (0, 0).fileSampleRate, 44100.0);

    processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (sampleAt (0, 0).audio.getNumSamples(), 96000);

    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (sampleAt (0, 0).audio.getNumSamples(), 44100);
    EXPECT_EQ (processor.getLoadedFiles(), juce::Array<juce::File> { file });
}

TEST_F (SampleLoading, RatesWithinHalfAHertzAreNotResampled)
{
    // A 48 kHz file at engine rates around 48 kHz: the frame count shows whether it was resampled.
    const auto file = writeConstant ("long.wav", 0.25f, 100000, 48000.0);
    // Differences of 0.5 Hz or less count as the same rate in both directions. Beyond that the
    // length is rounded, not truncated: 47999.4 gives 99998.75 frames, stored as 99999.
    const std::pair<double, int> cases[] = {
        { 48000.0, 100000 }, { 48000.4, 100000 }, { 48000.5, 100000 }, { 47999.5, 100000 }, { 48000.6, 100001 }, // 100001.25
        { 47999.4, 99999 },                                                                                      // 99998.75
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each rate, so no reload from an earlier prepare is involved.
        Processor fresh;
        fresh.prepareToPlay (c.first, 256);
        ASSERT_TRUE (fresh.loadSampleFile (file));
        EXPECT_EQ (fresh.getLayerSet()->layers[0].samples[0].audio.getNumSamples(), c.second) << c.first;
    }
}

TEST_F (SampleLoading, OnsetPreviewShowsTheStartOfTheFirstLoudestFile)
{
    processor.prepareToPlay (44100.0, 256);

    // The loud file is at 22.05 kHz and stored at 44.1 kHz: the window is 50 ms at the file's
    // rate (1102 samples), so it shows only the first 25 ms of the stored audio.
    const auto quiet = writeFile ("quiet.wav", corvane::test::drumSampleBuffer (1, 4000, 0.2f, 44100.0), 44100.0);
    const auto loud = writeFile ("loud.wav", corvane::test::drumSampleBuffer (2, 4000, 0.9f, 22050.0), 22050.0);

    ASSERT_TRUE (processor.loadSampleFiles ({ quiet, loud }));

    float expected[Processor::onsetPreviewPoints];
    const auto& stored = sampleAt (1, 0);
    // The expected preview is built from the stored audio but at the file's 22.05 kHz rate, which
    // gives the window described above.
    corvane::computeOnsetPreview (stored.audio, 22050.0, expected);

    const auto points = preview();
    ASSERT_EQ (points.size(), (size_t) Processor::onsetPreviewPoints);
    EXPECT_EQ (points, std::vector<float> (std::begin (expected), std::end (expected)));
    EXPECT_GT (*std::max_element (points.begin(), points.end()), 0.1f);

    // Equal loudness: the earlier file in the list wins.
    const auto up = writeConstant ("up.wav", 0.5f);
    const auto down = writeConstant ("down.wav", -0.5f);
    ASSERT_TRUE (processor.loadSampleFiles ({ down, up }));
    // Both files have the same loudness and opposite sign, so the sign of a preview point shows
    // which one was picked.
    EXPECT_EQ (preview()[255], -0.5f);
    ASSERT_TRUE (processor.loadSampleFiles ({ up, down }));
    EXPECT_EQ (preview()[255], 0.5f);

    // A 4-slot buffer gets exactly 4 points, so the copy is capped at the caller's capacity.
    float partial[4] {};
    EXPECT_EQ (processor.copyOnsetPreview (partial, 4), 4);
}

TEST_F (SampleLoading, PublicationResetsRoundRobinAndDropsAPendingAudition)
{
    corvane::test::ProcessorHarness harness (48000.0);
    auto& p = harness.processor();
    const auto file = writeFile ("hit.wav", corvane::test::drumSampleBuffer (1, 2000, 0.8f, 48000.0), 48000.0);
    ASSERT_TRUE (p.loadSampleFile (file));
    // -1 means no round-robin sample has played since the load.
    EXPECT_EQ (p.voices().roundRobinLast (0), -1);

    corvane::test::Signal input (1, std::vector<float> (48000, 0.0f));

    // Three noise bursts 12000 samples (250 ms) apart, enough to trigger the voices.
    for (int start : { 6000, 18000, 30000 })
        corvane::test::addNoiseBurst (input[0], start, 0.8f, 0.01f, 48000.0);

    harness.process (input);
    ASSERT_GT (p.voices().roundRobinCounter (0), 0) << "the bursts should have triggered";

    p.requestAudition (0, 0);
    ASSERT_TRUE (p.voices().isAuditionPending());

    // Reloading the same file still publishes a new set, which resets the counters and drops the
    // audition.
    ASSERT_TRUE (p.loadSampleFile (file));
    EXPECT_EQ (p.voices().roundRobinCounter (0), 0);
    EXPECT_EQ (p.voices().roundRobinLast (0), -1);
    EXPECT_FALSE (p.voices().isAuditionPending());
}
