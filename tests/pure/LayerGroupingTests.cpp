/*
 * Tests for groupIntoLayers, which turns per-file grouping keys into a LayerPlan: a list of layers
 * holding input indices, plus one level per layer. The two helpers build keys in the brace order
 * rms, velocity, round robin, name. Untagged keys carry velocity -1 and round robin 0. The cases
 * cover quietest-first ordering of untagged files, the 128-layer limit, the fallback to untagged
 * grouping, and grouping by velocity then round robin. They also cover spreading more than 128
 * tags over 128 layers, tie-breaking inside a layer, silent files, and velocityTagIndex.
 */
#include "LayerGrouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
using corvane::GroupingKey;
using Layers = std::vector<std::vector<int>>;

// Velocity -1 marks a key with no velocity tag; one such key makes the whole set group by rms
// alone (see OneUntaggedFileMakesTheWholeSetUntagged).
GroupingKey untagged (float rms, const char* name = "")
{
    return { rms, -1, 0, name };
}

GroupingKey tagged (int velocity, int roundRobin, float rms, const char* name = "")
{
    return { rms, velocity, roundRobin, name };
}

// Each index appears exactly once across the plan's layers.
bool isPermutationOfAll (const corvane::LayerPlan& plan, size_t count)
{
    // Gathers every index from every layer, sorts them, and requires them to be exactly 0, 1, …,
    // count-1; a duplicate such as 0,0 fails at position 1.
    std::vector<int> all;

    for (const auto& layer : plan.layers)
        all.insert (all.end(), layer.begin(), layer.end());

    std::sort (all.begin(), all.end());

    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] != (int) i)
            return false;

    // The size check catches a plan that dropped trailing indices, which the loop alone would
    // accept.
    return all.size() == count;
}
} // namespace

TEST (LayerGrouping, UntaggedFilesMakeOneLayerEachQuietestFirst)
{
    // Indices 0, 1, 2 hold rms 0.1, 0.4, 0.2, so quietest first gives layers {0}, {2}, {1}.
    const auto plan = corvane::groupIntoLayers ({ untagged (0.1f), untagged (0.4f), untagged (0.2f) });

    EXPECT_EQ (plan.layers, (Layers { { 0 }, { 2 }, { 1 } }));
    // Each level is the layer's rms over the loudest layer's rms: 0.1/0.4 = 0.25, 0.2/0.4 = 0.5,
    // 0.4/0.4 = 1.
    EXPECT_EQ (plan.levels, (std::vector<float> { 0.1f / 0.4f, 0.2f / 0.4f, 1.0f }));
    EXPECT_EQ (plan.levels, (std::vector<float> { 0.25f, 0.5f, 1.0f }));
}

TEST (LayerGrouping, UntaggedKeepsOnlyThe128Quietest)
{
    std::vector<GroupingKey> keys;

    // rms values run 0.001 to 0.130. The fixed-seed shuffle makes input order differ from rms
    // order, so the two loudest must be dropped by value, not by position.
    for (int i = 0; i < 130; ++i)
        keys.push_back (untagged (0.001f * (float) (i + 1)));

    std::shuffle (keys.begin(), keys.end(), std::mt19937 (5));

    const auto plan = corvane::groupIntoLayers (keys);
    ASSERT_EQ (plan.layers.size(), 128u);
    ASSERT_EQ (plan.levels.size(), 128u);

    // The loudest kept file is the 128th quietest (0.128), and levels are scaled by it, not by the
    // dropped 0.130.
    const float loudestUsed = 0.001f * 128.0f;

    for (size_t l = 0; l < 128; ++l)
    {
        ASSERT_EQ (plan.layers[l].size(), 1u);
        // Plan indices refer to positions in the shuffled vector, so the key is looked up there.
        const float rms = keys[(size_t) plan.layers[l][0]].rms;
        EXPECT_EQ (rms, 0.001f * (float) (l + 1));
        EXPECT_EQ (plan.levels[l], rms / loudestUsed);
    }
}

TEST (LayerGrouping, OneUntaggedFileMakesTheWholeSetUntagged)
{
    // Indices 0, 1, 2 have rms 0.3, 0.1, 0.2; the tags are ignored and quietest first yields 1, 2,
    // 0.
    const auto plan = corvane::groupIntoLayers ({ tagged (1, 0, 0.3f, "a_v1"), tagged (2, 0, 0.1f, "b_v2"),
                                                  untagged (0.2f, "c") });
    EXPECT_EQ (plan.layers, (Layers { { 1 }, { 2 }, { 0 } }));
}

TEST (LayerGrouping, TaggedFilesGroupByVelocityThenRoundRobin)
{
    // kick_v1_rr2, kick_v2, kick_v1_rr1
    const auto plan = corvane::groupIntoLayers ({ tagged (1, 2, 0.2f, "kick_v1_rr2.wav"),
                                                  tagged (2, 0, 0.6f, "kick_v2.wav"),
                                                  tagged (1, 1, 0.4f, "kick_v1_rr1.wav") });

    // Velocity 1 holds index 2 (round robin 1) before index 0 (round robin 2); velocity 2 holds
    // index 1.
    EXPECT_EQ (plan.layers, (Layers { { 2, 0 }, { 1 } }));
    // A layer's level uses the mean rms of its members: (0.4 + 0.2) / 2 = 0.3, over the loudest
    // layer's 0.6, gives 0.5.
    EXPECT_EQ (plan.levels, (std::vector<float> { ((0.4f + 0.2f) / 2.0f) / 0.6f, 1.0f }));
}

TEST (LayerGrouping, SparseTagsStillMakeConsecutiveLayers)
{
    // Tags 9, 1, 5 sort to 1, 5, 9, giving three adjacent layers holding indices 1, 2, 0 with no
    // empty layers for the unused tags.
    const auto plan = corvane::groupIntoLayers ({ tagged (9, 0, 0.3f), tagged (1, 0, 0.1f), tagged (5, 0, 0.2f) });
    EXPECT_EQ (plan.layers, (Layers { { 1 }, { 2 }, { 0 } }));
}

TEST (LayerGrouping, MoreThan128TagsShareLayersRoundingHalvesToEven)
{
    std::vector<GroupingKey> keys;

    // Key i carries tag (254 - i) * 3 + 2, so the tags are distinct, sparse and strictly
    // descending.
    for (int tag = 254; tag >= 0; --tag) // 255 distinct tags, in descending input order
        keys.push_back (tagged (tag * 3 + 2, 0, 0.5f));

    const auto plan = corvane::groupIntoLayers (keys);
    ASSERT_EQ (plan.layers.size(), 128u);
    ASSERT_TRUE (isPermutationOfAll (plan, keys.size()));

    auto layerOfPosition = [&] (int r) {
        // Position r in ascending tag order is held by key 254 - r.
        const int key = 254 - r;

        for (size_t l = 0; l < plan.layers.size(); ++l)
            if (std::find (plan.layers[l].begin(), plan.layers[l].end(), key) != plan.layers[l].end())
                return (int) l;

        return -1;
    };

    // Position r maps to layer 127 * r / 254 = r / 2 rounded with halves to even: r = 1 gives 0.5
    // → 0, r = 3 gives 1.5 → 2, r = 5 gives 2.5 → 2.
    const int expected[][2] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 2 }, { 5, 2 }, { 254, 127 } };

    for (const auto& e : expected)
        EXPECT_EQ (layerOfPosition (e[0]), e[1]) << "position " << e[0];

    for (int r = 0; r < 255; ++r)
        EXPECT_EQ (layerOfPosition (r), juce::roundToInt (127.0f * ((float) r / 254.0f)));

    // 255 positions spread over 128 layers by that rounding leave no layer empty.
    for (const auto& layer : plan.layers)
        EXPECT_FALSE (layer.empty());
}

TEST (LayerGrouping, WithinALayerNearEqualRmsFallsBackToTheFileName)
{
    struct Case
    {
        const char* label;
        std::vector<GroupingKey> keys;
        std::vector<int> order;
    };

    // 0.5 and 0.5000005 differ by 5e-7, under 1e-6, so the name decides. 0.500002 and 0.5 differ
    // by 2e-6, so rms decides against the name. 'B' (66) sorts before 'a' (97). Round robin 2
    // comes before 3 even though its rms is louder.
    const Case cases[] = {
        { "within 1e-6: by name", { tagged (1, 0, 0.5f, "b.wav"), tagged (1, 0, 0.5000005f, "a.wav") }, { 1, 0 } },
        { "beyond 1e-6: by rms", { tagged (1, 0, 0.500002f, "a.wav"), tagged (1, 0, 0.5f, "b.wav") }, { 1, 0 } },
        { "name compare is by character code", { tagged (1, 0, 0.5f, "a.wav"), tagged (1, 0, 0.5f, "B.wav") }, { 1, 0 } },
        { "round robin first", { tagged (1, 3, 0.1f, "a.wav"), tagged (1, 2, 0.9f, "z.wav") }, { 1, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto plan = corvane::groupIntoLayers (c.keys);
        ASSERT_EQ (plan.layers.size(), 1u) << c.label;
        EXPECT_EQ (plan.layers[0], c.order) << c.label;
    }
}

TEST (LayerGrouping, CircularNearEqualOrderStaysWithinTheLayer)
{
    // Neighbours are within 1e-6 (ordered by name, descending here) while distant ones are
    // ordered by rms: no consistent order exists.
    std::vector<GroupingKey> keys;
    std::vector<std::string> names;

    // Keys alternate velocity 1 and 2. Within one velocity, neighbours differ by 6e-7 (within the
    // floor) while keys two apart differ by 1.2e-6 (beyond it).
    for (int i = 0; i < 200; ++i)
        keys.push_back (tagged (1 + i % 2, 0, 0.5f + 6.0e-7f * (float) (i / 2), ""));

    // Names fall as rms rises, so neighbours compare in the opposite direction to distant keys and
    // the comparison is not transitive.
    for (int i = 0; i < 200; ++i)
        keys[(size_t) i].fileName = juce::String (1000 - i);

    std::shuffle (keys.begin(), keys.end(), std::mt19937 (11));

    // Even so, each velocity must keep its 100 keys and every index must appear exactly once.
    const auto plan = corvane::groupIntoLayers (keys);
    ASSERT_EQ (plan.layers.size(), 2u);
    EXPECT_EQ (plan.layers[0].size(), 100u);
    EXPECT_TRUE (isPermutationOfAll (plan, keys.size()));
}

TEST (LayerGrouping, SilentFilesGetFullLevel)
{
    // All-zero rms yields level 1 for every layer instead of a 0 / 0 division.
    const auto untaggedPlan = corvane::groupIntoLayers ({ untagged (0.0f), untagged (0.0f), untagged (0.0f) });
    EXPECT_EQ (untaggedPlan.levels, (std::vector<float> { 1.0f, 1.0f, 1.0f }));

    const auto taggedPlan = corvane::groupIntoLayers ({ tagged (1, 0, 0.0f), tagged (2, 0, 0.0f) });
    EXPECT_EQ (taggedPlan.levels, (std::vector<float> { 1.0f, 1.0f }));

    // Quieter than the 1e-6 floor counts as silent too.
    const auto nearSilent = corvane::groupIntoLayers ({ untagged (1.0e-7f), untagged (5.0e-7f) });
    EXPECT_EQ (nearSilent.levels, (std::vector<float> { 1.0f, 1.0f }));
}

TEST (LayerGrouping, TagIndexIsTheLowerBoundPositionOrZero)
{
    // 1 and 9 are found at positions 0 and 2. 4 is absent and yields 0, not its insertion position
    // 1. 10 lies past the end and also yields 0.
    const std::vector<int> tags { 1, 5, 9 };
    EXPECT_EQ (corvane::velocityTagIndex (tags, 1), 0);
    EXPECT_EQ (corvane::velocityTagIndex (tags, 9), 2);
    EXPECT_EQ (corvane::velocityTagIndex (tags, 4), 0);
    EXPECT_EQ (corvane::velocityTagIndex (tags, 10), 0);
}
