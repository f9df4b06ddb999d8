/*
 * Runs corvane::mixChunk in every form this machine can run and compares it with mixChunkPlain,
 * bit for bit, on both the outputs and the returned peak. The first test sweeps counts,
 * alignments, channel layouts, gain sets and start peaks, and checks the guard values around each
 * output. The second sets up one NaN sample in a known channel and position and pins down how the
 * peak treats it.
 */
#include "KernelCases.h"
#include "Mix.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace kernelcases;

// Every form of the mix against the plain form: outputs and peak, over every count and
// alignment, mono (both dry channels one) and stereo, with and without the right output, for
// gains that zero, negate or overflow, from a start peak below and above what the chunk reaches.
TEST (MixKernel, EveryFormEqualsThePlainFormBitForBit)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Gains
    {
        float dry, mix, output;
    };
    // With dry values up to 3.0e38, the last set's output gain of 8.0e37 drives results to
    // infinity, and the set with output 1.0e-3 shrinks small values toward subnormals.
    const Gains gains[] = { { 1.0f, 0.0f, 1.0f }, { 0.3f, 0.7f, 1.9952623f }, { 0.0f, 1.0f, -1.0f }, { -0.0f, 2.5f, 1.0e-3f }, { 1.0f, 1.0f, 8.0e37f } };
    const float startPeaks[] = { 0.0f, 0.5f, inf };

    for (const auto isa : formsHere())
        for (const int n : counts())
            for (const int offset : offsets)
                for (const bool mono : { false, true })
                    for (const bool right : { true, false })
                    {
                        // The voice buffers sit 1 and 3 floats further on than the dry ones (mod
                        // 8), so the inputs never share one alignment: offset 7 puts the voices at
                        // offsets 0 and 2.
                        PlacedFloats dry[2] = { { n, offset }, { n, offset } }, voice[2] = { { n, (offset + 1) % 8 }, { n, (offset + 3) % 8 } };

                        for (int c = 0; c < 2; ++c)
                        {
                            fillAwkward (dry[c].data(), n, (std::uint32_t) (n * 31 + offset + c));
                            // The seeds mix in the count, offset and channel, so each case gets
                            // its own data; voice magnitudes are capped at 1e20.
                            fillAwkward (voice[c].data(), n, (std::uint32_t) (n * 37 + offset + c + 2), 1.0e20f);
                        }

                        // In mono, both dry pointers name the same buffer.
                        const float* dryRight = mono ? dry[0].data() : dry[1].data();

                        for (const auto& g : gains)
                            for (const float startPeak : startPeaks)
                            {
                                // Outputs are rebuilt for each gain and start peak, so their
                                // guards start intact; the reference outputs always sit at offset
                                // 0.
                                PlacedFloats out[2] = { { n, offset }, { n, offset } }, expected[2] = { { n, 0 }, { n, 0 } };
                                // When right is false, nullptr is passed as the right output and
                                // out[1]'s values are not compared; only its guards are.
                                const float peak = corvane::mixChunk (dry[0].data(), dryRight, voice[0].data(), voice[1].data(), n, g.dry, g.mix,
                                                                      g.output, out[0].data(), right ? out[1].data() : nullptr, startPeak, isa);
                                const float expectedPeak = corvane::mixChunkPlain (dry[0].data(), dryRight, voice[0].data(), voice[1].data(), n, g.dry,
                                                                                   g.mix, g.output, expected[0].data(), right ? expected[1].data() : nullptr,
                                                                                   startPeak);

                                // Every check is folded into one ASSERT_TRUE, so the first failing
                                // case stops the test and prints all of its parameters.
                                ASSERT_TRUE (corvane::sameBits (peak, expectedPeak) && sameValues (out[0].data(), expected[0].data(), n)
                                             && (! right || sameValues (out[1].data(), expected[1].data(), n)) && out[0].guardsIntact()
                                             && out[1].guardsIntact())
                                    << nameOf (isa) << " n " << n << " offset " << offset << (mono ? " mono" : " stereo")
                                    << (right ? "" : " without right output") << " gains " << g.dry << " " << g.mix << " " << g.output
                                    << " start peak " << startPeak;
                            }
                    }
}

TEST (MixKernel, ANaNOnTheRightDropsTheSampleFromThePeakOneOnTheLeftLeavesTheRight)
{
    // inf * 0 makes one channel's output NaN at one sample, in every lane position: the peak
    // takes std::max (|right|, |left|), which is NaN (and ignored) only where right is.
    constexpr float inf = std::numeric_limits<float>::infinity();

    for (const auto isa : formsHere())
        for (int at = 0; at < 9; ++at)
            for (int channel = 0; channel < 2; ++channel)
            {
                // With dry gain 1, mix 0 and output 1, each output equals its dry input: 0.25 on
                // the left at sample 3 and -0.5 on the right at sample 6. So the peak is 0.5
                // unless the -0.5 sample is lost.
                float dry[2][9] = {}, voice[2][9] = {}, out[2][9];
                dry[0][3] = 0.25f;
                dry[1][6] = -0.5f;
                // Nine positions reach past an eight-float vector into the tail.
                voice[channel][at] = inf;
                const float peak = corvane::mixChunk (dry[0], dry[1], voice[0], voice[1], 9, 1.0f, 0.0f, 1.0f, out[0], out[1], 0.0f, isa);
                const float expected = corvane::mixChunkPlain (dry[0], dry[1], voice[0], voice[1], 9, 1.0f, 0.0f, 1.0f, out[0], out[1], 0.0f);
                EXPECT_TRUE (corvane::sameBits (peak, expected)) << nameOf (isa) << " NaN at " << at << " in channel " << channel;
                // A NaN on the right at 6 drops the -0.5 and leaves 0.25 from the left at 3; every
                // other placement keeps 0.5.
                EXPECT_EQ (expected, at == 6 && channel == 1 ? 0.25f : 0.5f) << "the plain form's rule, NaN at " << at;
            }
}
} // namespace
