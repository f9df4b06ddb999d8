/*
 * Runs the fixed set of voices and each layer's round-robin state. start claims a slot through
 * slotToUse (a free slot, else the one with the lowest serial), records the voice and its source,
 * and restarts the timeout count. chooseRoundRobin picks a sample of a layer from a cycling
 * counter or the random generator and remembers the pick. advanceRoundRobinTimeout counts samples
 * with no start and calls resetRoundRobin at each timeout. Other threads hand an audition to the
 * audio thread through requestAudition and takeAuditionRequest.
 */
#include "VoicePool.h"

namespace corvane
{
int VoicePool::start (int layer, int sample, int frames, float gain, int delay, const VoiceSource& source) noexcept
{
    const int slot = slotToUse();
    auto& voice = voices[(size_t) slot];
    voice.gain = gain;
    voice.active = true;
    voice.position = 0;
    // A negative delay becomes zero, so renderVoice's wait step only ever counts down from zero or
    // more.
    voice.delay = std::max (delay, 0);
    voice.length = frames;
    // Serials only grow, so the lowest serial among active voices marks the earliest start; this
    // is what slotToUse steals.
    voice.serial = nextSerial++;
    voice.layer = layer;
    voice.sample = sample;
    sources[(size_t) slot] = source;
    restartRoundRobinTimeout();
    return slot;
}

int VoicePool::slotToUse() const noexcept
{
    int oldest = 0;

    // The first inactive slot is returned at once; failing that, the active slot with the smallest
    // serial wins, e.g. serials 5, 3, 9 give slot 1.
    for (int v = 0; v < numVoices; ++v)
    {
        if (! voices[(size_t) v].active)
            return v;

        if (voices[(size_t) v].serial < voices[(size_t) oldest].serial)
            oldest = v;
    }

    return oldest;
}

void VoicePool::stopAll() noexcept
{
    for (auto& voice : voices)
        voice = Voice {};

    sources.fill ({});
}

int VoicePool::chooseRoundRobin (int layer, int n, RoundRobinMode mode) noexcept
{
    auto& counter = counters[(size_t) layer];
    auto& last = lastChosen[(size_t) layer];
    int k = 0;

    switch (mode)
    {
        case RoundRobinMode::random:
            k = randomIndex (n);
            break;

        case RoundRobinMode::randomNoRepeat:
        {
            const int previous = last.load (std::memory_order_relaxed);

            // One sample gives index 0. With no valid previous pick (-1 after a reset, or out of
            // range for this n), any index can come. Two samples alternate.
            if (n <= 1)
                k = 0;
            else if (previous < 0 || previous >= n)
                k = randomIndex (n);
            else if (n == 2)
                k = previous == 0 ? 1 : 0;
            else
            {
                // Draws from n - 1 values and skips the previous one, e.g. n = 4, previous 1: r of
                // 0, 1 or 2 gives 0, 2 or 3.
                const int r = randomIndex (n - 1);
                k = r < previous ? r : r + 1;
            }
            break;
        }

        case RoundRobinMode::cycle:
        default:
        {
            // Taken as unsigned so the modulo stays non-negative once the stored int wraps, e.g.
            // count 5, n 3 gives k 2 and stores 6.
            const auto count = (unsigned int) counter.load (std::memory_order_relaxed);
            k = (int) (count % (unsigned int) n);
            counter.store ((int) (count + 1u), std::memory_order_relaxed);
            break;
        }
    }

    last.store (k, std::memory_order_relaxed);
    return k;
}

// Called by the audio thread and by a publishing thread; relaxed atomics keep it race-free.
void VoicePool::resetRoundRobin() noexcept
{
    for (int l = 0; l < maxLayers; ++l)
    {
        counters[(size_t) l].store (0, std::memory_order_relaxed);
        lastChosen[(size_t) l].store (-1, std::memory_order_relaxed);
    }

    samplesSinceStart.store (0, std::memory_order_relaxed);
}

// The round-robin timeout over a run of samples, jumping from one timeout reset to the next. Each
// sample's step counts on to saturation, and resets the round robin once the count reaches the
// timeout in threshold-timeout mode.
void VoicePool::advanceRoundRobinTimeout (const BlockSettings& s, int numSamples) noexcept
{
    constexpr std::int64_t saturation = 2147483646;
    const std::int64_t limit = s.roundRobinTimeoutSamples;
    // A limit above saturation never resets, because the count stops at saturation.
    const bool resets = s.rrReset == RoundRobinReset::thresholdTimeout && limit <= saturation;
    std::int64_t since = samplesSinceStart.load (std::memory_order_relaxed);
    std::int64_t remaining = numSamples;

    while (remaining > 0)
    {
        // Steps until a step ends at or past the timeout (a saturated count resets on the next step).
        const std::int64_t toReset = ! resets              ? remaining + 1
                                     : since >= saturation ? 1
                                                           : std::max<std::int64_t> (1, limit - since);

        if (toReset > remaining)
        {
            if (since < saturation)
                since = std::min (since + remaining, saturation);

            // since is at most saturation here, so it fits an int.
            samplesSinceStart.store ((int) since, std::memory_order_relaxed);
            return;
        }

        remaining -= toReset;
        resetRoundRobin();
        since = 0;
    }
}

void VoicePool::seedRandomFromClock() noexcept
{
    random = randomSeedFromMilliseconds (juce::Time::currentTimeMillis());
}

void VoicePool::requestAudition (int layer, int sample) noexcept
{
    // Layer and sample are stored before the release store of the flag, so a taker that sees the
    // flag also sees them.
    auditionLayer.store (layer, std::memory_order_release);
    auditionSample.store (sample, std::memory_order_release);
    auditionRequested.store (true, std::memory_order_release);
}

bool VoicePool::takeAuditionRequest (int& layer, int& sample) noexcept
{
    // The exchange clears the flag, so each request is taken only once.
    if (! auditionRequested.exchange (false, std::memory_order_acq_rel))
        return false;

    layer = auditionLayer.load (std::memory_order_acquire);
    sample = auditionSample.load (std::memory_order_acquire);
    return true;
}
} // namespace corvane
