#pragma once

#include <cstdint>
#include <cstring>

namespace corvane
{
/** The float's bit pattern: what "unchanged" and "the same" mean wherever results must match bit
    for bit (+0 and -0 differ, a NaN equals itself). */
inline std::uint32_t bitsOf (float v) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

inline bool sameBits (float a, float b) noexcept { return bitsOf (a) == bitsOf (b); }
} // namespace corvane
