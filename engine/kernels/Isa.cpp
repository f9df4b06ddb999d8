#include "Isa.h"

#include <cstdlib>
#include <cstring>

namespace corvane
{
bool canRun (Isa isa) noexcept
{
    if (isa == Isa::baseline)
        return true;

    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

namespace
{
/** CORVANE_ISA=baseline in the environment runs the baseline forms on any machine, so that the
    whole engine's output can be checked on them (the tests do). */
Isa chooseIsa() noexcept
{
    const char* asked = std::getenv ("CORVANE_ISA");
    const bool baselineAsked = asked != nullptr && std::strcmp (asked, "baseline") == 0;
    return ! baselineAsked && canRun (Isa::avx2) ? Isa::avx2 : Isa::baseline;
}
} // namespace

// Zero, the baseline, until it is set: a kernel called from another file's static initialiser
// still runs a form every processor has.
const Isa hostIsa = chooseIsa();
} // namespace corvane
