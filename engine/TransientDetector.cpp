#include "OnsetSearch.h"
#include "ProcessorLayerSet.h"

// Onset localisation for a detected hit: find the steepest recent rise of the transient
// envelope, walk back to where it started, and measure the peak around that onset in the
// look-ahead ring. The hit then waits as pending until its onset leaves the ring.
void NewProjectAudioProcessor::locateHit (BlockContext& context, int at,
                                          int samplesSinceHitBefore, int numInputs)
{
    const BlockSettings& s = context.settings;
    const bool flam = samplesSinceHitBefore >= 0 && samplesSinceHitBefore <= s.flamWindowSamples;

    const int onset = corvane::findOnsetSamplesBack (transientEnvelopeRing, transientSlopeRing, s.peakSearchSamples,
                                                     [this] (int k) { return ringIndexBack (k); });

    const int delay = std::max (ringLength - onset, 0);

    const int limit = std::max (std::min (ringFill - 1, ringLength - 1), 0);
    const auto hold = [limit] (int k) { return k < 0 ? 0 : std::min (k, limit); };
    const int from = hold (onset - std::max (s.onsetWindowSamples / 2, 1));
    const int to = hold (onset + std::max (s.onsetWindowSamples / 3, 1));

    float peak = 0.0f;

    for (int c = 0; c < numInputs; ++c)
    {
        const float* ring = lookAheadBuffer.getReadPointer (c);

        for (int k = from; k <= to; ++k)
            peak = std::max (peak, std::abs (ring[ringIndexBack (k)]));
    }

    if (pending.active)
        fireTrigger (context, at);

    pending = { true, delay, s.peakCollectSamples, peak, flam };
}
