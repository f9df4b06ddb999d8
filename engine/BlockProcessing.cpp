#include "FloatBits.h"
#include "ProcessorDetectorStep.h"
#include "ProcessorHistoryStep.h"
#include "ProcessorLayerSet.h"
#include "ProcessorVoiceRendering.h"

#include <immintrin.h>

namespace
{
using corvane::bitsOf;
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

/** Every input sample is +0. A -0 is not: it can leave a -0 in a filter's state. */
bool allPositiveZero (const float* const* in, int channels, int numSamples) noexcept
{
    constexpr int stride = 64; // stop early on a signal without scanning the whole block

    for (int c = 0; c < channels; ++c)
    {
        for (int start = 0; start < numSamples; start += stride)
        {
            const int end = std::min (start + stride, numSamples);
            std::uint32_t any = 0;

            for (int i = start; i < end; ++i)
                any |= bitsOf (in[c][i]);

            if (any != 0)
                return false;
        }
    }

    return true;
}

/** One output sample: the dry signal and the voices at the mix, then the output gain. */
inline float mixSample (float dry, float voice, float dryGain, float mix, float outputGain) noexcept
{
    return (dryGain * dry + voice * mix) * outputGain;
}

/** The output peak after a sample pair: std::max (|right|, |left|) unless that is NaN. */
inline float mixPeak (float peak, float left, float right) noexcept
{
    return std::max (peak, std::max (std::abs (right), std::abs (left)));
}

/** The mix of one chunk, four samples at a time: each lane does the scalar arithmetic in the same
    order. The peak keeps, per sample, std::max (|right|, |left|) when that is not NaN; the largest
    of those is the same whichever lane found it, so the lanes' peaks are combined at the end. */
float mixChunk (const float* dryLeft, const float* dryRight, const float* voiceLeft, const float* voiceRight, int n,
                float dryGain, float mix, float outputGain, float* outL, float* outR, float peak) noexcept
{
    int i = 0;

    if (n >= 4)
    {
        const __m128 dryGain4 = _mm_set1_ps (dryGain);
        const __m128 mix4 = _mm_set1_ps (mix);
        const __m128 outputGain4 = _mm_set1_ps (outputGain);
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto mix4Of = [&] (const float* dry, const float* voice) {
            return _mm_mul_ps (_mm_add_ps (_mm_mul_ps (dryGain4, _mm_loadu_ps (dry)), _mm_mul_ps (_mm_loadu_ps (voice), mix4)),
                               outputGain4);
        };
        __m128 peak4 = _mm_set1_ps (peak);

        for (; i + 4 <= n; i += 4)
        {
            const __m128 left = mix4Of (dryLeft + i, voiceLeft + i);
            const __m128 right = mix4Of (dryRight + i, voiceRight + i);
            // std::max (a, b) is b < a ? a : b, which is _mm_max_ps (a, b) with its operands swapped.
            const __m128 larger = _mm_max_ps (_mm_and_ps (left, magnitude), _mm_and_ps (right, magnitude));
            peak4 = _mm_max_ps (larger, peak4);
            _mm_storeu_ps (outL + i, left);

            if (outR != nullptr)
                _mm_storeu_ps (outR + i, right);
        }

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, peak4);
        peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    }

    for (; i < n; ++i)
    {
        const float left = mixSample (dryLeft[i], voiceLeft[i], dryGain, mix, outputGain);
        const float right = mixSample (dryRight[i], voiceRight[i], dryGain, mix, outputGain);
        peak = mixPeak (peak, left, right);
        outL[i] = left;

        if (outR != nullptr)
            outR[i] = right;
    }

    return peak;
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

    resetRoundRobin();
    seedRandomFromClock();

    currentHighPassHz = 20.0f;
    currentLowPassHz = 20000.0f;
    auditionRequested.store (false, std::memory_order_relaxed);
    stopAllVoices();

    wasPlaying.store (false, std::memory_order_relaxed);
    lastTimeValid = false;
    lastTimeInSamples = -1;

    const auto filesToReload = getLoadedFiles();

    if (! filesToReload.isEmpty())
        loadSampleFiles (filesToReload);

    historyReadIndex.store (0, std::memory_order_relaxed);
    historyWriteIndex.store (0, std::memory_order_relaxed);
    resetHistoryFrameCounters();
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
    hitReport.reset();
}

void NewProjectAudioProcessor::resetForTransport()
{
    lookAheadBuffer.clear();
    ringWriteIndex = 0;
    ringFill = 0;

    for (auto& f : detectionFilters)
        f.reset();

    resetDetectorState();
    stopAllVoices();
    transientDetector.startWarmUp ((float) currentSampleRate);
    clearHitMemory();

    if ((corvane::RoundRobinReset) juce::roundToInt ((double) readParameters()[corvane::Parameter::rrReset])
        == corvane::RoundRobinReset::hostTransport)
        resetRoundRobin();
    else
        samplesSinceTrigger.store (0, std::memory_order_relaxed);

    auditionRequested.store (false, std::memory_order_relaxed);
    resetHistoryFrameCounters();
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
    // reads as the parameter's default, which RawParameters starts with.
    corvane::RawParameters p;

    for (const auto& spec : corvane::parameterTable)
    {
        const float v = params[spec.parameter].load (std::memory_order_relaxed);

        if (! std::isnan (v))
            p[spec.parameter] = v;
    }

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
    stopAllVoices();
    transientDetector.pending.active = false;
    auditionRequested.store (false, std::memory_order_relaxed);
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

    for (int c = numInputs; c < numOutputs; ++c)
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
    BlockContext context { set, set != nullptr ? (int) set->layers.size() : 0, settingsFor (raw), raw };

    if (voicesResetRequested.exchange (false, std::memory_order_acq_rel))
        stopAllVoices();

    refreshVoiceSources (context);
    updateInputFilters (context.settings);

    if (context.hasLayers())
        startPendingAudition (context);

    processSamples (context, buffer, numSamples, std::min (numInputs, buffer.getNumChannels()), numOutputs);
}

void NewProjectAudioProcessor::startPendingAudition (BlockContext& context)
{
    if (! auditionRequested.exchange (false, std::memory_order_acq_rel))
        return;

    const int requestedLayer = auditionLayer.load (std::memory_order_acquire);
    const int requestedSample = auditionSample.load (std::memory_order_acquire);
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
    HistoryAccumulator h = history;
    RingCursor dryRing { from, ringWriteIndex, ringFill };
    const int firstSlot = ringWriteIndex; // the ring slot of chunk sample i: (firstSlot + i - from) % length
    int fill = ringFill;
    const int length = ringLength;

    // The round-robin timeout count moves one step per sample, but only a trigger reads it, so
    // the steps are paid in one go before anything that may trigger, and at the end.
    int timeoutPaidTo = from;
    const auto payTimeoutStepsTo = [&] (int end) {
        advanceRoundRobinTimeout (context.settings, end - timeoutPaidTo);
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

        historyStep (h, level);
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
                historyStep (h, *levels++);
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
    history = h;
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
    const bool restContinues = zeroInput && canContinueRest (context, numInputs);

    if (restContinues && settledSilenceShortcut && rest.samples >= ringLength)
    {
        processSettledSilence (context, buffer, numSamples, numInputs, numOutputs);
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
            renderVoicesUntil (context, n);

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

    return ! anyVoiceActive();
}

// At rest before this block and nothing in the way of staying there: same parameters (so the
// same settings and filter designs), same input count, no voice started and no hit pending.
bool NewProjectAudioProcessor::canContinueRest (const BlockContext& context, int numInputs) const noexcept
{
    if (rest.samples <= 0 || rest.numInputs != numInputs || transientDetector.pending.active
        || ! sameParameters (rest.parameters, context.parameters))
        return false;

    return ! anyVoiceActive();
}

bool NewProjectAudioProcessor::anyVoiceActive() const noexcept
{
    return std::any_of (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; });
}

// A zero block from a settled state: the rings already hold the rest values everywhere and the
// filters and detector stay as they are, so only the counters move, the history frames that
// fall due are pushed, and the output is the rest value's mix.
void NewProjectAudioProcessor::processSettledSilence (BlockContext& context, juce::AudioBuffer<float>& buffer,
                                                      int numSamples, int numInputs, int numOutputs)
{
    const BlockSettings& s = context.settings;
    advanceRoundRobinTimeout (s, numSamples);

    for (int remaining = numSamples; remaining > 0;)
    {
        // Samples that only count before the one that completes the frame.
        const int countOnly = corvane::historyFrameSamples - 1 - history.sampleCounter;

        if (remaining <= countOnly)
        {
            history.sampleCounter += remaining;
            break;
        }

        history.sampleCounter += countOnly;
        remaining -= countOnly + 1;
        historyStep (history, 0.0f);
    }

    const float dryLeft = lookAheadBuffer.getReadPointer (0)[ringWriteIndex];
    const float dryRight = numInputs > 1 ? lookAheadBuffer.getReadPointer (1)[ringWriteIndex] : dryLeft;
    ringWriteIndex = (int) (((std::int64_t) ringWriteIndex + numSamples) % ringLength);

    const float dryGain = 1.0f - s.mix;
    const float left = mixSample (dryLeft, 0.0f, dryGain, s.mix, s.outputGain);
    const float right = mixSample (dryRight, 0.0f, dryGain, s.mix, s.outputGain);
    const float outputPeak = mixPeak (0.0f, left, right);

    std::fill_n (buffer.getWritePointer (0), numSamples, left);

    if (numOutputs > 1)
        std::fill_n (buffer.getWritePointer (1), numSamples, right);

    rest.samples += std::min (numSamples, std::numeric_limits<int>::max() - rest.samples);
    inputLevel.store (0.0f, std::memory_order_relaxed);
    outputLevel.store (outputPeak, std::memory_order_relaxed);
}

// The round-robin timeout over a run of samples, jumping from one timeout reset to the next. Each
// sample's step counts on to saturation, and resets the round robin once the count reaches the
// timeout in threshold-timeout mode.
void NewProjectAudioProcessor::advanceRoundRobinTimeout (const BlockSettings& s, int numSamples)
{
    constexpr std::int64_t saturation = 2147483646;
    const std::int64_t limit = s.roundRobinTimeoutSamples;
    const bool resets = s.rrReset == corvane::RoundRobinReset::thresholdTimeout && limit <= saturation;
    std::int64_t since = samplesSinceTrigger.load (std::memory_order_relaxed);
    std::int64_t remaining = numSamples;

    while (remaining > 0)
    {
        // Steps until a step ends at or past the timeout (a saturated count resets on the next step).
        const std::int64_t toReset = ! resets              ? remaining + 1
                                     : since >= saturation ? 1
                                                           : std::max<std::int64_t> (1, limit - since);

        if (toReset > remaining)
        {
            if (since < saturation)
                since = std::min (since + remaining, saturation);

            samplesSinceTrigger.store ((int) since, std::memory_order_relaxed);
            return;
        }

        remaining -= toReset;
        resetRoundRobin();
        since = 0;
    }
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
        || history.sampleCounter != other.history.sampleCounter || history.hit != other.history.hit
        || ! sameBits (history.peak, other.history.peak))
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
