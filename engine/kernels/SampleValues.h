#pragma once

// Checks on sample and parameter values.

#include "Isa.h"

namespace corvane
{
/** True when every value is a number of magnitude at most limit (a NaN is not). */
bool allWithinMagnitude (const float* x, int count, float limit, Isa = hostIsa) noexcept;

/** allWithinMagnitude one value at a time: the form every other must answer alike. */
bool allWithinMagnitudePlain (const float* x, int count, float limit) noexcept;

/** into[i] = from[i] for i < count, except where from[i] is a NaN: there into[i] keeps its value. */
void copyNumbers (float* into, const float* from, int count, Isa = hostIsa) noexcept;

/** copyNumbers one value at a time. */
void copyNumbersPlain (float* into, const float* from, int count) noexcept;
} // namespace corvane
