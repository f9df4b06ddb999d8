#pragma once

// The largest of a run of values above a peak, as a one-at-a-time `if (v > peak) peak = v` leaves it.

#include "Isa.h"

namespace corvane
{
/** The peak that `if (v > peak) peak = v` leaves after n values in order, a vector at a time.
    The same bits whenever peak is not below zero (or is NaN): then only values above it count,
    all of them positive, so which of two equal ones is taken cannot show. A negative peak takes
    the plain form. */
float largestAbove (float peak, const float* values, int n, Isa = hostIsa) noexcept;

/** largestAbove one value at a time: the form every other must equal bit for bit. */
float largestAbovePlain (float peak, const float* values, int n) noexcept;
} // namespace corvane
