/*
 * Hands the editor what the audio side publishes: history frames drained from the feed, clamped
 * meter levels and a copy of the onset preview, and passes audition requests on to the voice pool.
 */
#include "ProcessorLayerSet.h"

// Message thread: the single consumer.
int NewProjectAudioProcessor::readHitHistory (HitHistoryFrame* destination, int maximum)
{
    return historyFeed.read (destination, maximum);
}

void NewProjectAudioProcessor::getMeterLevels (float& input, float& output) const
{
    // Each level is loaded on its own and held to 0..1.5 before the editor sees it.
    input = std::clamp (inputLevel.load (std::memory_order_relaxed), 0.0f, 1.5f);
    output = std::clamp (outputLevel.load (std::memory_order_relaxed), 0.0f, 1.5f);
}

int NewProjectAudioProcessor::copyOnsetPreview (float* destination, int maximum) const
{
    if (destination == nullptr || maximum <= 0)
        return 0;

    // The published size is held to 0..onsetPreviewPoints; for example, size 300 with maximum 64
    // copies 64 points.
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
