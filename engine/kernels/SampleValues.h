#pragma once

// Checks on decoded sample values.

#include "Isa.h"

namespace corvane
{
/** True when every value is a number of magnitude at most limit (a NaN is not). */
bool allWithinMagnitude (const float* x, int count, float limit, Isa = hostIsa) noexcept;

/** allWithinMagnitude one value at a time: the form every other must answer alike. */
bool allWithinMagnitudePlain (const float* x, int count, float limit) noexcept;
} // namespace corvane
