#include "OnsetSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
/** Rings written oldest first; slot k back is index size-1-k. */
int onsetOf (const std::vector<float>& envelope, const std::vector<float>& slope, int span)
{
    const int n = (int) envelope.size();
    return corvane::findOnsetSamplesBack (envelope.data(), slope.data(), span, [n] (int k) { return n - 1 - k; });
}

struct OnsetCase
{
    const char* name;
    std::vector<float> envelope;
    std::vector<float> slope;
    int expected;
};

TEST (OnsetSearch, FindsTheStartOfTheSteepestRecentRise)
{
    const OnsetCase cases[] = {
        // No positive slope: the onset is the newest sample.
        { "falling only", { 0.5f, 0.4f, 0.3f, 0.2f }, { -0.1f, -0.1f, -0.1f, -0.1f }, 0 },
        // Equal slope maxima: the more recent one is the steepest; nothing crosses before it.
        { "equal maxima", { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, { 0.0f, 0.2f, 0.0f, 0.2f, 0.0f }, 1 },
        // The steepest slot still lies below 12 % of the envelope's peak: the onset is the first slot above.
        { "envelope crossing", { 0.0f, 0.05f, 0.5f, 1.0f, 1.0f }, { 0.0f, 0.6f, 0.45f, 0.5f, 0.0f }, 2 },
        // After the steepest slot the slope dips below a quarter of its peak and rises again.
        { "slope crossing", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, { 0.0f, 0.8f, 0.1f, 0.3f, 0.0f }, 1 },
        // Without a crossing the steepest slot is the onset.
        { "no crossing", { 0.2f, 0.6f, 1.0f, 1.0f }, { 0.0f, 0.4f, 0.4f, 0.0f }, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (onsetOf (c.envelope, c.slope, (int) c.envelope.size()), c.expected) << c.name;
}

TEST (OnsetSearch, LooksOnlyAsFarBackAsTheSearchSpan)
{
    // The steep rise three slots back is outside a span of two.
    const std::vector<float> envelope { 0.0f, 0.9f, 0.9f, 0.95f, 1.0f };
    const std::vector<float> slope { 0.0f, 0.9f, 0.0f, 0.05f, 0.05f };
    EXPECT_EQ (onsetOf (envelope, slope, 2), 0);
    EXPECT_EQ (onsetOf (envelope, slope, 5), 3);
}

// The ring form walks two straight runs instead of wrapping each index: the same onset for every
// newest slot, span and content, ties and crossings included (values from a few levels).
TEST (OnsetSearch, RingFormMatchesTheWrappingSearchAtEveryNewestSlot)
{
    std::mt19937 random (7);
    const float levels[] = { 0.0f, -0.0f, 0.0004f, 0.01f, 0.05f, 0.2f, 0.2f, 0.5f, 1.0f };

    for (const int length : { 1, 2, 7, 48 })
        for (int round = 0; round < 20; ++round)
        {
            std::vector<float> envelope ((size_t) length), slope ((size_t) length);

            for (int i = 0; i < length; ++i)
            {
                envelope[(size_t) i] = levels[random() % std::size (levels)];
                slope[(size_t) i] = levels[random() % std::size (levels)] * (random() % 4 == 0 ? -1.0f : 1.0f);
            }

            for (int newest = 0; newest < length; ++newest)
                for (const int span : { 1, length / 2 + 1, length })
                {
                    const auto back = [newest, length] (int k) { return (length + newest - k) % length; };
                    EXPECT_EQ (corvane::findOnsetInRing (envelope.data(), slope.data(), span, newest, length),
                               corvane::findOnsetSamplesBack (envelope.data(), slope.data(), span, back))
                        << "length " << length << " newest " << newest << " span " << span;
                }
        }
}
} // namespace
