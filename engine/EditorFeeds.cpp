#include "FloatBits.h"
#include "ProcessorLayerSet.h"

namespace
{
using corvane::bitsOf;

float floatOf (std::uint32_t bits) noexcept
{
    float v;
    std::memcpy (&v, &bits, sizeof v);
    return v;
}
} // namespace

void NewProjectAudioProcessor::resetHistoryFrameCounters()
{
    history = {};
}

// Audio thread: the single producer.
void NewProjectAudioProcessor::pushHistoryFrame (float level, bool hit, const HitReport& report)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const int w = historyWriteIndex.load (relaxed);
    const int next = (w + 1) % historyCapacity;
    const int r = historyReadIndex.load (std::memory_order_acquire);

    if (next == r)
        historyReadIndex.store ((r + 1) % historyCapacity, std::memory_order_release);

    auto& slot = historyFrames[(size_t) w];
    const auto packed = (std::uint32_t) (hit ? 1u : 0u) | (report.fired ? 2u : 0u) | (report.voiceStarted ? 4u : 0u)
                        | ((std::uint32_t) std::clamp (report.layer, 0, 255) << 8)
                        | ((std::uint32_t) std::clamp (report.sample, 0, 255) << 16);
    slot.level.store (bitsOf (level), relaxed);
    slot.velocity.store (bitsOf (report.velocity), relaxed);
    slot.position.store (bitsOf (report.position), relaxed);
    slot.flagsLayerSample.store (packed, relaxed);

    historyWriteIndex.store (next, std::memory_order_release);
}

// Message thread: the single consumer.
int NewProjectAudioProcessor::readHitHistory (HitHistoryFrame* destination, int maximum)
{
    if (destination == nullptr || maximum <= 0)
        return 0;

    constexpr auto relaxed = std::memory_order_relaxed;
    int r = historyReadIndex.load (std::memory_order_acquire); // the audio thread moves it when the ring is full
    const int w = historyWriteIndex.load (std::memory_order_acquire);
    int copied = 0;

    while (r != w && copied < maximum)
    {
        const auto& slot = historyFrames[(size_t) r];
        const auto packed = slot.flagsLayerSample.load (relaxed);
        auto& frame = destination[copied++];
        frame.level = floatOf (slot.level.load (relaxed));
        frame.hit = (packed & 1u) != 0;
        frame.velocity = floatOf (slot.velocity.load (relaxed));
        frame.position = floatOf (slot.position.load (relaxed));
        frame.fired = (packed & 2u) != 0;
        frame.voiceStarted = (packed & 4u) != 0;
        frame.layer = (std::uint8_t) ((packed >> 8) & 0xffu);
        frame.sample = (std::uint8_t) ((packed >> 16) & 0xffu);
        r = (r + 1) % historyCapacity;
    }

    historyReadIndex.store (r, std::memory_order_release);
    return copied;
}

void NewProjectAudioProcessor::getMeterLevels (float& input, float& output) const
{
    input = std::clamp (inputLevel.load (std::memory_order_relaxed), 0.0f, 1.5f);
    output = std::clamp (outputLevel.load (std::memory_order_relaxed), 0.0f, 1.5f);
}

int NewProjectAudioProcessor::copyOnsetPreview (float* destination, int maximum) const
{
    if (destination == nullptr || maximum <= 0)
        return 0;

    const int n = std::clamp (onsetPreviewSize.load (std::memory_order_acquire), 0, onsetPreviewPoints);
    const int count = std::min (maximum, n);

    for (int k = 0; k < count; ++k)
        destination[k] = onsetPreview[(size_t) k].load (std::memory_order_relaxed);

    return count;
}

void NewProjectAudioProcessor::requestAudition (int layer, int sample)
{
    voicePool.requestAudition (layer, sample);
}
