#pragma once

#include "Limit.h"

#include <cmath>

namespace corvane
{
/** Shapes a normalised hit position x by the curve c: positive curves lift soft hits,
    negative curves push them down. Shared by the engine and the editor's curve panel. */
inline float applyVelocityCurve (float x, float c) noexcept
{
    x = limit (x, 0.0f, 1.0f);
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);

    if (std::abs (c) < 0.0001f)
        return x;

    const float p = 4.0f * std::abs (c) + 1.0f;

    if (c > 0.0f)
        return 1.0f - std::pow (1.0f - x, p);

    return std::pow (x, p);
}
} // namespace corvane
