#pragma once

// The two loops a settled silent block is made of: the scan that proves its input is silence,
// and the fill of its output.

#include "Isa.h"

namespace corvane
{
/** Every sample of every channel is +0. A -0 is not: it can leave a -0 in a filter's state.
    Stops at the first 64 samples that hold anything else. */
bool allPositiveZero (const float* const* channels, int channelCount, int count, Isa = hostIsa) noexcept;

/** allPositiveZero one value at a time: the form every other must answer alike. */
bool allPositiveZeroPlain (const float* const* channels, int channelCount, int count) noexcept;

/** out[i] = value for i < count. */
void fillSamples (float* out, int count, float value, Isa = hostIsa) noexcept;

/** fillSamples one value at a time. */
void fillSamplesPlain (float* out, int count, float value) noexcept;
} // namespace corvane
