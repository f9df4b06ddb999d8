#include "ProcessorLayerSet.h"

#include <chrono>
#include <thread>
#include <utility>

void NewProjectAudioProcessor::buildAndPublish (std::vector<LoadedSampleEntry>& entries, bool untagged,
                                                const std::array<float, onsetPreviewPoints>& preview)
{
    std::vector<corvane::GroupingKey> keys;
    keys.reserve (entries.size());

    for (const auto& e : entries)
        keys.push_back ({ e.decoded->rms, e.velocityTag, e.roundRobinTag, e.path.getFileName() });

    // The tags of the whole list decide, including files the load has already let go.
    const auto plan = untagged ? corvane::groupUntagged (keys) : corvane::groupTagged (keys);

    // One publication at a time, so the preview, the set, the file list and the folder always agree.
    std::unique_lock<std::mutex> lock (fileStateMutex);

    updateOnsetPreview (preview);

    auto set = std::make_shared<LayerSet>();
    set->layers.resize (plan.layers.size());
    set->levels = plan.levels;

    juce::Array<juce::File> files;

    for (size_t l = 0; l < plan.layers.size(); ++l)
    {
        auto& samples = set->layers[l].samples;
        samples.reserve (plan.layers[l].size());

        for (int index : plan.layers[l])
        {
            auto& entry = entries[(size_t) index];
            samples.emplace_back (entry.decoded, entry.path);
            files.add (entry.path);
        }
    }

    loadedFiles = files;

    voicePool.resetRoundRobin();
    voicePool.cancelAudition();
    auto previous = std::exchange (layerSet, std::move (set));
    // Sequentially consistent, like the block's entry count and its read of the set: either the
    // block's read sees the new set, or the count read next sees the block that may hold the old.
    playingSet.store (layerSet.get(), std::memory_order_seq_cst);
    const auto epochAtStore = blockEpoch.load (std::memory_order_seq_cst);

    if (! loadedFiles.isEmpty())
    {
        const auto folder = loadedFiles.getFirst().getParentDirectory();

        if (folder.isDirectory())
            lastDirectory = folder;
    }

    voicePool.requestStopAll();
    lock.unlock();

    retireLayerSet (std::move (previous), epochAtStore);
}

void NewProjectAudioProcessor::retireLayerSet (std::shared_ptr<LayerSet> previous, std::uint64_t epochAtStore)
{
    // A block that took the previous set entered before the store, so its entry shows in the count
    // read after it: when that count was odd, wait for the block to leave (one process call).
    if (previous != nullptr && ! blocksMovedOnSince (epochAtStore))
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (1);

        while (! blocksMovedOnSince (epochAtStore) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    std::vector<std::shared_ptr<LayerSet>> released;

    {
        const std::lock_guard<std::mutex> lock (fileStateMutex);

        if (previous != nullptr)
            retiredSets.emplace_back (std::move (previous), epochAtStore);

        for (auto it = retiredSets.begin(); it != retiredSets.end();)
        {
            if (blocksMovedOnSince (it->second))
            {
                released.push_back (std::move (it->first));
                it = retiredSets.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    // The sets go here, on this thread, outside the lock.
}

NewProjectAudioProcessor::LayerInfo NewProjectAudioProcessor::getLayerInfo() const
{
    const auto set = getLayerSet();
    LayerInfo info;

    if (set == nullptr)
        return info;

    for (const auto& layer : set->layers)
    {
        if (! layer.samples.empty())
            ++info.numLayers;

        info.maxSamplesPerLayer = std::max (info.maxSamplesPerLayer, (int) layer.samples.size());
    }

    return info;
}

std::shared_ptr<const NewProjectAudioProcessor::LayerSet> NewProjectAudioProcessor::getLayerSet() const
{
    // A copy of the owner's reference: the set outlives a publication that retires it meanwhile.
    const std::lock_guard<std::mutex> lock (fileStateMutex);
    return layerSet;
}

juce::String NewProjectAudioProcessor::getSampleStatusText() const
{
    const auto files = getLoadedFiles();

    if (files.isEmpty())
        return "No sample loaded";

    if (files.size() == 1 && files.getFirst().existsAsFile())
        return files.getFirst().getFileName();

    return juce::String (files.size()) + " layers loaded";
}

juce::Array<juce::File> NewProjectAudioProcessor::getLoadedFiles() const
{
    const std::lock_guard<std::mutex> lock (fileStateMutex);
    return loadedFiles;
}

juce::File NewProjectAudioProcessor::getLastDirectory() const
{
    const std::lock_guard<std::mutex> lock (fileStateMutex);
    return lastDirectory;
}

void NewProjectAudioProcessor::setLastDirectory (const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (fileStateMutex);
    lastDirectory = folder;
}
