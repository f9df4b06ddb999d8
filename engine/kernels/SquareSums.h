#pragma once

// The loudness measure's running sums of squares, eight samples at once.

#include "Isa.h"

namespace corvane
{
/** sum[b] += x[b][i] * x[b][i] for i in [0, count) and each of eight buffers b: every sum one
    float, its additions in sample order, so each has the bits of summing its buffer alone. */
void addSquaresOfEight (const float* const* x, float* sum, int count, Isa = hostIsa) noexcept;

/** addSquaresOfEight one value at a time: the form every other must equal bit for bit. */
void addSquaresOfEightPlain (const float* const* x, float* sum, int count) noexcept;
} // namespace corvane
