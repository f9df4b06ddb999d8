/*
 * Holds the magnitude check and the inline copy against their plain forms. allWithinMagnitude is
 * first given clean noise with a single bad value planted where the vector loop and its tail meet
 * it. It is then swept over every count, alignment and bound. copyNumbers<n> is checked for each n
 * from 0 to 20.
 */
#include "KernelCases.h"
#include "SampleValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using namespace kernelcases;

TEST (SampleValues, AllWithinMagnitudeFindsOneBadValueAnywhere)
{
    // One bad value at each place the vector loop and its tail can meet it, in clean noise, in
    // every form and the plain one.
    constexpr float limit = 1.0e6f;
    // Each of these fails the check: NaN, both infinities, the next float above the limit, and
    // twice the limit negated.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::nextafter (limit, 2.0f * limit), -2.0f * limit };
    // The lambda expects agreement with the plain form and returns the form's own answer, so the
    // caller can also check that the answer is right.
    const auto check = [] (corvane::Isa isa, const float* x, int count, float bound) {
        const bool answer = corvane::allWithinMagnitude (x, count, bound, isa);
        EXPECT_EQ (answer, corvane::allWithinMagnitudePlain (x, count, bound)) << nameOf (isa) << " disagrees with the plain form";
        return answer;
    };

    for (const auto isa : formsHere())
    {
        for (int count : { 1, 3, 15, 16, 17, 33, 100 })
        {
            std::mt19937 rng ((std::uint32_t) count);
            std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
            std::vector<float> clean ((size_t) count);
            std::generate (clean.begin(), clean.end(), [&] { return dist (rng); });
            // Both plus and minus the limit are put in clean data and must pass, so a magnitude
            // equal to the bound counts as within.
            clean[(size_t) count / 2] = limit;
            clean[0] = -limit;
            EXPECT_TRUE (check (isa, clean.data(), count, limit)) << count;

            // The positions clamp to the last index, so small counts repeat one: for count 3 they
            // are 0, 1, 2, 2, 2. Positions 0 and count/2 overwrite the planted limits.
            for (int at : { 0, count / 2, count - 1, std::min (15, count - 1), std::min (16, count - 1) })
                for (float value : bad)
                {
                    auto dirty = clean;
                    dirty[(size_t) at] = value;
                    EXPECT_FALSE (check (isa, dirty.data(), count, limit)) << nameOf (isa) << " " << value << " at " << at << " of " << count;
                }
        }

        // A zero count with a null pointer must answer true.
        EXPECT_TRUE (check (isa, nullptr, 0, limit));
    }
}

TEST (SampleValues, EveryFormOfTheMagnitudeCheckAnswersAsThePlainForm)
{
    // Subnormals, both zeros and values either side of the bound (or all within it), at every
    // count and alignment.
    for (const auto isa : formsHere())
        for (const int n : counts())
            for (const int offset : offsets)
                for (const float bound : { 1.0e6f, 1.0f, 0.0f })
                    for (const bool within : { false, true })
                    {
                        PlacedFloats x (n, offset);
                        // Magnitudes up to 2.0e6 reach past the largest bound, 1.0e6.
                        fillAwkward (x.data(), n, (std::uint32_t) (n * 3 + offset), 2.0e6f);

                        // With within set, values are clamped into the bound; at bound 0,
                        // positives become +0 and negatives -0.
                        for (int i = 0; within && i < n; ++i)
                            x[i] = std::clamp (x[i], -bound, bound);

                        EXPECT_EQ (corvane::allWithinMagnitude (x.data(), n, bound, isa), corvane::allWithinMagnitudePlain (x.data(), n, bound))
                            << nameOf (isa) << " n " << n << " offset " << offset << " bound " << bound << (within ? " within" : "");
                    }
}

namespace
{
// The inline copy at one count: every alignment, NaNs of both signs every third value.
template <int n>
void checkCopyNumbers()
{
    for (const int offset : offsets)
    {
        // into and expected start with the same values, so whatever copyNumbers leaves of the
        // destination is judged against what the plain form leaves.
        PlacedFloats from (n, offset), into (n, offset), expected (n, offset);
        fillAwkward (from.data(), n, (std::uint32_t) (n * 7 + offset));
        fillAwkward (into.data(), n, (std::uint32_t) (n * 5 + offset + 1));

        // NaNs go at indices 0, 3, 6 and onward, alternating in sign: +NaN at 0, -NaN at 3.
        for (int i = 0; i < n; i += 3)
            from[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::quiet_NaN();

        for (int i = 0; i < n; ++i)
            expected[i] = into[i];

        corvane::copyNumbers<n> (into.data(), from.data());
        corvane::copyNumbersPlain (expected.data(), from.data(), n);
        EXPECT_TRUE (sameValues (into.data(), expected.data(), n)) << "n " << n << " offset " << offset;
        EXPECT_TRUE (into.guardsIntact()) << "n " << n << " offset " << offset;
    }
}

// The fold expression instantiates and runs checkCopyNumbers once for each n in the sequence.
template <int... n>
void checkCopyNumbersAt (std::integer_sequence<int, n...>)
{
    (checkCopyNumbers<n>(), ...);
}
} // namespace

TEST (SampleValues, CopyNumbersCopiesTheNumbersAndKeepsTheValueUnderANaN)
{
    // The sequence gives the counts 0 to 20.
    checkCopyNumbersAt (std::make_integer_sequence<int, 21>());
}
