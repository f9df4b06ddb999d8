#include "Loudness.h"
#include "Mp3AudioFormat.h"
#include "OnsetPreview.h"
#include "ProcessorLayerSet.h"
#include "Resampling.h"
#include "SampleNameTags.h"
#include "SampleValues.h"
#include "WavHeaderScreen.h"

#include <array>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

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

/** Frames after resampling, worked out in double: a file's rate can be absurd (an AIFF header
    holds any 80-bit float), so the length is checked before it is converted to anything. */
double resampledLength (int frames, double fromRate, double toRate)
{
    return std::max (1.0, std::round ((double) frames * (toRate / fromRate)));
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
// What one load may hold decoded at once, in values (1 GiB of floats): twice the largest
// sample, about ten times a large multi-layer kit at 48 kHz. Files that would go beyond it are
// skipped, in list order.
constexpr long long maxLoadValues = 1LL << 28;

long long valuesOf (const juce::AudioBuffer<float>& audio)
{
    return (long long) audio.getNumChannels() * audio.getNumSamples();
}

/** Which file a path names, whatever its spelling, and the extension that chose its format. */
struct FileIdentity
{
    std::uint64_t device = 0, inode = 0;
    juce::String path;      // where the system has no inode numbers
    juce::String extension; // the same file under another extension is read by another format

    bool operator<(const FileIdentity& o) const
    {
        return std::tie (device, inode, path, extension) < std::tie (o.device, o.inode, o.path, o.extension);
    }
};

std::optional<FileIdentity> identify (const juce::File& file)
{
    FileIdentity identity;
    identity.extension = file.getFileExtension().toLowerCase();

#if JUCE_WINDOWS
    identity.path = file.getFullPathName();
    return identity;
#else
    struct stat info;

    if (file.getFullPathName().isEmpty() || stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    identity.device = (std::uint64_t) info.st_dev;
    identity.inode = (std::uint64_t) info.st_ino;
    return identity;
#endif
}

/** Keeps the n quietest entries (the first listed among equals), in list order, as the grouping
    of untagged files would choose them; returns the values the kept entries' audio holds. */
long long keepQuietest (std::vector<NewProjectAudioProcessor::LoadedSampleEntry>& entries, size_t n)
{
    std::vector<size_t> order (entries.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return entries[a].decoded->rms < entries[b].decoded->rms; });
    order.resize (std::min (n, order.size()));
    std::sort (order.begin(), order.end());

    std::vector<NewProjectAudioProcessor::LoadedSampleEntry> kept;
    kept.reserve (order.size());

    for (auto i : order)
        kept.push_back (std::move (entries[i]));

    entries = std::move (kept);

    std::vector<const juce::AudioBuffer<float>*> held;

    for (const auto& e : entries)
        held.push_back (&e.decoded->audio);

    std::sort (held.begin(), held.end());
    held.erase (std::unique (held.begin(), held.end()), held.end());

    long long values = 0;

    for (const auto* audio : held)
        values += valuesOf (*audio);

    return values;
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

    // Every listing of a file becomes an entry, in list order; the listings of one file share
    // its decoded audio. The map only finds audio some entry still holds.
    std::vector<LoadedSampleEntry> entries;
    std::map<FileIdentity, std::weak_ptr<DecodedSample>> decodedFiles;
    long long heldValues = 0;
    bool untagged = false;

    // Loudness is measured eight files at a time: their sums interleave instead of waiting on
    // each other, and their audio is still in cache.
    constexpr size_t measureBatch = 8;
    std::vector<std::shared_ptr<DecodedSample>> unmeasured;

    std::array<float, onsetPreviewPoints> preview {};
    float loudestRms = 0.0f;
    bool anyMeasured = false;

    const auto measure = [&] {
        if (unmeasured.size() == measureBatch)
        {
            const juce::AudioBuffer<float>* batch[measureBatch];
            float rms[measureBatch];

            for (size_t b = 0; b < measureBatch; ++b)
                batch[b] = &unmeasured[b]->audio;

            corvane::computeRmsOfEach (batch, rms);

            for (size_t b = 0; b < measureBatch; ++b)
                unmeasured[b]->rms = rms[b];
        }
        else
        {
            for (auto& d : unmeasured)
                d->rms = corvane::computeRms (d->audio);
        }

        // The preview shows the first loudest file of the whole list, kept or not.
        for (const auto& d : unmeasured)
        {
            if (! anyMeasured || d->rms > loudestRms)
            {
                float points[onsetPreviewPoints];
                corvane::computeOnsetPreview (d->audio, d->fileSampleRate, points);
                std::copy (std::begin (points), std::end (points), preview.begin());
                loudestRms = d->rms;
                anyMeasured = true;
            }
        }

        unmeasured.clear();

        // Without velocity tags only the quietest maxLayers files are used: the others go now,
        // so a long list never holds more than that many decoded files.
        if (untagged && entries.size() > (size_t) maxLayers)
            heldValues = keepQuietest (entries, (size_t) maxLayers);
    };

    for (const auto& file : list)
    {
        const auto identity = identify (file);

        if (! identity.has_value())
            continue;

        auto decoded = decodedFiles[*identity].lock();

        if (decoded == nullptr)
        {
            decoded = decodeSampleFile (formats, file, maxLoadValues - heldValues);

            if (decoded == nullptr)
                continue;

            heldValues += valuesOf (decoded->audio);
            decodedFiles[*identity] = decoded;
            unmeasured.push_back (decoded);
        }

        LoadedSampleEntry entry;
        entry.decoded = std::move (decoded);
        entry.path = file;

        const auto name = file.getFileNameWithoutExtension();
        entry.velocityTag = corvane::parseTagNumber (name, corvane::velocityTags());
        entry.roundRobinTag = std::max (0, corvane::parseTagNumber (name, corvane::roundRobinTags()));
        untagged = untagged || entry.velocityTag < 0;
        entries.push_back (std::move (entry));

        if (unmeasured.size() == measureBatch)
            measure();
    }

    measure();

    if (entries.empty())
        return false;

    buildAndPublish (entries, untagged, preview);
    return true;
}

std::shared_ptr<NewProjectAudioProcessor::DecodedSample> NewProjectAudioProcessor::decodeSampleFile (juce::AudioFormatManager& formats,
                                                                                                     const juce::File& file,
                                                                                                     long long maxValues) const
{
    if (file.getFullPathName().isEmpty() || ! someFormatTakesTheName (formats, file) || ! isRegularFile (file))
        return {};

    auto header = openStream (file);

    if (header == nullptr || ! corvane::wavHeaderIsSafeToRead (*header))
        return {};

    const auto fileBytes = header->getTotalLength();
    const auto reader = createReader (formats, file, std::move (header));

    if (reader == nullptr)
        return {};

    const int numChannels = (int) reader->numChannels;
    const double fileRate = reader->sampleRate;
    long long claimedFrames = reader->lengthInSamples;

    // A frame narrower than a byte holds nothing the readers can decode; the AIFF reader would
    // even divide by its zero frame size.
    if (numChannels > 0 && isUncompressedPcm (*reader) && (long long) numChannels * reader->bitsPerSample < 8)
        return {};

    // The WAV and AIFF readers copy whole frames through a buffer of this many bytes; a wider
    // frame fits zero times and their read loop never ends.
    constexpr long long readerBufferBytes = 480 * 3 * 4;

    if (isUncompressedPcm (*reader) && (long long) numChannels * (reader->bitsPerSample / 8) > readerBufferBytes)
        return {};

    // An uncompressed file holds no more frames than it has bytes for. A damaged or hostile
    // header (a huge length or sample size in a few bytes) would otherwise have the reader
    // produce gigabytes of silence; the claim is cut to what the file could hold.
    if (numChannels > 0 && isUncompressedPcm (*reader))
    {
        const auto bytesPerFrame = (long long) numChannels * std::max (1LL, (long long) reader->bitsPerSample / 8);
        claimedFrames = std::min (claimedFrames, fileBytes / bytesPerFrame);
    }

    if (numChannels <= 0 || claimedFrames <= 0 || claimedFrames > std::numeric_limits<int>::max())
        return {};

    const int numSamples = (int) claimedFrames;

    const double targetRate = currentSampleRate;
    const bool resample = std::abs (fileRate - targetRate) > 0.5 && fileRate > 0.0 && targetRate > 0.0;
    const double storedFrames = resample ? resampledLength (numSamples, fileRate, targetRate) : numSamples;

    // Both the decoded and the stored length count, the latter worked out in double so that an
    // absurd or NaN length is refused before anything is converted or allocated.
    const double largest = (double) numChannels * std::max ((double) numSamples, storedFrames);

    if (! (largest <= (double) std::min (maxSampleValues, maxValues)))
        return {};

    try
    {
        auto decoded = std::make_shared<DecodedSample>();
        auto& audio = decoded->audio;
        audio.setSize (numChannels, numSamples);

        // At these widths every basic reader writes each requested sample (zeros past the data);
        // at others the WAV and AIFF readers write nothing, and the file must read as silence.
        if (! readerWritesEverySample (*reader))
            audio.clear();

        // The reader scales integer samples into [-1, 1] after a successful read, so only float
        // data (or a failed read, which skips that step) can hold values that need limiting.
        if (! reader->read (&audio, 0, numSamples, 0, true, true) || reader->usesFloatingPointData)
            makeFinite (audio);

        if (resample)
            audio = corvane::resampleBuffer (audio, fileRate, targetRate);

        decoded->fileSampleRate = fileRate;
        return decoded;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

void NewProjectAudioProcessor::updateOnsetPreview (const std::array<float, onsetPreviewPoints>& points)
{
    for (int k = 0; k < onsetPreviewPoints; ++k)
        onsetPreview[(size_t) k].store (points[(size_t) k], std::memory_order_relaxed);

    onsetPreviewSize.store (onsetPreviewPoints, std::memory_order_release);
}
