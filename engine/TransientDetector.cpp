#include "TransientDetector.h"

#include "OnsetSearch.h"

namespace corvane
{
// Onset localisation for a detected hit: find the steepest recent rise of the transient
// envelope, walk back to where it started, and measure the peak around that onset in the
// look-ahead ring. The hit then waits as pending until its onset leaves the ring.
TransientDetector::PendingHit TransientDetector::locateHit (const BlockSettings& s, int samplesSinceHitBefore,
                                                            const LookAheadRing& ring) const noexcept
{
    const bool flam = samplesSinceHitBefore >= 0 && samplesSinceHitBefore <= s.flamWindowSamples;
    const int length = ring.length;
    const auto back = [&ring, length] (int k) { return (length + ring.writeIndex - k) % length; };

    const int onset = findOnsetSamplesBack (envelopeRing, slopeRing, s.peakSearchSamples, back);

    const int delay = std::max (length - onset, 0);

    const int limit = std::max (std::min (ring.fill - 1, length - 1), 0);
    const auto hold = [limit] (int k) { return k < 0 ? 0 : std::min (k, limit); };
    const int from = hold (onset - std::max (s.onsetWindowSamples / 2, 1));
    const int to = hold (onset + std::max (s.onsetWindowSamples / 3, 1));

    float peak = 0.0f;

    for (int c = 0; c < ring.numChannels; ++c)
    {
        const float* samples = ring.channels[c];

        for (int k = from; k <= to; ++k)
            peak = std::max (peak, std::abs (samples[back (k)]));
    }

    return { true, delay, s.peakCollectSamples, peak, flam };
}

void TransientDetector::resetKeepingWarmUpAndHitWindow() noexcept
{
    state.resetKeepingWarmUpAndHitWindow();
    std::fill (std::begin (envelopeRing), std::end (envelopeRing), 0.0f);
    std::fill (std::begin (slopeRing), std::end (slopeRing), 0.0f);
}

bool TransientDetector::hasSameBitsAs (const TransientDetector& other, int ringLength) const noexcept
{
    const auto sameRun = [ringLength] (const float* a, const float* b) {
        for (int i = 0; i < ringLength; ++i)
            if (! sameBits (a[i], b[i]))
                return false;

        return true;
    };

    return state.hasSameBitsAs (other.state) && sameRun (envelopeRing, other.envelopeRing)
           && sameRun (slopeRing, other.slopeRing);
}
} // namespace corvane
