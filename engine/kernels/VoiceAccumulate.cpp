/*
 * Adds one voice's run, scaled by a gain, into the chunk's left and right accumulators. The AVX2
 * and baseline forms both call the same inline body, so they differ only in how it is encoded.
 * accumulateVoiceRun picks one of them on each call from the isa argument. The plain loop beside
 * them is the reference the other forms must match.
 */
#include "VoiceAccumulate.h"

namespace corvane
{
namespace
{
// The compiler vectorises this eight values wide in the AVX2 form and four wide in the baseline
// one. No FMA either way: contraction would change the bits.
[[gnu::always_inline]] inline void accumulateBody (float* __restrict leftAccumulator, float* __restrict rightAccumulator,
                                                   const float* __restrict left, const float* __restrict right, float gain,
                                                   int count) noexcept
{
    // The __restrict parameters let the compiler vectorise without checking for overlap, so
    // buffers that overlap would break that promise.
    for (int k = 0; k < count; ++k)
    {
        leftAccumulator[k] += left[k] * gain;
        rightAccumulator[k] += right[k] * gain;
    }
}

CORVANE_AVX2_FORM void accumulateAvx2 (float* leftAccumulator, float* rightAccumulator, const float* left, const float* right,
                                       float gain, int count) noexcept
{
    accumulateBody (leftAccumulator, rightAccumulator, left, right, gain, count);
}

void accumulateBaseline (float* leftAccumulator, float* rightAccumulator, const float* left, const float* right, float gain,
                         int count) noexcept
{
    accumulateBody (leftAccumulator, rightAccumulator, left, right, gain, count);
}
} // namespace

void accumulateVoiceRun (float* leftAccumulator, float* rightAccumulator,
                         const float* left, const float* right, float gain, int count, Isa isa) noexcept
{
    // Every Isa value other than avx2 takes the baseline form.
    if (isa == Isa::avx2)
        accumulateAvx2 (leftAccumulator, rightAccumulator, left, right, gain, count);
    else
        accumulateBaseline (leftAccumulator, rightAccumulator, left, right, gain, count);
}

void accumulateVoiceRunPlain (float* leftAccumulator, float* rightAccumulator,
                              const float* left, const float* right, float gain, int count) noexcept
{
    // When count is zero or less, no value is touched, the same as in the dispatched forms.
    for (int k = 0; k < count; ++k)
    {
        leftAccumulator[k] = leftAccumulator[k] + left[k] * gain;
        rightAccumulator[k] = rightAccumulator[k] + right[k] * gain;
    }
}
} // namespace corvane
