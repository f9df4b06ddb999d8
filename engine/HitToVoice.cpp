#include "LayerChoice.h"
#include "ProcessorLayerSet.h"
#include "VelocityCurve.h"

namespace
{
// -3 dB in single precision, computed once at load rather than on the audio thread.
const float velocityGainScale = std::pow (10.0f, -0.15f);

// A flam keeps most of its own dynamics: it gets this share of the leveling.
constexpr float flamLevelingShare = 0.15f;
// The leveling memory follows louder hits faster than softer ones.
constexpr float levelingRiseRate = 0.28f;
constexpr float levelingFallRate = 0.08f;
// Peaks are held to this before and after leveling; the velocity gain to maxVelocityGain.
constexpr float maxLevelledPeak = 1.5f;
constexpr float maxVelocityGain = 1.2f;
// Steadiness: a hit within these ratios of the last one's peak keeps its gain within
// steadyGainLow..steadyGainHigh of the last one's, both taken as the hold leaves them.
constexpr float steadyPeakRatioLow = 0.88f;
constexpr float steadyPeakRatioHigh = 1.14f;
constexpr float steadyGainLow = 0.96f;
constexpr float steadyGainHigh = 1.04f;
constexpr float minimumLastPeak = 0.0001f;
} // namespace

// A hit just detected: where it starts and how loud it is, from the rings as they stand after
// chunk sample "at". A hit still waiting plays first.
void NewProjectAudioProcessor::locateHit (BlockContext& context, int at, int samplesSinceHitBefore, int numInputs)
{
    const float* ring[2] = { lookAheadBuffer.getReadPointer (0), numInputs > 1 ? lookAheadBuffer.getReadPointer (1) : nullptr };
    const auto hit = transientDetector.locateHit (context.settings, samplesSinceHitBefore,
                                                  { ring, numInputs, ringLength, ringWriteIndex, ringFill });

    if (transientDetector.pending.active)
        fireTrigger (context, at);

    transientDetector.pending = hit;
}

void NewProjectAudioProcessor::fireTrigger (BlockContext& context, int at)
{
    auto& pending = transientDetector.pending;

    if (! pending.active || ! context.hasLayers())
        return;

    const BlockSettings& s = context.settings;
    const int numLayers = context.numLayers;
    const auto& set = *context.set;
    const bool flam = pending.isFlam;
    float amount = s.leveling;

    if (flam)
        amount = amount * flamLevelingShare;

    const float levelled = applyLeveling (pending.peak, amount);
    const auto velocityGain = computeVelocityGain (levelled, amount, flam, numLayers);
    float gain = velocityGain.gain;

    const float measured = corvane::limit (levelled, 0.0f, 1.0f);

    if (numLayers <= 1)
        amount = 0.0f;

    float x = (1.0f - amount) * measured + amount;
    x = corvane::limit (x, 0.0f, 1.0f);
    x = corvane::applyVelocityCurve (x, s.velocityCurve);

    const auto position = corvane::layerPositionFor (x, numLayers);
    const int layer = position.index;

    // Level interpolation: scale the chosen layer towards the level between its neighbours.
    if (numLayers > 1 && set.levels.size() == (size_t) numLayers)
        gain = corvane::levelInterpolationRatio (set.levels, position) * gain;

    const int chosenLayer = findNearestLoadedLayer (context, layer);

    if (chosenLayer < 0 || set.layers[(size_t) chosenLayer].samples.empty())
        return;

    const int n = (int) set.layers[(size_t) chosenLayer].samples.size();
    const int k = voicePool.chooseRoundRobin (chosenLayer, n, s.rrMode);

    if (! startVoice (context, at, chosenLayer, k, gain, pending.delay))
        return;

    // The next hit is held to this one's gain as the hold left it, before leveling and level
    // interpolation: held to the gain the voice got, each steady hit would take the ratio again.
    lastHit = { levelled, velocityGain.steady, true };

    auto& report = historyFeed.report;
    report.velocity = corvane::limit (pending.peak, 0.0f, 1.0f);
    report.position = measured;
    report.fired = true;

    pending.reset();
}

float NewProjectAudioProcessor::applyLeveling (float peak, float amount)
{
    const float p = corvane::limit (peak, 0.0f, maxLevelledPeak);
    float result = p;

    const auto moveMemory = [this, p] {
        const float c = p > leveling.level ? levelingRiseRate : levelingFallRate;
        leveling.level = (p - leveling.level) * c + leveling.level;
    };

    if (amount > 0.0f && leveling.valid)
    {
        result = (leveling.level - p) * amount + p;
        moveMemory();
    }
    else if (leveling.valid)
    {
        moveMemory();
    }
    else
    {
        leveling.level = p;
        leveling.valid = true;
    }

    return corvane::limit (result, 0.0f, maxLevelledPeak);
}

NewProjectAudioProcessor::VelocityGain NewProjectAudioProcessor::computeVelocityGain (float levelledPeak, float amount,
                                                                                      bool flam, int numLayers) const
{
    float g = velocityGainScale * levelledPeak;
    g = corvane::limit (g, 0.0f, maxVelocityGain);

    // Steadiness: hits of nearly equal strength keep nearly equal gain.
    if (lastHit.valid && ! flam)
    {
        const float r = levelledPeak / std::max (lastHit.peak, minimumLastPeak);

        if (r >= steadyPeakRatioLow && r <= steadyPeakRatioHigh)
            g = corvane::limit (g, lastHit.gain * steadyGainLow, lastHit.gain * steadyGainHigh);
    }

    if (numLayers > 1)
        return { g, g + (1.0f - g) * amount };

    const float unit = corvane::limit (g, 0.0f, 1.0f);
    return { g, (1.0f - amount) * unit + amount };
}

int NewProjectAudioProcessor::findNearestLoadedLayer (const BlockContext& context, int layer)
{
    if (context.set == nullptr || context.numLayers <= 0)
        return -1;

    return corvane::nearestLoadedLayer (layer, context.numLayers,
                                        [&context] (int l) { return ! context.set->layers[(size_t) l].samples.empty(); });
}

NewProjectAudioProcessor::VoiceSource NewProjectAudioProcessor::sourceFor (const BlockContext& context, int layer, int sample)
{
    VoiceSource source;

    if (context.set == nullptr || context.numLayers <= 0)
        return source;

    const auto& samples = context.set->layers[(size_t) std::clamp (layer, 0, context.numLayers - 1)].samples;

    if (samples.empty())
        return source;

    const auto& audio = samples[(size_t) std::clamp (sample, 0, (int) samples.size() - 1)].audio;
    source.layerHasSamples = true;
    source.frames = audio.getNumSamples();

    if (audio.getNumChannels() > 0)
    {
        source.left = audio.getReadPointer (0);
        source.right = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);
    }

    return source;
}

bool NewProjectAudioProcessor::startVoice (BlockContext& context, int at, int layer,
                                           int sample, float gain, int delay)
{
    if (context.set == nullptr || context.numLayers <= 0)
        return false;

    layer = std::clamp (layer, 0, context.numLayers - 1);
    const auto& samples = context.set->layers[(size_t) layer].samples;

    if (samples.empty())
        return false;

    sample = std::clamp (sample, 0, (int) samples.size() - 1);
    const int frames = samples[(size_t) sample].audio.getNumSamples();

    if (frames <= 0)
        return false;

    // Voices are summed lazily: bring every slot up to this sample before one changes hands.
    voicePool.renderUntil (context.voicesRendered, at, context.settings.phaseInvert, chunkVoiceLeft, chunkVoiceRight);
    voicePool.start (layer, sample, frames, gain, delay, sourceFor (context, layer, sample));

    auto& report = historyFeed.report;
    report.voiceStarted = true;
    report.layer = layer;
    report.sample = sample;
    return true;
}
