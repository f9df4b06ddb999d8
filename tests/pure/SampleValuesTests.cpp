/*
 * Checks allWithinMagnitude on one channel of seeded noise. Values of exactly plus or minus the
 * limit must pass. A single NaN, infinity or value beyond the limit must fail wherever it lands.
 */
#include "SampleBuffers.h"
#include "SampleValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using testbuffers::bufferOf;
using testbuffers::noiseBuffer;

TEST (SampleValues, AllWithinMagnitudeFindsOneBadValueAnywhere)
{
    // One bad value at each place the vector loop and its tail can meet it, in clean noise.
    constexpr float limit = 1.0e6f;
    // The fourth value is the next float above the limit, so the bound includes the limit itself
    // and excludes anything past it.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::nextafter (limit, 2.0f * limit), -2.0f * limit };

    // The counts straddle 16 and 32, so the bad value can fall inside a full block or in the
    // leftover samples.
    for (int count : { 1, 3, 15, 16, 17, 33, 100 })
    {
        auto clean = noiseBuffer (1, count, (std::uint32_t) count);
        clean.setSample (0, count / 2, limit);
        clean.setSample (0, 0, -limit);
        EXPECT_TRUE (corvane::allWithinMagnitude (clean.getReadPointer (0), count, limit)) << count;

        // std::min keeps positions 15 and 16 inside short buffers. For example, count 3 tries
        // positions 0, 1, 2, 2 and 2.
        for (int at : { 0, count / 2, count - 1, std::min (15, count - 1), std::min (16, count - 1) })
            for (float value : bad)
            {
                // Each bad value goes into a fresh copy, so only one sample differs from the clean
                // buffer.
                auto dirty = clean;
                dirty.setSample (0, at, value);
                EXPECT_FALSE (corvane::allWithinMagnitude (dirty.getReadPointer (0), count, limit))
                    << value << " at " << at << " of " << count;
            }
    }

    // An empty range passes even with a null pointer.
    EXPECT_TRUE (corvane::allWithinMagnitude (nullptr, 0, limit));
}
