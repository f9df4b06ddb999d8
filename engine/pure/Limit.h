#pragma once

namespace corvane
{
/** value held within [lo, hi], written as "below lo gives lo, above hi gives hi, else value".
    The same comparisons as std::clamp, so a NaN passes through unchanged and -0 stays -0, but
    without its precondition lo <= hi (the bounds come from the signal in a few places). */
template <typename T>
constexpr T limit (T value, T lo, T hi) noexcept
{
    return value < lo ? lo : (hi < value ? hi : value);
}

static_assert (limit (-1.0f, 0.0f, 1.0f) == 0.0f && limit (2.0f, 0.0f, 1.0f) == 1.0f && limit (0.25f, 0.0f, 1.0f) == 0.25f);
static_assert (limit (0, 1, 5) == 1 && limit (9, 1, 5) == 5 && limit (3, 1, 5) == 3);
} // namespace corvane
