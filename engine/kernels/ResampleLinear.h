#pragma once

// Linear interpolation between a sample's frames at another rate: the resampler's work.

#include "Isa.h"

namespace corvane
{
struct ResampleLayout
{
    double ratio = 1.0; // output rate / input rate
    int inputFrames = 0;
    int outputFrames = 0;
};

/** Output frames [0, outputFrames) of every channel, each exactly as resampleLinearPlain works it
    out. inputFrames is at least 1. */
void resampleLinear (const float* const* x, float* const* y, int channels, const ResampleLayout&, Isa = hostIsa) noexcept;

/** Output frames [from, to) of every channel, one position at a time exactly as written: pos =
    k / ratio in double, both indices clamped to the last input, the fraction rounded to float and
    the blend in float. A NaN position gives index 0. The form every other must equal bit for bit. */
void resampleLinearPlain (const float* const* x, float* const* y, int channels, const ResampleLayout&, int from, int to) noexcept;

/** The AVX2 form works positions out without a division, which needs normal numbers throughout:
    a ratio (and its reciprocal) far from the ends of the double range, as every real pair of
    sample rates gives. Other ratios take the baseline form. */
inline bool divisionFreeFormHolds (double ratio) noexcept { return ratio > 1.0e-6 && ratio < 1.0e6; }

/** quotient[i] = k[i] / ratio for i below count rounded down to a multiple of four, as the AVX2
    form works positions out (the tests hold it against the division). Needs canRun (Isa::avx2)
    and divisionFreeFormHolds (ratio). */
void divideWithoutDivision (const double* k, double* quotient, int count, double ratio) noexcept;
} // namespace corvane
