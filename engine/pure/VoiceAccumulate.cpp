#include "VoiceAccumulate.h"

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

// Decided once while the library loads, never on the audio thread (an ifunc resolver would run
// before the sanitizers' runtimes are ready).
const bool cpuHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace

void accumulateVoiceRun (float* leftAccumulator, float* rightAccumulator,
                         const float* left, const float* right, float gain, int count) noexcept
{
    if (cpuHasAvx2)
        accumulateAvx2 (leftAccumulator, rightAccumulator, left, right, gain, count);
    else
        accumulateBaseline (leftAccumulator, rightAccumulator, left, right, gain, count);
}
} // namespace corvane
