/*
 * Checks that the processor copes with malformed or extreme input: crafted state blocks, WAV, AIFF
 * and Ogg files with false or extreme headers, non-finite samples, very low sample rates, named
 * pipes and file lists with repeats. Each test builds its hostile input itself, from raw state
 * bytes (the "VC2!" tag, a little-endian length, then XML text), hand-written file headers or a
 * saved state's XML edited in place. It then drives a ProcessorHarness and checks one of three
 * outcomes: the load is refused and parameters keep their defaults, the value is clamped, or the
 * output matches a clean reference exactly. Helpers in the anonymous namespaces build the files, a
 * drum track, a harness with a sample loaded, and a bitwise comparison. Tests share no state: each
 * makes its own TempFolder and harnesses.
 */
#include "AudioFiles.h"
#include "Loudness.h"
#include "ProcessorHarness.h"
#include "ProcessorLayerSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using corvane::test::ProcessorHarness;

TEST (HostileInput, StateTextIsReadAsUtf8WithinTheBlockAndMalformedBytesAreReplaced)
{
    // The header ends just after the opening quote of lastDirectory, so each case's bytes become
    // that attribute's value, and params closes it and sets sensitivity to 0.25.
    const auto header = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS lastDirectory=\"");
    const auto params = juce::String ("\"><PARAM id=\"sensitivity\" value=\"0.25\"/></PARAMETERS>");

    struct Case
    {
        const char* name;
        std::string text; // raw bytes after the header, no terminating zero
        bool restores;
        const char* expectedFolder; // UTF-8
    };

    // In the second case the expected text holds six replacement characters, one per rejected
    // byte, with the plain "z" kept between them. The third case stops after two bytes of a
    // four-byte character and never closes the document, so nothing may be restored.
    const Case cases[] = {
        { "multi-byte characters", std::string (header.toRawUTF8()) + "/tmp/\xc3\xa9t\xc3\xa9 \xe2\x99\xab" + params.toRawUTF8(),
          true, "/tmp/\xc3\xa9t\xc3\xa9 \xe2\x99\xab" },
        { "malformed bytes inside", std::string (header.toRawUTF8()) + "/tmp/a\xff\xc0\xafz\xed\xa0\x80" + params.toRawUTF8(),
          true, "/tmp/a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        // Cut inside a character: the framework's parser would step over the end of the block.
        { "cut inside a character", std::string (header.toRawUTF8()) + "/tmp/\xf0\x9f", false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness h;
        // The block is eight header bytes (four of tag, four of length) plus the text, with no
        // terminating zero. Any read past the declared length runs off the end of the allocation.
        const auto size = (int) (8 + c.text.size());
        std::unique_ptr<char[]> block (new char[(size_t) size]);
        std::memcpy (block.get(), "VC2!", 4);

        // Writes the text length little-endian, one byte per pass: a length of 300 (0x12C) becomes
        // 2C 01 00 00.
        for (int i = 0; i < 4; ++i)
            block[(size_t) (4 + i)] = (char) (std::uint8_t) ((std::uint32_t) c.text.size() >> (8 * i));

        std::memcpy (block.get() + 8, c.text.data(), c.text.size());
        h.processor().setStateInformation (block.get(), size);

        // 0.5 is the value a fresh harness holds, so it shows that a refused state changed
        // nothing.
        EXPECT_FLOAT_EQ (h.getParameter ("sensitivity"), c.restores ? 0.25f : 0.5f);

        if (c.restores)
        {
            // The expected folder is decoded from UTF-8 too, so the check compares characters
            // rather than raw bytes.
            EXPECT_EQ (h.processor().getLastDirectory().getFullPathName(), juce::String::fromUTF8 (c.expectedFolder));
        }
    }
}

TEST (HostileInput, NonFiniteAndAbsurdSampleValuesLoadAsSilenceAndALimitedMagnitude)
{
    corvane::test::TempFolder folder;
    const auto file = folder.file ("broken.wav");
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float written[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f, -1.0e30f, 0.5f, -2.0f, 1.0e6f };
    // NaN and both infinities become 0. ±1e30 is cut to ±1e6. Values within that magnitude stay as
    // written, including -2.0, which lies beyond full scale.
    const float expected[] = { 0.0f, 0.0f, 0.0f, 1.0e6f, -1.0e6f, 0.5f, -2.0f, 1.0e6f };
    constexpr int frames = (int) std::size (written);

    juce::AudioBuffer<float> audio (1, frames);

    for (int i = 0; i < frames; ++i)
        audio.setSample (0, i, written[i]);

    // A float WAV is written so the non-finite and huge values reach the file unchanged.
    ASSERT_TRUE (corvane::test::writeAudioFile (file, audio, 48000.0, corvane::test::FileKind::wavFloat));

    ProcessorHarness h;
    ASSERT_TRUE (h.processor().loadSampleFile (file));

    const auto set = h.processor().getLayerSet();
    ASSERT_NE (set, nullptr);
    // One file loaded untagged gives one layer with one sample, so index 0 of each is the whole
    // stored audio.
    const auto& stored = set->layers.at (0).samples.at (0).audio;
    ASSERT_EQ (stored.getNumSamples(), frames);

    for (int i = 0; i < frames; ++i)
        EXPECT_EQ (stored.getSample (0, i), expected[i]) << "sample " << i;

    // Played at full output gain by many overlapping hits, the output stays finite.
    h.setParameter ("output", 12.0f);
    h.setParameter ("retrigger", 1.0f);
    std::vector<float> input (24000, 0.0f);

    // Twenty bursts 1100 samples apart from sample 500. The last starts at 21400, inside the
    // 24000-sample input, so the hits overlap with retrigger on.
    for (int k = 0; k < 20; ++k)
        corvane::test::addNoiseBurst (input, 500 + k * 1100, 0.9f, 0.01f, 48000.0);

    // ASSERT_TRUE stops at the first non-finite output sample.
    for (const auto& channel : h.process ({ input }))
        for (float y : channel)
            ASSERT_TRUE (std::isfinite (y));
}

TEST (HostileInput, ANaNParameterValueFromAStatePlaysAsThatParametersDefault)
{
    // The framework hands "nan" through to the parameter; ranges clamp infinities but not NaN.
    corvane::test::TempFolder folder;
    const auto sample = folder.file ("hit.wav");
    ASSERT_TRUE (corvane::test::writeAudioFile (sample, corvane::test::drumSampleBuffer (2, 2000, 0.8f, 48000.0), 48000.0));

    std::vector<float> input (48000, 0.0f);

    for (int k = 0; k < 6; ++k)
        corvane::test::addNoiseBurst (input, 2000 + k * 7000, 0.3f + 0.1f * (float) k, 0.03f, 48000.0);

    // Each render uses a new harness and restores the state before loading the sample, so only the
    // parameters from the state differ between runs.
    const auto render = [&] (const juce::MemoryBlock* state) {
        ProcessorHarness h;

        if (state != nullptr)
            h.processor().setStateInformation (state->getData(), (int) state->getSize());

        EXPECT_TRUE (h.processor().loadSampleFile (sample));
        return h.process ({ input });
    };

    // With no state restored, every parameter is at its default. This run is the reference that
    // every NaN case must match.
    const auto expected = render (nullptr);

    // One parameter at a time is turned to "nan", so a mismatch points at that parameter alone.
    for (const char* id : { "detail", "sensitivity", "retrigger", "leveling", "mix", "output", "phaseInvert", "bypass",
                            "velocityCurve", "rrMode", "rrReset", "inputHPF", "inputLPF" })
    {
        SCOPED_TRACE (id);
        ProcessorHarness source;
        juce::MemoryBlock block;
        source.processor().getStateInformation (block);
        // The source harness is fresh, so its state holds defaults and only the edited PARAM
        // differs from the reference.
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);

        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                param->setAttribute ("value", "nan");

        juce::MemoryBlock hostile;
        juce::AudioProcessor::copyXmlToBinary (*xml, hostile);
        const auto output = render (&hostile);

        ASSERT_EQ (output.size(), expected.size());

        for (size_t c = 0; c < output.size(); ++c)
        {
            // std::mismatch compares with operator==, so a NaN in the output never equals the
            // reference and counts as a mismatch.
            const auto mismatch = std::mismatch (output[c].begin(), output[c].end(), expected[c].begin());
            // The streamed message, which dereferences mismatch.first, is evaluated only when the
            // assertion fails, that is when mismatch.first is not the end.
            ASSERT_TRUE (mismatch.first == output[c].end())
                << "channel " << c << ", sample " << (mismatch.first - output[c].begin()) << ": " << *mismatch.first;
        }
    }
}

TEST (HostileInput, StatesTheParserCannotSafelyReadChangeNothing)
{
    // The inner markup follows the sensitivity PARAM, so sensitivity reads 0.25 only if the whole
    // document was accepted.
    const auto document = [] (const juce::String& inner) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS><PARAM id=\"sensitivity\" value=\"0.25\"/>" + inner + "</PARAMETERS>";
    };

    struct Case
    {
        const char* name;
        juce::String text;
        bool restores;
    };

    // The depth count includes the PARAMETERS root: 256 nested <a> plus the root make 257 levels
    // and are refused, while 255 plus the root make 256 and are kept. A declared entity is
    // accepted as long as no attribute uses it.
    const Case cases[] = {
        // The framework's parser loops forever on this one.
        { "processing instruction then text", document ("<x><?p?>text</x>"), false },
        // Its entities expand without limit, into markup too.
        { "document type's entity", "<?xml version=\"1.0\"?><!DOCTYPE P [<!ENTITY e \"v\">]>" + document ("<x a=\"&e;\"/>").fromFirstOccurrenceOf ("?>", false, false), false },
        { "document type's entity unused", "<?xml version=\"1.0\"?><!DOCTYPE P [<!ENTITY e \"v\">]>" + document ({}).fromFirstOccurrenceOf ("?>", false, false), true },
        // Deep enough to overflow the stack of a host thread through the parser's recursion.
        { "200000 levels", document (juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000)), false },
        { "257 levels", document (juce::String::repeatedString ("<a>", 256) + juce::String::repeatedString ("</a>", 256)), false },
        { "256 levels", document (juce::String::repeatedString ("<a>", 255) + juce::String::repeatedString ("</a>", 255)), true },
        { "quoted markup and comments", document ("<!-- <a><a> --><b v=\"<a>\" w='/>'/>"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness h;
        // writeInt writes little-endian, matching the hand-built length of the first test.
        juce::MemoryOutputStream block;
        block.write ("VC2!", 4);
        // The length counts the UTF-8 bytes of the text only. The zero written next lies outside
        // the declared length.
        block.writeInt ((int) c.text.getNumBytesAsUTF8());
        block << c.text;
        block.writeByte (0);
        h.processor().setStateInformation (block.getData(), (int) block.getDataSize());
        EXPECT_FLOAT_EQ (h.getParameter ("sensitivity"), c.restores ? 0.25f : 0.5f);
    }
}

TEST (HostileInput, AnUncompressedFileClaimingMoreFramesThanItsBytesLoadsOnlyWhatItCouldHold)
{
    corvane::test::TempFolder folder;

    // A 16-bit mono WAV of 100 frames whose data chunk then claims 2^30 bytes.
    const auto wav = folder.file ("long-claim.wav");
    ASSERT_TRUE (corvane::test::writeAudioFile (wav, corvane::test::constantBuffer (1, 100, 0.5f), 48000.0,
                                                corvane::test::FileKind::wav16));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (wav.loadFileAsData (bytes));
    auto* begin = static_cast<char*> (bytes.getData());
    auto* end = begin + bytes.getSize();
    const char tag[] = "data";
    // The first "data" bytes in a freshly written 16-bit WAV are the data chunk's id, and its
    // 32-bit size follows directly.
    auto* dataChunk = std::search (begin, end, tag, tag + 4);
    ASSERT_NE (dataChunk, end);
    auto* size = reinterpret_cast<std::uint8_t*> (dataChunk + 4);
    // Little-endian 00 00 00 40 is 0x40000000, that is 2^30 bytes, or 2^29 frames of 16-bit mono,
    // as checked below.
    size[0] = 0;
    size[1] = 0;
    size[2] = 0;
    size[3] = 0x40;
    ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));

    // A two-channel AIFF header of 65279 frames of 65535-bit samples in 2 KB: the framework
    // would read a gigabyte of silence from it. Taken from a fuzzer find.
    const auto aiff = folder.file ("huge-sample-size.aif");
    const std::uint8_t start[] = { 0x46, 0x4f, 0x52, 0x4d, 0x00, 0x00, 0x03, 0x4e, 0x41, 0x49, 0x46, 0x46, 0x43, 0x4f, 0x4d, 0x4d,
                                   0x00, 0x00, 0x00, 0x12, 0x00, 0x02, 0x00, 0x00, 0xfe, 0xff, 0xff, 0xff, 0x40, 0x0e, 0xac, 0x08,
                                   0x00, 0x20, 0x00, 0x64, 0x61, 0x74, 0x61, 0xb0, 0x04, 0x00, 0x00, 0x00 };
    juce::MemoryOutputStream header;
    header.write (start, sizeof (start));
    // Pads the header with zeros to 2022 bytes, the "2 KB" the comment above speaks of.
    header.writeRepeatedByte (0, 2022 - sizeof (start));
    ASSERT_TRUE (aiff.replaceWithData (header.getData(), header.getDataSize()));

    {
        // The framework does take both claims at face value.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> wavReader (formats.createReaderFor (wav));
        const std::unique_ptr<juce::AudioFormatReader> aiffReader (formats.createReaderFor (aiff));
        ASSERT_NE (wavReader, nullptr);
        ASSERT_NE (aiffReader, nullptr);
        EXPECT_EQ (wavReader->lengthInSamples, 1 << 29);
        EXPECT_EQ (aiffReader->lengthInSamples, 65279);
    }

    ProcessorHarness h (44100.0);
    auto& p = h.processor();

    ASSERT_TRUE (p.loadSampleFile (wav));
    const auto stored = p.getLayerSet()->layers.at (0).samples.at (0).audio.getNumSamples();
    // At least the 100 real frames are kept, and at most the file size divided by two, the most
    // 16-bit mono frames its bytes could hold.
    EXPECT_GE (stored, 100);
    EXPECT_LE (stored, (int) (bytes.getSize() / 2));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (p.loadSampleFile (aiff)); // no frame fits in its bytes: unusable
    // A bound on time: reading the claimed frames instead of refusing would take far longer than
    // five seconds.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0);
}

namespace
{
// An uncompressed file of two frames with the given channel count and sample width.
juce::MemoryBlock wideFrameFile (bool aiff, int numChannels, int bits)
{
    // Two frames of numChannels samples of bits / 8 bytes each: 2881 channels at 16 bits give 2 *
    // 2881 * 2 = 11524 bytes.
    const int dataBytes = 2 * numChannels * (bits / 8);
    juce::MemoryOutputStream out;

    if (aiff)
    {
        out.write ("FORM", 4);
        // The FORM size counts "AIFF" (4), the COMM header (8) and body (18), the SSND header (8),
        // its offset and block size (8), and the sound data.
        out.writeIntBigEndian (4 + 8 + 18 + 8 + 8 + dataBytes);
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian ((short) numChannels);
        // The frame count is two, matching dataBytes.
        out.writeIntBigEndian (2);
        out.writeShortBigEndian ((short) bits);
        // The COMM chunk stores its rate as a ten-byte extended-precision number.
        const std::uint8_t rate44100[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        out.write (rate44100, sizeof (rate44100));
        out.write ("SSND", 4);
        out.writeIntBigEndian (8 + dataBytes);
        // The SSND offset and block size are zero, so the sound data starts right after them.
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
    }
    else
    {
        out.write ("RIFF", 4);
        // The RIFF size counts "WAVE" (4), the fmt chunk header (8) and body (16), the data chunk
        // header (8) and the data.
        out.writeInt (4 + 8 + 16 + 8 + dataBytes);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        // Format tag 1, plain integer PCM.
        out.writeShort (1);
        out.writeShort ((short) numChannels);
        out.writeInt (44100);
        // Byte rate and block align follow from the channel count and sample width, so the header
        // agrees with itself apart from the frame width.
        out.writeInt (44100 * numChannels * (bits / 8));
        out.writeShort ((short) (numChannels * (bits / 8)));
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt (dataBytes);
    }

    // Non-zero fill, so the bytes read are not all silence.
    out.writeRepeatedByte (0x10, (size_t) dataBytes);
    return out.getMemoryBlock();
}
} // namespace

TEST (HostileInput, AnUncompressedFileWithFramesWiderThanTheReadersBufferIsRefused)
{
    // The framework's WAV and AIFF readers copy through a 5760-byte buffer a whole number of
    // frames at a time: a wider frame makes that zero frames per pass, forever. A fuzzer find.
    struct Case
    {
        bool aiff;
        int channels, bits;
        bool loads;
    };

    // 2880 channels of 2 bytes make a 5760-byte frame that just fits the buffer. 2881 × 2 = 5762,
    // 1921 × 3 = 5763 and 1441 × 4 = 5764 each exceed it by a few bytes.
    const Case cases[] = {
        { false, 2880, 16, true }, // exactly the buffer
        { false, 2881, 16, false },
        { false, 4130, 16, false },
        { false, 1921, 24, false },
        { true, 2880, 16, true },
        { true, 1441, 32, false },
    };

    corvane::test::TempFolder folder;
    // One harness is reused: each load replaces or keeps the previous set, and only the return
    // value is checked.
    ProcessorHarness h (44100.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.aiff ? "AIFF " : "WAV ") + juce::String (c.channels) + " x " + juce::String (c.bits));
        const auto file = folder.file (juce::String ("wide-") + juce::String (c.channels) + "-" + juce::String (c.bits) + (c.aiff ? ".aif" : ".wav"));
        const auto bytes = wideFrameFile (c.aiff, c.channels, c.bits);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        EXPECT_EQ (h.processor().loadSampleFile (file), c.loads);
    }
}

namespace
{
// A 16-bit WAVE_FORMAT_EXTENSIBLE file of a few frames with the given channel count and mask.
juce::MemoryBlock extensibleWav (std::uint16_t numChannels, std::uint32_t channelMask)
{
    const std::uint32_t frames = 4;
    // Four frames of numChannels 16-bit samples.
    const std::uint32_t dataBytes = frames * numChannels * 2u;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts "WAVE", the fmt header and its 40-byte extensible body, the data header
    // and the data.
    out.writeInt ((int) (4 + 8 + 40 + 8 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (40);
    // Format tag 0xfffe marks the extensible fmt layout, whose extra 22 bytes follow the usual 16.
    out.writeShort ((short) 0xfffe);
    out.writeShort ((short) numChannels);
    out.writeInt (44100);
    out.writeInt ((int) (44100u * numChannels * 2u));
    out.writeShort ((short) (numChannels * 2));
    out.writeShort (16);
    // The extension size (22), valid bits per sample (16) and the channel mask follow in that
    // order.
    out.writeShort (22);
    out.writeShort (16);
    out.writeInt ((int) channelMask);
    // The 16-byte sub-format field that ends the extensible fmt body.
    const std::uint8_t pcmSubFormat[] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                          0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    out.write (pcmSubFormat, sizeof (pcmSubFormat));
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    out.writeRepeatedByte (0x20, dataBytes);
    return out.getMemoryBlock();
}
} // namespace

TEST (HostileInput, AnExtensibleWavWithMoreChannelsThanTheReaderCanNameIsRefused)
{
    // Beyond 128 unnamed channels the framework's reader overruns its channel-type range while
    // building the layout. Taken from a fuzzer find.
    struct Case
    {
        std::uint16_t channels;
        std::uint32_t mask;
        bool loads;
    };
    // A mask names at most the channels whose bits it sets. With mask 0 there are 128 unnamed
    // channels at the limit and 129 beyond it. Mask 0x3 on 200 channels names two and leaves 198
    // unnamed.
    const Case cases[] = { { 2, 0x3, true }, { 6, 0x3f, true }, { 128, 0, true }, { 129, 0, false }, { 200, 0x3, false }, { 0xffff, 0, false } };

    corvane::test::TempFolder folder;
    ProcessorHarness h (44100.0);

    for (const auto& c : cases)
    {
        const auto file = folder.file ("extensible-" + std::to_string (c.channels) + ".wav");
        const auto bytes = extensibleWav (c.channels, c.mask);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_EQ (h.processor().loadSampleFile (file), c.loads) << c.channels << " channels";
    }
}

TEST (HostileInput, AnAiffWhoseFramesAreNarrowerThanAByteIsRefused)
{
    // Two channels of 0-bit samples and no sound data chunk: the framework's reader accepts it
    // and then divides by its zero frame size. Taken from a fuzzer find.
    const std::uint8_t bytes[] = { 0x46, 0x4f, 0x52, 0x4d, 0x00, 0x00, 0x03, 0x4e, 0x41, 0x49, 0x46, 0x46, 0x43, 0x4f, 0x4d, 0x4d,
                                   0x00, 0x00, 0x00, 0x12, 0x00, 0x02, 0x00, 0x10, 0xc8, 0x00, 0x00, 0x00, 0x40, 0x0e, 0x00, 0xff,
                                   0xff, 0x20, 0x00, 0x00, 0x00, 0xf2, 0x00, 0x52, 0x49, 0x46, 0xac, 0x44, 0x00, 0x00, 0x46, 0x00,
                                   0x10, 0x00 };
    corvane::test::TempFolder folder;
    const auto file = folder.file ("zero-bit.aif");
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes)));

    ProcessorHarness h (44100.0);
    EXPECT_FALSE (h.processor().loadSampleFile (file));
    // The fresh harness had no set, and a refused load must not create one.
    EXPECT_EQ (h.processor().getLayerSet(), nullptr);
}

TEST (HostileInput, AWavWhoseMetadataChunkClaimsMoreThanTheFileHoldsIsRefused)
{
    // The framework's reader allocates and walks a metadata chunk at its claimed length: a few
    // bytes claiming gigabytes took minutes (the "smpl" and "cue " cases come from fuzzer finds),
    // and a "LIST" chunk running past the end of the file never returned.
    struct Case
    {
        const char* id;
        std::uint32_t claimed;
        std::uint32_t present;
        bool loads;
    };
    // claimed is the chunk's size field and present the bytes actually appended. Only the first
    // case is consistent, and the unknown "junk" id loads despite its false size.
    const Case cases[] = { { "smpl", 36, 36, true },
                           { "smpl", 1886221356u, 36, false },
                           { "cue ", 234881076u, 28, false },
                           { "LIST", 4000, 12, false },
                           { "junk", 4000, 12, true } }; // unknown chunks are skipped unread

    corvane::test::TempFolder folder;
    ProcessorHarness h (44100.0);

    for (const auto& c : cases)
    {
        // The WAV is written afresh for each case, so chunks appended by earlier cases do not pile
        // up.
        const auto wav = folder.file ("metadata.wav");
        ASSERT_TRUE (corvane::test::writeAudioFile (wav, corvane::test::constantBuffer (1, 100, 0.5f), 44100.0,
                                                    corvane::test::FileKind::wav16));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (wav.loadFileAsData (bytes));
        // With appendToExistingBlockContent set, the stream writes after the file's existing
        // bytes, placing the new chunk after the data chunk.
        juce::MemoryOutputStream out (bytes, true);
        out.write (c.id, 4);
        out.writeInt ((int) c.claimed);
        // The first four bytes of the chunk body, and part of the present count, so only present -
        // 4 zeros follow.
        out.write ("adtl", 4);
        out.writeRepeatedByte (0, c.present - 4);
        // Flushes before the block is patched, so bytes holds every appended byte.
        out.flush();
        // The RIFF size covers the new chunk, as a writer that added it would have set it.
        auto* riffSize = static_cast<std::uint8_t*> (bytes.getData()) + 4;
        // The RIFF size excludes the eight bytes of the "RIFF" id and the size field itself.
        const auto size = (std::uint32_t) bytes.getSize() - 8;
        for (int k = 0; k < 4; ++k)
            riffSize[k] = (std::uint8_t) (size >> (8 * k));
        ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));

        EXPECT_EQ (h.processor().loadSampleFile (wav), c.loads) << c.id << " " << c.claimed;
    }
}

namespace
{
/** A drum track: noise hits of varying strength every 150 ms. */
std::vector<float> drumTrack (double rate, double seconds)
{
    // At 48 kHz the 150 ms spacing is 7200 samples and the first hit starts at 2400. Other tests
    // aim at these positions.
    std::vector<float> track ((size_t) (rate * seconds), 0.0f);
    const int spacing = (int) (rate * 0.15);

    for (int k = 0, start = spacing / 3; start < (int) track.size(); ++k, start += spacing)
        corvane::test::addNoiseBurst (track, start, 0.3f + 0.1f * (float) (k % 6), 0.02f, rate, (std::uint32_t) (k + 1));

    return track;
}

/** A processor at the rate with a drum sample loaded (a sample of its own rate, so no resampling). */
struct LoadedHarness
{
    // The members are built in declaration order: folder, sample, then harness. The harness is
    // destroyed first, before the folder removes the file.
    explicit LoadedHarness (double rate, int inputs = 1) :
        harness (rate, inputs)
    {
        sample = folder.file ("hit.wav");
        // A 50 ms sample at the harness's own rate. EXPECT rather than ASSERT records a failure
        // without returning early from the constructor.
        EXPECT_TRUE (corvane::test::writeAudioFile (sample, corvane::test::drumSampleBuffer (1, (int) (rate * 0.05), 0.8f, rate), rate));
        EXPECT_TRUE (harness.processor().loadSampleFile (sample));
    }

    corvane::test::TempFolder folder;
    juce::File sample;
    ProcessorHarness harness;
};

void expectSameBits (const corvane::test::Signal& output, const corvane::test::Signal& expected)
{
    ASSERT_EQ (output.size(), expected.size());

    for (size_t c = 0; c < output.size(); ++c)
    {
        ASSERT_EQ (output[c].size(), expected[c].size());
        // Compares bit patterns with memcmp, so a NaN matches only the same NaN bits, and -0.0
        // differs from +0.0.
        const auto differs = std::mismatch (output[c].begin(), output[c].end(), expected[c].begin(),
                                            [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; });
        ASSERT_TRUE (differs.first == output[c].end())
            << "channel " << c << ", sample " << (differs.first - output[c].begin()) << ": " << *differs.first
            << " instead of " << *differs.second;
    }
}
} // namespace

TEST (HostileInput, LowSampleRatesKeepTheOutputFiniteAndTheDetectorWorking)
{
    // At these rates the default 20 kHz low-pass, and at the lowest the high-passes, lie at or
    // above the Nyquist frequency.
    const double rates[] = { 4000.0, 11025.0, 22050.0, 24000.0, 32000.0, 38000.0, 40000.0 };

    struct Settings
    {
        const char* name;
        float highPass, lowPass;
        bool bandOpen;
    };
    // The closed band puts the low-pass below the high-pass, so nothing should reach the detector.
    const Settings settings[] = { { "defaults", 20.0f, 20000.0f, true },
                                  { "highest high-pass", 2000.0f, 20000.0f, true },
                                  { "closed band", 2000.0f, 1000.0f, false } };

    for (double rate : rates)
    {
        for (const auto& s : settings)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + s.name);
            LoadedHarness loaded (rate);
            auto& h = loaded.harness;
            h.setParameter ("inputHPF", s.highPass);
            h.setParameter ("inputLPF", s.lowPass);

            const auto output = h.process ({ drumTrack (rate, 2.0) });
            float peak = 0.0f;

            for (const auto& channel : output)
                for (float y : channel)
                {
                    ASSERT_TRUE (std::isfinite (y));
                    peak = std::max (peak, std::abs (y));
                }

            // Any runaway filter or gain would push the peak past this bound even while staying
            // finite.
            EXPECT_LT (peak, 4.0f);

            // Mix at 100 %: only the triggered samples sound, so sound means hits were found.
            if (rate >= 11025.0 && s.bandOpen)
            {
                EXPECT_GT (peak, 0.05f);
            }
        }
    }
}

TEST (HostileInput, ANonFiniteInputSamplePlaysAsSilenceAndTheInstanceKeepsWorking)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, std::numeric_limits<float>::max(), -1.0e35f };

    struct Where
    {
        const char* name;
        int inputs;
        int channel;
        int at;
        int count;
    };
    // With drumTrack at 48 kHz, hits start at 2400 and every 7200 samples after, so 2400 + 30 lies
    // in the first hit, 9600 + 10 in the second, and 4000 between them. The last place covers the
    // 512 samples from 10240.
    const Where places[] = {
        { "mono, between hits", 1, 0, 4000, 1 },
        { "mono, inside a hit", 1, 0, 2400 + 30, 1 },
        { "stereo, right channel inside a hit", 2, 1, 9600 + 10, 1 },
        { "mono, a whole block", 1, 0, 512 * 20, 512 },
    };

    for (const auto& where : places)
    {
        const auto clean = drumTrack (48000.0, 2.0);
        // Every input channel carries the same clean track.
        corvane::test::Signal cleanInput ((size_t) where.inputs, clean);
        auto silenced = cleanInput;
        // The reference replaces the bad samples with zeros: a non-finite sample must play exactly
        // as silence.
        std::fill_n (silenced[(size_t) where.channel].begin() + where.at, where.count, 0.0f);

        LoadedHarness reference (48000.0, where.inputs);
        // At mix 0.5 the dry input reaches the output too, so a non-finite value passed through
        // would show.
        reference.harness.setParameter ("mix", 0.5f);
        const auto expected = reference.harness.process (silenced);

        for (float bad : badValues)
        {
            SCOPED_TRACE (juce::String (where.name) + ", " + juce::String (bad));
            auto input = cleanInput;
            std::fill_n (input[(size_t) where.channel].begin() + where.at, where.count, bad);

            // A fresh instance for each bad value, so the check covers one bad stretch from a
            // clean start.
            LoadedHarness loaded (48000.0, where.inputs);
            loaded.harness.setParameter ("mix", 0.5f);
            expectSameBits (loaded.harness.process (input), expected);
        }
    }
}

TEST (HostileInput, BypassPassesANonFiniteSampleThroughAndTheEngineResumesUntouched)
{
    // Bypass is a plain pass-through that touches no engine state, so it does not repair the
    // signal: what comes in goes out, and processing resumes as if that block had been silent.
    const auto track = drumTrack (48000.0, 1.0);
    // The bad sample is sample 5220, 100 samples into block 10, the only bypassed block.
    constexpr int block = 512, bypassedBlock = 10, badAt = bypassedBlock * block + 100;

    const auto run = [&] (float valueAtBadSample) {
        LoadedHarness loaded (48000.0);
        auto& h = loaded.harness;
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, block);

        // Only whole blocks are run: 93 of them from 48000 samples, with the last 384 samples
        // dropped.
        for (int b = 0; (b + 1) * block <= (int) track.size(); ++b)
        {
            // Bypass is set before each block, so it is on for block 10 alone.
            h.setParameter ("bypass", b == bypassedBlock ? 1.0f : 0.0f);

            for (int i = 0; i < block; ++i)
            {
                const int n = b * block + i;
                buffer.setSample (0, i, n == badAt ? valueAtBadSample : track[(size_t) n]);
                // The second channel is fed silence, and only channel 0 is collected.
                buffer.setSample (1, i, 0.0f);
            }

            h.processBlock (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }

        return out;
    };

    // The reference has a zero at the bad position, so after the bypassed block both runs must
    // continue identically.
    const auto expected = run (0.0f);
    const auto output = run (std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ (output.size(), expected.size());

    for (size_t n = 0; n < output.size(); ++n)
    {
        // Only the bad sample itself may differ: NaN in, NaN out during bypass.
        if ((int) n == badAt)
            EXPECT_TRUE (std::isnan (output[n]));
        else
            ASSERT_EQ (output[n], expected[n]) << "sample " << n;
    }
}

TEST (HostileInput, ANamedPipeAmongTheSavedFilesIsNeverOpened)
{
    corvane::test::TempFolder folder;
    const auto sample = corvane::test::writeConstantWav (folder, "snare.wav", 0.5f);
    const auto pipeNamedAsAudio = folder.file ("kick.wav");
    const auto pipeNamedOtherwise = folder.file ("notes.txt");

    // mkfifo creates FIFOs: one with an audio file's extension, one without.
    for (const auto& pipe : { pipeNamedAsAudio, pipeNamedOtherwise })
        ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    juce::MemoryBlock state;
    {
        ProcessorHarness source;
        ASSERT_TRUE (source.processor().loadSampleFiles ({ sample }));
        source.processor().getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        // The saved file list is newline-separated. The pipes come first and the real sample last,
        // so the restore reaches the pipes before the sample.
        xml->setAttribute ("selectedSampleFiles", pipeNamedAsAudio.getFullPathName() + "\n" + pipeNamedOtherwise.getFullPathName()
                                                      + "\n" + sample.getFullPathName());
        // Overwrites the saved state with the edited XML.
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
    }

    ProcessorHarness h;
    std::promise<void> finished;
    auto done = finished.get_future();
    // The restore runs on its own thread so that a blocked open can be detected and released
    // rather than hanging the test.
    std::thread restore ([&] { h.processor().setStateInformation (state.getData(), (int) state.getSize()); finished.set_value(); });

    // A generous bound for a hang, not a speed check: opening a pipe blocks until it has a writer.
    if (done.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
    {
        // Release the reader: a writer that opens and closes ends its wait, pipe after pipe.
        do
        {
            // A non-blocking write open succeeds only while a reader waits on the FIFO. Opening
            // and closing lets a reader blocked in open proceed, and the loop repeats until the
            // restore returns.
            for (const auto& pipe : { pipeNamedAsAudio, pipeNamedOtherwise })
                if (const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close (fd);
        } while (done.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready);

        // Joined before FAIL because the thread's lambda refers to h, state and finished on this
        // stack.
        restore.join();
        FAIL() << "the restore blocked on a named pipe";
    }

    restore.join();
    // Of the three listed paths only the real sample is kept.
    EXPECT_EQ (h.processor().getLoadedFiles(), juce::Array<juce::File> { sample });
}

TEST (HostileInput, ANaNParameterValueFromAStateBecomesTheDefaultForHostTextAndTheNextSave)
{
    ProcessorHarness fresh;
    juce::MemoryBlock defaults;
    fresh.processor().getStateInformation (defaults);
    const auto defaultXml = juce::AudioProcessor::getXmlFromBinary (defaults.getData(), (int) defaults.getSize());
    ASSERT_NE (defaultXml, nullptr);

    const char* const ids[] = { "detail", "sensitivity", "retrigger", "leveling", "mix", "output", "phaseInvert", "bypass",
                                "velocityCurve", "rrMode", "rrReset", "inputHPF", "inputLPF" };

    // Three spellings, each read as not-a-number, for each parameter.
    for (const char* spelling : { "nan", "NaN", "-nan" })
    {
        for (const char* id : ids)
        {
            SCOPED_TRACE (juce::String (id) + " = " + spelling);
            // A copy of the default XML each time, so only one parameter is edited per case.
            auto xml = std::make_unique<juce::XmlElement> (*defaultXml);

            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                    param->setAttribute ("value", spelling);

            juce::MemoryBlock hostile;
            juce::AudioProcessor::copyXmlToBinary (*xml, hostile);

            ProcessorHarness h;
            auto* parameter = h.processor().parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr);
            // 0.75 normalized moves the parameter off its default, so matching the default
            // afterwards proves the restore wrote it.
            parameter->setValueNotifyingHost (0.75f); // away from the default, so the restore must set it
            h.processor().setStateInformation (hostile.getData(), (int) hostile.getSize());

            const auto* reference = fresh.processor().parameters.getParameter (id);
            // The normalized value, the text shown to a host and the harness's reading must each
            // equal those of the fresh default instance.
            EXPECT_EQ (parameter->getValue(), reference->getValue());
            EXPECT_EQ (parameter->getCurrentValueAsText(), reference->getCurrentValueAsText());
            EXPECT_EQ (h.getParameter (id), fresh.getParameter (id));

            juce::MemoryBlock saved;
            h.processor().getStateInformation (saved);
            // The next save equals the default state byte for byte, so NaN is never written back.
            EXPECT_EQ (saved, defaults);
        }
    }
}

TEST (HostileInput, NumberTextsAtTheEdgesOfADoubleReadAsTheirValueOrSaturate)
{
    // The framework's number reader runs on every value text of a state. Its exponent must not
    // overflow on long digit runs, and values beyond a double read as infinity or zero.
    const auto repeat = [] (char c, int n) { return std::string ((size_t) n, c); };
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        std::string text;
        double expected;
    };

    // Worked cases: "1" with 400 zeros is 1e400, beyond a double, so it reads as infinity, and
    // with "e-400" it reads as 1.0. "0." with 400 zeros then "1" is 1e-401, reading as zero, and
    // with "e400" it reads as 0.1. 17976931348623157e292 is the largest double, and
    // 25000000000000000e-336 is 2.5e-320, below the normal range. A bare "e" or "e+" adds nothing.
    const Case cases[] = {
        { "0.e670000016686", 0.0 }, // found by the state fuzzer
        { "0e400", 0.0 },
        { "-0.000e-99999999999999999999", 0.0 },
        { "1e670000016686", inf },
        { "-1e+670000016686", -inf },
        { "1e-670000016686", 0.0 },
        { "1e" + repeat ('9', 400), inf },
        { "1e-" + repeat ('9', 400), 0.0 },
        { "1e+" + repeat ('0', 400) + "5", 1.0e5 },
        { "2.5e" + repeat ('0', 30), 2.5 },
        { "1" + repeat ('0', 400), inf },
        { "1" + repeat ('0', 400) + "e-400", 1.0 },
        { "0." + repeat ('0', 300) + "1", 1.0e-301 },
        { "0." + repeat ('0', 400) + "1e400", 0.1 },
        { "0." + repeat ('0', 400) + "1", 0.0 },
        { repeat ('0', 500) + "3.25", 3.25 },
        { "123456789012345678901234567890", 1.2345678901234568e29 },
        { "1.7976931348623157e308", std::numeric_limits<double>::max() },
        { "1.8e308", inf },
        { "17976931348623157e292", std::numeric_limits<double>::max() },
        { "25000000000000000e-336", 2.5e-320 },
        { "5e-324", std::numeric_limits<double>::denorm_min() },
        { "1e-330", 0.0 },
        { "0.5", 0.5 },
        { "-12.75e-1", -1.275 },
        { "3e", 3.0 },
        { "3e+", 3.0 },
    };

    ProcessorHarness h;
    auto* output = h.processor().parameters.getParameter ("output");
    ASSERT_NE (output, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (0, 60));
        // The number reader is checked directly before the same text goes through a state restore.
        EXPECT_EQ (juce::String (c.text).getDoubleValue(), c.expected);

        // The same text as a parameter's value in a state.
        juce::XmlElement xml ("PARAMETERS");
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", "output");
        param->setAttribute ("value", juce::String (c.text));
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);

        // Reset to 0.5 before each restore, so a value left over from the previous case cannot
        // pass.
        output->setValueNotifyingHost (0.5f);
        h.processor().setStateInformation (block.getData(), (int) block.getSize());
        // Compared in normalized form, so the parameter's range decides where a saturated or
        // out-of-range value lands.
        EXPECT_EQ (output->getValue(), output->convertTo0to1 ((float) c.expected));
    }
}

TEST (HostileInput, AChainedOggFileReadsAtItsFirstLinksRateAndChannelsWhateverItsLaterLinksHold)
{
    // A chained Ogg Vorbis file is complete streams one after another, and each link may have
    // its own channel count and rate. The reader has those of the first link: a link with fewer
    // channels plays mono on every channel, and the file ends where a link of another rate begins.
    struct Link
    {
        int channels;
        double rate;
        int frames;
        float peak;
    };

    struct Case
    {
        const char* name;
        Link first, second;
        int expectedFrames;
    };

    // Frame counts: 4800 + 3600 = 8400 when the links share a rate. A rate change stops the file
    // at the first link's 4800. 2400 + 4800 = 7200 for mono then stereo, still read as one
    // channel.
    const Case cases[] = {
        { "stereo then mono", { 2, 48000.0, 4800, 0.8f }, { 1, 48000.0, 3600, 0.5f }, 8400 },
        { "stereo 48 kHz then mono 44.1 kHz", { 2, 48000.0, 4800, 0.8f }, { 1, 44100.0, 4410, 0.5f }, 4800 },
        { "mono then stereo", { 1, 48000.0, 2400, 0.8f }, { 2, 48000.0, 4800, 0.5f }, 7200 },
        { "stereo then stereo", { 2, 48000.0, 2400, 0.8f }, { 2, 48000.0, 3600, 0.5f }, 6000 },
    };

    corvane::test::TempFolder folder;
    constexpr float codecTolerance = 0.05f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> sources[2];
        juce::MemoryOutputStream chained;
        int link = 0;

        // Each link is encoded to a file of its own, and the files' bytes are concatenated into
        // one chained stream.
        for (const auto& l : { c.first, c.second })
        {
            sources[link] = corvane::test::drumSampleBuffer (l.channels, l.frames, l.peak, l.rate);
            const auto part = folder.file ("link" + juce::String (link) + ".ogg");
            ASSERT_TRUE (corvane::test::writeAudioFile (part, sources[link], l.rate, corvane::test::FileKind::ogg));
            juce::MemoryBlock bytes;
            ASSERT_TRUE (part.loadFileAsData (bytes));
            chained << bytes;
            ++link;
        }

        const auto file = folder.file (juce::String (c.name).replace (" ", "-") + ".ogg");
        ASSERT_TRUE (file.replaceWithData (chained.getData(), chained.getDataSize()));

        ProcessorHarness h (48000.0);
        ASSERT_TRUE (h.processor().loadSampleFile (file));
        const auto& audio = h.processor().getLayerSet()->layers.at (0).samples.at (0).audio;
        // The stored channel count is the first link's, whatever the second holds.
        ASSERT_EQ (audio.getNumChannels(), c.first.channels);
        ASSERT_EQ (audio.getNumSamples(), c.expectedFrames);

        // Each stored channel is its link's channel, or the one channel of a mono link.
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const bool inFirst = i < c.first.frames;
                const auto& source = sources[inFirst ? 0 : 1];
                // std::min picks the only channel of a mono link for every stored channel, and the
                // frame index is shifted back by the first link's length for frames of the second
                // link.
                const auto expected = source.getSample (std::min (ch, source.getNumChannels() - 1), inFirst ? i : i - c.first.frames);
                ASSERT_NEAR (audio.getSample (ch, i), expected, codecTolerance) << "channel " << ch << ", frame " << i;
            }
        }
    }
}

TEST (HostileInput, AFileListedAgainIsHeldOnceWithItsPlaceInTheSetAndItsSound)
{
    corvane::test::TempFolder folder;
    // Copies go under this folder, so their paths never equal the listed ones.
    const auto other = folder.file ("other");
    ASSERT_TRUE (other.createDirectory());

    // Each list against the same list with the repeats replaced by copies at other paths: the
    // set must be built the same and sound the same, the repeats sharing their audio.
    struct Case
    {
        const char* name;
        std::vector<juce::String> files; // a name listed again means the same path again
    };

    const Case cases[] = {
        { "untagged", { "kick.wav", "snare.wav", "kick.wav", "kick.wav" } },
        { "round robins of one layer", { "Kick_V1_RR1.wav", "Kick_V1_RR1.wav", "Kick_V2_RR1.wav", "Kick_V1_RR1.wav" } },
        { "another spelling of the path", { "kick.wav", "./kick.wav", "snare.wav" } },
    };

    const auto write = [] (const juce::File& file) {
        // Snare and V2 files are written louder (0.9 against 0.4), so the grouping gives them
        // their own level.
        const auto loud = file.getFileName().containsIgnoreCase ("snare") || file.getFileName().contains ("V2");
        return corvane::test::writeAudioFile (file, corvane::test::drumSampleBuffer (2, 4800, loud ? 0.9f : 0.4f, 48000.0), 48000.0);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Array<juce::File> repeated, copied;
        std::map<juce::String, int> seen;

        for (const auto& name : c.files)
        {
            const auto file = juce::File (folder.get().getFullPathName() + "/" + name);
            // The copy's folder is the count of earlier entries with that file name: a name listed
            // three times gets copies in other/0, other/1 and other/2, identical in sound but at
            // distinct paths.
            const auto copy = other.getChildFile (juce::String (seen[file.getFileName()]++)).getChildFile (file.getFileName());
            // A file is written only if absent, so a repeated path stays one file on disk.
            ASSERT_TRUE ((file.existsAsFile() || write (file)) && copy.getParentDirectory().createDirectory() && (copy.existsAsFile() || write (copy)));
            repeated.add (file);
            copied.add (copy);
        }

        ProcessorHarness a, b;
        ASSERT_TRUE (a.processor().loadSampleFiles (repeated));
        ASSERT_TRUE (b.processor().loadSampleFiles (copied));
        const auto shared = a.processor().getLayerSet(), separate = b.processor().getLayerSet();
        ASSERT_EQ (shared->layers.size(), separate->layers.size());
        // Counts distinct audio buffers by their first channel's data pointer: repeats that share
        // audio collapse to one entry.
        std::set<const float*> audioShared, audioSeparate;
        size_t samples = 0;

        for (size_t l = 0; l < shared->layers.size(); ++l)
        {
            ASSERT_EQ (shared->layers[l].samples.size(), separate->layers[l].samples.size());
            EXPECT_EQ (shared->levels[l], separate->levels[l]);

            for (size_t s = 0; s < shared->layers[l].samples.size(); ++s, ++samples)
            {
                const auto& x = shared->layers[l].samples[s];
                const auto& y = separate->layers[l].samples[s];
                EXPECT_TRUE (corvane::test::sameAudio (x.audio, y.audio));
                EXPECT_EQ (x.file.getFileName(), y.file.getFileName());
                audioShared.insert (x.audio.getReadPointer (0));
                audioSeparate.insert (y.audio.getReadPointer (0));
            }
        }

        // Every listed entry is held, repeats included. The copies give one buffer each, and the
        // repeats share the two buffers of the two distinct files each case holds.
        EXPECT_EQ (samples, c.files.size());
        EXPECT_EQ (audioSeparate.size(), samples);
        EXPECT_EQ (audioShared.size(), 2u);

        // Hits that walk through the layers and their round robins.
        a.processor().voices().setRandomState (1);
        b.processor().voices().setRandomState (1);
        std::vector<float> track (48000 * 2, 0.0f);

        // Sixteen hits 5800 samples apart from sample 2000, rising in strength. The last starts at
        // 89000, inside the 96000-sample track.
        for (int hit = 0; hit < 16; ++hit)
            corvane::test::addNoiseBurst (track, 2000 + hit * 5800, 0.2f + 0.05f * (float) hit, 0.02f, 48000.0);

        const auto output = a.process ({ track });
        EXPECT_GT (*std::max_element (output[0].begin(), output[0].end()), 0.1f); // the samples sound
        // The repeats and the copies must sound identical to the last sample.
        EXPECT_EQ (output, b.process ({ track }));
    }
}

TEST (HostileInput, UntaggedFilesBeyondTheKeptOnesAreLetGoWithoutChangingTheSet)
{
    // 200 files of different loudness in a shuffled list, some listed twice: the 128 quietest make
    // the set, quietest first, and the preview shows the loudest of all, which is not among them.
    corvane::test::TempFolder folder;
    juce::Array<juce::File> list;
    std::map<juce::File, juce::AudioBuffer<float>> contents;
    juce::Random random (3);

    for (int i = 0; i < 200; ++i)
    {
        // Levels run from 0.002 to 0.4, and each file has its own length, 480 + i frames, so no
        // two have the same sound.
        const float level = 0.002f * (float) (i + 1);
        const auto file = corvane::test::writeConstantWav (folder, "hit" + juce::String (i) + ".wav", level, 480 + i);
        contents[file] = corvane::test::constantBuffer (1, 480 + i, level);
        // Inserting at a seeded random index shuffles the list the same way on every run.
        list.insert (random.nextInt (list.size() + 1), file);
    }

    // Twenty entries are listed again at random places, making 220 entries in all.
    for (int i = 0; i < 20; ++i)
        list.insert (random.nextInt (list.size() + 1), list[random.nextInt (list.size())]);

    ProcessorHarness h;
    ASSERT_TRUE (h.processor().loadSampleFiles (list));
    const auto set = h.processor().getLayerSet();
    ASSERT_EQ (set->layers.size(), 128u);

    // What the grouping makes of the whole list, every file decoded and kept.
    std::vector<corvane::GroupingKey> keys;

    for (const auto& file : list)
        keys.push_back ({ corvane::computeRms (contents[file]), -1, 0, file.getFileName() });

    const auto plan = corvane::groupIntoLayers (keys);
    ASSERT_EQ (plan.layers.size(), 128u);

    for (size_t l = 0; l < 128; ++l)
    {
        // Each kept layer's first sample is the file the plan puts first in that layer, and its
        // level is the plan's.
        EXPECT_EQ (set->layers[l].samples.at (0).file, list[plan.layers[l][0]]) << l;
        EXPECT_EQ (set->levels[l], plan.levels[l]) << l;
    }

    float preview[NewProjectAudioProcessor::onsetPreviewPoints], expected[NewProjectAudioProcessor::onsetPreviewPoints];
    ASSERT_EQ (h.processor().copyOnsetPreview (preview, NewProjectAudioProcessor::onsetPreviewPoints), NewProjectAudioProcessor::onsetPreviewPoints);
    // The expected preview is that of file 199, the loudest at 0.4 and 679 frames long, which lies
    // outside the 128 kept layers.
    corvane::computeOnsetPreview (corvane::test::constantBuffer (1, 480 + 199, 0.4f), 48000.0, expected);
    // The preview must match exactly, value for value.
    EXPECT_TRUE (std::equal (std::begin (preview), std::end (preview), std::begin (expected)));
}
