// The detector's rule on the detector itself: the level a hit needs per knob setting, and the
// spacing a second hit needs, each pinned at its bound. A change to the tuning in
// DetectorTuning.h that moves a threshold fails here by name, not only in a hashed rendering.

#include "TransientDetector.h"

#include <gtest/gtest.h>

namespace
{
using corvane::BlockSettings;
using corvane::DetectorEnvelopes;
using corvane::TransientDetector;

BlockSettings settingsFor (float detail, float sensitivity, float retriggerMs = 5.0f, double rate = 48000.0)
{
    corvane::RawParameters p;
    p[corvane::Parameter::detail] = detail;
    p[corvane::Parameter::sensitivity] = sensitivity;
    p[corvane::Parameter::retrigger] = retriggerMs;
    return corvane::computeBlockSettings (p, rate, corvane::lookAheadSamplesFor (rate));
}

/** One sample of a detector at rest (armed, no hit before) with this fast envelope, a silent
    slow envelope (so only the level's own threshold decides) and this noise floor. */
bool firstSampleFires (const BlockSettings& s, float fast, float floor = 0.0f, bool warmingUp = false)
{
    TransientDetector::State d;
    d.warmUpCounter = warmingUp ? 10 : 0;
    int sinceBefore = -1;
    return TransientDetector::step (s, TransientDetector::triggerTermsFor (s), d, DetectorEnvelopes { 0.0f, fast, 0.0f, floor },
                                    false, sinceBefore);
}

/** Fires at `level` one part in 10^5 above, not one part in 10^5 below. */
void expectThresholdAt (const BlockSettings& s, float level, float floor = 0.0f, bool warmingUp = false)
{
    constexpr float margin = 1.0e-5f;
    EXPECT_TRUE (firstSampleFires (s, level * (1.0f + margin), floor, warmingUp)) << "just above " << level;
    EXPECT_FALSE (firstSampleFires (s, level * (1.0f - margin), floor, warmingUp)) << "just below " << level;
}

/** A loud hit, then silence, then the same hit `gap` samples after the first: does it fire?
    Returns false as well if anything fires in between. */
bool secondHitFires (const BlockSettings& s, int gap)
{
    const auto terms = TransientDetector::triggerTermsFor (s);
    const DetectorEnvelopes loud { 0.0f, 1.0f, 0.0f, 0.0f }, silent {};
    TransientDetector::State d;
    int sinceBefore = -1;

    if (! TransientDetector::step (s, terms, d, loud, false, sinceBefore))
        return false;

    for (int i = 1; i < gap; ++i)
        if (TransientDetector::step (s, terms, d, silent, false, sinceBefore))
            return false;

    return TransientDetector::step (s, terms, d, loud, false, sinceBefore) && sinceBefore == gap;
}
} // namespace

TEST (TransientDetectorRule, LevelThresholdOverDetailAndSensitivity)
{
    // The fast envelope a hit needs with no noise floor: the threshold curve's gain at the
    // detail, times the detection factor, times the rise factor of the sensitivity.
    constexpr float sensitivities[] = { 0.0f, 0.1f, 0.2f, 0.5f, 0.9f, 1.0f };
    struct Row
    {
        float detail;
        float level[std::size (sensitivities)];
    };

    // One row per detail, kept in columns.
    // clang-format off
    const Row rows[] = {
        { 0.0f, { 0.0857030004f, 0.0853060558f, 0.0786802098f, 0.0667247623f, 0.0514217988f, 0.046008978f  } },
        { 0.1f, { 0.13464351f,   0.134019896f,  0.12361037f,   0.104827791f,  0.0807861015f, 0.0722823068f } },
        { 0.2f, { 0.211051673f,  0.210074157f,  0.193757385f,  0.164315984f,  0.126631007f,  0.113301419f  } },
        { 0.3f, { 0.277775466f,  0.27648893f,   0.255013615f,  0.216264337f,  0.166665286f,  0.149121568f  } },
        { 0.5f, { 0.414386988f,  0.412467718f,  0.380430728f,  0.322624326f,  0.248632193f,  0.222460374f  } },
        { 0.7f, { 0.519792318f,  0.517384887f,  0.477198809f,  0.404688537f,  0.311875403f,  0.279046416f  } },
        { 0.9f, { 0.622822285f,  0.619937599f,  0.571786106f,  0.484903306f,  0.373693347f,  0.334357202f  } },
        { 1.0f, { 0.674663663f,  0.671538889f,  0.619379461f,  0.525264859f,  0.40479821f,   0.362187862f  } },
    };
    // clang-format on

    for (const auto& row : rows)
    {
        for (size_t k = 0; k < std::size (sensitivities); ++k)
        {
            SCOPED_TRACE (testing::Message() << "detail " << row.detail << " sensitivity " << sensitivities[k]);
            expectThresholdAt (settingsFor (row.detail, sensitivities[k]), row.level[k]);
        }
    }
}

TEST (TransientDetectorRule, NoiseFloorRaisesTheThresholdUpToItsCapAndWarmUpEasesIt)
{
    // Sensitivity 0.5. A floor whose scaled value lies above the detection threshold raises it,
    // at most to floorThresholdHigh times it; the warm-up eases whatever threshold holds.
    struct Case
    {
        float detail;
        float floor;
        float level;
        float warmUpLevel;
    };

    const Case cases[] = {
        { 0.0f, 0.0f, 0.0667247623f, 0.0400348604f },
        { 0.0f, 0.047f, 0.0730014965f, 0.0438008979f }, // scaled floor 1.09 x the detection threshold
        { 0.0f, 0.1f, 0.0867421851f, 0.0520453155f },   // capped
        { 0.5f, 0.26f, 0.355762064f, 0.213457242f },    // 1.10 x
        { 0.5f, 0.5f, 0.419411629f, 0.251646996f },     // capped
        { 1.0f, 0.49f, 0.579870105f, 0.347922057f },    // 1.10 x
        { 1.0f, 1.0f, 0.682844281f, 0.409706593f },     // capped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "detail " << c.detail << " floor " << c.floor);
        const auto s = settingsFor (c.detail, 0.5f);
        expectThresholdAt (s, c.level, c.floor);
        expectThresholdAt (s, c.warmUpLevel, c.floor, true);
    }
}

TEST (TransientDetectorRule, SecondHitSpacingAtItsBound)
{
    // The earliest sample a second hit may fire at: the hold-off (the retrigger setting, at least
    // 20 ms), or, while the zone is closed (retrigger above 10 ms or sensitivity amount below
    // 0.08), the 40 ms zone if that ends later.
    struct Case
    {
        float retriggerMs;
        float sensitivity;
        double rate;
        int bound;
    };

    const Case cases[] = {
        { 5.0f, 1.0f, 48000.0, 960 },     // 20 ms hold-off, zone open
        { 10.0f, 1.0f, 48000.0, 960 },    // the zone's retrigger bound itself: open
        { 10.001f, 1.0f, 48000.0, 1920 }, // just above it: the zone holds
        { 5.0f, 0.1530f, 48000.0, 960 },  // amount 0.08003: open
        { 5.0f, 0.1529f, 48000.0, 1920 }, // amount 0.07982: the zone holds
        { 25.0f, 0.5f, 48000.0, 1920 },   // hold-off 1200 inside the zone
        { 60.0f, 0.5f, 48000.0, 2880 },   // hold-off beyond the zone
        { 5.0f, 1.0f, 44100.0, 882 },     // 20 ms at 44.1 kHz
        { 25.0f, 0.5f, 44100.0, 1764 },   // 40 ms at 44.1 kHz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "retrigger " << c.retriggerMs << " sensitivity " << c.sensitivity << " rate " << c.rate);
        const auto s = settingsFor (0.5f, c.sensitivity, c.retriggerMs, c.rate);
        EXPECT_FALSE (secondHitFires (s, c.bound - 1));
        EXPECT_TRUE (secondHitFires (s, c.bound));
        EXPECT_TRUE (secondHitFires (s, c.bound + 1));
    }
}
