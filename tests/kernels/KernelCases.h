#pragma once

// What every kernel test runs: each form this machine can run (the baseline one on any machine),
// counts around every vector width and unrolling, every alignment of a vector, and values that
// tell arithmetic apart.

#include "FloatBits.h"
#include "Isa.h"

#include <cstdint>
#include <random>
#include <vector>

namespace kernelcases
{
/** Every form of a kernel this machine runs: the baseline one always, so it is checked even
    where the process itself runs the AVX2 one. */
inline std::vector<corvane::Isa> formsHere()
{
    std::vector<corvane::Isa> forms;

    for (const auto isa : corvane::everyIsa)
        if (corvane::canRun (isa))
            forms.push_back (isa);

    return forms;
}

inline const char* nameOf (corvane::Isa isa) { return isa == corvane::Isa::avx2 ? "avx2" : "baseline"; }

/** Empty, every count up to 40 (tails of 4-, 8- and 16-value steps), and runs around and past
    the engine's chunk of 256. */
inline std::vector<int> counts()
{
    std::vector<int> all;

    for (int n = 0; n <= 40; ++n)
        all.push_back (n);

    for (int n : { 63, 64, 65, 255, 256, 257, 1000, 4099 })
        all.push_back (n);

    return all;
}

/** Where data starts, in floats past a 64-byte boundary: every alignment of a 16- and 32-byte
    vector. */
constexpr int offsets[] = { 0, 1, 2, 3, 4, 5, 7 };

/** n floats starting offset floats past a 64-byte boundary, with guard values around them. */
class PlacedFloats
{
public:
    static constexpr float guard = 1234.5f;

    PlacedFloats (int n, int offset) :
        storage ((size_t) (n + offset + 32), guard), size (n)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (storage.data());
        const auto aligned = (64 - (int) (address % 64)) % 64 / (int) sizeof (float);
        start = storage.data() + aligned + offset;
    }

    float* data() noexcept { return start; }
    const float* data() const noexcept { return start; }
    float& operator[] (int i) noexcept { return start[i]; }

    /** Nothing written outside the n values. */
    bool guardsIntact() const noexcept
    {
        for (const float* p = storage.data(); p < storage.data() + storage.size(); ++p)
            if ((p < start || p >= start + size) && ! corvane::sameBits (*p, guard))
                return false;

        return true;
    }

private:
    std::vector<float> storage;
    float* start = nullptr;
    int size = 0;
};

/** Random values with those that tell arithmetic apart: both zeros, subnormals, values whose
    products and sums overflow (largest), the smallest normal, and ordinary ones. */
inline void fillAwkward (float* x, int n, std::uint32_t seed, float largest = 3.0e38f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

    for (int i = 0; i < n; ++i)
    {
        switch (random() % 8)
        {
            case 0:
                x[i] = 0.0f;
                break;
            case 1:
                x[i] = -0.0f;
                break;
            case 2:
                x[i] = unit (random) * 1.0e-39f;
                break;
            case 3:
                x[i] = unit (random) * largest;
                break;
            case 4:
                x[i] = (random() % 2 ? 1.0f : -1.0f) * 1.17549435e-38f;
                break;
            default:
                x[i] = unit (random);
                break;
        }
    }
}

/** The same bits in all n values. */
inline bool sameValues (const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (! corvane::sameBits (a[i], b[i]))
            return false;

    return true;
}
} // namespace kernelcases
