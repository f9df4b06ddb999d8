/*
 * Compares two kernels with their plain forms by their bits (bitsOf), so NaNs and the sign of zero
 * count. The first test covers largestAbove over random counts and values in every form. The
 * second covers the AVX2 range over a group of sixteen DetectorEnvelopes.
 */
#include "EnvelopeRange.h"
#include "FloatBits.h"
#include "KernelCases.h"
#include "Peaks.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

using namespace kernelcases;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
const float notANumber = std::numeric_limits<float>::quiet_NaN();
// 0.25 is listed twice, so it is drawn more often; NaN appears with both signs.
const float awkward[] = { 0.0f, -0.0f, 1e-30f, 0.25f, 0.25f, 1.0f, 4.0f, inf, -inf, notANumber, -notANumber, -0.5f };
} // namespace

TEST (PeaksKernel, EveryFormLeavesThePeakThePlainFormLeaves)
{
    // Whatever the peak, NaN and zeros of either sign included, at counts around every step.
    for (const auto isa : formsHere())
    {
        std::mt19937 random (5);

        for (int round = 0; round < 2000; ++round)
        {
            // The first 100 rounds take counts 0 to 99 in order, and the rest take random counts
            // from 1 to 80.
            const int n = round < 100 ? round : 1 + (int) (random() % 80);
            std::vector<float> v ((size_t) n);

            for (auto& x : v)
                x = random() % 3 == 0 ? awkward[random() % std::size (awkward)] : std::uniform_real_distribution<float> (0.0f, 2.0f) (random);

            // The starting peak may itself be NaN, a signed zero or negative.
            const float peak = std::array<float, 6> { 0.0f, -0.0f, 0.5f, notANumber, -1.0f, 3.0f }[random() % 6];
            ASSERT_EQ (corvane::bitsOf (corvane::largestAbove (peak, v.data(), n, isa)),
                       corvane::bitsOf (corvane::largestAbovePlain (peak, v.data(), n)))
                << nameOf (isa) << " round " << round;
        }
    }
}

TEST (EnvelopeRangeKernel, TheGroupOfSixteenHasThePlainFormsRange)
{
    // Only the AVX2 function is compared here, so the test cannot run without AVX2.
    if (! corvane::canRun (corvane::Isa::avx2))
        GTEST_SKIP() << "no AVX2 here: the scan uses the plain form only";

    std::mt19937 random (7);

    for (int round = 0; round < 2000; ++round)
    {
        std::vector<corvane::DetectorEnvelopes> e (16);

        // Each envelope's third field is always NaN; the others mix awkward and ordinary values.
        for (auto& x : e)
            x = { awkward[random() % std::size (awkward)], random() % 2 ? awkward[random() % std::size (awkward)] : std::uniform_real_distribution<float> (0.0f, 2.0f) (random),
                  notANumber, awkward[random() % std::size (awkward)] };

        const auto a = corvane::fastEnvelopeBitRangeOfSixteenAvx2 (e.data());
        const auto b = corvane::fastEnvelopeBitRangePlain (e.data(), 16);
        // Only lowest and highest are compared.
        ASSERT_TRUE (a.lowest == b.lowest && a.highest == b.highest) << "round " << round;
    }
}
