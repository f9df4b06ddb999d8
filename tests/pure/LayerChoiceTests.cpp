#include "LayerChoice.h"

#include <gtest/gtest.h>

#include <array>

using corvane::layerPositionFor;
using corvane::levelInterpolationRatio;
using corvane::nearestLoadedLayer;

TEST (LayerChoice, PositionRoundsToTheNearestLayerWithTiesToEven)
{
    struct Case
    {
        float x;
        int layers;
        float q;
        int index;
    };

    const Case cases[] = {
        { 0.5f, 2, 0.5f, 0 }, // tie goes to the even layer 0
        { 0.5f, 4, 1.5f, 2 }, // tie goes to the even layer 2
        { 0.5f, 6, 2.5f, 2 },
        { 0.51f, 2, 0.51f, 1 },
        { 1.0f, 5, 4.0f, 4 },
        { 0.0f, 5, 0.0f, 0 },
        { 0.7f, 1, 0.0f, 0 }, // one layer: always layer 0
        { 0.7f, 0, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        const auto p = layerPositionFor (c.x, c.layers);
        EXPECT_EQ (p.q, c.q) << c.x << " over " << c.layers;
        EXPECT_EQ (p.index, c.index) << c.x << " over " << c.layers;
    }
}

TEST (LayerChoice, LevelRatioInterpolatesBetweenTheNeighboursOfTheChosenLayer)
{
    const std::vector<float> levels { 0.2f, 0.5f, 1.0f };

    // q = 1.2 picks layer 1 and asks for 80 % of 0.5 plus 20 % of 1.0.
    const auto p = layerPositionFor (0.6f, 3);
    ASSERT_EQ (p.index, 1);
    EXPECT_FLOAT_EQ (levelInterpolationRatio (levels, p), (0.5f * 0.8f + 1.0f * 0.2f) / 0.5f);

    // On a layer itself the ratio is 1.
    EXPECT_EQ (levelInterpolationRatio (levels, layerPositionFor (1.0f, 3)), 1.0f);
    EXPECT_EQ (levelInterpolationRatio (levels, layerPositionFor (0.0f, 3)), 1.0f);

    // q = 0.4 rounds down to layer 0 and asks for more than layer 0's level.
    EXPECT_FLOAT_EQ (levelInterpolationRatio (levels, layerPositionFor (0.2f, 3)), (0.3f * 0.4f + 0.2f) / 0.2f);
}

TEST (LayerChoice, LevelRatioIsHeldAtTwoAndAHalfAndSkipsSilentLayers)
{
    // Layer 0 at 0.01 next to 1.0: q = 0.4 asks for 40 times layer 0's level.
    EXPECT_EQ (levelInterpolationRatio ({ 0.01f, 1.0f }, layerPositionFor (0.4f, 2)), 2.5f);
    // The other way round only halves at most, within the bounds.
    EXPECT_FLOAT_EQ (levelInterpolationRatio ({ 0.01f, 1.0f }, layerPositionFor (0.6f, 2)), 0.99f * 0.6f + 0.01f);
    // A chosen layer at or below 0.0001 leaves the gain alone.
    EXPECT_EQ (levelInterpolationRatio ({ 0.0001f, 1.0f }, layerPositionFor (0.4f, 2)), 1.0f);
    EXPECT_EQ (levelInterpolationRatio ({ 0.0f, 1.0f }, layerPositionFor (0.4f, 2)), 1.0f);
}

TEST (LayerChoice, EmptyLayerFallsBackToTheNearestLoadedOneLowerFirst)
{
    struct Case
    {
        const char* loaded; // one character per layer: x has samples
        int asked;
        int expected;
    };

    const Case cases[] = {
        { "xxxx", 2, 2 },
        { "x.x.", 1, 0 }, // equal distance: the lower neighbour
        { ".x.x", 2, 1 },
        { "..x.", 0, 2 },
        { "x...", 3, 0 },
        { "....", 1, -1 },
        { "..x", 7, 2 }, // out-of-range requests are clamped first
        { "x..", -4, 0 },
        { "", 0, -1 },
    };

    for (const auto& c : cases)
    {
        const juce::String loaded (c.loaded);
        const auto has = [&] (int l) { return loaded[l] == 'x'; };
        EXPECT_EQ (nearestLoadedLayer (c.asked, loaded.length(), has), c.expected) << c.loaded << " asked " << c.asked;
    }
}
