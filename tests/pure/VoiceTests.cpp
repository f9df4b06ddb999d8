/*
 * Checks the random helpers. xorshift32 advances its state in place with shifts 13, 17 and 5, and
 * a zero state restarts from a fixed seed. randomIndexFrom maps one draw into [0, n) by a 64-bit
 * multiply and shift. The seed XORs the low 32 bits of a millisecond count with 0x9E3779B9.
 */
#include "Voice.h"

#include <gtest/gtest.h>

using corvane::randomIndexFrom;
using corvane::xorshift32;

TEST (RandomGenerator, XorshiftFollowsTheThirteenSeventeenFiveSequence)
{
    std::uint32_t state = 1;
    // From 1: 1 ^ (1 << 13) = 8193; 8193 >> 17 is 0, which changes nothing; then 8193 ^ (8193 <<
    // 5) = 0x2001 ^ 0x40020 = 270369.
    EXPECT_EQ (xorshift32 (state), 270369u);
    EXPECT_EQ (state, 270369u);
    EXPECT_EQ (xorshift32 (state), 67634689u);
    EXPECT_EQ (xorshift32 (state), 2647435461u);

    // A zero state would stick at zero: it restarts from a fixed seed instead.
    std::uint32_t zero = 0;
    std::uint32_t seed = 1831565813u;
    EXPECT_EQ (xorshift32 (zero), xorshift32 (seed));
}

TEST (RandomGenerator, IndexIsTheHighWordOfCountTimesDrawAndDrawsNothingBelowTwo)
{
    std::uint32_t state = 0xDEADBEEFu;
    std::uint32_t copy = state;

    for (int n : { 2, 3, 7, 128 })
    {
        const std::uint64_t draw = xorshift32 (copy);
        // With n = 2 the index is the top bit of the draw, so it is 0 or 1.
        EXPECT_EQ (randomIndexFrom (state, n), (int) (((std::uint64_t) n * draw) >> 32));
        EXPECT_EQ (state, copy);
    }

    for (int n : { 1, 0, -5 })
    {
        // Counts below two return 0 and leave the state unchanged.
        EXPECT_EQ (randomIndexFrom (state, n), 0);
        EXPECT_EQ (state, copy);
    }
}

TEST (RandomGenerator, SeedMixesTheLowWordOfTheMillisecondsWithTheGoldenRatio)
{
    EXPECT_EQ (corvane::randomSeedFromMilliseconds (0), 0x9E3779B9u);
    EXPECT_EQ (corvane::randomSeedFromMilliseconds (1), 0x9E3779B8u);
    // 0x100000005 has low word 5, and 5 ^ 0x9E3779B9 = 0x9E3779BC; the high word is dropped.
    EXPECT_EQ (corvane::randomSeedFromMilliseconds (0x100000005LL), 0x9E3779BCu);
}
