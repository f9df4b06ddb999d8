#pragma once

// The work of the detector pass that depends on the input alone (never on a hit), run over a
// whole pass ahead of the per-sample trigger logic: the input guard, the three filters of each
// channel, the level and transient input, and the detector's four envelope followers. Every
// function keeps the scalar arithmetic's order per value, so its results have the bits of the
// one-sample-at-a-time form.

#include "Biquad.h"
#include "DetectorTuning.h"

namespace corvane
{
/** The detector's envelope followers after one sample, in the lanes the pass keeps them in. */
struct DetectorEnvelopes
{
    float transient = 0.0f; // of the detection filters' output
    float fast = 0.0f;      // of the level
    float slow = 0.0f;
    float floor = 0.0f; // the noise floor, never below its minimum
};

/** One-pole coefficients: attack while the input is above the follower, release otherwise. */
struct EnvelopeRates
{
    float transientAttack = 0.0f, transientRelease = 0.0f;
    float fastAttack = 0.0f, fastRelease = 0.0f;
    float slowAttack = 0.0f, slowRelease = 0.0f;
    float floorAttack = 0.0f, floorRelease = 0.0f;
    float floorMinimum = 0.0f;
};

/** Copies n input samples as the engine takes them (usableInputSample) and returns their
    largest magnitude. */
float guardInputRun (const float* in, int n, float* out) noexcept;

/** One detector pass's input work: each channel's guarded input through its three sections in
    series (input high-pass, input low-pass, detection high-pass), the level (per sample, std::max
    over the channels in order, from 0, of the low-pass outputs' magnitudes) and the transient
    input (the same over the detection outputs), and the four followers: fast, slow and floor
    follow limit (levelScale * level, 0, maxLevel), the transient one the transient input. */
struct DetectorInputRun
{
    int channels = 1; // 1 or 2
    int n = 0;
    const float* input[2] {};
    Biquad* sections[2][3] {};

    float* filtered[2] {};                  // each channel's low-pass output
    float* level = nullptr;                 // the level
    DetectorEnvelopes* envelopes = nullptr; // the followers after each sample
    float* transientEnvelope = nullptr;     // the transient follower alone
    float* transientSlope = nullptr;        // its change over each sample
};

/** Runs a pass; the sections keep their state, state the followers' (previousTransient is the
    transient follower before the first sample). */
void runDetectorInputs (const DetectorInputRun&, const EnvelopeRates&, DetectorEnvelopes& state,
                        float previousTransient) noexcept;

namespace detail
{
// The forms runDetectorInputs chooses between once per process: with AVX2's encoding of the same
// SSE operations (fewer register copies; no FMA) and without. Declared for the tests, which check both.
void runDetectorInputsAvx2 (const DetectorInputRun&, const EnvelopeRates&, DetectorEnvelopes&, float) noexcept;
void runDetectorInputsBaseline (const DetectorInputRun&, const EnvelopeRates&, DetectorEnvelopes&, float) noexcept;
float guardInputRunAvx2 (const float* in, int n, float* out) noexcept;
float guardInputRunBaseline (const float* in, int n, float* out) noexcept;
} // namespace detail
} // namespace corvane
