#pragma once

// The dense drum track every dense benchmark plays, in process and through the VST3 bundle, so
// both measure the same input. No engine code: the VST3 driver links only the host.

#include <cmath>
#include <cstdint>
#include <vector>

namespace benchscenarios
{
constexpr double benchRate = 48000.0;

constexpr int hitSamples = (int) (benchRate * 0.03);

/** One 30 ms burst of decaying noise, the shape every hit of the drum track has. */
inline void addHit (std::vector<float>& signal, int start, float peak, std::uint32_t& seed)
{
    for (int i = 0; i < hitSamples && start + i < (int) signal.size(); ++i)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const float noise = (float) seed / 4294967295.0f * 2.0f - 1.0f;
        signal[(size_t) (start + i)] += peak * (float) std::exp (-i / (benchRate * 0.006)) * noise;
    }
}

/** Ten seconds of decaying noise hits every 50 ms with varying strength: all 16 voices busy. */
inline std::vector<float> drumTrack()
{
    const int length = (int) (benchRate * 10.0);
    std::vector<float> signal ((size_t) length, 0.0f);
    std::uint32_t seed = 12345;
    const int spacing = (int) (benchRate * 0.05);

    for (int start = spacing, n = 0; start < length; start += spacing, ++n)
        addHit (signal, start, 0.3f + 0.6f * (float) ((n * 7) % 10) / 10.0f, seed);

    return signal;
}
} // namespace benchscenarios
