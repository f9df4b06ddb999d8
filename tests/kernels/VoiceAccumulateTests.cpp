#include "KernelCases.h"
#include "VoiceAccumulate.h"

#include <gtest/gtest.h>

namespace
{
using namespace kernelcases;

// Every form against the plain form over every count and alignment of sums and sources (they
// need not share one), for gains that zero, negate, shrink into subnormals or overflow, added to
// sums that already hold values.
TEST (VoiceAccumulateKernel, EveryFormEqualsThePlainFormBitForBit)
{
    const float gains[] = { 1.0f, 0.0f, -0.0f, 0.7071f, -2.5f, 1.0e-30f, 3.0e10f };

    for (const auto isa : formsHere())
        for (const int n : counts())
            for (const int offset : offsets)
                for (const float gain : gains)
                {
                    PlacedFloats source[2] = { { n, (offset + 2) % 8 }, { n, (offset + 5) % 8 } };
                    PlacedFloats sums[2] = { { n, offset }, { n, offset } }, expected[2] = { { n, 0 }, { n, 0 } };

                    for (int c = 0; c < 2; ++c)
                    {
                        fillAwkward (source[c].data(), n, (std::uint32_t) (n * 13 + offset + c), 1.0e30f);
                        fillAwkward (sums[c].data(), n, (std::uint32_t) (n * 17 + offset + c + 4));
                        std::copy (sums[c].data(), sums[c].data() + n, expected[c].data());
                    }

                    corvane::accumulateVoiceRun (sums[0].data(), sums[1].data(), source[0].data(), source[1].data(), gain, n, isa);
                    corvane::accumulateVoiceRunPlain (expected[0].data(), expected[1].data(), source[0].data(), source[1].data(), gain, n);

                    ASSERT_TRUE (sameValues (sums[0].data(), expected[0].data(), n) && sameValues (sums[1].data(), expected[1].data(), n)
                                 && sums[0].guardsIntact() && sums[1].guardsIntact())
                        << nameOf (isa) << " n " << n << " offset " << offset << " gain " << gain;
                }
}
} // namespace
