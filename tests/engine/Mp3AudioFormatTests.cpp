/*
 * Tests the project's MP3 reader by encoding synthetic drum hits with the lame command-line
 * encoder and loading the results, either through the processor as a sample or through an
 * Mp3AudioFormat reader directly. One test checks that the encoder delay and padding are trimmed
 * so the onset lands on its source index; another checks that piecewise and seeking reads match
 * one whole read. The last two check refusal of streams with no known length and of damaged files,
 * and that a decode never grows past the frames a file holds. Every test skips when lame is not on
 * the PATH.
 */
#include "AudioFiles.h"
#include "Mp3AudioFormat.h"
#include "ProcessorHarness.h"
#include "ProcessorLayerSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>

using corvane::test::FileKind;
using corvane::test::TempFolder;

namespace
{
using Processor = NewProjectAudioProcessor;

bool lameIsInstalled()
{
    // Runs the shell's command -v lookup with its output discarded, so only the exit status of
    // zero tells whether lame can be found.
    return std::system ("command -v lame > /dev/null 2>&1") == 0;
}

/** Silence up to the onset, then a drum hit: its first sample is already well above the
    detection level below, so the onset is one exact index. */
juce::AudioBuffer<float> hitAt (int onset, int channels, int frames, double rate)
{
    // The hit is exactly frames - onset long, so it fills the buffer from the onset to the last
    // frame with no tail left over.
    const auto hit = corvane::test::drumSampleBuffer (channels, frames - onset, 0.8f, rate);
    juce::AudioBuffer<float> audio (channels, frames);
    // Only the span from the onset onward is copied below, so clearing is what makes the lead-in
    // silent.
    audio.clear();

    for (int ch = 0; ch < channels; ++ch)
        audio.copyFrom (ch, onset, hit, ch, 0, frames - onset);

    return audio;
}

// Scans channel 0 only, taking the first sample whose magnitude is strictly above the level;
// returns -1 when none is, so a silent decode fails any onset comparison.
int firstIndexAbove (const juce::AudioBuffer<float>& audio, float level)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (0, i)) > level)
            return i;

    return -1;
}

/** The sample a processor running at the file's own rate stores for the file, if it loads. */
std::optional<juce::AudioBuffer<float>> loadAtOwnRate (const juce::File& file, double rate, double* fileRate = nullptr)
{
    // Preparing at the file's own rate with a 256-sample block means no rate conversion should
    // alter the stored sample, so indices compare one to one with the source.
    Processor processor;
    processor.prepareToPlay (rate, 256);

    if (! processor.loadSampleFile (file))
        return std::nullopt;

    // A processor loaded with one file holds it as the first sample of the first layer; at()
    // throws rather than reading out of range if the layout differs.
    const auto& sample = processor.getLayerSet()->layers.at (0).samples.at (0);

    if (fileRate != nullptr)
        *fileRate = sample.fileSampleRate;

    return sample.audio;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** A stream that can't tell its length, as a network stream couldn't. */
class StreamOfUnknownLength final : public juce::InputStream
{
public:
    // The second argument asks for no internal copy, so the wrapped block must outlive this
    // stream.
    explicit StreamOfUnknownLength (const juce::MemoryBlock& data) :
        source (data, false) {}

    // Returning -1 is how a JUCE stream reports an unknown length; every other call goes straight
    // to the memory stream.
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return source.isExhausted(); }
    int read (void* dest, int bytes) override { return source.read (dest, bytes); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

private:
    juce::MemoryInputStream source;
};
} // namespace

class Mp3Decoding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        corvane::test::ensureJuceInitialised();

        // Skipping here, before any encode call, keeps a machine without lame from reporting
        // failures.
        if (! lameIsInstalled())
            GTEST_SKIP() << "lame is not installed";
    }

    /** Encodes the buffer with lame (through a 16-bit WAV) and returns the MP3 file. */
    juce::File encode (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate,
                       const juce::StringArray& options)
    {
        const auto wav = folder.file (name + ".wav");
        const auto mp3 = folder.file (name + ".mp3");
        // EXPECT rather than ASSERT: a failed write or encode is recorded but the caller still
        // gets the path, and the later load then fails on its own check.
        EXPECT_TRUE (corvane::test::writeAudioFile (wav, audio, rate, FileKind::wav16));
        EXPECT_TRUE (corvane::test::encodeWithLame (wav, mp3, options)) << name;
        return mp3;
    }

    juce::File writeBytes (const juce::String& name, const void* data, size_t size)
    {
        const auto file = folder.file (name);
        EXPECT_TRUE (file.replaceWithData (data, size));
        return file;
    }

    TempFolder folder;
};

TEST_F (Mp3Decoding, TheEncoderDelayAndPaddingAreRemovedWhereTheLameHeaderRecordsThem)
{
    constexpr float onsetLevel = 0.05f;
    constexpr int allowedOnsetError = 2;

    // lame's encoder delay (576) plus the decoder's own (529): what playback is late by when
    // nothing is trimmed.
    constexpr int untrimmedDelay = 576 + 529;

    // expectedDelay is how many samples later than the source the onset should appear after
    // decoding: zero when the trim is applied.
    struct Case
    {
        const char* name;
        double rate;
        int channels;
        juce::StringArray options;
        int expectedDelay;
    };

    const Case cases[] = {
        { "cbr-192-stereo", 44100.0, 2, { "-b", "192" }, 0 },
        { "cbr-128-mono", 44100.0, 1, { "-m", "m", "-b", "128" }, 0 },
        { "vbr-stereo", 44100.0, 2, { "-V", "2" }, 0 },
        { "mpeg1-48000", 48000.0, 2, { "-b", "256" }, 0 },
        { "mpeg2-22050", 22050.0, 2, { "-b", "64" }, 0 },
        { "mpeg2.5-8000", 8000.0, 1, { "-b", "32" }, 0 },
        { "no-lame-header", 44100.0, 2, { "-t", "-b", "192" }, untrimmedDelay },
    };

    // Worked example at 44100 Hz: frames is 22050 and the onset is 1102 + 7 = 1109; at 8000 Hz
    // they are 4000 and 207.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int frames = (int) (c.rate / 2.0);
        const int onset = (int) (c.rate / 40.0) + 7;
        const auto source = hitAt (onset, c.channels, frames, c.rate);
        // Confirms the source onset is exact before any decoding, so a later mismatch can only
        // come from the encode and decode path.
        ASSERT_EQ (firstIndexAbove (source, onsetLevel), onset);

        double fileRate = 0.0;
        const auto decoded = loadAtOwnRate (encode (c.name, source, c.rate, c.options), c.rate, &fileRate);
        ASSERT_TRUE (decoded.has_value());

        EXPECT_EQ (fileRate, c.rate);
        EXPECT_EQ (decoded->getNumChannels(), c.channels);
        // A two-sample tolerance absorbs the lossy codec blurring the hit's first sample around
        // the detection level.
        EXPECT_NEAR (firstIndexAbove (*decoded, onsetLevel), onset + c.expectedDelay, allowedOnsetError);

        if (c.expectedDelay == 0)
            EXPECT_EQ (decoded->getNumSamples(), frames); // the padding is gone too
        else
            EXPECT_GE (decoded->getNumSamples(), frames + c.expectedDelay);
    }
}

TEST_F (Mp3Decoding, ReadingInPiecesOrAfterASeekGivesTheSameSamplesAsOneWholeRead)
{
    const auto mp3 = encode ("hit", hitAt (300, 2, 30000, 44100.0), 44100.0, { "-b", "160" });
    const auto bytes = bytesOf (mp3);

    // Any stream that knows its length will do: here one in memory.
    corvane::Mp3AudioFormat format;
    // The second argument hands ownership of the new stream to the reader, which is why it is
    // allocated with new here.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
    ASSERT_NE (reader, nullptr);
    // The reported length equals the 30000 source frames, so delay and padding are already trimmed
    // at the reader level.
    ASSERT_EQ (reader->lengthInSamples, 30000);
    EXPECT_EQ (reader->getFormatName(), "MP3 file");

    juce::AudioBuffer<float> whole (2, 30000);
    ASSERT_TRUE (reader->read (&whole, 0, 30000, 0, true, true));

    // Out of order, in uneven pieces, and past the end (which reads as silence).
    const std::pair<int, int> pieces[] = { { 20000, 10000 }, { 0, 1000 }, { 1000, 4097 }, { 5097, 14903 }, { 29990, 50 } };
    // Sized 30040 so the final piece, which ends 40 frames beyond the file, has room to land at
    // its own start index.
    juce::AudioBuffer<float> assembled (2, 30040);
    assembled.clear();

    for (const auto& [start, length] : pieces)
        ASSERT_TRUE (reader->read (&assembled, start, length, start, true, true));

    for (int ch = 0; ch < 2; ++ch)
    {
        // A bytewise comparison rather than a tolerance: decoding the same frames must give
        // bit-identical floats whatever the read order.
        EXPECT_EQ (std::memcmp (assembled.getReadPointer (ch), whole.getReadPointer (ch), sizeof (float) * 30000), 0) << ch;
        // The 40 frames past the end must read as exact zeros.
        EXPECT_EQ (assembled.getMagnitude (ch, 30000, 40), 0.0f);
    }
}

TEST_F (Mp3Decoding, AStreamOfUnknownLengthIsRefusedAndLeftToItsOwnerWhenAsked)
{
    const auto bytes = bytesOf (encode ("hit", hitAt (100, 1, 5000, 44100.0), 44100.0, { "-b", "96" }));
    corvane::Mp3AudioFormat format;

    StreamOfUnknownLength kept (bytes);
    // Passing false keeps ownership with the caller, so the refused stream must not be deleted and
    // can still be used afterwards.
    EXPECT_EQ (format.createReaderFor (&kept, false), nullptr);
    EXPECT_TRUE (kept.setPosition (0)); // still ours, still usable

    // With true, ownership passes to the format even though it refuses, so the format has to
    // delete the stream itself.
    EXPECT_EQ (format.createReaderFor (new StreamOfUnknownLength (bytes), true), nullptr); // deleted: no leak
    // The format only decodes: asking it for a writer yields nothing.
    EXPECT_EQ (format.createWriterFor (nullptr, 44100.0, 2, 16, {}, 0), nullptr);
}

TEST_F (Mp3Decoding, DamagedOrHostileFilesAreRefusedOrDecodeNoMoreThanTheFramesTheyHold)
{
    const auto source = hitAt (500, 2, 22050, 44100.0);
    const auto good = encode ("good", source, 44100.0, { "-b", "192" });
    const auto goodBytes = bytesOf (good);
    const auto clean = loadAtOwnRate (good, 44100.0);
    ASSERT_TRUE (clean.has_value());

    // The frames the good file holds (20 of audio and the Info frame), decoded without any trim.
    const int untrimmedFrames = 21 * 1152;

    const auto wav = folder.file ("good.wav");
    const auto flac = folder.file ("good.flac");
    ASSERT_TRUE (corvane::test::writeAudioFile (flac, source, 44100.0, FileKind::flac));
    // A fixed seed keeps the garbage bytes, and so every case built from them, the same on every
    // run.
    std::mt19937 rng (7);
    juce::MemoryBlock garbage (8000);

    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) (rng() & 0xff);

    const auto withBytes = [&] (const void* data, size_t size, auto&& change) {
        juce::MemoryBlock block (data, size);
        change (block);
        return block;
    };
    // Returns the byte offset of the first match of the tag, or the block size when it is absent;
    // the checks below rely on both tags sitting within the first 1000 bytes.
    const auto at = [] (const juce::MemoryBlock& block, const char* tag) {
        const auto* begin = static_cast<const char*> (block.getData());
        const auto* end = begin + block.getSize();
        return (size_t) (std::search (begin, end, tag, tag + std::strlen (tag)) - begin);
    };
    // Builds a bare ID3v2 header whose size is split into four 7-bit bytes, so 0x0fffffff is the
    // largest size the field can state.
    const auto id3v2Claiming = [] (int size) {
        const char header[] = { 'I', 'D', '3', 4, 0, 0, (char) ((size >> 21) & 0x7f), (char) ((size >> 14) & 0x7f),
                                (char) ((size >> 7) & 0x7f), (char) (size & 0x7f) };
        return juce::MemoryBlock (header, sizeof (header));
    };

    // The Xing/Info header's frame count and the LAME tag's delay and padding, as a hostile
    // encoder could set them.
    const auto xing = std::min (at (goodBytes, "Xing"), at (goodBytes, "Info"));
    const auto lameTag = at (goodBytes, "LAME");
    ASSERT_LT (xing, 1000u);
    ASSERT_LT (lameTag, 1000u);

    // The framework's MP3 reader wrote past its arrays on this one; the first byte is the
    // fuzzer's format selector.
    const auto oldReproducer = juce::File (CORVANE_FUZZ_CORPUS_DIR).getChildFile ("fuzz_sample_file/crash-mp3-intensity-stereo-index-576");
    const auto reproducerBytes = bytesOf (oldReproducer);
    ASSERT_GT (reproducerBytes.getSize(), 1u);

    enum class Expect
    {
        refused,
        sameAsClean,
        boundedBy
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        Expect expect;
        int maxFrames = 0;
    };

    // A tag claiming 100 bytes followed by exactly 100 bytes of garbage, so a reader that honours
    // the size resumes right at the MP3 data.
    juce::MemoryBlock tagged = id3v2Claiming (100);
    tagged.append (garbage.getData(), 100);
    tagged.append (goodBytes.getData(), goodBytes.getSize());

    juce::MemoryBlock hugeTag = id3v2Claiming (0x0fffffff);
    hugeTag.append (goodBytes.getData(), goodBytes.getSize());

    // Only the first four bytes of the good file, enough for one frame header, and then random
    // bytes with no valid frame behind it.
    juce::MemoryBlock headerThenGarbage (goodBytes.getData(), 4);
    headerThenGarbage.append (garbage.getData(), garbage.getSize());

    juce::MemoryBlock garbageAfter = goodBytes;
    garbageAfter.append (garbage.getData(), garbage.getSize());

    const Case cases[] = {
        { "zero length", {}, Expect::refused },
        { "cut inside the first header", juce::MemoryBlock (goodBytes.getData(), 3), Expect::refused },
        { "cut inside the first audio frame", juce::MemoryBlock (goodBytes.getData(), 700), Expect::refused },
        // A cut file no longer matches its header's frame count, so its trim is not trusted.
        { "cut in the middle", juce::MemoryBlock (goodBytes.getData(), goodBytes.getSize() / 2), Expect::boundedBy,
          untrimmedFrames / 2 + 1152 },
        { "a valid header, then garbage", headerThenGarbage, Expect::refused },
        { "garbage after the last frame", garbageAfter, Expect::sameAsClean },
        { "a small ID3v2 tag first", tagged, Expect::sameAsClean },
        { "an ID3v2 tag larger than the file", hugeTag, Expect::refused },
        { "a Xing header claiming 2^31 frames",
          withBytes (goodBytes.getData(), goodBytes.getSize(), [&] (juce::MemoryBlock& b) { b.copyFrom ("\x7f\xff\xff\xff\xff\xff\xff\xff", (int) xing + 8, 8); }),
          Expect::boundedBy, untrimmedFrames },
        { "a LAME tag claiming the largest delay and padding",
          withBytes (goodBytes.getData(), goodBytes.getSize(), [&] (juce::MemoryBlock& b) { b.copyFrom ("\xff\xff\xff", (int) lameTag + 21, 3); }),
          Expect::boundedBy, untrimmedFrames },
        { "a WAV file named .mp3", bytesOf (wav), Expect::refused },
        { "a FLAC file named .mp3", bytesOf (flac), Expect::refused },
        // At the lowest MPEG bit rate (8 kbit/s at 8 kHz) a byte holds 8 frames of audio.
        { "the framework reader's out-of-bounds frame",
          juce::MemoryBlock (static_cast<const char*> (reproducerBytes.getData()) + 1, reproducerBytes.getSize() - 1),
          Expect::boundedBy, 8 * (int) reproducerBytes.getSize() },
    };

    // One processor is reused across every case, and each load replaces the previous set of files.
    Processor processor;
    processor.prepareToPlay (44100.0, 256);
    // Loading a known-good WAV beside each case lets the batch load succeed even when the MP3 is
    // refused; whether the MP3 itself loaded is read from the loaded-file list.
    const auto other = corvane::test::writeConstantWav (folder, "other.wav", 0.5f, 100, 44100.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeBytes ("hostile.mp3", c.bytes.getData(), c.bytes.getSize());
        ASSERT_TRUE (processor.loadSampleFiles ({ file, other }));

        const auto set = processor.getLayerSet();
        const auto loaded = processor.getLoadedFiles().contains (file);

        if (c.expect == Expect::refused)
        {
            EXPECT_FALSE (loaded);
            continue;
        }

        if (! loaded)
        {
            // A bounded case may also be refused outright; only a case expecting the clean audio
            // has to load.
            EXPECT_EQ (c.expect, Expect::boundedBy) << "should have loaded";
            continue;
        }

        for (const auto& layer : set->layers)
            for (const auto& sample : layer.samples)
            {
                // Skips the companion WAV, which sits in the same layer set.
                if (sample.file != file)
                    continue;

                if (c.expect == Expect::sameAsClean)
                    EXPECT_TRUE (corvane::test::sameAudio (sample.audio, *clean));
                else
                    EXPECT_LE (sample.audio.getNumSamples(), c.maxFrames);

                // Whatever loads, no sample's peak may exceed 2.0, so a corrupt decode that yields
                // huge values fails here even when its length is within bounds.
                for (int ch = 0; ch < sample.audio.getNumChannels(); ++ch)
                    EXPECT_LE (sample.audio.getMagnitude (ch, 0, sample.audio.getNumSamples()), 2.0f);
            }
    }
}
