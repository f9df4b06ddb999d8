#pragma once

// The instruction sets the kernels in this folder are built for, and the one this process runs.
//
// Every kernel has a plain form (one value at a time, the reference its tests hold every other
// form against bit for bit) and forms for two instruction sets: any x86-64 (SSE2) and AVX2 with
// FMA. Where the two forms run the same operations, their body is written once and compiled
// twice, once under CORVANE_AVX2_FORM; -ffp-contract=off keeps FMA out of code that does not ask
// for it by name, so both forms round alike. Lane order is part of the bits: forms that add in
// lanes add in the order their plain form does.

#if ! defined(__x86_64__) || ! (defined(__GNUC__) || defined(__clang__))
#error "The kernels are written for x86-64 with GCC or Clang."
#endif

namespace corvane
{
enum class Isa
{
    baseline, // any x86-64: SSE2
    avx2      // AVX2 with FMA
};

/** The set every kernel runs with in this process, unless a caller names one: AVX2 where the
    processor has AVX2 and FMA (and the environment does not say CORVANE_ISA=baseline). Decided
    once while the library loads, never on the audio thread (an ifunc resolver would run before
    the sanitizers' runtimes are ready). */
extern const Isa hostIsa;

/** Whether this processor can run a form built for the set (the baseline always). */
bool canRun (Isa) noexcept;

constexpr Isa everyIsa[] = { Isa::baseline, Isa::avx2 };
} // namespace corvane

/** Marks a kernel's AVX2 form: the function is compiled for AVX2 and FMA. */
#define CORVANE_AVX2_FORM __attribute__ ((target ("avx2,fma")))
