#include "VoiceAccumulate.h"

#include "CpuFeatures.h"

namespace corvane
{
namespace
{
// The same loop twice: the compiler vectorises it eight values wide with AVX2 and four wide
// without. No FMA either way: contraction would change the bits.
__attribute__ ((target ("avx2"))) void accumulateAvx2 (float* __restrict leftAccumulator, float* __restrict rightAccumulator,
                                                       const float* __restrict left, const float* __restrict right, float gain, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        leftAccumulator[k] += left[k] * gain;
        rightAccumulator[k] += right[k] * gain;
    }
}

void accumulateBaseline (float* __restrict leftAccumulator, float* __restrict rightAccumulator,
                         const float* __restrict left, const float* __restrict right, float gain, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        leftAccumulator[k] += left[k] * gain;
        rightAccumulator[k] += right[k] * gain;
    }
}

} // namespace

void accumulateVoiceRun (float* leftAccumulator, float* rightAccumulator,
                         const float* left, const float* right, float gain, int count) noexcept
{
    if (cpu::hasAvx2)
        accumulateAvx2 (leftAccumulator, rightAccumulator, left, right, gain, count);
    else
        accumulateBaseline (leftAccumulator, rightAccumulator, left, right, gain, count);
}
} // namespace corvane
