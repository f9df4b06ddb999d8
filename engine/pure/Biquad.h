#pragma once

#include "FloatBits.h"

#include <juce_dsp/juce_dsp.h>

namespace corvane
{
/** A second-order section with exactly the arithmetic of juce::dsp::IIR::Filter<float>'s
    processSample (transposed direct form II, same operation order), but inline and with its
    coefficients held by value, so the per-sample loop pays no call, check or indirection. */
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s0 = 0.0f, s1 = 0.0f;

    /** Takes a second-order design; the state is kept, as when a JUCE filter's coefficients are replaced. */
    void setCoefficients (const juce::dsp::IIR::Coefficients<float>& design) noexcept
    {
        jassert (design.getFilterOrder() == 2);
        const float* c = design.getRawCoefficients();
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
        a1 = c[3];
        a2 = c[4];
    }

    void reset() noexcept
    {
        s0 = 0.0f;
        s1 = 0.0f;
    }

    float process (float x) noexcept
    {
        const float y = (b0 * x) + s0;
        s0 = (b1 * x) - (a1 * y) + s1;
        s1 = (b2 * x) - (a2 * y);
        return y;
    }

    /** Coefficients and state equal bit for bit (so -0 differs from +0). */
    bool hasSameBitsAs (const Biquad& o) const noexcept
    {
        return sameBits (b0, o.b0) && sameBits (b1, o.b1) && sameBits (b2, o.b2) && sameBits (a1, o.a1)
               && sameBits (a2, o.a2) && sameBits (s0, o.s0) && sameBits (s1, o.s1);
    }
};
} // namespace corvane
