#pragma once

#include "DetectorTuning.h"

#include <algorithm>

namespace corvane
{
namespace detail
{
/** How far the search for the steepest rise has come. */
struct SteepestRise
{
    float envelopePeak = 0.0f;
    float slopePeak = 0.0f;
    int steepest = 0;
};

/** The steepest rise's search over k in [from, to), going on from `so`. */
template <typename SlotBack>
SteepestRise steepestRise (const float* envelopeRing, const float* slopeRing, int from, int to, SlotBack back,
                           SteepestRise so) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const int slot = back (k);
        so.envelopePeak = std::max (so.envelopePeak, envelopeRing[slot]);

        // Strictly greater: of equal maxima the most recent wins.
        if (slopeRing[slot] > so.slopePeak)
        {
            so.slopePeak = slopeRing[slot];
            so.steepest = k;
        }
    }

    return so;
}

template <typename SlotBack>
int onsetFromSteepest (const float* envelopeRing, const float* slopeRing, const SteepestRise& rise, SlotBack back) noexcept
{
    using namespace detectorTuning;
    const float envelopeThreshold = std::max (rise.envelopePeak * onsetEnvelopeShare, onsetEnvelopeMinimum);
    const float slopeThreshold = std::max (rise.slopePeak * onsetSlopeShare, onsetSlopeMinimum);

    for (int k = rise.steepest; k >= 1; --k)
    {
        const int older = back (k);
        const int newer = back (k - 1);
        const bool envelopeCrosses = envelopeThreshold > envelopeRing[older] && envelopeRing[newer] >= envelopeThreshold;
        const bool slopeCrosses = slopeThreshold > slopeRing[older] && slopeRing[newer] >= slopeThreshold;

        if (envelopeCrosses || slopeCrosses)
            return k - 1;
    }

    return rise.steepest;
}
} // namespace detail

/** Where a hit starts, in samples back from the newest slot of the detector rings.

    Finds the steepest rise of the transient envelope within the last `span` slots (of equal
    maxima the most recent), then walks from there towards the present and stops at the first
    slot where the envelope or its slope has crossed its threshold from below; without such a
    crossing the steepest slot is the onset. `back (k)` maps k samples back to a ring slot. */
template <typename SlotBack>
int findOnsetSamplesBack (const float* envelopeRing, const float* slopeRing, int span, SlotBack back)
{
    const detail::SteepestRise start { envelopeRing[back (0)], 0.0f, 0 };
    return detail::onsetFromSteepest (envelopeRing, slopeRing, detail::steepestRise (envelopeRing, slopeRing, 0, span, back, start), back);
}

/** findOnsetSamplesBack on a ring of `length` slots whose newest sample is in slot `newest`: the
    same search, over the slots in two straight runs. A span beyond the ring would only visit
    its slots again, which changes nothing. */
inline int findOnsetInRing (const float* envelopeRing, const float* slopeRing, int span, int newest, int length)
{
    span = std::min (span, length);
    const auto back = [newest, length] (int k) { return k <= newest ? newest - k : newest - k + length; };
    const int straight = std::min (span, newest + 1);
    detail::SteepestRise rise { envelopeRing[newest], 0.0f, 0 };
    rise = detail::steepestRise (
        envelopeRing, slopeRing, 0, straight, [newest] (int k) { return newest - k; }, rise);
    rise = detail::steepestRise (
        envelopeRing, slopeRing, straight, span, [newest, length] (int k) { return newest - k + length; }, rise);
    return detail::onsetFromSteepest (envelopeRing, slopeRing, rise, back);
}
} // namespace corvane
