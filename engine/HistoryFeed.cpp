/*
 * Carries the display history from the audio thread to the message thread through a lock-free
 * ring. Frames are filled by step and countSilentSamples, push packs each full frame into a slot,
 * and read drains slots oldest first. One slot always stays empty, so a full ring drops its oldest
 * frame from the writer side. clear must run with neither thread active.
 */
#include "HistoryFeed.h"

#include <algorithm>

namespace corvane
{
namespace
{
// Reinterprets the 32 bits a slot holds as the float push stored there.
float floatOf (std::uint32_t bits) noexcept
{
    float v;
    std::memcpy (&v, &bits, sizeof v);
    return v;
}
} // namespace

// The frames that fall due are those of zero level: only the count moves in between.
void HistoryFeed::countSilentSamples (int numSamples)
{
    for (int remaining = numSamples; remaining > 0;)
    {
        // Samples that only count before the one that completes the frame.
        const int countOnly = historyFrameSamples - 1 - frame.sampleCounter;

        if (remaining <= countOnly)
        {
            frame.sampleCounter += remaining;
            break;
        }

        frame.sampleCounter += countOnly;
        // The extra one is the sample step counts itself. For example, with 64 samples per frame,
        // a counter of 10 and 100 samples: 53 are counted, 1 is stepped, and 46 carry into the
        // next frame.
        remaining -= countOnly + 1;
        step (frame, 0.0f);
    }
}

// Audio thread: the single producer.
void HistoryFeed::push (float level, bool hit, const HitReport& shown)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const int w = writeIndex.load (relaxed);
    const int next = (w + 1) % historyCapacity;
    const int r = readIndex.load (std::memory_order_acquire);

    // The ring is full because the slot after w is the reader's next one, so the oldest frame is
    // dropped by moving readIndex on.
    if (next == r)
        readIndex.store ((r + 1) % historyCapacity, std::memory_order_release);

    auto& slot = slots[(size_t) w];
    // Bits 0 to 2 hold hit, fired and voiceStarted; layer and sample are held to 0..255 and packed
    // at bits 8 and 16.
    const auto packed = (std::uint32_t) (hit ? 1u : 0u) | (shown.fired ? 2u : 0u) | (shown.voiceStarted ? 4u : 0u)
                        | ((std::uint32_t) std::clamp (shown.layer, 0, 255) << 8)
                        | ((std::uint32_t) std::clamp (shown.sample, 0, 255) << 16);
    slot.level.store (bitsOf (level), relaxed);
    slot.velocity.store (bitsOf (shown.velocity), relaxed);
    slot.position.store (bitsOf (shown.position), relaxed);
    slot.flagsLayerSample.store (packed, relaxed);

    // This store is a release after the slot stores, so a reader that acquires the new index sees
    // a filled slot.
    writeIndex.store (next, std::memory_order_release);
}

// Message thread: the single consumer.
int HistoryFeed::read (HitHistoryFrame* destination, int maximum)
{
    if (destination == nullptr || maximum <= 0)
        return 0;

    constexpr auto relaxed = std::memory_order_relaxed;
    int r = readIndex.load (std::memory_order_acquire); // the audio thread moves it when the ring is full
    const int w = writeIndex.load (std::memory_order_acquire);
    int copied = 0;

    while (r != w && copied < maximum)
    {
        const auto& slot = slots[(size_t) r];
        const auto packed = slot.flagsLayerSample.load (relaxed);
        auto& f = destination[copied++];
        f.level = floatOf (slot.level.load (relaxed));
        f.hit = (packed & 1u) != 0;
        f.velocity = floatOf (slot.velocity.load (relaxed));
        f.position = floatOf (slot.position.load (relaxed));
        f.fired = (packed & 2u) != 0;
        f.voiceStarted = (packed & 4u) != 0;
        f.layer = (std::uint8_t) ((packed >> 8) & 0xffu);
        f.sample = (std::uint8_t) ((packed >> 16) & 0xffu);
        r = (r + 1) % historyCapacity;
    }

    readIndex.store (r, std::memory_order_release);
    return copied;
}

void HistoryFeed::clear() noexcept
{
    readIndex.store (0, std::memory_order_relaxed);
    writeIndex.store (0, std::memory_order_relaxed);
}
} // namespace corvane
