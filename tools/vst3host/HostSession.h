#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Steinberg::Vst
{
class IAudioProcessor;
}

namespace corvane::host
{
/** Starts the framework once for a console host: the calling thread becomes the message
    thread, which the VST3 format needs for loading, preparing and state calls. Never torn down. */
void initialiseHostFramework();

/** Runs the message loop for a while, so that asynchronous notices from the plug-in arrive. */
void pumpMessages (int milliseconds);

/** The transport the host reports; while playing, the time advances by each processed block. */
class HostPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool playing = false;
    std::int64_t timeInSamples = 0;
    double sampleRate = 44100.0;
};

/** One hosted VST3 instance driven the way a DAW drives it: load, choose buses, prepare,
    process blocks with a transport, save and restore state. Message thread only. */
class HostSession
{
public:
    /** Loads the bundle's first audio-effect class; null with the reason in error on failure. */
    static std::unique_ptr<HostSession> load (const juce::File& bundle, juce::String& error);

    /** Every class the bundle's factory describes. */
    static juce::OwnedArray<juce::PluginDescription> describe (const juce::File& bundle);

    ~HostSession();

    juce::AudioPluginInstance& instance() { return *plugin; }
    const juce::PluginDescription& description() const { return desc; }
    HostPlayHead& playHead() { return head; }

    /** 0 channels means a disabled bus. Asks without changing the instance (it must be unprepared). */
    bool supportsLayout (int inputChannels, int outputChannels) const;
    bool setLayout (int inputChannels, int outputChannels);

    /** Offers speaker arrangements straight to the plug-in's VST3 audio processor, as a DAW
        negotiating buses does (0 channels is an empty arrangement); returns whether the plug-in
        took them, then puts the previous arrangements back. The instance must be unprepared. */
    bool offerArrangements (int inputChannels, int outputChannels);

    /** Prepares like a DAW, then lets the plug-in's restart notices (latency) arrive; returns the
        latency the host now sees. */
    int prepare (double sampleRate, int blockSize);
    void release();

    /** Runs the input through in blocks of the prepared size; returns the output channels. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input);

    /** Hosted parameter by its display name, or null. */
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;

    /** Sets a parameter's normalised value; the plug-in receives it with the next block. */
    bool setParameter (const juce::String& name, float normalisedValue);

    /** What the plug-in's component writes: its own block followed by the wrapper's trailer. */
    juce::MemoryBlock getComponentState();

    /** Hands a block to the plug-in's component as a DAW restoring a project does. */
    void setComponentState (const juce::MemoryBlock& block);

    int latencyNotices() const { return latencyNoticeCount.load(); }

private:
    HostSession() = default;

    struct LatencyListener;

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<LatencyListener> listener;
    juce::PluginDescription desc;
    HostPlayHead head;
    juce::MidiBuffer midi;
    int preparedBlockSize = 512;
    std::atomic<int> latencyNoticeCount { 0 };
};

/** The plug-in's own block from a component state: the wrapper's "JUCEPrivateData" trailer removed. */
juce::MemoryBlock withoutWrapperTrailer (const juce::MemoryBlock& componentState);

/** The XML inside the plug-in's block ("VC2!", 32-bit little-endian length, XML text, zero byte). */
std::unique_ptr<juce::XmlElement> decodePluginState (const juce::MemoryBlock& block);

/** The plug-in's block for an XML state, in the layout decodePluginState reads. */
juce::MemoryBlock encodePluginState (const juce::XmlElement& xml);

/** The plug-in's block with its sample list set to the files (a path a line), as a project that
    lists them holds it; empty when the block holds no readable state. */
juce::MemoryBlock withSampleFiles (const juce::MemoryBlock& block, const juce::Array<juce::File>& files);

/** The plug-in's VST3 audio processor behind a hosted instance (the one a DAW's audio thread
    calls), or null. Borrowed: it lives as long as the instance. */
Steinberg::Vst::IAudioProcessor* audioProcessorOf (juce::AudioPluginInstance& instance);

/** WAV helpers for the console commands and the tests. */
bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate);
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 32);
} // namespace corvane::host
