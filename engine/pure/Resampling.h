#pragma once

// The linear-interpolation resampler that loading runs on every file whose rate is not the
// engine's.

#include <juce_audio_basics/juce_audio_basics.h>

#include "ResampleLinear.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane
{
/** Linear-interpolation resampler with positions in double; the output length uses the C
    library's round (halves away from zero). Samples past the last input repeat it. */
inline juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& source,
                                                double sourceRate,
                                                double targetRate)
{
    if (! (sourceRate > 0.0) || ! (targetRate > 0.0))
        return source;

    const double ratio = targetRate / sourceRate;
    const int n = source.getNumSamples();
    const int channels = source.getNumChannels();
    const double wanted = std::round ((double) n * ratio);
    const int m = wanted >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                     : std::max (1, (int) wanted);

    juce::AudioBuffer<float> out (channels, m);

    if (n <= 0)
    {
        out.clear();
        return out;
    }

    resampleLinear (source.getArrayOfReadPointers(), out.getArrayOfWritePointers(), channels, { ratio, n, m });
    return out;
}
} // namespace corvane
