#pragma once

// Which instruction sets the processor offers, for the loops that are built twice (with AVX
// encodings and without). Decided once while the library loads, never on the audio thread; an
// ifunc resolver would run before the sanitizers' runtimes are ready.

namespace corvane::cpu
{
namespace detail
{
inline bool supports (bool avx2, bool fma, bool avx) noexcept
{
    __builtin_cpu_init();
    return (! avx2 || __builtin_cpu_supports ("avx2")) && (! fma || __builtin_cpu_supports ("fma"))
           && (! avx || __builtin_cpu_supports ("avx"));
}
} // namespace detail

inline const bool hasAvx = detail::supports (false, false, true);
inline const bool hasAvx2 = detail::supports (true, false, false);
inline const bool hasAvx2AndFma = detail::supports (true, true, false);
} // namespace corvane::cpu
