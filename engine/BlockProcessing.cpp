#include "FloatBits.h"
#include "Mix.h"
#include "ProcessorDetectorStep.h"
#include "ProcessorLayerSet.h"
#include "SampleValues.h"
#include "SilentBlock.h"

#include <utility>

namespace
{
using corvane::allPositiveZero;
using corvane::fillSamples;
using corvane::mixChunk;
using corvane::mixPeak;
using corvane::mixSample;
using corvane::sameBits;

using Coefficients = juce::dsp::IIR::Coefficients<float>;
constexpr float filterRedesignHz = 0.5f;

float blockPeak (const juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    float peak = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        const float* x = buffer.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (x[i]));
    }

    return peak;
}

/** Every parameter's raw value, without a loop: every block reads them all. */
template <std::size_t count, std::size_t... i>
void loadAll (const std::array<std::atomic<float>*, count>& raw, std::array<float, count>& out, std::index_sequence<i...>) noexcept
{
    ((out[i] = raw[i]->load (std::memory_order_relaxed)), ...);
}

bool sameParameters (const corvane::RawParameters& a, const corvane::RawParameters& b) noexcept
{
    return std::memcmp (a.values.data(), b.values.data(), sizeof (float) * a.values.size()) == 0;
}
} // namespace

void NewProjectAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate the engine cannot run at sizes nothing: the engine keeps its last rate (and its
    // samples) and passes the input through undelayed, reporting no latency, until it is
    // prepared at a supported rate.
    sampleRateRefused = ! corvane::isSupportedSampleRate (sampleRate);

    if (sampleRateRefused)
    {
        setLatencySamples (0);
        return;
    }

    currentSampleRate = sampleRate;

    ringLength = corvane::lookAheadSamplesFor (sampleRate);
    settingsCached = false;
    setLatencySamples (ringLength);

    // Two ring channels whatever the layout: the engine uses at most two inputs.
    lookAheadBuffer.setSize (2, ringLength);
    lookAheadBuffer.clear();
    ringWriteIndex = 0;
    ringFill = 0;
    prepareInputRecord (maximumExpectedSamplesPerBlock);

    for (int c = 0; c < 2; ++c)
    {
        detectionFilters[c].setCoefficients (*Coefficients::makeHighPass (sampleRate, corvane::designableFrequency (corvane::detectorTuning::detectionHighPassHz, sampleRate)));
        detectionFilters[c].reset();
        inputHighPass[c].setCoefficients (*Coefficients::makeHighPass (sampleRate, corvane::designableFrequency (20.0f, sampleRate)));
        inputHighPass[c].reset();
        inputLowPass[c].setCoefficients (*Coefficients::makeLowPass (sampleRate, corvane::designableFrequency (20000.0f, sampleRate)));
        inputLowPass[c].reset();
    }

    resetDetectorState();
    transientDetector.skipWarmUp();
    clearHitMemory();

    voicePool.resetRoundRobin();
    voicePool.seedRandomFromClock();

    currentHighPassHz = 20.0f;
    currentLowPassHz = 20000.0f;
    voicePool.cancelAudition();
    voicePool.stopAll();

    wasPlaying.store (false, std::memory_order_relaxed);
    lastTimeValid = false;
    lastTimeInSamples = -1;

    const auto filesToReload = getLoadedFiles();

    if (! filesToReload.isEmpty())
        loadSampleFiles (filesToReload);

    historyFeed.clear();
    historyFeed.startNewFrame();
}

void NewProjectAudioProcessor::resetDetectorState()
{
    transientDetector.resetKeepingWarmUpAndHitWindow();
    rest.reset();
}

void NewProjectAudioProcessor::clearHitMemory()
{
    transientDetector.forgetHits();
    lastHit.reset();
    leveling.reset();
    historyFeed.report.reset();
}

void NewProjectAudioProcessor::resetForTransport()
{
    lookAheadBuffer.clear();
    ringWriteIndex = 0;
    ringFill = 0;

    for (auto& f : detectionFilters)
        f.reset();

    resetDetectorState();
    voicePool.stopAll();
    transientDetector.startWarmUp ((float) currentSampleRate);
    clearHitMemory();

    if ((corvane::RoundRobinReset) juce::roundToInt ((double) readParameters()[corvane::Parameter::rrReset])
        == corvane::RoundRobinReset::hostTransport)
        voicePool.resetRoundRobin();
    else
        voicePool.restartRoundRobinTimeout();

    voicePool.cancelAudition();
    historyFeed.startNewFrame();
}

bool NewProjectAudioProcessor::handleTransport()
{
    bool playing = false;
    bool hasTime = false;
    std::int64_t time = 0;

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            playing = position->getIsPlaying();

            if (const auto samples = position->getTimeInSamples())
            {
                hasTime = true;
                time = *samples;
            }
        }
    }

    const bool previous = wasPlaying.exchange (playing, std::memory_order_acq_rel);
    // time + 16 < last, without overflowing when a host reports a time near the int64 limit.
    const bool jumpBack = playing && previous && hasTime && lastTimeValid
                          && time <= std::numeric_limits<std::int64_t>::max() - 16
                          && time + 16 < lastTimeInSamples;

    if ((playing && ! previous) || jumpBack)
        resetForTransport();

    if (! playing)
    {
        lastTimeValid = false;
        lastTimeInSamples = -1;
    }
    else if (hasTime)
    {
        lastTimeInSamples = time;
        lastTimeValid = true;
    }

    return playing;
}

corvane::RawParameters NewProjectAudioProcessor::readParameters() const noexcept
{
    // A NaN value (a restored state or a host can set one; the ranges clamp only infinities)
    // reads as the parameter's default, which RawParameters starts with. The table follows the
    // enum order, so value i is parameter i.
    corvane::RawParameters p;
    std::array<float, corvane::parameterCount> loaded;
    loadAll (params.raw, loaded, std::make_index_sequence<corvane::parameterCount>());
    corvane::copyNumbers<corvane::parameterCount> (p.values.data(), loaded.data());
    return p;
}

const corvane::BlockSettings& NewProjectAudioProcessor::settingsFor (const corvane::RawParameters& raw)
{
    if (! settingsCached || ! sameParameters (raw, settingsParameters))
    {
        settingsForParameters = corvane::computeBlockSettings (raw, currentSampleRate, ringLength);
        settingsParameters = raw;
        settingsCached = true;
    }

    return settingsForParameters;
}

void NewProjectAudioProcessor::updateInputFilters (const BlockSettings& s)
{
    // A redesign allocates new coefficients; small moves are ignored to keep that rare.
    if (std::abs (s.highPassHz - currentHighPassHz) > filterRedesignHz)
    {
        currentHighPassHz = s.highPassHz;
        const auto c = Coefficients::makeHighPass (currentSampleRate, corvane::designableFrequency (currentHighPassHz, currentSampleRate));
        inputHighPass[0].setCoefficients (*c);
        inputHighPass[1].setCoefficients (*c);
    }

    if (std::abs (s.lowPassHz - currentLowPassHz) > filterRedesignHz)
    {
        currentLowPassHz = s.lowPassHz;
        const auto c = Coefficients::makeLowPass (currentSampleRate, corvane::designableFrequency (currentLowPassHz, currentSampleRate));
        inputLowPass[0].setCoefficients (*c);
        inputLowPass[1].setCoefficients (*c);
    }
}

void NewProjectAudioProcessor::processBypassed (juce::AudioBuffer<float>& buffer, int numSamples, int numInputs, int numOutputs)
{
    voicePool.stopAll();
    transientDetector.pending.active = false;
    voicePool.cancelAudition();
    recordInput (buffer.getArrayOfReadPointers(), std::min (numInputs, buffer.getNumChannels()), numSamples, false);

    if (numInputs == 1 && numOutputs > 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    const float peak = blockPeak (buffer, std::min (numInputs, buffer.getNumChannels()), numSamples);
    inputLevel.store (peak, std::memory_order_relaxed);
    outputLevel.store (peak, std::memory_order_relaxed);
}

namespace
{
/** Counts a block's entry and exit; declared first, so the exit comes after the block's last use of its set. */
struct BlockEpochScope
{
    explicit BlockEpochScope (std::atomic<std::uint64_t>& e) :
        epoch (e) { epoch.fetch_add (1, std::memory_order_seq_cst); }
    ~BlockEpochScope() { epoch.fetch_add (1, std::memory_order_seq_cst); }

    std::atomic<std::uint64_t>& epoch;
};
} // namespace

void NewProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const BlockEpochScope epochScope (blockEpoch);
    juce::ScopedNoDenormals noDenormals;

    handleTransport();

    const int numSamples = buffer.getNumSamples();
    const int numInputs = std::clamp (getTotalNumInputChannels(), 1, 2);
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    // Outputs past the inputs start silent. The first two are written in full on every path
    // below (a mono input's second output gets the mix, the copy of the first, or the rest value),
    // so clearing the second first would only be paid for on every block.
    for (int c = std::max (numInputs, 2); c < numOutputs; ++c)
        buffer.clear (c, 0, numSamples);

    if (buffer.getNumChannels() < 1)
    {
        inputLevel.store (0.0f, std::memory_order_relaxed);
        outputLevel.store (0.0f, std::memory_order_relaxed);
        return;
    }

    if (sampleRateRefused || params[corvane::Parameter::bypass].load (std::memory_order_relaxed) > 0.5f)
    {
        processBypassed (buffer, numSamples, numInputs, numOutputs);
        return;
    }

    // Valid until the block ends: a publisher frees a replaced set only once the block count has
    // moved past this block (sequentially consistent, as the publisher's store and count read).
    const auto* set = playingSet.load (std::memory_order_seq_cst);
    const auto raw = readParameters();
    const int inputs = std::min (numInputs, buffer.getNumChannels()); // the input channels the buffer holds

    if (staysSettledInSilence (raw, set, buffer, numSamples, inputs))
    {
        // Nothing the set-up below does can matter to this block: no voice to stop, refresh or
        // start, the filters designed for these same parameters when silence settled.
        voicePool.stopAllIfRequested();
        recordSilentBlock (buffer.getArrayOfReadPointers(), inputs, numSamples);
        processSettledSilence (settingsFor (raw), buffer, numSamples, inputs, numOutputs);
        return;
    }

    BlockContext context { set, set != nullptr ? (int) set->layers.size() : 0, settingsFor (raw), raw };

    voicePool.stopAllIfRequested();
    voicePool.refreshSources ([&context] (int layer, int sample) { return sourceFor (context, layer, sample); });
    updateInputFilters (context.settings);

    if (context.hasLayers())
        startPendingAudition (context);

    processSamples (context, buffer, numSamples, inputs, numOutputs);
}

void NewProjectAudioProcessor::startPendingAudition (BlockContext& context)
{
    int requestedLayer = 0, requestedSample = 0;

    if (! voicePool.takeAuditionRequest (requestedLayer, requestedSample))
        return;

    const int layer = std::clamp (requestedLayer, 0, std::max (context.numLayers - 1, 0));
    const int nearest = findNearestLoadedLayer (context, layer);

    if (nearest >= 0)
        startVoice (context, 0, nearest, requestedSample, 1.0f, 0);
}

// What the detector pass does over samples [from, to) of a chunk before its per-sample trigger
// logic, because none of it depends on a hit: each channel's guarded input through its
// high-pass, low-pass and detection filters, the level and transient input the detector reads,
// and the detector's envelopes. Returns the input peak.
template <int numInputs>
float NewProjectAudioProcessor::runInputWork (BlockContext& context, const float* const* in, int start, int from, int to)
{
    corvane::DetectorInputRun run;
    run.channels = numInputs;
    run.n = to - from;
    float inputPeak = 0.0f;

    for (int c = 0; c < numInputs; ++c)
    {
        // Magnitudes that are never NaN: their largest is the same in any order.
        inputPeak = std::max (inputPeak, corvane::guardInputRun (in[c] + start + from, run.n, chunkInput[c]));
        run.input[c] = chunkInput[c];
        run.sections[c][0] = &inputHighPass[c];
        run.sections[c][1] = &inputLowPass[c];
        run.sections[c][2] = &detectionFilters[c];
        run.filtered[c] = chunkFiltered[c] + from;
    }

    run.level = chunkLevel + from;
    run.envelopes = chunkEnvelopes + from;
    run.transientEnvelope = chunkTransientEnvelope + from;
    run.transientSlope = chunkTransientSlope + from;

    const BlockSettings& s = context.settings;
    const corvane::EnvelopeRates rates { s.transientAttack, s.transientRelease, s.fastAttack, s.fastRelease,
                                         s.slowAttack, s.slowRelease, s.floorAttack, s.floorRelease, s.floorMinimum };
    corvane::DetectorEnvelopes envelopes = transientDetector.followers();
    corvane::runDetectorInputs (run, rates, envelopes, transientDetector.state.previousTransientEnvelope);

    // The envelopes after the pass go straight to the detector state: the trigger test only reads
    // them per sample from chunkEnvelopes, and its copy of the state is taken after this.
    if (run.n > 0)
        transientDetector.followersAfterPass (envelopes);

    return inputPeak;
}

// Moves the chunk's samples [cursor.at, to) into the rings: the filtered signal into the
// look-ahead ring, whose oldest samples it replaces become the chunk's dry signal (while the ring
// is still filling, the dry signal is the filtered sample itself), and the transient envelope and
// its slope into theirs.
template <int numInputs>
void NewProjectAudioProcessor::writeRings (RingCursor& cursor, int to)
{
    float* dry[2] = { chunkDryLeft, chunkDryRight }; // a mono input mixes chunkDryLeft on both sides

    while (cursor.at < to)
    {
        const int run = std::min (to - cursor.at, ringLength - cursor.index);
        const int filling = std::clamp (ringLength - cursor.fill, 0, run);

        for (int c = 0; c < numInputs; ++c)
        {
            float* ring = lookAheadBuffer.getWritePointer (c) + cursor.index;
            const float* y = chunkFiltered[c] + cursor.at;
            float* out = dry[c] + cursor.at;
            std::copy_n (y, filling, out);
            std::copy_n (ring + filling, run - filling, out + filling);
            std::copy_n (y, run, ring);
        }

        std::copy_n (chunkTransientEnvelope + cursor.at, run, transientDetector.envelopeRing + cursor.index);
        std::copy_n (chunkTransientSlope + cursor.at, run, transientDetector.slopeRing + cursor.index);

        cursor.at += run;
        cursor.fill += filling;
        cursor.index += run;

        if (cursor.index == ringLength)
            cursor.index = 0;
    }
}

// The detector pass over one chunk: the input work, then per sample the pending hit, the trigger
// test and history, with the rings written up to each hit (locating it reads them) and to the
// end. Once the ring is full, groups of samples the trigger test proves quiet move the test's
// state, the waiting hit and history in one step each. The hot state lives in locals for the
// pass and goes back to the members after it (and to the ring members before a hit is located).
template <int numInputs>
float NewProjectAudioProcessor::runDetectorPass (BlockContext& context,
                                                 const float* const* in, int start, int from, int to)
{
    const float inputPeak = runInputWork<numInputs> (context, in, start, from, to);

    const auto terms = TransientDetector::triggerTermsFor (context.settings);
    TransientDetector::State d = transientDetector.state;
    corvane::HistoryFeed::Accumulator h = historyFeed.frame;
    RingCursor dryRing { from, ringWriteIndex, ringFill };
    const int firstSlot = ringWriteIndex; // the ring slot of chunk sample i: (firstSlot + i - from) % length
    int fill = ringFill;
    const int length = ringLength;

    // The round-robin timeout count moves one step per sample, but only a trigger reads it, so
    // the steps are paid in one go before anything that may trigger, and at the end.
    int timeoutPaidTo = from;
    const auto payTimeoutStepsTo = [&] (int end) {
        voicePool.advanceRoundRobinTimeout (context.settings, end - timeoutPaidTo);
        timeoutPaidTo = end;
    };

    // One sample after the input work: the pending hit, the trigger test and history.
    const auto sampleStep = [&](int i, bool filling) __attribute__ ((always_inline))
    {
        const float level = chunkLevel[i];

        if (transientDetector.pending.active)
            pendingHitStep (context, i, level, [&payTimeoutStepsTo, i] { payTimeoutStepsTo (i + 1); });

        int sinceBefore = -1;

        if (__builtin_expect (TransientDetector::step (context.settings, terms, d, chunkEnvelopes[i], filling, sinceBefore), 0))
        {
            h.hit = true;

            if (context.hasLayers())
            {
                writeRings<numInputs> (dryRing, i + 1);
                ringWriteIndex = (firstSlot + (i - from)) % length;
                ringFill = fill;
                payTimeoutStepsTo (i + 1);
                locateHit (context, i, sinceBefore, numInputs);
            }
        }

        historyFeed.step (h, level);
    };

    // historyStep over n samples: the frame's peak a vector at a time, its last sample the usual way.
    const auto historyRun = [&] (const float* levels, int n) {
        while (n > 0)
        {
            const int unfinished = std::min (n, corvane::historyFrameSamples - 1 - h.sampleCounter);
            h.peak = corvane::largestAbove (h.peak, levels, unfinished);
            h.sampleCounter += unfinished;
            levels += unfinished;
            n -= unfinished;

            if (n > 0)
            {
                historyFeed.step (h, *levels++);
                --n;
            }
        }
    };

    int i = from;

    // While the ring fills (no hit can be found), sample by sample.
    for (; i < to && fill < length; ++i)
    {
        ++fill;
        sampleStep (i, fill < length);
    }

    auto& pending = transientDetector.pending;

    while (i < to)
    {
        // Quiet groups stop short of the sample in which a waiting hit falls due.
        const int limit = pending.active ? std::min (to - i, pending.samplesBeforeDue()) : to - i;
        const int quiet = quietSampleSkipping ? TransientDetector::skipQuietSamples (context.settings, terms, d, chunkEnvelopes + i, limit) : 0;

        if (quiet > 0)
        {
            if (pending.active)
                pending.advanceQuiet (chunkLevel + i, quiet);

            historyRun (chunkLevel + i, quiet);
            i += quiet;
        }

        // The exact test on the sample that may be a hit or in which the waiting one falls due.
        const int exactEnd = std::min (to, i + 1);

        for (; i < exactEnd; ++i)
            sampleStep (i, false);
    }

    payTimeoutStepsTo (to);
    writeRings<numInputs> (dryRing, to);

    transientDetector.state = d;
    historyFeed.frame = h;
    ringWriteIndex = (firstSlot + (to - from)) % length;
    ringFill = fill;
    return inputPeak;
}

void NewProjectAudioProcessor::processSamples (BlockContext& context, juce::AudioBuffer<float>& buffer,
                                               int numSamples, int numInputs, int numOutputs)
{
    const BlockSettings& s = context.settings;
    const float dryGain = 1.0f - s.mix;

    const float* in[2] = { buffer.getReadPointer (0), numInputs > 1 ? buffer.getReadPointer (1) : nullptr };
    float* outL = buffer.getWritePointer (0);
    float* outR = numOutputs > 1 ? buffer.getWritePointer (1) : nullptr;

    const bool zeroInput = numSamples > 0 && allPositiveZero (in, numInputs, numSamples);
    recordInput (in, numInputs, numSamples, zeroInput);
    const bool restContinues = zeroInput && canContinueRest (context.parameters, numInputs);

    // Settled, but not taken at the block's entry: an audition was waiting and started no voice.
    if (restContinues && restHasSettled())
    {
        processSettledSilence (context.settings, buffer, numSamples, numInputs, numOutputs);
        return;
    }

    const auto pass = [&] (int start, int from, int to) {
        return numInputs > 1 ? runDetectorPass<2> (context, in, start, from, to)
                             : runDetectorPass<1> (context, in, start, from, to);
    };

    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    RestSnapshot beforeLastSample;

    for (int start = 0; start < numSamples; start += chunkSamples)
    {
        const int n = std::min (chunkSamples, numSamples - start);
        std::fill_n (chunkVoiceLeft, n, 0.0f);
        std::fill_n (chunkVoiceRight, n, 0.0f);
        context.voicesRendered = 0;

        float chunkPeak = 0.0f;

        if (zeroInput && start + n == numSamples)
        {
            // The last zero sample runs on its own: the state it starts from and the state it
            // leaves show whether zero input has reached a fixed point.
            chunkPeak = pass (start, 0, n - 1);
            beforeLastSample = takeRestSnapshot();
            chunkPeak = std::max (chunkPeak, pass (start, n - 1, n));
        }
        else
        {
            chunkPeak = pass (start, 0, n);
        }

        inputPeak = std::max (inputPeak, chunkPeak);

        if (context.hasLayers())
            voicePool.renderUntil (context.voicesRendered, n, s.phaseInvert, chunkVoiceLeft, chunkVoiceRight);

        outputPeak = mixChunk (chunkDryLeft, numInputs > 1 ? chunkDryRight : chunkDryLeft, chunkVoiceLeft, chunkVoiceRight, n, dryGain, s.mix,
                               s.outputGain, outL + start, outR != nullptr ? outR + start : nullptr, outputPeak);
    }

    inputLevel.store (inputPeak, std::memory_order_relaxed);
    outputLevel.store (outputPeak, std::memory_order_relaxed);

    if (numSamples == 0)
        return; // nothing ran: still as much at rest as before

    if (zeroInput && isFixedPoint (beforeLastSample, numInputs))
    {
        // At rest before the block: every sample of it wrote the rest values into the rings.
        if (restContinues)
        {
            rest.samples += std::min (numSamples, std::numeric_limits<int>::max() - rest.samples);
        }
        else
        {
            rest.samples = 1;
            rest.numInputs = numInputs;
            rest.parameters = context.parameters;
        }
    }
    else
    {
        rest.reset();
    }
}

NewProjectAudioProcessor::RestSnapshot NewProjectAudioProcessor::takeRestSnapshot() const noexcept
{
    RestSnapshot r;

    for (int c = 0; c < 2; ++c)
    {
        r.highPass[c] = inputHighPass[c];
        r.lowPass[c] = inputLowPass[c];
        r.detection[c] = detectionFilters[c];
    }

    r.detector = transientDetector.state;
    r.ringFill = ringFill;
    return r;
}

// The state after a zero sample equals the state before it, bit for bit, and it is one whose
// counters have stopped mattering: no warm-up, hold window or hold-off left, the detector armed
// (so its count below threshold stands still), the ring full, the filters at zero (so the
// detector level is +0), no hit pending and no voice playing. From such a state every further
// zero sample changes only the counters that keep counting.
bool NewProjectAudioProcessor::isFixedPoint (const RestSnapshot& before, int numInputs) const noexcept
{
    const auto& a = before.detector;
    const auto& b = transientDetector.state;

    if (! (b.armed && b.warmUpCounter == 0 && b.samplesSinceHit < 0 && b.holdOffCounter == 0
           && ringFill == ringLength && before.ringFill == ringFill && ! transientDetector.pending.active))
        return false;

    if (! a.hasSameBitsAs (b))
        return false;

    const auto settled = [] (const corvane::Biquad& x, const corvane::Biquad& y) {
        return sameBits (x.s0, y.s0) && sameBits (x.s1, y.s1) && x.s0 == 0.0f && x.s1 == 0.0f;
    };

    for (int c = 0; c < numInputs; ++c)
        if (! (settled (before.highPass[c], inputHighPass[c]) && settled (before.lowPass[c], inputLowPass[c])
               && settled (before.detection[c], detectionFilters[c])))
            return false;

    return ! voicePool.anyActive();
}

// At rest before this block and nothing in the way of staying there: same parameters (so the
// same settings and filter designs), same input count, no voice started and no hit pending.
bool NewProjectAudioProcessor::canContinueRest (const corvane::RawParameters& raw, int numInputs) const noexcept
{
    if (rest.samples <= 0 || rest.numInputs != numInputs || transientDetector.hasPendingHit()
        || ! sameParameters (rest.parameters, raw))
        return false;

    return ! voicePool.anyActive();
}

// Decided at the block's entry, before its set-up: settled silence that this zero block
// continues, with no audition waiting to start a voice. The cheap tests first, the input last.
bool NewProjectAudioProcessor::staysSettledInSilence (const corvane::RawParameters& raw, const LayerSet* set,
                                                      const juce::AudioBuffer<float>& buffer, int numSamples, int numInputs) const noexcept
{
    if (! restHasSettled() || numSamples <= 0 || ! canContinueRest (raw, numInputs))
        return false;

    if (set != nullptr && ! set->layers.empty() && voicePool.isAuditionPending())
        return false;

    return allPositiveZero (buffer.getArrayOfReadPointers(), numInputs, numSamples);
}

// A zero block into the host bypass's input record: into a record silent throughout already it
// only moves the write position, which recordInput's general path also comes to, a call away.
void NewProjectAudioProcessor::recordSilentBlock (const float* const* in, int numInputs, int numSamples) noexcept
{
    const int capacity = inputRecord.getNumSamples();

    if (capacity > 0 && numSamples > 0 && numInputs == inputRecordChannels && inputRecordSilent >= capacity)
        inputRecordWrite = (int) (((std::int64_t) inputRecordWrite + numSamples) % capacity);
    else
        recordInput (in, numInputs, numSamples, true);
}

// A zero block from a settled state: the rings already hold the rest values everywhere and the
// filters and detector stay as they are, so only the counters move, the history frames that
// fall due are pushed, and the output is the rest value's mix.
void NewProjectAudioProcessor::processSettledSilence (const BlockSettings& s, juce::AudioBuffer<float>& buffer,
                                                      int numSamples, int numInputs, int numOutputs)
{
    voicePool.advanceRoundRobinTimeout (s, numSamples);
    historyFeed.countSilentSamples (numSamples);

    const float dryLeft = lookAheadBuffer.getReadPointer (0)[ringWriteIndex];
    const float dryRight = numInputs > 1 ? lookAheadBuffer.getReadPointer (1)[ringWriteIndex] : dryLeft;
    ringWriteIndex = (int) (((std::int64_t) ringWriteIndex + numSamples) % ringLength);

    const float dryGain = 1.0f - s.mix;
    const float left = mixSample (dryLeft, 0.0f, dryGain, s.mix, s.outputGain);
    const float right = mixSample (dryRight, 0.0f, dryGain, s.mix, s.outputGain);
    const float outputPeak = mixPeak (0.0f, left, right);

    fillSamples (buffer.getWritePointer (0), numSamples, left);

    if (numOutputs > 1)
        fillSamples (buffer.getWritePointer (1), numSamples, right);

    rest.samples += std::min (numSamples, std::numeric_limits<int>::max() - rest.samples);
    inputLevel.store (0.0f, std::memory_order_relaxed);
    outputLevel.store (outputPeak, std::memory_order_relaxed);
}

bool NewProjectAudioProcessor::hasSameSignalStateAs (const NewProjectAudioProcessor& other) const noexcept
{
    const auto sameRun = [] (const float* a, const float* b, int n) {
        for (int i = 0; i < n; ++i)
            if (! sameBits (a[i], b[i]))
                return false;

        return true;
    };

    if (ringLength != other.ringLength || ringWriteIndex != other.ringWriteIndex || ringFill != other.ringFill
        || ! (historyFeed.frame == other.historyFeed.frame))
        return false;

    if (! transientDetector.hasSameBitsAs (other.transientDetector, ringLength))
        return false;

    for (int c = 0; c < 2; ++c)
    {
        if (! (inputHighPass[c].hasSameBitsAs (other.inputHighPass[c]) && inputLowPass[c].hasSameBitsAs (other.inputLowPass[c])
               && detectionFilters[c].hasSameBitsAs (other.detectionFilters[c])))
            return false;

        if (! sameRun (lookAheadBuffer.getReadPointer (c), other.lookAheadBuffer.getReadPointer (c), ringLength))
            return false;
    }

    return true;
}
