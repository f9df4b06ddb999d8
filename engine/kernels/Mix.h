#pragma once

// The output mix: the dry signal and the voices at the mix, then the output gain, and the
// output's peak.

#include "Isa.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
/** One output sample. */
inline float mixSample (float dry, float voice, float dryGain, float mix, float outputGain) noexcept
{
    return (dryGain * dry + voice * mix) * outputGain;
}

/** The output peak after a sample pair: std::max (|right|, |left|) unless that is NaN. */
inline float mixPeak (float peak, float left, float right) noexcept
{
    return std::max (peak, std::max (std::abs (right), std::abs (left)));
}

/** One chunk's mix: outL[i] (and outR[i] unless it is null) from mixSample of each channel's
    dry and voice samples, i < n; returns the peak after them (mixPeak from peak on). */
float mixChunk (const float* dryLeft, const float* dryRight, const float* voiceLeft, const float* voiceRight, int n,
                float dryGain, float mix, float outputGain, float* outL, float* outR, float peak, Isa = hostIsa) noexcept;

/** mixChunk one sample at a time: the form every other must equal bit for bit. */
float mixChunkPlain (const float* dryLeft, const float* dryRight, const float* voiceLeft, const float* voiceRight, int n,
                     float dryGain, float mix, float outputGain, float* outL, float* outR, float peak) noexcept;
} // namespace corvane
