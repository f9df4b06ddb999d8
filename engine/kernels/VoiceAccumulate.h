#pragma once

#include "Isa.h"

namespace corvane
{
/** left/rightAccumulator[k] += source[k] * gain for k < count: one voice's run added to the
    chunk's voice sums. Every form does one multiply and one add per value, so the sums are the
    same bits on every machine. The accumulators do not overlap the sources. */
void accumulateVoiceRun (float* leftAccumulator, float* rightAccumulator,
                         const float* left, const float* right, float gain, int count, Isa = hostIsa) noexcept;

/** accumulateVoiceRun one value at a time, as written: the form every other must equal. */
void accumulateVoiceRunPlain (float* leftAccumulator, float* rightAccumulator,
                              const float* left, const float* right, float gain, int count) noexcept;
} // namespace corvane
