#include "LayerSet.h"

// Onset localisation for a detected hit: find the steepest recent rise of the transient
// envelope, walk back to where it started, and measure the peak around that onset in the
// look-ahead ring. The hit then waits as pending until its onset leaves the ring.
void NewProjectAudioProcessor::locateHit (int samplesSinceHitBefore, int numInputs)
{
    const BlockSettings& s = block;
    const bool flam = samplesSinceHitBefore >= 0 && samplesSinceHitBefore <= s.flamWindowSamples;

    float envelopePeak = transientEnvelopeRing[ringIndexBack (0)];
    float slopePeak = 0.0f;
    int steepest = 0;

    for (int k = 0; k < s.peakSearchSamples; ++k)
    {
        const int slot = ringIndexBack (k);
        envelopePeak = std::max (envelopePeak, transientEnvelopeRing[slot]);

        // Strictly greater: of equal maxima the most recent wins.
        if (transientSlopeRing[slot] > slopePeak)
        {
            slopePeak = transientSlopeRing[slot];
            steepest = k;
        }
    }

    const float envelopeThreshold = std::max (envelopePeak * 0.12f, 0.0005f);
    const float slopeThreshold = std::max (slopePeak * 0.25f, 0.00005f);

    int onset = steepest;

    for (int k = steepest; k >= 1; --k)
    {
        const int older = ringIndexBack (k);
        const int newer = ringIndexBack (k - 1);
        const bool envelopeCrosses = envelopeThreshold > transientEnvelopeRing[older]
                                     && transientEnvelopeRing[newer] >= envelopeThreshold;
        const bool slopeCrosses = slopeThreshold > transientSlopeRing[older]
                                  && transientSlopeRing[newer] >= slopeThreshold;

        if (envelopeCrosses || slopeCrosses)
        {
            onset = k - 1;
            break;
        }
    }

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

    if (pendingHit)
        fireTrigger();

    pendingHit = true;
    pendingDelay = delay;
    pendingPeakWindow = s.peakCollectSamples;
    pendingPeak = peak;
    pendingIsFlam = flam;
}
