#include "Mp3AudioFormat.h"
#include "ProcessorLayerSet.h"
#include "SampleAnalysis.h"
#include "SampleNameTags.h"
#include "WavHeaderScreen.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace
{
// A sample longer than this (in frames times channels, about 512 MB of floats) is refused
// rather than allowed to exhaust the host's memory; real drum samples are far shorter.
constexpr long long maxSampleValues = 1LL << 27;

// A float file can hold NaN, infinities or absurd magnitudes; played, they would turn the
// host's mix into NaN. Non-finite values read as silence and the rest are limited to 120 dB
// above full scale, which no real recording reaches and which 16 voices at full gain cannot
// carry past the float range.
constexpr float maxSampleMagnitude = 1.0e6f;

void makeFinite (juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* x = audio.getWritePointer (ch);

        if (corvane::allWithinMagnitude (x, audio.getNumSamples(), maxSampleMagnitude))
            continue;

        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! (std::abs (x[i]) <= maxSampleMagnitude))
                x[i] = std::isnan (x[i]) || std::isinf (x[i]) ? 0.0f : std::copysign (maxSampleMagnitude, x[i]);
    }
}

bool isUncompressedPcm (const juce::AudioFormatReader& reader)
{
    const auto& name = reader.getFormatName();
    return name == juce::WavAudioFormat().getFormatName() || name == juce::AiffAudioFormat().getFormatName();
}

long long resampledLength (int frames, double fromRate, double toRate)
{
    return std::max (1LL, (long long) std::round ((double) frames * (toRate / fromRate)));
}

bool readerWritesEverySample (const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

/** Only a regular file is ever opened: opening a named pipe (which "exists as a file" to the
    framework) blocks until something writes to it, and a device may never end. */
bool isRegularFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info;
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

bool someFormatTakesTheName (juce::AudioFormatManager& formats, const juce::File& file)
{
    return std::any_of (formats.begin(), formats.end(), [&file] (juce::AudioFormat* f) { return f->canHandleFile (file); });
}

/** A file stream that asks for the file's length once: the header screen and the readers ask
    at every chunk, and each answer is a call into the file system. */
class FileStreamOfFixedLength final : public juce::FileInputStream
{
public:
    using juce::FileInputStream::FileInputStream;

    juce::int64 getTotalLength() override
    {
        if (length < 0)
            length = juce::FileInputStream::getTotalLength();

        return length;
    }

private:
    juce::int64 length = -1;
};

std::unique_ptr<juce::InputStream> openStream (const juce::File& file)
{
    auto stream = std::make_unique<FileStreamOfFixedLength> (file);
    return stream->openedOk() ? std::move (stream) : nullptr;
}

/** AudioFormatManager::createReaderFor (file): the first format that takes the name and makes a
    reader from a stream on the file. The stream the header was screened through is handed to
    the first one instead of opening the file again. */
std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formats,
                                                       const juce::File& file,
                                                       std::unique_ptr<juce::InputStream> screened)
{
    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;

        auto stream = screened != nullptr && screened->setPosition (0) ? std::move (screened) : openStream (file);

        if (stream != nullptr)
            if (auto* reader = format->createReaderFor (stream.release(), true))
                return std::unique_ptr<juce::AudioFormatReader> (reader);
    }

    return nullptr;
}
} // namespace

bool NewProjectAudioProcessor::loadSampleFile (const juce::File& file)
{
    return loadSampleFiles (juce::Array<juce::File> { file });
}

bool NewProjectAudioProcessor::loadSampleFiles (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return false;

    // The list may be our own loadedFiles: take a copy before anything can rewrite it.
    const juce::Array<juce::File> list = files;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    formats.registerFormat (new corvane::Mp3AudioFormat(), false);

    std::vector<LoadedSampleEntry> entries;
    entries.reserve ((size_t) list.size());

    // Loudness is measured eight files at a time: their sums interleave instead of waiting on
    // each other, and their audio is still in cache.
    constexpr size_t measureBatch = 8;
    size_t measured = 0;

    for (const auto& file : list)
    {
        decodeSampleFile (formats, file, entries);

        if (entries.size() - measured == measureBatch)
        {
            const juce::AudioBuffer<float>* batch[measureBatch];
            float rms[measureBatch];

            for (size_t b = 0; b < measureBatch; ++b)
                batch[b] = &entries[measured + b].audio;

            corvane::computeRmsOfEach (batch, rms);

            for (size_t b = 0; b < measureBatch; ++b)
                entries[measured + b].rms = rms[b];

            measured += measureBatch;
        }
    }

    for (; measured < entries.size(); ++measured)
        entries[measured].rms = corvane::computeRms (entries[measured].audio);

    if (entries.empty())
        return false;

    buildAndPublish (entries);
    return true;
}

bool NewProjectAudioProcessor::decodeSampleFile (juce::AudioFormatManager& formats,
                                                 const juce::File& file,
                                                 std::vector<LoadedSampleEntry>& entries) const
{
    if (file.getFullPathName().isEmpty() || ! someFormatTakesTheName (formats, file) || ! isRegularFile (file))
        return false;

    auto header = openStream (file);

    if (header == nullptr || ! corvane::wavHeaderIsSafeToRead (*header))
        return false;

    const auto fileBytes = header->getTotalLength();
    const auto reader = createReader (formats, file, std::move (header));

    if (reader == nullptr)
        return false;

    const int numChannels = (int) reader->numChannels;
    const double fileRate = reader->sampleRate;
    long long claimedFrames = reader->lengthInSamples;

    // A frame narrower than a byte holds nothing the readers can decode; the AIFF reader would
    // even divide by its zero frame size.
    if (numChannels > 0 && isUncompressedPcm (*reader) && (long long) numChannels * reader->bitsPerSample < 8)
        return false;

    // The WAV and AIFF readers copy whole frames through a buffer of this many bytes; a wider
    // frame fits zero times and their read loop never ends.
    constexpr long long readerBufferBytes = 480 * 3 * 4;

    if (isUncompressedPcm (*reader) && (long long) numChannels * (reader->bitsPerSample / 8) > readerBufferBytes)
        return false;

    // An uncompressed file holds no more frames than it has bytes for. A damaged or hostile
    // header (a huge length or sample size in a few bytes) would otherwise have the reader
    // produce gigabytes of silence; the claim is cut to what the file could hold.
    if (numChannels > 0 && isUncompressedPcm (*reader))
    {
        const auto bytesPerFrame = (long long) numChannels * std::max (1LL, (long long) reader->bitsPerSample / 8);
        claimedFrames = std::min (claimedFrames, fileBytes / bytesPerFrame);
    }

    if (numChannels <= 0 || claimedFrames <= 0 || claimedFrames > std::numeric_limits<int>::max())
        return false;

    const int numSamples = (int) claimedFrames;

    const double targetRate = currentSampleRate;
    const bool resample = std::abs (fileRate - targetRate) > 0.5 && fileRate > 0.0 && targetRate > 0.0;
    const long long storedFrames = resample ? resampledLength (numSamples, fileRate, targetRate) : numSamples;

    if ((long long) numChannels * numSamples > maxSampleValues || (long long) numChannels * storedFrames > maxSampleValues)
        return false;

    LoadedSampleEntry entry;

    try
    {
        entry.audio.setSize (numChannels, numSamples);

        // At these widths every basic reader writes each requested sample (zeros past the data);
        // at others the WAV and AIFF readers write nothing, and the file must read as silence.
        if (! readerWritesEverySample (*reader))
            entry.audio.clear();

        // The reader scales integer samples into [-1, 1] after a successful read, so only float
        // data (or a failed read, which skips that step) can hold values that need limiting.
        if (! reader->read (&entry.audio, 0, numSamples, 0, true, true) || reader->usesFloatingPointData)
            makeFinite (entry.audio);

        if (resample)
            entry.audio = corvane::resampleBuffer (entry.audio, fileRate, targetRate);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    entry.fileSampleRate = fileRate;
    entry.path = file;

    const auto name = file.getFileNameWithoutExtension();
    entry.velocityTag = corvane::parseTagNumber (name, corvane::velocityTags());
    entry.roundRobinTag = std::max (0, corvane::parseTagNumber (name, corvane::roundRobinTags()));

    entries.push_back (std::move (entry));
    return true;
}

void NewProjectAudioProcessor::updateOnsetPreview (const std::vector<LoadedSampleEntry>& entries)
{
    size_t loudest = 0;

    for (size_t e = 1; e < entries.size(); ++e)
        if (entries[e].rms > entries[loudest].rms)
            loudest = e;

    float points[onsetPreviewPoints];
    corvane::computeOnsetPreview (entries[loudest].audio, entries[loudest].fileSampleRate, points);

    for (int k = 0; k < onsetPreviewPoints; ++k)
        onsetPreview[(size_t) k].store (points[k], std::memory_order_relaxed);

    onsetPreviewSize.store (onsetPreviewPoints, std::memory_order_release);
}
