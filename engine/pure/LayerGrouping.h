#pragma once

#include <juce_core/juce_core.h>

#include "Limit.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace corvane
{
constexpr int maxLayers = 128;

/** What the grouping needs to know of one decoded file. */
struct GroupingKey
{
    float rms = 0.0f;
    int velocityTag = -1;
    int roundRobinTag = 0;
    juce::String fileName;
};

/** Layers as lists of indices into the key list, in round-robin order, with one level each. */
struct LayerPlan
{
    std::vector<std::vector<int>> layers;
    std::vector<float> levels;
};

inline bool compareByRms (const GroupingKey& a, const GroupingKey& b) noexcept
{
    return a.rms < b.rms;
}

inline bool compareLayerSamples (const GroupingKey& a, const GroupingKey& b)
{
    if (a.roundRobinTag != b.roundRobinTag)
        return a.roundRobinTag < b.roundRobinTag;

    if (std::abs (a.rms - b.rms) > 1.0e-6f)
        return a.rms < b.rms;

    return a.fileName.compare (b.fileName) < 0;
}

inline bool hasVelocityTag (const GroupingKey& k) noexcept
{
    return k.velocityTag >= 0;
}

/** Position of a tag in the ascending list of distinct tags; 0 when absent. */
inline int velocityTagIndex (const std::vector<int>& sortedDistinctTags, int tag)
{
    const auto it = std::lower_bound (sortedDistinctTags.begin(), sortedDistinctTags.end(), tag);

    if (it == sortedDistinctTags.end() || *it != tag)
        return 0;

    return (int) (it - sortedDistinctTags.begin());
}

inline float clampUnit (float v) noexcept
{
    return limit (v, 0.0f, 1.0f);
}

/** Untagged: one file per layer, quietest first, at most the 128 quietest. */
inline LayerPlan groupUntagged (const std::vector<GroupingKey>& keys)
{
    std::vector<int> order (keys.size());
    std::iota (order.begin(), order.end(), 0);

    // A stable sort keeps equal-rms files in list order, so a load is reproducible.
    std::stable_sort (order.begin(), order.end(),
                      [&] (int a, int b) { return compareByRms (keys[(size_t) a], keys[(size_t) b]); });

    const size_t n = std::min (order.size(), (size_t) maxLayers);
    LayerPlan plan;
    plan.layers.resize (n);

    float loudest = 0.0f;

    for (size_t l = 0; l < n; ++l)
    {
        plan.layers[l].push_back (order[l]);
        loudest = std::max (loudest, keys[(size_t) order[l]].rms);
    }

    plan.levels.resize (n);

    for (size_t l = 0; l < n; ++l)
        plan.levels[l] = loudest > 1.0e-6f ? clampUnit (keys[(size_t) order[l]].rms / loudest) : 1.0f;

    return plan;
}

/** Tagged: layers by distinct velocity tag (more than 128 tags folded onto 128 layers),
    samples within a layer by round-robin tag, then rms, then file name. */
inline LayerPlan groupTagged (const std::vector<GroupingKey>& keys)
{
    std::vector<int> tags;
    tags.reserve (keys.size());

    for (const auto& k : keys)
        tags.push_back (k.velocityTag);

    std::sort (tags.begin(), tags.end());
    tags.erase (std::unique (tags.begin(), tags.end()), tags.end());

    const int distinct = (int) tags.size();
    const int t = std::min (distinct, maxLayers);

    LayerPlan plan;
    plan.layers.resize ((size_t) t);

    for (int e = 0; e < (int) keys.size(); ++e)
    {
        const int r = velocityTagIndex (tags, keys[(size_t) e].velocityTag);
        int layer = r;

        if (distinct > t)
            layer = juce::roundToInt ((float) (t - 1) * ((float) r / (float) (distinct - 1)));

        layer = std::clamp (layer, 0, t - 1);
        plan.layers[(size_t) layer].push_back (e);
    }

    // The 1e-6 rms tolerance can make the order circular; a merge sort stays within range
    // whatever the comparator answers.
    for (auto& layer : plan.layers)
        std::stable_sort (layer.begin(), layer.end(),
                          [&] (int a, int b) { return compareLayerSamples (keys[(size_t) a], keys[(size_t) b]); });

    std::vector<float> means ((size_t) t, 0.0f);
    float maxMean = 0.0f;

    for (size_t i = 0; i < plan.layers.size(); ++i)
    {
        const auto& layer = plan.layers[i];
        float sum = 0.0f;

        for (int e : layer)
            sum += keys[(size_t) e].rms;

        means[i] = layer.empty() ? 0.0f : sum / (float) layer.size();
        maxMean = i == 0 ? means[i] : std::max (maxMean, means[i]);
    }

    plan.levels.resize ((size_t) t);

    for (size_t i = 0; i < plan.levels.size(); ++i)
        plan.levels[i] = maxMean > 1.0e-6f ? clampUnit (means[i] / maxMean) : 1.0f;

    return plan;
}

inline LayerPlan groupIntoLayers (const std::vector<GroupingKey>& keys)
{
    if (keys.empty())
        return {};

    const bool allTagged = std::all_of (keys.begin(), keys.end(), hasVelocityTag);
    return allTagged ? groupTagged (keys) : groupUntagged (keys);
}
} // namespace corvane
