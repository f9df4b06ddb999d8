#pragma once

#include <juce_core/juce_core.h>

#include "Limit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane
{
/** Where a shaped hit position x (0..1) falls among the velocity layers. */
struct LayerPosition
{
    float q = 0.0f; // continuous position, 0..top
    int index = 0;  // nearest layer, ties to even
    int top = 0;    // highest layer index
};

inline LayerPosition layerPositionFor (float x, int numLayers) noexcept
{
    LayerPosition p;
    p.top = std::max (numLayers - 1, 0);
    p.q = (float) p.top * x;
    p.index = std::clamp (juce::roundToInt ((double) p.q), 0, p.top);
    return p;
}

/** Gain factor that moves the chosen layer's level to the level interpolated between the
    layers either side of q; 1 when the chosen layer's level is too small to divide by. */
inline float levelInterpolationRatio (const std::vector<float>& levels, const LayerPosition& p) noexcept
{
    int lo = (int) std::floor (p.q);
    int hi = 0;

    if (lo < 0)
    {
        lo = 0;
        hi = std::min (1, p.top);
    }
    else
    {
        lo = std::min (p.top, lo);
        hi = std::min (p.top, lo + 1);
    }

    float f = p.q - (float) lo;
    f = limit (f, 0.0f, 1.0f);

    if (! (levels[(size_t) p.index] > 0.0001f))
        return 1.0f;

    const float ratio = ((levels[(size_t) hi] - levels[(size_t) lo]) * f + levels[(size_t) lo]) / levels[(size_t) p.index];
    return ratio < 0.35f ? 0.35f : std::min (ratio, 2.5f);
}

/** The nearest layer that has samples, the lower neighbour first at equal distance; -1 when
    none has. hasSamples (int layer) -> bool. */
template <typename HasSamples>
int nearestLoadedLayer (int layer, int numLayers, HasSamples&& hasSamples)
{
    if (numLayers <= 0)
        return -1;

    layer = std::clamp (layer, 0, numLayers - 1);

    if (hasSamples (layer))
        return layer;

    for (int d = 1; d < numLayers; ++d)
    {
        if (layer - d >= 0 && hasSamples (layer - d))
            return layer - d;

        if (layer + d < numLayers && hasSamples (layer + d))
            return layer + d;
    }

    return -1;
}
} // namespace corvane
