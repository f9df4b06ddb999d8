/*
 * Hosts one VST3 instance through the framework's VST3 format on the message thread: load builds
 * the instance and wires a latency listener and a play head into it. After that, the layout calls,
 * prepare, process and release drive it as a DAW would. Latency notices reach an atomic counter
 * through the message loop, and prepare pumps that loop until the counter stops changing. State
 * calls wrap and unwrap the component's block in the host format's XML envelope. The free
 * functions cut the wrapper's trailer off a component block, convert the plug-in's block to and
 * from XML, and read and write WAV files.
 */
#include "HostSession.h"

#include <juce_audio_formats/juce_audio_formats.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstdlib>
#include <cstring>

namespace corvane::host
{
namespace
{
// Marks the end of a component block that carries the wrapper's trailer; withoutWrapperTrailer
// looks for it in the last bytes.
const char* const wrapperTrailerMagic = "JUCEPrivateData";
// The child element of the host format's state XML whose text is the component's block in base64.
const char* const componentStateTag = "IComponent";

// How long the message loop must stay quiet before a prepare counts as settled, and the cap.
constexpr int settleQuietMs = 100;
constexpr int settleLimitMs = 3000;
// The loop in prepare runs the message loop in slices of this length, so it stops at most one
// slice after the quiet time is reached.
constexpr int pumpSliceMs = 5;

// A count of 0 or less gives a disabled bus; 1 gives mono and 2 gives stereo through the canonical
// set.
juce::AudioChannelSet channelSetFor (int channels)
{
    return channels <= 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (channels);
}

// The layout always has exactly one input bus and one output bus, either of which may be disabled.
juce::AudioProcessor::BusesLayout layoutFor (int inputChannels, int outputChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSetFor (inputChannels));
    layout.outputBuses.add (channelSetFor (outputChannels));
    return layout;
}

// Created once by initialiseHostFramework and deleted by the exit handler; null once the handler
// has run.
juce::ScopedJuceInitialiser_GUI* frameworkInitialiser = nullptr;

void shutdownFramework()
{
    delete frameworkInitialiser;
    frameworkInitialiser = nullptr;
}
} // namespace

void initialiseHostFramework()
{
    // Torn down at exit, before the framework's own statics go: its timer thread, started by the
    // message loop, would otherwise still run while the static lock it uses is destroyed.
    static const bool registered = [] {
        // The calling thread becomes the message thread here, because the initialiser is created
        // on it.
        frameworkInitialiser = new juce::ScopedJuceInitialiser_GUI();

        // The shutdown walks the framework's list of objects deleted at shutdown, a function-local
        // static: creating it before the handler is registered makes it outlive the handler.
        struct ListPrimer : juce::DeletedAtShutdown
        {
        };

        // Deleting an instance is enough to create the shutdown list: the object adds itself to
        // that list on construction and removes itself on deletion.
        delete new ListPrimer();
        // The lambda runs once per process, so only the first call creates the initialiser and
        // registers the handler.
        return std::atexit (shutdownFramework) == 0;
    }();
    juce::ignoreUnused (registered);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (playing);
    info.setTimeInSamples (timeInSamples);
    // Derived from the rate set in prepare; for example, 96000 samples at 48000 Hz reports 2.0
    // seconds.
    info.setTimeInSeconds ((double) timeInSamples / sampleRate);
    info.setBpm (120.0);
    // A default-constructed time signature, which is 4/4 in the framework.
    info.setTimeSignature (TimeSignature {});
    return info;
}

//==============================================================================
// Counts the hosted instance's latency notices, which arrive through the message loop.
struct HostSession::LatencyListener : public juce::AudioProcessorListener
{
    // Holds a reference into the session's own counter, so the listener must be removed before the
    // session's members go.
    explicit LatencyListener (std::atomic<int>& counterIn) :
        counter (counterIn) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    // Only notices that carry a latency change are counted; other processor changes leave the
    // counter as it is.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++counter;
    }

    std::atomic<int>& counter;
};

// Initialises the framework first, because describe can be called before any session exists.
juce::OwnedArray<juce::PluginDescription> HostSession::describe (const juce::File& bundle)
{
    initialiseHostFramework();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;

    // An empty list is returned for a path that the format rejects as not a VST3 bundle.
    if (format.fileMightContainThisPluginType (bundle.getFullPathName()))
        format.findAllTypesForFile (found, bundle.getFullPathName());

    return found;
}

std::unique_ptr<HostSession> HostSession::load (const juce::File& bundle, juce::String& error)
{
    auto found = describe (bundle);

    if (found.isEmpty())
    {
        error = "no VST3 class found in " + bundle.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<HostSession> session (new HostSession());
    // Only the first description is used, whatever the bundle holds besides it.
    session->desc = *found.getFirst();

    juce::VST3PluginFormat format;
    // The rate and block size here only create the instance; prepare later sets the ones the
    // plug-in runs at.
    session->plugin = format.createInstanceFromDescription (session->desc, 44100.0, 512, error);

    if (session->plugin == nullptr)
    {
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";

        return nullptr;
    }

    // The listener and play head are attached after creation, so notices sent while the instance
    // was being created are not counted.
    session->listener = std::make_unique<LatencyListener> (session->latencyNoticeCount);
    session->plugin->addListener (session->listener.get());
    session->plugin->setPlayHead (&session->head);
    return session;
}

// The plug-in holds raw pointers to the listener and to head. It is therefore reset here, before
// the members are destroyed, because the listener is destroyed ahead of plugin in reverse
// declaration order.
HostSession::~HostSession()
{
    if (plugin != nullptr)
    {
        plugin->releaseResources();
        plugin->removeListener (listener.get());
        plugin.reset();
    }
}

bool HostSession::supportsLayout (int inputChannels, int outputChannels) const
{
    // Answered by the framework's host from the layout alone; nothing is applied to the instance.
    return plugin->checkBusesLayoutSupported (layoutFor (inputChannels, outputChannels));
}

bool HostSession::setLayout (int inputChannels, int outputChannels)
{
    // Returns false when the instance refuses the layout, in which case its buses stay as they
    // were.
    return plugin->setBusesLayout (layoutFor (inputChannels, outputChannels));
}

namespace
{
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct ComponentFinder : public juce::ExtensionsVisitor
    {
        // Called only when the instance is a VST3 one; for any other kind the pointer stays null.
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    ComponentFinder finder;
    instance.getExtensions (finder);
    return finder.component;
}
} // namespace

Steinberg::Vst::IAudioProcessor* audioProcessorOf (juce::AudioPluginInstance& instance)
{
    auto* component = componentOf (instance);
    // A pointer from queryInterface carries a reference of its own; it is dropped below, and the
    // pointer returned is borrowed from the component.
    Steinberg::Vst::IAudioProcessor* audio = nullptr;

    if (component == nullptr
        || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &audio) != Steinberg::kResultOk
        || audio == nullptr)
        return nullptr;

    audio->release(); // the component keeps it alive
    return audio;
}

// Works on the VST3 processor directly, below the framework, so its answer can differ from
// supportsLayout for the same counts.
bool HostSession::offerArrangements (int inputChannels, int outputChannels)
{
    auto* component = componentOf (*plugin);

    if (component == nullptr)
        return false;

    Steinberg::Vst::IAudioProcessor* audio = nullptr;

    // Unlike audioProcessorOf, this keeps the reference from queryInterface until the end, and
    // releases it after the arrangements are put back.
    if (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &audio) != Steinberg::kResultOk || audio == nullptr)
        return false;

    const auto arrangementFor = [] (int channels) -> Steinberg::Vst::SpeakerArrangement {
        switch (channels)
        {
            case 0:
                return Steinberg::Vst::SpeakerArr::kEmpty;
            case 1:
                return Steinberg::Vst::SpeakerArr::kMono;
            case 2:
                return Steinberg::Vst::SpeakerArr::kStereo;
            default:
                // Sets the lowest bits as a bitmask of speakers, one bit per channel, capped at 32
                // bits; for example, 3 channels gives binary 111, which is 7.
                return (Steinberg::Vst::SpeakerArrangement) ((1ull << juce::jmin (channels, 32)) - 1);
        }
    };

    // Read first so that the offer can be undone and the instance is left as it was found.
    Steinberg::Vst::SpeakerArrangement previousIn {}, previousOut {};
    audio->getBusArrangement (Steinberg::Vst::kInput, 0, previousIn);
    audio->getBusArrangement (Steinberg::Vst::kOutput, 0, previousOut);

    auto in = arrangementFor (inputChannels);
    auto out = arrangementFor (outputChannels);
    // Only kResultTrue counts as accepted; kResultFalse or an error from the plug-in counts as
    // refused.
    const auto accepted = audio->setBusArrangements (&in, 1, &out, 1) == Steinberg::kResultTrue;

    // Restored whether or not the offer was accepted; the result of the restore is not checked.
    audio->setBusArrangements (&previousIn, 1, &previousOut, 1);
    audio->release();
    return accepted;
}

int HostSession::prepare (double sampleRate, int blockSize)
{
    head.sampleRate = sampleRate;
    // A block size of 0 or less becomes 1, so that process always advances by at least one sample.
    preparedBlockSize = juce::jmax (1, blockSize);
    plugin->prepareToPlay (sampleRate, preparedBlockSize);

    // The plug-in reports its latency while it is activated; the wrapper passes that on as a
    // restart request that reaches this host through the message loop, as in any DAW.
    auto lastNotices = latencyNoticeCount.load();
    int quietMs = 0;

    // The loop stops after 100 ms with no new notice, or after 3000 ms in all. For example, a
    // notice that arrives in the fourth slice resets the quiet time, and the loop ends 20 slices
    // later at about 120 ms.
    for (int elapsed = 0; elapsed < settleLimitMs && quietMs < settleQuietMs; elapsed += pumpSliceMs)
    {
        pumpMessages (pumpSliceMs);
        const auto notices = latencyNoticeCount.load();
        // Any new notice sets the quiet time back to zero; a slice with no notice adds 5 ms to it.
        quietMs = notices == lastNotices ? quietMs + pumpSliceMs : 0;
        lastNotices = notices;
    }

    // Read after the loop, so it holds whatever latency the last notice left the instance with.
    return plugin->getLatencySamples();
}

void HostSession::release()
{
    plugin->releaseResources();
}

juce::AudioBuffer<float> HostSession::process (const juce::AudioBuffer<float>& input)
{
    const auto numIn = plugin->getTotalNumInputChannels();
    const auto numOut = plugin->getTotalNumOutputChannels();
    const auto total = input.getNumSamples();

    juce::AudioBuffer<float> output (numOut, total);
    // The working buffer has enough channels for the larger side, and at least one channel,
    // because processBlock works in place on one buffer for input and output.
    juce::AudioBuffer<float> block (juce::jmax (numIn, numOut, 1), preparedBlockSize);

    for (int start = 0; start < total; start += preparedBlockSize)
    {
        // The last block may be shorter: 1000 samples with a block size of 512 run as 512 samples,
        // then 488.
        const auto n = juce::jmin (preparedBlockSize, total - start);
        // Shrinking with the avoid-reallocating flag keeps the allocation made above, so the loop
        // does not allocate after the first block.
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();

        // Input channels beyond those the plug-in takes are dropped. Channels that the input lacks
        // stay silent, because the buffer was cleared first.
        for (int ch = 0; ch < juce::jmin (numIn, input.getNumChannels()); ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        // Each block is given an empty MIDI buffer, so no events from an earlier block reach the
        // next one.
        midi.clear();
        plugin->processBlock (block, midi);

        for (int ch = 0; ch < numOut; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);

        // The transport advances only while it plays, and by the real length of the block, so a
        // short last block adds less.
        if (head.playing)
            head.timeInSamples += n;
    }

    return output;
}

juce::AudioProcessorParameter* HostSession::findParameter (const juce::String& name) const
{
    // The first parameter whose name, allowing up to 1024 characters, matches exactly is returned.
    for (auto* p : plugin->getParameters())
        if (p->getName (1024) == name)
            return p;

    return nullptr;
}

bool HostSession::setParameter (const juce::String& name, float normalisedValue)
{
    if (auto* p = findParameter (name))
    {
        // Sets the parameter without the begin and end gesture calls that a host's automation
        // would make.
        p->setValue (normalisedValue);
        return true;
    }

    return false;
}

juce::MemoryBlock HostSession::getComponentState()
{
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);

    // The host's state is an XML envelope, the one setComponentState builds, whose IComponent
    // child holds the component's block in base64.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (auto* component = xml->getChildByName (componentStateTag))
        {
            juce::MemoryBlock block;

            if (block.fromBase64Encoding (component->getAllSubText()))
                return block;
        }
    }

    // An empty block is returned when there is no envelope, no IComponent child, or the base64
    // cannot be decoded.
    return {};
}

void HostSession::setComponentState (const juce::MemoryBlock& block)
{
    // The host format's envelope around the component's block; no controller state, as from
    // a project saved by a host that keeps only the component's.
    juce::XmlElement envelope ("VST3PluginState");
    // Only the component's child is written; the plug-in receives it through setStateInformation,
    // as a restore does.
    envelope.createNewChildElement (componentStateTag)->addTextElement (block.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (envelope, hostState);
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
}

//==============================================================================
juce::MemoryBlock withoutWrapperTrailer (const juce::MemoryBlock& componentState)
{
    const auto magicSize = std::strlen (wrapperTrailerMagic);
    const auto size = componentState.getSize();
    const auto* bytes = static_cast<const char*> (componentState.getData());

    // Blocks too short to hold a trailer, or not ending in the marker, are returned whole.
    if (size < magicSize + 2 * sizeof (std::uint64_t) || std::memcmp (bytes + size - magicSize, wrapperTrailerMagic, magicSize) != 0)
        return componentState;

    std::uint64_t privateSize = 0;
    // The length of the private data sits in the 8 bytes just before the marker, stored
    // little-endian; it is swapped on big-endian machines only.
    std::memcpy (&privateSize, bytes + size - magicSize - sizeof (std::uint64_t), sizeof (privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

    // The trailer is the marker plus two 64-bit fields.
    const auto trailerSize = magicSize + 2 * sizeof (std::uint64_t);

    // A stated length larger than the bytes before the trailer cannot be right, so the block is
    // returned whole.
    if (privateSize > size - trailerSize)
        return componentState;

    // The bytes ahead of the private data. For example, a 100-byte block with a 15-byte marker and
    // 20 bytes of private data keeps its first 100 - 31 - 20 = 49 bytes.
    return { bytes, (size_t) (size - trailerSize - privateSize) };
}

std::unique_ptr<juce::XmlElement> decodePluginState (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock encodePluginState (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

juce::MemoryBlock withSampleFiles (const juce::MemoryBlock& block, const juce::Array<juce::File>& files)
{
    auto xml = decodePluginState (block);

    if (xml == nullptr)
        return {};

    juce::StringArray paths;

    for (const auto& f : files)
        paths.add (f.getFullPathName());

    // Replaces any earlier list; an empty file list sets the attribute to an empty string.
    xml->setAttribute ("selectedSampleFiles", paths.joinIntoString ("\n"));
    return encodePluginState (*xml);
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    // The reader takes ownership of the stream, and deletes it even when opening fails, so the
    // stream is released into it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    // A file with no channels counts as a failure, as does one that the WAV format cannot parse.
    if (reader == nullptr || reader->numChannels == 0)
        return false;

    // The length is cast to int, so the file's length must fit in an int.
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    sampleRate = reader->sampleRate;
    // The two true flags fill mono data into both left and right when the buffer has more channels
    // than the file.
    return reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    // Deleted first because the framework's file output stream appends to a file that already
    // exists.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));

    // On failure the unique_ptr still owns the stream and frees it.
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace corvane::host
