#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "Biquad.h"
#include "BlockSettings.h"
#include "FloatBits.h"
#include "HistoryFeed.h"
#include "HitHistoryFrame.h"
#include "LayerGrouping.h"
#include "OnsetPreview.h"
#include "ParameterTable.h"
#include "TransientDetector.h"
#include "Voice.h"
#include "VoicePool.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/** The trigger engine: one instance per plug-in instance. */
class NewProjectAudioProcessor : public juce::AudioProcessor
{
public:
    struct LayerSample;
    struct Layer;
    struct LayerSet;
    struct LoadedSampleEntry;
    struct DecodedSample;

    using Voice = corvane::Voice;
    using HitHistoryFrame = corvane::HitHistoryFrame;
    using LayerInfo = corvane::LayerInfo;
    using BlockSettings = corvane::BlockSettings;
    using TransientDetector = corvane::TransientDetector;
    using VoicePool = corvane::VoicePool;
    using VoiceSource = corvane::VoiceSource;

    static constexpr int numVoices = corvane::numVoices;
    static constexpr int maxLayers = corvane::maxLayers;
    static constexpr int historyCapacity = corvane::historyCapacity;
    static constexpr int onsetPreviewPoints = corvane::onsetPreviewPoints;

    NewProjectAudioProcessor();
    ~NewProjectAudioProcessor() override;

    //==============================================================================
    // Host answers (any thread unless noted)
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override; // host thread, no block running
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override; // audio thread
    using juce::AudioProcessor::processBlockBypassed;
    /** The host's bypass: the input delayed by the latency, with the engine running unheard. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override; // audio thread
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override; // message thread
    bool hasEditor() const override;

    /** Builds the window. The engine links no GUI code: the plug-in's entry point installs the
        editor library's builder before the first instance exists; without one there is no window. */
    using EditorBuilder = juce::AudioProcessorEditor* (*) (NewProjectAudioProcessor&);
    static void setEditorBuilder (EditorBuilder builder) noexcept; // any thread
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;       // host thread
    void setStateInformation (const void* data, int sizeInBytes) override; // host thread
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    // Samples (loading thread: message thread or a host thread)
    bool loadSampleFiles (const juce::Array<juce::File>& files);
    bool loadSampleFile (const juce::File& file);
    juce::String getSampleStatusText() const;
    LayerInfo getLayerInfo() const;
    juce::Array<juce::File> getLoadedFiles() const;
    juce::File getLastDirectory() const;
    void setLastDirectory (const juce::File& folder);

    //==============================================================================
    // Editor feeds (message thread)
    int readHitHistory (HitHistoryFrame* destination, int maximum);
    void getMeterLevels (float& input, float& output) const;
    int copyOnsetPreview (float* destination, int maximum) const;
    void requestAudition (int layer, int sample);

    //==============================================================================
    // The engine's parts, for tests and displays (any thread while no block runs)
    const TransientDetector& detector() const noexcept { return transientDetector; }
    const VoicePool& voices() const noexcept { return voicePool; }
    /** For tests, which set a known random round-robin sequence (VoicePool::setRandomState). */
    VoicePool& voices() noexcept { return voicePool; }

    // Read-only views of engine state, for tests and displays (any thread while no block runs)
    int getRingLength() const noexcept { return ringLength; }
    std::shared_ptr<const LayerSet> getLayerSet() const;
    /** True once silence has settled: the next all-zero block takes the shortcut (if enabled). */
    bool isSettledInSilence() const noexcept { return rest.samples >= ringLength; }
    /** For tests: with the shortcut off every block runs the full computation, which the shortcut must match. */
    void setSettledSilenceShortcut (bool enabled) noexcept { settledSilenceShortcut = enabled; }
    /** Off: the trigger test runs on every sample (for tests that compare it with the quiet-group skipping). */
    void setQuietSampleSkipping (bool enabled) noexcept { quietSampleSkipping = enabled; }
    /** For tests: the filters, detector, rings and history accumulator equal the other's, bit for bit. */
    bool hasSameSignalStateAs (const NewProjectAudioProcessor& other) const noexcept;

    juce::AudioProcessorValueTreeState parameters;

private:
    //==============================================================================
    /** The framework's raw value of every parameter, looked up once by its ID. */
    struct ParameterHandles
    {
        std::array<std::atomic<float>*, corvane::parameterCount> raw {};

        std::atomic<float>& operator[] (corvane::Parameter p) const noexcept { return *raw[(size_t) p]; }
    };

    /** The last hit that started a voice: hits of nearly its strength keep nearly its gain. */
    struct LastHit
    {
        float peak = 0.0f;
        float gain = 0.0f; // as the steadiness hold left it: before leveling and level interpolation
        bool valid = false;

        void reset() noexcept { *this = {}; }
    };

    /** The leveling's running level of recent hits. */
    struct LevelingMemory
    {
        float level = 0.0f;
        bool valid = false;

        void reset() noexcept { *this = {}; }
    };

    /** What one block works with: the sample set it holds, its settings, and how far the voices of
        the current chunk are summed (lazily, up to each voice start and the chunk's end). */
    struct BlockContext
    {
        const LayerSet* set = nullptr;
        int numLayers = 0;
        // By value: a reference would be read again through memory the per-sample loop writes
        // (about 2 instructions per sample more), where the copy costs once per block.
        BlockSettings settings;
        corvane::RawParameters parameters; // what the settings were computed from
        int voicesRendered = 0;

        bool hasLayers() const noexcept { return numLayers > 0; }
    };

    /** Every per-sample state that must stay the same, bit for bit, for a zero sample to change
        nothing but the counters; taken before a zero block's last sample and compared after it. */
    struct RestSnapshot
    {
        corvane::Biquad highPass[2], lowPass[2], detection[2];
        TransientDetector::State detector;
        int ringFill = 0;
    };

    /** Settled silence: how many samples have run at a verified fixed point of the state under
        zero input, and under which parameters and input count. Once the whole look-ahead ring
        has been rewritten at rest, a zero block only has to advance the counters. */
    struct RestTracker
    {
        int samples = 0;
        int numInputs = 0;
        corvane::RawParameters parameters;

        void reset() noexcept { samples = 0; }
    };

    //==============================================================================
    // Block frame (BlockProcessing.cpp)
    void resetForTransport();
    bool handleTransport();
    void processBypassed (juce::AudioBuffer<float>&, int numSamples, int numInputs, int numOutputs);
    corvane::RawParameters readParameters() const noexcept;
    const BlockSettings& settingsFor (const corvane::RawParameters&);
    void updateInputFilters (const BlockSettings&);
    void startPendingAudition (BlockContext&);
    void processSamples (BlockContext&, juce::AudioBuffer<float>&, int numSamples, int numInputs, int numOutputs);
    template <int numInputs>
    float runDetectorPass (BlockContext&, const float* const* in, int start, int from, int to);
    template <int numInputs>
    float runInputWork (BlockContext&, const float* const* in, int start, int from, int to);
    /** How far the chunk's filtered signal and transient envelope have gone into the rings (and
        the delayed dry signal out of the look-ahead ring). */
    struct RingCursor
    {
        int at = 0;    // the chunk sample to write next
        int index = 0; // its ring slot
        int fill = 0;  // ring slots written since the ring was cleared, up to its length
    };
    template <int numInputs>
    void writeRings (RingCursor&, int to);
    RestSnapshot takeRestSnapshot() const noexcept;
    bool isFixedPoint (const RestSnapshot& before, int numInputs) const noexcept;
    bool canContinueRest (const corvane::RawParameters&, int numInputs) const noexcept;
    /** At rest long enough for the shortcut: the look-ahead ring rewritten with rest values since. */
    bool restHasSettled() const noexcept { return settledSilenceShortcut && rest.samples >= ringLength; }
    bool staysSettledInSilence (const corvane::RawParameters&, const LayerSet*, const juce::AudioBuffer<float>&,
                                int numSamples, int numInputs) const noexcept;
    void processSettledSilence (const BlockSettings&, juce::AudioBuffer<float>&, int numSamples, int numInputs, int numOutputs);
    void resetDetectorState();
    void clearHitMemory();

    // The host's bypass (HostBypass.cpp)
    void prepareInputRecord (int maximumBlockSamples);
    void recordInput (const float* const* in, int numInputs, int numSamples, bool silent) noexcept;
    void recordSilentBlock (const float* const* in, int numInputs, int numSamples) noexcept; // BlockProcessing.cpp
    void playRecordedInput (juce::AudioBuffer<float>&, int numSamples, int numInputs, int numOutputs);

    // The detector's wiring (ProcessorDetectorStep.h hot path, HitToVoice.cpp on a hit)
    template <typename BeforeFiring>
    forcedinline void pendingHitStep (BlockContext&, int at, float level, BeforeFiring&& beforeFiring);
    void locateHit (BlockContext&, int at, int samplesSinceHitBefore, int numInputs);

    // Hit to voice (HitToVoice.cpp; the voices themselves are the VoicePool)
    // A hit or voice start at chunk sample "at" first sums the voices up to it.
    void fireTrigger (BlockContext&, int at);
    float applyLeveling (float peak, float amount);
    /** A hit's gain before level interpolation, and the stage of it the next hit holds to. */
    struct VelocityGain
    {
        float steady = 0.0f; // after the steadiness hold
        float gain = 0.0f;   // after leveling's pull towards full
    };

    VelocityGain computeVelocityGain (float levelledPeak, float amount, bool flam, int numLayers) const;
    static int findNearestLoadedLayer (const BlockContext&, int layer);
    bool startVoice (BlockContext&, int at, int layer, int sample, float gain, int delay);
    static VoiceSource sourceFor (const BlockContext&, int layer, int sample);

    // Loading (SampleLoading.cpp, LayerSet.cpp)
    std::shared_ptr<DecodedSample> decodeSampleFile (juce::AudioFormatManager&, const juce::File&, long long maxValues) const;
    void updateOnsetPreview (const std::array<float, onsetPreviewPoints>&);
    void buildAndPublish (std::vector<LoadedSampleEntry>&, bool untagged, const std::array<float, onsetPreviewPoints>& preview);
    void retireLayerSet (std::shared_ptr<LayerSet> previous, std::uint64_t epochAtStore);
    bool blocksMovedOnSince (std::uint64_t epoch) const noexcept { return (epoch & 1) == 0 || blockEpoch.load (std::memory_order_seq_cst) != epoch; }

    // Saved state (SavedState.cpp)
    void replaceNaNParameterValuesWithDefaults (juce::ValueTree&); // host thread

    // Feeds (EditorFeeds.cpp)

    //==============================================================================
    ParameterHandles params;

    VoicePool voicePool;

    juce::AudioBuffer<float> lookAheadBuffer;
    int ringWriteIndex = 0;
    int ringLength = 1;
    int ringFill = 0;

    corvane::HistoryFeed historyFeed;

    // Second-order sections with the framework filter's arithmetic, designed by its Butterworth designs.
    corvane::Biquad detectionFilters[2];
    corvane::Biquad inputHighPass[2];
    corvane::Biquad inputLowPass[2];

    // Every block's input, newest last, for the host's bypass: the latency and one block long.
    // Channels beyond the input count are not written; silent counts the newest samples written
    // as silence, which a silent block need not write again.
    juce::AudioBuffer<float> inputRecord;
    int inputRecordWrite = 0;
    int inputRecordSilent = 0;
    int inputRecordChannels = 0;

    TransientDetector transientDetector;
    RestTracker rest;
    // The settings of the last block, kept while the parameters stay the same bit for bit
    // (a block's settings depend only on them, the rate and the ring length).
    corvane::RawParameters settingsParameters;
    BlockSettings settingsForParameters;
    bool settingsCached = false;
    bool settledSilenceShortcut = true;
    bool quietSampleSkipping = true;

    LastHit lastHit;
    LevelingMemory leveling;

    float currentHighPassHz = 20.0f;
    float currentLowPassHz = 20000.0f;

    std::array<std::atomic<float>, onsetPreviewPoints> onsetPreview {};
    std::atomic<int> onsetPreviewSize { 0 };

    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };

    // The published set, owned here (guarded by fileStateMutex), and the same set as the audio
    // thread reads it: a plain pointer, because atomic operations on a std::shared_ptr take a
    // mutex in the standard library.
    std::shared_ptr<LayerSet> layerSet;
    std::atomic<const LayerSet*> playingSet { nullptr };

    // Counted up on entering and on leaving processBlock: odd while a block runs. A publisher keeps
    // the set it replaced until no block can still hold it, so the audio thread never holds a set
    // that is gone and never frees one (that can release hundreds of megabytes).
    std::atomic<std::uint64_t> blockEpoch { 0 };
    // Replaced sets whose block had not ended when their publisher stopped waiting, each with the
    // count read after its replacement; released by a later publication or with the processor.
    // Guarded by fileStateMutex.
    std::vector<std::pair<std::shared_ptr<LayerSet>, std::uint64_t>> retiredSets;
    std::atomic<bool> wasPlaying { false };
    std::int64_t lastTimeInSamples = -1;
    bool lastTimeValid = false;

    // Guards loadedFiles, lastDirectory, layerSet and retiredSets, and serialises publications;
    // never taken by the audio thread.
    mutable std::mutex fileStateMutex;
    juce::Array<juce::File> loadedFiles;
    juce::File lastDirectory;

    double currentSampleRate = 44100.0;
    // The last prepare's rate was not one the engine runs at: blocks pass the input through.
    bool sampleRateRefused = false;

    // The block runs in chunks: the detector pass records the dry signal, the voices are summed
    // lazily up to each voice start, then the chunk is mixed.
    static constexpr int chunkSamples = 256;
    float chunkDryLeft[chunkSamples] {};
    float chunkDryRight[chunkSamples] {};
    float chunkVoiceLeft[chunkSamples] {};
    float chunkVoiceRight[chunkSamples] {};
    // The work that depends on the input alone runs over a whole pass before the per-sample
    // detector: each channel's guarded input and filtered signal (for the ring), the level, and
    // the envelopes with the transient one and its slope on their own (for their rings).
    float chunkInput[2][chunkSamples] {};
    float chunkFiltered[2][chunkSamples] {};
    float chunkLevel[chunkSamples] {};
    corvane::DetectorEnvelopes chunkEnvelopes[chunkSamples] {};
    float chunkTransientEnvelope[chunkSamples] {};
    float chunkTransientSlope[chunkSamples] {};

    // Every atomic the audio thread touches works without a lock on this platform.
    static_assert (std::atomic<float>::is_always_lock_free); // the parameters' raw values
    static_assert (decltype (inputLevel)::is_always_lock_free);
    static_assert (decltype (playingSet)::is_always_lock_free);
    static_assert (decltype (blockEpoch)::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessor)
};
