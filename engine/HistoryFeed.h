#pragma once

#include "FloatBits.h"
#include "HitHistoryFrame.h"
#include "Limit.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace corvane
{
/** The history the window's detection display scrolls: one frame per historyFrameSamples
    samples (the peak level, whether a hit was detected, what the latest hit and voice were),
    in a ring the audio thread writes and the message thread reads, without a lock. */
class HistoryFeed
{
public:
    /** What the next frame reports about the latest hit and voice. */
    struct HitReport
    {
        float velocity = 0.0f;
        float position = 0.0f;
        bool fired = false;
        bool voiceStarted = false;
        int layer = 0;
        int sample = 0;

        void reset() noexcept { *this = {}; }
    };

    /** The frame being accumulated: samples counted, peak level, hit seen. */
    struct Accumulator
    {
        int sampleCounter = 0;
        float peak = 0.0f;
        bool hit = false;

        bool operator== (const Accumulator& o) const noexcept
        {
            return sampleCounter == o.sampleCounter && hit == o.hit && sameBits (peak, o.peak);
        }
    };

    //==============================================================================
    // Audio thread
    /** One sample of level into the frame h (the block loop's copy of frame); a full frame is
        pushed with the report, which then starts over. A hit sets h.hit where it is detected. */
    forcedinline void step (Accumulator& h, float level);
    /** Samples of zero level on a settled frame: counts them, pushing the frames that fall due. */
    void countSilentSamples (int numSamples);
    void startNewFrame() noexcept { frame = {}; }

    // Message thread
    /** Copies up to maximum frames written since the last read, oldest first; returns how many. */
    int read (HitHistoryFrame* destination, int maximum);

    /** Empties the ring (no block running, no reader). */
    void clear() noexcept;

    //==============================================================================
    HitReport report;
    Accumulator frame;

private:
    void push (float level, bool hit, const HitReport&);

    /** One slot; fields are relaxed atomics so a lagging reader never races the writer. */
    struct Slot
    {
        std::atomic<std::uint32_t> level { 0 };
        std::atomic<std::uint32_t> velocity { 0 };
        std::atomic<std::uint32_t> position { 0 };
        std::atomic<std::uint32_t> flagsLayerSample { 0 };
    };

    std::array<Slot, historyCapacity> slots;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };

    static_assert (decltype (Slot::level)::is_always_lock_free);
    static_assert (decltype (writeIndex)::is_always_lock_free);
};

forcedinline void HistoryFeed::step (Accumulator& h, float level)
{
    if (level > h.peak)
        h.peak = level;

    if (++h.sampleCounter < historyFrameSamples)
        return;

    const auto unit = [] (float v) { return limit (v, 0.0f, 1.0f); };
    auto shown = report;
    shown.velocity = unit (shown.velocity);
    shown.position = unit (shown.position);
    push (unit (h.peak), h.hit, shown);

    h = {};
    report.fired = false;
    report.voiceStarted = false;
}
} // namespace corvane
