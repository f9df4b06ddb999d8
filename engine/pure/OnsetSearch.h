#pragma once

#include "DetectorTuning.h"

#include <algorithm>

namespace corvane
{
/** Where a hit starts, in samples back from the newest slot of the detector rings.

    Finds the steepest rise of the transient envelope within the last `span` slots (of equal
    maxima the most recent), then walks from there towards the present and stops at the first
    slot where the envelope or its slope has crossed its threshold from below; without such a
    crossing the steepest slot is the onset. `back (k)` maps k samples back to a ring slot. */
template <typename SlotBack>
int findOnsetSamplesBack (const float* envelopeRing, const float* slopeRing, int span, SlotBack back)
{
    float envelopePeak = envelopeRing[back (0)];
    float slopePeak = 0.0f;
    int steepest = 0;

    for (int k = 0; k < span; ++k)
    {
        const int slot = back (k);
        envelopePeak = std::max (envelopePeak, envelopeRing[slot]);

        // Strictly greater: of equal maxima the most recent wins.
        if (slopeRing[slot] > slopePeak)
        {
            slopePeak = slopeRing[slot];
            steepest = k;
        }
    }

    using namespace detectorTuning;
    const float envelopeThreshold = std::max (envelopePeak * onsetEnvelopeShare, onsetEnvelopeMinimum);
    const float slopeThreshold = std::max (slopePeak * onsetSlopeShare, onsetSlopeMinimum);

    for (int k = steepest; k >= 1; --k)
    {
        const int older = back (k);
        const int newer = back (k - 1);
        const bool envelopeCrosses = envelopeThreshold > envelopeRing[older] && envelopeRing[newer] >= envelopeThreshold;
        const bool slopeCrosses = slopeThreshold > slopeRing[older] && slopeRing[newer] >= slopeThreshold;

        if (envelopeCrosses || slopeCrosses)
            return k - 1;
    }

    return steepest;
}
} // namespace corvane
