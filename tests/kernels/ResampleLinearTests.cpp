#include "KernelCases.h"
#include "ResampleLinear.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace kernelcases;

// Every form against the plain form with values that tell the blend's arithmetic apart, input
// and output at every alignment, for ratios up and down, near 1, and beyond the range the AVX2
// form works its positions out in (the baseline form takes those). The sample analysis tests
// hold the forms against an independent one-sample-at-a-time form over many more rates.
TEST (ResampleLinearKernel, EveryFormEqualsThePlainFormBitForBit)
{
    const double ratios[] = { 48000.0 / 44100.0, 44100.0 / 48000.0, 96000.0 / 22050.0, 8000.0 / 96000.0, 1.0000125, 3.0, 1.0e-7, 2.0e6 };

    for (const auto isa : formsHere())
        for (const double ratio : ratios)
            for (const int n : counts())
                for (const int offset : offsets)
                {
                    const double wanted = std::max (1.0, std::round ((double) n * ratio));

                    if (n == 0 || wanted > 20000.0)
                        continue;

                    const int m = (int) wanted;
                    PlacedFloats in[2] = { { n, offset }, { n, (offset + 3) % 8 } };
                    PlacedFloats out[2] = { { m, offset }, { m, (offset + 1) % 8 } }, expected[2] = { { m, 0 }, { m, 0 } };

                    for (int c = 0; c < 2; ++c)
                        fillAwkward (in[c].data(), n, (std::uint32_t) (n * 7 + offset + c), 1.0e38f);

                    const float* x[2] = { in[0].data(), in[1].data() };
                    float* y[2] = { out[0].data(), out[1].data() };
                    float* z[2] = { expected[0].data(), expected[1].data() };
                    const corvane::ResampleLayout layout { ratio, n, m };

                    corvane::resampleLinear (x, y, 2, layout, isa);
                    corvane::resampleLinearPlain (x, z, 2, layout, 0, m);
                    ASSERT_TRUE (sameValues (y[0], z[0], m) && sameValues (y[1], z[1], m) && out[0].guardsIntact() && out[1].guardsIntact())
                        << nameOf (isa) << " ratio " << ratio << " n " << n << " offset " << offset;
                }
}
} // namespace
