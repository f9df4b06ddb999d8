#pragma once

#include <juce_dsp/juce_dsp.h>

#include <immintrin.h>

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
};
/** Two Biquads (the two input channels) run side by side in the low SSE lanes; each lane does
    exactly Biquad::process's operations in the same order, and the upper lanes stay zero. */
struct BiquadPair
{
    __m128 b0, b1, b2, a1, a2, s0, s1;

    BiquadPair (const Biquad& l, const Biquad& r) noexcept :
        b0 (_mm_setr_ps (l.b0, r.b0, 0.0f, 0.0f)),
        b1 (_mm_setr_ps (l.b1, r.b1, 0.0f, 0.0f)),
        b2 (_mm_setr_ps (l.b2, r.b2, 0.0f, 0.0f)),
        a1 (_mm_setr_ps (l.a1, r.a1, 0.0f, 0.0f)),
        a2 (_mm_setr_ps (l.a2, r.a2, 0.0f, 0.0f)),
        s0 (_mm_setr_ps (l.s0, r.s0, 0.0f, 0.0f)),
        s1 (_mm_setr_ps (l.s1, r.s1, 0.0f, 0.0f))
    {
    }

    /** The state goes back; the coefficients are the ones the two filters already hold. */
    void storeState (Biquad& l, Biquad& r) const noexcept
    {
        l.s0 = _mm_cvtss_f32 (s0);
        r.s0 = _mm_cvtss_f32 (_mm_shuffle_ps (s0, s0, 1));
        l.s1 = _mm_cvtss_f32 (s1);
        r.s1 = _mm_cvtss_f32 (_mm_shuffle_ps (s1, s1, 1));
    }

    __m128 process (__m128 x) noexcept
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), s0);
        s0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), s1);
        s1 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
        return y;
    }
};
} // namespace corvane
