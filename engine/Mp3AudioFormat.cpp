#include "Mp3AudioFormat.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace corvane
{
namespace
{
// The framework's MP3 format carried this name; nothing should see a difference.
const char* const mp3FormatName = "MP3 file";

// Every MPEG audio frame starts with a 4-byte header and decodes to at most 1152 frames of
// output, so no stream can decode to more than this many frames per byte it holds.
constexpr juce::int64 mpegHeaderBytes = 4;
constexpr juce::int64 maxOutputFramesPerMpegFrame = 1152;

// Decoded audio passes through this much interleaved scratch on its way to the caller.
constexpr int scratchFrames = 4608;

struct DecoderDeleter
{
    void operator() (mpg123_handle* handle) const { mpg123_delete (handle); }
};

using Decoder = std::unique_ptr<mpg123_handle, DecoderDeleter>;

// libmpg123's I/O on top of a juce::InputStream, with POSIX read/lseek meanings. Seeks stay
// inside the stream: a tag claiming more bytes than the file holds skips to its end, no
// further.
mpg123_ssize_t readFromStream (void* source, void* buffer, size_t bytes)
{
    auto& in = *static_cast<juce::InputStream*> (source);
    const auto wanted = (int) std::min (bytes, (size_t) std::numeric_limits<int>::max());
    return (mpg123_ssize_t) std::max (0, in.read (buffer, wanted));
}

off_t seekInStream (void* source, off_t offset, int whence)
{
    auto& in = *static_cast<juce::InputStream*> (source);
    const juce::int64 total = in.getTotalLength();
    juce::int64 base = 0;

    if (whence == SEEK_CUR)
        base = in.getPosition();
    else if (whence == SEEK_END)
        base = total;
    else if (whence != SEEK_SET)
        return -1;

    if (total < 0 || base < 0 || offset < -base)
        return -1;

    const auto target = offset > total - base ? total : base + offset;
    return in.setPosition (target) ? (off_t) in.getPosition() : (off_t) -1;
}

bool startsWith (const char* bytes, int size, const char* magic)
{
    return size >= (int) std::strlen (magic) && std::memcmp (bytes, magic, std::strlen (magic)) == 0;
}

// A WAV file may carry MPEG audio (format tags 0x50 and 0x55); the decoder then finds it.
bool riffWaveHoldsMpeg (juce::InputStream& in)
{
    constexpr int maxChunksBeforeFormat = 64;

    for (int chunk = 0; chunk < maxChunksBeforeFormat && ! in.isExhausted(); ++chunk)
    {
        char id[4] = {};

        if (in.read (id, 4) != 4)
            return false;

        const auto size = (juce::int64) (juce::uint32) in.readInt();

        if (std::memcmp (id, "fmt ", 4) == 0)
        {
            const auto tag = (unsigned short) in.readShort();
            return tag == 0x50 || tag == 0x55;
        }

        if (! in.setPosition (in.getPosition() + size + (size & 1)))
            return false;
    }

    return false;
}

// Another audio container named .mp3 holds no MPEG frames, yet the decoder's resync would
// find chance frame headers in its data and play them as loud noise: such a file is refused.
bool isOtherAudioContainer (juce::InputStream& in)
{
    char magic[12] = {};
    const int got = in.read (magic, (int) sizeof (magic));
    bool other = startsWith (magic, got, "FORM") || startsWith (magic, got, "fLaC") || startsWith (magic, got, "OggS");

    if ((startsWith (magic, got, "RIFF") || startsWith (magic, got, "RF64")) && got == 12 && std::memcmp (magic + 8, "WAVE", 4) == 0)
        other = ! riffWaveHoldsMpeg (in);

    return ! in.setPosition (0) || other;
}

class Mp3Reader final : public juce::AudioFormatReader
{
public:
    explicit Mp3Reader (juce::InputStream* stream) :
        juce::AudioFormatReader (stream, mp3FormatName) {}

    /** Opens the stream and counts its frames; false when it holds no decodable MPEG audio. */
    bool open()
    {
        const auto streamBytes = input->getTotalLength();

        if (streamBytes <= 0 || isOtherAudioContainer (*input))
            return false;

        int error = MPG123_OK;
        decoder.reset (mpg123_new (nullptr, &error));

        if (decoder == nullptr)
            return false;

        auto* const d = decoder.get();

        // Quiet: a damaged file must not print into the host's console. ID3v2 tags are skipped
        // unread, so a tag claiming megabytes costs no allocation. No Frankenstein streams:
        // the output format can't change halfway and decoding ends where the header says.
        constexpr long flags = MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2 | MPG123_NO_FRANKENSTEIN;

        const int setup[] = {
            mpg123_param (d, MPG123_ADD_FLAGS, flags, 0.0),
            mpg123_param (d, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0),
            mpg123_format_none (d),
            mpg123_format2 (d, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32),
            mpg123_replace_reader_handle (d, readFromStream, seekInStream, nullptr),
        };

        if (std::any_of (std::begin (setup), std::end (setup), [] (int result) { return result != MPG123_OK; }))
            return false;

        if (mpg123_open_handle (d, input) != MPG123_OK)
            return false;

        long rate = 0;
        int channels = 0, encoding = 0;

        if (mpg123_getformat (d, &rate, &channels, &encoding) != MPG123_OK)
            return false;

        if (encoding != MPG123_ENC_FLOAT_32 || rate <= 0 || (channels != 1 && channels != 2))
            return false;

        // The first frame fixes the format for the whole file.
        if (mpg123_format_none (d) != MPG123_OK || mpg123_format (d, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return false;

        // The length comes from counting the frames present, never from a header's claim (a
        // Xing header can claim anything); the scan also settles the gapless trim.
        if (mpg123_scan (d) != MPG123_OK)
            return false;

        const auto frames = std::min ((juce::int64) mpg123_length (d),
                                      (streamBytes / mpegHeaderBytes + 1) * maxOutputFramesPerMpegFrame);

        if (frames <= 0)
            return false;

        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        lengthInSamples = frames;
        bitsPerSample = 32;
        usesFloatingPointData = true;

        scratch.malloc ((size_t) scratchFrames * (size_t) channels);
        decodedPosition = (juce::int64) mpg123_tell (d);
        return true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);

        if (numSamples <= 0)
            return true;

        if (startSampleInFile != decodedPosition)
        {
            const auto landed = (juce::int64) mpg123_seek (decoder.get(), (off_t) startSampleInFile, SEEK_SET);
            decodedPosition = landed == startSampleInFile ? landed : -1;
            atEnd = decodedPosition < 0;
        }

        const int channels = (int) numChannels;
        int emptyReads = 0;

        while (numSamples > 0 && ! atEnd)
        {
            const int wanted = std::min (numSamples, scratchFrames);
            size_t bytes = 0;
            const int result = mpg123_read (decoder.get(), reinterpret_cast<unsigned char*> (scratch.get()),
                                            (size_t) wanted * (size_t) channels * sizeof (float), &bytes);
            const int got = std::min (wanted, (int) (bytes / (sizeof (float) * (size_t) channels)));

            for (int ch = 0; ch < numDestChannels; ++ch)
                if (auto* dest = reinterpret_cast<float*> (destChannels[ch]))
                    for (int i = 0; i < got; ++i)
                        dest[startOffsetInDestBuffer + i] = ch < channels ? scratch[i * channels + ch] : 0.0f;

            startOffsetInDestBuffer += got;
            numSamples -= got;
            decodedPosition += got;

            // A stream that stops giving audio ends here: the rest reads as silence.
            emptyReads = got > 0 ? 0 : emptyReads + 1;
            atEnd = (result != MPG123_OK && result != MPG123_NEW_FORMAT) || emptyReads > 1 || ! formatIsUnchanged();
        }

        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr && numSamples > 0)
                juce::zeromem (destChannels[ch] + startOffsetInDestBuffer, sizeof (float) * (size_t) numSamples);

        return true;
    }

private:
    bool formatIsUnchanged()
    {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat2 (decoder.get(), &rate, &channels, &encoding, 0) != MPG123_OK)
            return false;

        return (double) rate == sampleRate && channels == (int) numChannels && encoding == MPG123_ENC_FLOAT_32;
    }

    Decoder decoder;
    juce::HeapBlock<float> scratch;
    juce::int64 decodedPosition = 0;
    bool atEnd = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mp3Reader)
};
} // namespace

Mp3AudioFormat::Mp3AudioFormat() :
    juce::AudioFormat (mp3FormatName, ".mp3") {}
Mp3AudioFormat::~Mp3AudioFormat() = default;

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates() { return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 }; }
juce::Array<int> Mp3AudioFormat::getPossibleBitDepths() { return {}; }
bool Mp3AudioFormat::canDoStereo() { return true; }
bool Mp3AudioFormat::canDoMono() { return true; }
bool Mp3AudioFormat::isCompressed() { return true; }
juce::StringArray Mp3AudioFormat::getQualityOptions() { return {}; }

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Mp3Reader> (sourceStream);

    if (reader->open())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::AudioFormatWriter* Mp3AudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                          const juce::StringPairArray&, int)
{
    return nullptr;
}
} // namespace corvane
