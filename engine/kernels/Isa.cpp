#include "Isa.h"

namespace corvane
{
bool canRun (Isa isa) noexcept
{
    if (isa == Isa::baseline)
        return true;

    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

const Isa hostIsa = canRun (Isa::avx2) ? Isa::avx2 : Isa::baseline;
} // namespace corvane
