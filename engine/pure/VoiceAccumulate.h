#pragma once

namespace corvane
{
/** left/rightAccumulator[k] += source[k] * gain for k < count: one voice's run added to the
    chunk's voice sums. Built for AVX2 and for the baseline, picked at load time; both do one
    multiply and one add per value, so the sums are the same bits on every machine. */
void accumulateVoiceRun (float* leftAccumulator, float* rightAccumulator,
                         const float* left, const float* right, float gain, int count) noexcept;
} // namespace corvane
