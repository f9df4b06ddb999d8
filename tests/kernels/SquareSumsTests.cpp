#include "KernelCases.h"
#include "SquareSums.h"

#include <gtest/gtest.h>

namespace
{
using namespace kernelcases;

// Every form against the plain form, over every count and alignment (each buffer at another),
// from sums that already hold values, with squares that vanish into subnormals or overflow.
TEST (SquareSumsKernel, EveryFormEqualsThePlainFormBitForBit)
{
    for (const auto isa : formsHere())
        for (const int n : counts())
            for (const int offset : offsets)
                for (const float largest : { 1.0f, 1.0e20f })
                {
                    std::vector<PlacedFloats> buffers;
                    const float* x[8];

                    for (int b = 0; b < 8; ++b)
                    {
                        buffers.emplace_back (n, (offset + b) % 8);
                        fillAwkward (buffers.back().data(), n, (std::uint32_t) (n * 8 + b + offset * 101), largest);
                    }

                    for (int b = 0; b < 8; ++b)
                        x[b] = buffers[(size_t) b].data();

                    float sum[8], expected[8];
                    fillAwkward (sum, 8, (std::uint32_t) (n + offset), 1.0f);
                    std::copy (sum, sum + 8, expected);

                    corvane::addSquaresOfEight (x, sum, n, isa);
                    corvane::addSquaresOfEightPlain (x, expected, n);
                    ASSERT_TRUE (sameValues (sum, expected, 8)) << nameOf (isa) << " n " << n << " offset " << offset << " largest " << largest;
                }
}

} // namespace
