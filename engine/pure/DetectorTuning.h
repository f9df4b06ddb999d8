#pragma once

// The transient detector's tuning: every constant of its rule, named, and the curves that turn
// the DETAIL, DEPTH and HOLD knobs into the numbers its per-sample test compares against.
// Changing how readily the detector fires starts here; the trigger test that reads these is
// TransientDetector::step (engine/TransientDetector.h), and TransientDetectorRuleTests pins the
// result of the rule per knob setting.

#include "Limit.h"

#include <algorithm>
#include <iterator>

namespace corvane
{
namespace detectorTuning
{
//==============================================================================
// The threshold curve: threshold in dB over "detail", piecewise linear through these points,
// one segment per thresholdCurveStep of detail; a breakpoint belongs to the lower segment.
struct CurvePoint
{
    float detail;
    float db;
};

constexpr CurvePoint thresholdCurve[] = { { 0.0f, -26.0f }, { 0.2f, -19.0f }, { 0.4f, -15.0f }, { 0.6f, -13.5f }, { 0.8f, -12.4f }, { 1.0f, -11.6f } };
constexpr float thresholdCurveStep = 0.2f;

// The detection threshold is the curve's gain times a factor that grows with detail.
constexpr float detectionFactorAtNoDetail = 0.9f;
constexpr float detectionFactorAtFullDetail = 1.35f;

// The noise floor raises the threshold: the floor times floorScale (1.05 at no detail down to
// 0.8 at full detail), held between floorThresholdLow and floorThresholdHigh times the
// detection threshold, whichever of it and the detection threshold is larger.
constexpr float floorScaleAtNoDetail = 1.05f;
constexpr float floorScaleAtFullDetail = 0.8f;
constexpr float floorThresholdLow = 0.9f;
constexpr float floorThresholdHigh = 1.3f;
// The floor follower never falls below this share of the detection threshold, nor below floorMinimumLevel.
constexpr float floorMinimumShare = 0.45f;
constexpr float floorMinimumLevel = 0.0005f;

//==============================================================================
// The sensitivity (DEPTH) curve: knob to amount, a slope up to its first point, then segments
// from each point over the given width, rising by the given amount; held to 0..1.
struct SensitivitySegment
{
    float from;   // knob value where the segment starts
    float amount; // the amount there
    float width;  // knob span of the segment
    float rise;   // the amount's rise over it
};

constexpr float sensitivitySlopeBelowFirstSegment = 0.1f;
// One row per segment, kept in columns.
// clang-format off
constexpr SensitivitySegment sensitivityCurve[] = {
    { 0.12f, 0.012f, 0.13f,          0.268f },
    { 0.25f, 0.28f,  0.53f,          0.42f  },
    { 0.78f, 0.7f,   1.0f - 0.78f,   0.3f   },
};
// clang-format on

// The level must exceed the threshold by riseFactor: from riseFactorAtNoAmount down by
// riseFactorAmountSlope times the sensitivity amount.
constexpr float riseFactorAtNoAmount = 1.9f;
constexpr float riseFactorAmountSlope = 0.88f;

// The fast envelope's rise over the slow one must reach the difference base:
// (differenceAtNoAmount - amount * (differenceAtNoAmount - differenceAtFullAmount))
// * max (threshold gain * differenceGainShare, differenceMinimum) * (detail + differenceDetailOffset).
constexpr float differenceAtNoAmount = 2.3f;
constexpr float differenceAtFullAmount = 0.92f;
constexpr float differenceGainShare = 0.08f;
constexpr float differenceMinimum = 0.0003f;
constexpr float differenceDetailOffset = 0.75f;

// The rise relative to the slow envelope must reach the ratio threshold:
// (ratioAtNoAmount - amount * ratioAmountSlope) * (detail * ratioDetailSlope + ratioDetailOffset),
// held to ratioLowest..ratioHighest.
constexpr float ratioAtNoAmount = 0.88f;
constexpr float ratioAmountSlope = 0.73f;
constexpr float ratioDetailSlope = 0.55f;
constexpr float ratioDetailOffset = 0.8f;
constexpr float ratioLowest = 0.14f;
constexpr float ratioHighest = 0.9f;

//==============================================================================
// Retrigger (HOLD): hits are at least minimumHoldOffMs apart whatever the knob says; the short
// window (the knob within shortWindowMinMs..shortWindowMaxMs) sets how long the level must stay
// low to re-arm: rearmShareOfShortWindow of it.
constexpr float minimumHoldOffMs = 20.0f;
constexpr float shortWindowMinMs = 3.0f;
constexpr float shortWindowMaxMs = 16.5f;
constexpr float rearmShareOfShortWindow = 0.5f;
// Re-arming needs the fast envelope below this share of the threshold for the re-arm count.
constexpr float rearmThresholdShare = 0.6f;

// After a hit: no second one within minimumSpacingSeconds; within zoneSeconds the zone, which
// closes to further hits when the retrigger setting is above zoneRetriggerMs or the sensitivity
// amount below zoneSensitivityAmount; within flamWindowSeconds a second hit is a flam; after
// holdLimitSeconds (at least twice the hold-off) the last hit is forgotten.
constexpr float minimumSpacingSeconds = 0.012f;
constexpr float zoneSeconds = 0.04f;
constexpr float zoneRetriggerMs = 10.0f;
constexpr float zoneSensitivityAmount = 0.08f;
constexpr float flamWindowSeconds = 0.035f;
constexpr float holdLimitSeconds = 0.08f;

// A second hit must rise this share of the threshold above the minimum since the last one
// (more inside the zone), and never less than minimumRise.
constexpr float riseShareInZone = 0.22f;
constexpr float riseShareOutsideZone = 0.1f;
constexpr float minimumRise = 0.0002f;
// Keeps the rise ratio finite on a silent slow envelope.
constexpr float minimumSlowEnvelope = 0.0001f;

// During the warm-up (warmUpSeconds after a transport reset) the three trigger tests are eased
// by these factors.
constexpr float warmUpSeconds = 0.03f;
constexpr float warmUpThresholdScale = 0.6f;
constexpr float warmUpDifferenceScale = 0.55f;
constexpr float warmUpRatioScale = 0.6f;

//==============================================================================
// The input: the level is twice the larger input magnitude, held to 0..maxLevel; the transient
// envelope follows the input through a high-pass at detectionHighPassHz.
constexpr float levelScale = 2.0f;
constexpr float maxLevel = 4.0f;
constexpr float detectionHighPassHz = 1800.0f;

// The followers' time constants, attack and release.
constexpr float fastAttackMs = 0.3f, fastReleaseMs = 3.0f;
constexpr float slowAttackMs = 20.0f, slowReleaseMs = 120.0f;
constexpr float floorAttackMs = 8.0f, floorReleaseMs = 220.0f;
constexpr float transientAttackMs = 0.2f, transientReleaseMs = 2.5f;

//==============================================================================
// Onset localisation: the steepest rise of the transient envelope within peakSearchSeconds, its
// start where the envelope crosses onsetEnvelopeShare of its peak (at least onsetEnvelopeMinimum)
// or its slope onsetSlopeShare of the steepest (at least onsetSlopeMinimum). The hit's peak is
// measured over onsetWindowSeconds around the onset (half of it before, a third after), then
// collected for peakCollectSeconds more while the hit waits.
constexpr float peakSearchSeconds = 0.008f;
constexpr float onsetEnvelopeShare = 0.12f;
constexpr float onsetEnvelopeMinimum = 0.0005f;
constexpr float onsetSlopeShare = 0.25f;
constexpr float onsetSlopeMinimum = 0.00005f;
constexpr float onsetWindowSeconds = 0.0025f;
constexpr float peakCollectSeconds = 0.0025f;
} // namespace detectorTuning

//==============================================================================
// The threshold rule's curves, value in, value out.

/** Threshold in dB over "detail": the threshold curve, linear between its points. */
inline float thresholdDbForDetail (float detail) noexcept
{
    using namespace detectorTuning;
    constexpr int segments = (int) std::size (thresholdCurve) - 1;
    int k = 0;

    while (k < segments - 1 && ! (detail <= thresholdCurve[k + 1].detail))
        ++k;

    const auto& from = thresholdCurve[k];
    const float slope = thresholdCurve[k + 1].db - from.db;
    return from.db + (detail - from.detail) / thresholdCurveStep * slope;
}

/** Sensitivity knob to detector amount: the sensitivity curve, clamped to 0..1. */
inline float sensitivityAmountFor (float s) noexcept
{
    using namespace detectorTuning;
    float a = s * sensitivitySlopeBelowFirstSegment;

    if (! (s <= sensitivityCurve[0].from))
    {
        int k = 0;

        while (k < (int) std::size (sensitivityCurve) - 1 && ! (s <= sensitivityCurve[k + 1].from))
            ++k;

        const auto& g = sensitivityCurve[k];
        a = (s - g.from) / g.width * g.rise + g.amount;
    }

    return limit (a, 0.0f, 1.0f);
}

/** The detection threshold (a level) at a detail and the threshold curve's gain there. */
inline float detectionThresholdFor (float detail, float thresholdGain) noexcept
{
    using namespace detectorTuning;
    return (detail * (detectionFactorAtFullDetail - detectionFactorAtNoDetail) + detectionFactorAtNoDetail) * thresholdGain;
}

/** What the noise floor is multiplied by before it may raise the threshold. */
inline float floorScaleFor (float detail) noexcept
{
    using namespace detectorTuning;
    return floorScaleAtNoDetail - detail * (floorScaleAtNoDetail - floorScaleAtFullDetail);
}

/** How far the level must exceed the threshold, by the sensitivity amount. */
inline float riseFactorFor (float amount) noexcept
{
    using namespace detectorTuning;
    return riseFactorAtNoAmount - amount * riseFactorAmountSlope;
}

/** The rise of the fast envelope over the slow one a hit needs (before the warm-up's easing). */
inline float differenceBaseFor (float amount, float thresholdGain, float detail) noexcept
{
    using namespace detectorTuning;
    return (differenceAtNoAmount - amount * (differenceAtNoAmount - differenceAtFullAmount))
           * (std::max (thresholdGain * differenceGainShare, differenceMinimum) * (detail + differenceDetailOffset));
}

/** The rise relative to the slow envelope a hit needs (before the warm-up's easing). */
inline float ratioThresholdFor (float amount, float detail) noexcept
{
    using namespace detectorTuning;
    return limit ((ratioAtNoAmount - amount * ratioAmountSlope) * (detail * ratioDetailSlope + ratioDetailOffset),
                  ratioLowest, ratioHighest);
}
} // namespace corvane
