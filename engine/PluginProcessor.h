#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "Biquad.h"
#include "BlockSettings.h"
#include "HitHistoryFrame.h"
#include "LayerGrouping.h"
#include "ParameterTable.h"
#include "SampleAnalysis.h"
#include "Voice.h"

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

    using Voice = corvane::Voice;
    using HitHistoryFrame = corvane::HitHistoryFrame;
    using LayerInfo = corvane::LayerInfo;
    using BlockSettings = corvane::BlockSettings;

    static constexpr int numVoices = corvane::numVoices;
    static constexpr int maxRingSamples = corvane::maxLookAheadSamples;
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
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;          // audio thread
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;                               // message thread
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;                   // host thread
    void setStateInformation (const void* data, int sizeInBytes) override;             // host thread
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
    // Read-only views of engine state, for tests and displays (any thread while no block runs)
    int getRingLength() const noexcept { return ringLength; }
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }
    int getRoundRobinLast (int layer) const noexcept { return roundRobinLast[(size_t) layer].load (std::memory_order_relaxed); }
    int getRoundRobinCounter (int layer) const noexcept { return roundRobinCounter[(size_t) layer].load (std::memory_order_relaxed); }
    const Voice& getVoice (int slot) const noexcept { return voices[(size_t) slot]; }
    bool isAuditionPending() const noexcept { return auditionRequested.load (std::memory_order_relaxed); }
    bool hasPendingHit() const noexcept { return pendingHit; }
    int getSamplesSinceHit() const noexcept { return detector.samplesSinceHit; }
    std::uint32_t getRandomState() const noexcept { return randomState; }
    void setRandomState (std::uint32_t state) noexcept { randomState = state; }
    std::shared_ptr<const LayerSet> getLayerSet() const;

    juce::AudioProcessorValueTreeState parameters;

private:
    //==============================================================================
    /** The framework's raw value of every parameter, looked up once by its ID. */
    struct ParameterHandles
    {
        std::array<std::atomic<float>*, corvane::parameterCount> raw {};

        std::atomic<float>& operator[] (corvane::Parameter p) const noexcept { return *raw[(size_t) p]; }
    };

    /** Where a voice reads its frames in the block's sample set. */
    struct VoiceSource
    {
        const float* left = nullptr;
        const float* right = nullptr;
        int frames = 0;
        bool layerHasSamples = false;
    };

    /** The detector's per-sample state; the block loop works on a local copy so it stays in registers. */
    struct DetectorState
    {
        float fastEnvelope = 0.0f;
        float slowEnvelope = 0.0f;
        float transientEnvelope = 0.0f;
        float previousTransientEnvelope = 0.0f;
        float noiseFloor = 0.001f;
        bool armed = true;
        int holdOffCounter = 0;
        int belowThresholdCount = 0;
        int warmUpCounter = 0;
        float minSinceHit = 0.0f;
        int samplesSinceHit = -1;
    };

    /** The history frame being accumulated: samples counted, peak level, hit seen. */
    struct HistoryAccumulator
    {
        int sampleCounter = 0;
        float peak = 0.0f;
        bool hit = false;
    };

    /** One history slot; fields are relaxed atomics so a lagging reader never races the writer. */
    struct HistorySlot
    {
        std::atomic<std::uint32_t> level { 0 };
        std::atomic<std::uint32_t> velocity { 0 };
        std::atomic<std::uint32_t> position { 0 };
        std::atomic<std::uint32_t> flagsLayerSample { 0 };
    };

    //==============================================================================
    // Block frame (BlockProcessing.cpp)
    void resetForTransport();
    bool handleTransport();
    void processBypassed (juce::AudioBuffer<float>&, int numSamples, int numInputs, int numOutputs);
    corvane::RawParameters readParameters() const noexcept;
    void updateInputFilters (const BlockSettings&);
    void startPendingAudition();
    void processSamples (juce::AudioBuffer<float>&, int numSamples, int numInputs, int numOutputs);
    template <int numInputs>
    float runDetectorPass (const float* const* in, int start, int n);
    void resetDetectorState();
    void clearHitMemory();

    // Detector (ProcessorDetectorStep.h hot path, TransientDetector.cpp on a hit)
    forcedinline void pendingHitStep (float level);
    forcedinline bool detectorStep (DetectorState& d, corvane::Biquad* detection, int writeIndex, bool filling,
                                    float level, const float* filtered, int numInputs, int& sinceBefore);
    void locateHit (int samplesSinceHitBefore, int numInputs);
    int ringIndexBack (int k) const noexcept { return (ringLength + ringWriteIndex - k) % ringLength; }

    // Hit to voice (HitToVoice.cpp, ProcessorVoiceRendering.h hot path)
    void fireTrigger();
    float applyLeveling (float peak, float amount);
    float computeVelocityGain (float levelledPeak, float amount, bool flam);
    int findNearestLoadedLayer (int layer) const;
    bool startVoice (int layer, int sample, float gain, int delay);
    int findVoiceToUse() const;
    void stopAllVoices();
    std::uint32_t nextRandom();
    int randomIndex (int n);
    void seedRandomFromClock();
    void resetRoundRobin();
    VoiceSource sourceFor (int layer, int sample) const;
    void refreshVoiceSources();
    inline void renderVoice (int slot, int from, int to);
    inline void renderVoicesUntil (int end);
    forcedinline void roundRobinTimeoutStep();

    // Loading (SampleLoading.cpp, LayerSet.cpp)
    bool decodeSampleFile (juce::AudioFormatManager&, const juce::File&, std::vector<LoadedSampleEntry>&) const;
    void updateOnsetPreview (const std::vector<LoadedSampleEntry>&);
    void buildAndPublish (std::vector<LoadedSampleEntry>&);
    void retireLayerSet (std::shared_ptr<LayerSet> previous, std::uint64_t epochAtStore);
    bool blocksMovedOnSince (std::uint64_t epoch) const noexcept { return (epoch & 1) == 0 || blockEpoch.load() != epoch; }

    // Saved state (SavedState.cpp)
    void replaceNaNParameterValuesWithDefaults (juce::ValueTree&); // host thread

    // Feeds (EditorFeeds.cpp)
    forcedinline void historyStep (HistoryAccumulator& h, float level, bool hit);
    void pushHistoryFrame (float level, bool hit, float velocity, float position,
                           bool fired, bool voiceStarted, int layer, int sample);
    void resetHistoryFrameCounters();

    //==============================================================================
    ParameterHandles params;

    std::array<Voice, numVoices> voices {};
    std::array<VoiceSource, numVoices> voiceSources {};
    std::uint64_t nextVoiceSerial = 1;

    juce::AudioBuffer<float> lookAheadBuffer;
    int ringWriteIndex = 0;
    int ringLength = 1;
    int ringFill = 0;
    float transientEnvelopeRing[maxRingSamples] {};
    float transientSlopeRing[maxRingSamples] {};

    std::array<HistorySlot, historyCapacity> historyFrames;
    std::atomic<int> historyReadIndex { 0 };
    std::atomic<int> historyWriteIndex { 0 };
    HistoryAccumulator history;

    // Second-order sections with the framework filter's arithmetic, designed by its Butterworth designs.
    corvane::Biquad detectionFilters[2];
    corvane::Biquad inputHighPass[2];
    corvane::Biquad inputLowPass[2];

    DetectorState detector;

    float lastHitPeak = 0.0f;
    float lastHitGain = 0.0f;
    bool hasLastHit = false;
    float levelingMemory = 0.0f;
    bool levelingMemoryValid = false;

    bool pendingHit = false;
    int pendingDelay = 0;
    int pendingPeakWindow = 0;
    float pendingPeak = 0.0f;
    bool pendingIsFlam = false;

    float displayVelocity = 0.0f;
    float displayPosition = 0.0f;
    bool displayFired = false;
    bool displayVoiceStarted = false;
    int displayLayer = 0;
    int displaySample = 0;

    // Written by the audio thread and reset by a publishing thread: relaxed atomics.
    std::array<std::atomic<int>, maxLayers> roundRobinCounter {};
    std::array<std::atomic<int>, maxLayers> roundRobinLast {};
    std::atomic<int> samplesSinceTrigger { 0 };
    std::uint32_t randomState = 0x9E3779B9u;

    float currentHighPassHz = 20.0f;
    float currentLowPassHz = 20000.0f;

    std::atomic<int> auditionLayer { -1 };
    std::atomic<int> auditionSample { 0 };
    std::atomic<bool> auditionRequested { false };

    std::array<std::atomic<float>, onsetPreviewPoints> onsetPreview {};
    std::atomic<int> onsetPreviewSize { 0 };

    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };

    std::shared_ptr<LayerSet> layerSet;

    // Counted up on entering and on leaving processBlock: odd while a block runs. A publisher keeps
    // the set it replaced until no block can still hold it, so the audio thread never drops the
    // last reference to a set (freeing one can release hundreds of megabytes).
    std::atomic<std::uint64_t> blockEpoch { 0 };
    // Replaced sets whose block had not ended when their publisher stopped waiting, each with the
    // count read after its replacement; released by a later publication or with the processor.
    // Guarded by fileStateMutex.
    std::vector<std::pair<std::shared_ptr<LayerSet>, std::uint64_t>> retiredSets;
    std::atomic<bool> voicesResetRequested { false };
    std::atomic<bool> wasPlaying { false };
    std::int64_t lastTimeInSamples = -1;
    bool lastTimeValid = false;

    // Guards loadedFiles and lastDirectory, and serialises publications; never taken by the audio thread.
    mutable std::mutex fileStateMutex;
    juce::Array<juce::File> loadedFiles;
    juce::File lastDirectory;

    double currentSampleRate = 44100.0;

    // The block runs in chunks: the detector pass records the dry signal, the voices are summed
    // lazily up to each voice start, then the chunk is mixed.
    static constexpr int chunkSamples = 256;
    float chunkDryLeft[chunkSamples] {};
    float chunkDryRight[chunkSamples] {};
    float chunkVoiceLeft[chunkSamples] {};
    float chunkVoiceRight[chunkSamples] {};
    int chunkCursor = 0;
    int chunkRendered = 0;

    // Valid during processBlock only: the block's set and settings.
    const LayerSet* blockSet = nullptr;
    int blockNumLayers = 0;
    bool blockHasLayers = false;
    BlockSettings block;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessor)
};
