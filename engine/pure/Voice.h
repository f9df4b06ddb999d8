#pragma once

#include <cstdint>

namespace corvane
{
/** One playing sample, addressed by layer and sample index in the current set. */
struct Voice
{
    bool active = false;
    int position = 0;
    int length = 0;
    int delay = 0;
    float gain = 1.0f;
    std::uint64_t serial = 0;
    int layer = 0;
    int sample = 0;
};

constexpr int numVoices = 16;

/** Marsaglia's xorshift32; a zero state is replaced so the generator never sticks. */
inline std::uint32_t xorshift32 (std::uint32_t& state) noexcept
{
    std::uint32_t s = state == 0 ? 1831565813u : state;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    state = s;
    return s;
}

/** An index in 0..n-1 from the upper bits of n times a draw; no draw for n <= 1. */
inline int randomIndexFrom (std::uint32_t& state, int n) noexcept
{
    if (n <= 1)
        return 0;

    return (int) (((std::uint64_t) (std::uint32_t) n * (std::uint64_t) xorshift32 (state)) >> 32);
}

/** The round-robin seed: low 32 bits of the wall-clock milliseconds, mixed with the golden ratio. */
inline std::uint32_t randomSeedFromMilliseconds (std::int64_t millisecondsSince1970) noexcept
{
    return (std::uint32_t) (std::uint64_t) millisecondsSince1970 ^ 0x9E3779B9u;
}
} // namespace corvane
