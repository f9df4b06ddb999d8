#pragma once

#include "BlockSettings.h"
#include "LayerGrouping.h"
#include "ParameterTable.h"
#include "Voice.h"
#include "VoiceAccumulate.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

namespace corvane
{
/** Where a voice reads its frames in the block's sample set. */
struct VoiceSource
{
    const float* left = nullptr;
    const float* right = nullptr;
    int frames = 0;
    bool layerHasSamples = false;
};

/** The voice pool: numVoices voices, each with where it reads its frames, summed lazily into a
    chunk's voice accumulators; the round-robin choice of a sample within a layer, with its
    timeout; the requests other threads leave for the audio thread (an audition, stopping every
    voice). Audio thread unless noted. */
class VoicePool
{
public:
    //==============================================================================
    /** A new voice in a free slot, else in the oldest one's; returns the slot. Restarts the
        round-robin timeout. */
    int start (int layer, int sample, int frames, float gain, int delay, const VoiceSource&) noexcept;
    void stopAll() noexcept;
    bool anyActive() const noexcept
    {
        // Every flag ORed, without a branch per voice: every block of settled silence asks.
        return anyActiveIn (std::make_index_sequence<numVoices>());
    }

    /** Points every active voice at its frames in the block's set: sourceOf (layer, sample). */
    template <typename SourceOf>
    void refreshSources (SourceOf&& sourceOf)
    {
        for (size_t v = 0; v < voices.size(); ++v)
            sources[v] = voices[v].active ? sourceOf (voices[v].layer, voices[v].sample) : VoiceSource {};
    }

    /** Adds every active voice from chunk sample `rendered` up to `end` into the accumulators
        (in slot order, as a sample-by-sample loop would) and moves `rendered` on to end. */
    inline void renderUntil (int& rendered, int end, bool phaseInvert, float* left, float* right) noexcept;

    //==============================================================================
    /** The sample of an n-sample layer the next voice of that layer plays. */
    int chooseRoundRobin (int layer, int n, RoundRobinMode) noexcept;
    /** Every layer's round robin back to its start. Audio thread or a publishing thread. */
    void resetRoundRobin() noexcept;
    /** The round-robin timeout over a run of samples without a voice start. */
    void advanceRoundRobinTimeout (const BlockSettings&, int numSamples) noexcept;
    void restartRoundRobinTimeout() noexcept { samplesSinceStart.store (0, std::memory_order_relaxed); }
    void seedRandomFromClock() noexcept;

    //==============================================================================
    // Requests from other threads
    void requestAudition (int layer, int sample) noexcept; // message thread
    /** The audition asked for, if one is waiting; it is then no longer waiting. */
    bool takeAuditionRequest (int& layer, int& sample) noexcept;
    void cancelAudition() noexcept { auditionRequested.store (false, std::memory_order_release); } // any thread
    /** Every voice stops at the start of the next block (a publishing thread replaced the set). */
    void requestStopAll() noexcept { stopAllRequested.store (true, std::memory_order_release); }
    void stopAllIfRequested() noexcept
    {
        if (stopAllRequested.exchange (false, std::memory_order_acq_rel))
            stopAll();
    }

    //==============================================================================
    // Read-only views (any thread while no block runs)
    const Voice& voice (int slot) const noexcept { return voices[(size_t) slot]; }
    int roundRobinCounter (int layer) const noexcept { return counters[(size_t) layer].load (std::memory_order_relaxed); }
    int roundRobinLast (int layer) const noexcept { return lastChosen[(size_t) layer].load (std::memory_order_relaxed); }
    int samplesSinceVoiceStart() const noexcept { return samplesSinceStart.load (std::memory_order_relaxed); }
    bool isAuditionPending() const noexcept { return auditionRequested.load (std::memory_order_relaxed); }
    std::uint32_t randomState() const noexcept { return random; }
    /** A known random round-robin sequence (while no block runs). */
    void setRandomState (std::uint32_t state) noexcept { random = state; }

private:
    template <std::size_t... slot>
    bool anyActiveIn (std::index_sequence<slot...>) const noexcept
    {
        return ((int) voices[slot].active | ...) != 0;
    }

    inline void renderVoice (int slot, int from, int to, bool phaseInvert, float* left, float* right) noexcept;
    int slotToUse() const noexcept;
    int randomIndex (int n) noexcept { return randomIndexFrom (random, n); }

    std::array<Voice, numVoices> voices {};
    std::array<VoiceSource, numVoices> sources {};
    std::uint64_t nextSerial = 1;

    // Written by the audio thread and reset by a publishing thread: relaxed atomics.
    std::array<std::atomic<int>, maxLayers> counters {};
    std::array<std::atomic<int>, maxLayers> lastChosen {};
    std::atomic<int> samplesSinceStart { 0 };
    std::uint32_t random = 0x9E3779B9u;

    std::atomic<int> auditionLayer { -1 };
    std::atomic<int> auditionSample { 0 };
    std::atomic<bool> auditionRequested { false };
    std::atomic<bool> stopAllRequested { false };

    // Every atomic the audio thread touches works without a lock on this platform.
    static_assert (decltype (counters)::value_type::is_always_lock_free);
    static_assert (decltype (samplesSinceStart)::is_always_lock_free);
    static_assert (decltype (auditionRequested)::is_always_lock_free);
};

//==============================================================================
// Voices are rendered lazily in runs of samples: the detector pass records the dry signal of a
// chunk, and the voices are summed into per-chunk accumulators up to the sample at which a new
// voice starts (and at the end of the chunk). Each output sample still receives the voices'
// values in slot order, exactly as a sample-by-sample loop would add them.
inline void VoicePool::renderVoice (int slot, int from, int to, bool phaseInvert, float* leftSum, float* rightSum) noexcept
{
    auto& voice = voices[(size_t) slot];
    const auto& source = sources[(size_t) slot];
    int t = from;

    if (voice.delay > 0)
    {
        const int wait = std::min (voice.delay, to - t);
        voice.delay -= wait;
        t += wait;

        if (t >= to)
            return;
    }

    // The frame bound also covers a voice started from a previous, longer set.
    const int playable = source.layerHasSamples ? std::min (voice.length, source.frames) : 0;
    const int count = std::min (to - t, std::max (playable - voice.position, 0));

    if (count > 0 && source.left != nullptr)
    {
        // (-v) * g and v * (-g) are the same float: invert through the gain.
        const float gain = phaseInvert ? -voice.gain : voice.gain;
        const float* left = source.left + voice.position;
        const float* right = source.right + voice.position;
        accumulateVoiceRun (leftSum + t, rightSum + t, left, right, gain, count);
    }

    voice.position += count;
    t += count;

    // The sample after the last frame finds the voice finished.
    if (t < to)
        voice.active = false;
}

inline void VoicePool::renderUntil (int& rendered, int end, bool phaseInvert, float* left, float* right) noexcept
{
    if (end <= rendered)
        return;

    for (int v = 0; v < numVoices; ++v)
        if (voices[(size_t) v].active)
            renderVoice (v, rendered, end, phaseInvert, left, right);

    rendered = end;
}
} // namespace corvane
