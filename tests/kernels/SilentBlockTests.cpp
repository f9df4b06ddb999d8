/*
 * Checks the silence scan and the fill in each form against their plain forms. allPositiveZero
 * must accept two channels of +0 and reject any single breaker at any position in either channel.
 * Its channel count must also stop it from reading further channels. fillSamples must write
 * exactly n copies of the value and leave the guards around them untouched.
 */
#include "KernelCases.h"
#include "SilentBlock.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kernelcases;

TEST (SilentBlockKernel, TheScanFindsOneNonZeroSampleAnywhereInAnyChannel)
{
    // Silence is +0 only: -0, the smallest subnormal and a NaN each break it, wherever they fall
    // (in the 64-sample steps, the 16-sample steps or the tail), on the first or the second channel.
    const float breakers[] = { -0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::quiet_NaN(), 1.0f };

    for (const auto isa : formsHere())
        for (const int n : counts())
            for (const int offset : { 0, 1, 3 })
            {
                PlacedFloats left (n, offset), right (n, offset);
                // PlacedFloats starts filled with its guard value, so the n values must be zeroed
                // first.
                for (int i = 0; i < n; ++i)
                    left[i] = right[i] = 0.0f;

                const float* channels[] = { left.data(), right.data() };
                EXPECT_TRUE (corvane::allPositiveZero (channels, 2, n, isa)) << nameOf (isa) << " n " << n;

                // Past 70 samples, every 13th position is tried: 316 positions for 4099.
                for (int at = 0; at < n; at += (n > 70 ? 13 : 1))
                    for (const float breaker : breakers)
                        for (auto* channel : { &left, &right })
                        {
                            (*channel)[at] = breaker;
                            // The breaker is set back to +0 after each check, so only one non-zero
                            // sample is present at a time.
                            EXPECT_FALSE (corvane::allPositiveZero (channels, 2, n, isa))
                                << nameOf (isa) << " n " << n << " at " << at << " value " << breaker;
                            EXPECT_EQ (corvane::allPositiveZero (channels, 2, n, isa), corvane::allPositiveZeroPlain (channels, 2, n));
                            (*channel)[at] = 0.0f;
                        }

                // The channel count bounds the scan: a non-zero second channel is not read for one.
                if (n > 0)
                {
                    // This sample stays set, but the buffers are rebuilt for the next offset.
                    right[n - 1] = 1.0f;
                    EXPECT_TRUE (corvane::allPositiveZero (channels, 1, n, isa));
                }
            }
}

TEST (SilentBlockKernel, EveryFormFillsExactlyTheCountWithTheValue)
{
    for (const auto isa : formsHere())
        for (const int n : counts())
            for (const int offset : offsets)
                for (const float value : { 0.0f, -0.0f, 0.25f, std::numeric_limits<float>::denorm_min() })
                {
                    // Both buffers share the offset, and each is filled by its own form.
                    PlacedFloats out (n, offset), expected (n, offset);
                    corvane::fillSamples (out.data(), n, value, isa);
                    corvane::fillSamplesPlain (expected.data(), n, value);
                    EXPECT_TRUE (sameValues (out.data(), expected.data(), n)) << nameOf (isa) << " n " << n << " offset " << offset;
                    EXPECT_TRUE (out.guardsIntact()) << nameOf (isa) << " n " << n << " offset " << offset;
                }
}
