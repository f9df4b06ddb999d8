// Runs one processBlock scenario for a fixed number of 512-sample blocks at 48 kHz and prints
// its wall-clock cost per input sample. The measured blocks run inside measuredBlocks() only,
// so `valgrind --tool=callgrind --toggle-collect='*measuredBlocks*'` counts exactly their
// instructions (bench/instructions-per-sample.sh does that).
//
//   corvane_block_cost <settled-silence|after-hit|dense> <1|2 inputs> [repeats]

#include "BlockScenarios.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
using namespace benchscenarios;

constexpr int blockSize = 512;

/** The only place measured blocks run. Silence when the signal is empty. */
[[gnu::noinline]] double measuredBlocks (BlockFeeder& feeder, const std::vector<float>& signal, std::size_t& position, int blocks)
{
    const auto start = std::chrono::steady_clock::now();

    for (int b = 0; b < blocks; ++b)
    {
        if (signal.empty())
            feeder.processSilence();
        else
            feeder.processSignal (signal, position);
    }

    return std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
}

struct Result
{
    double nanoseconds = 0.0;
    long long samples = 0;
    int voicesAfterHit = -1;
    int settled = -1; // whether the processor had reached settled silence when the measured blocks began
};

Result runSettledSilence (int inputs)
{
    auto processor = makeProcessor (inputs, blockSize, true);
    BlockFeeder feeder (*processor, blockSize);
    settle (feeder, blockSize);

    const int blocks = (int) (benchRate * 2.0) / blockSize;
    std::size_t position = 0;
    const int settled = processor->isSettledInSilence() ? 1 : 0;
    return { measuredBlocks (feeder, {}, position, blocks), (long long) blocks * blockSize, -1, settled };
}

// Four hits, each from rest: its blocks unmeasured, the half second of zeros after it measured,
// then a second and a half of unmeasured zeros until its voice has finished.
Result runAfterHit (int inputs)
{
    auto processor = makeProcessor (inputs, blockSize, true);
    BlockFeeder feeder (*processor, blockSize);
    settle (feeder, blockSize);

    const auto hit = singleHit (blockSize);
    const int silentBlocks = afterHitSamples / blockSize;
    Result r;

    for (int episode = 0; episode < 4; ++episode)
    {
        std::size_t position = 0;

        for (int b = 0; b < hitBlocks (blockSize); ++b)
            feeder.processSignal (hit, position);

        r.voicesAfterHit = activeVoices (*processor);
        r.nanoseconds += measuredBlocks (feeder, {}, position, silentBlocks);
        r.samples += (long long) silentBlocks * blockSize;

        for (int b = 0; b < 3 * silentBlocks; ++b)
            feeder.processSilence();
    }

    return r;
}

// A second of the drum track to fill the voices, then its whole ten seconds measured.
Result runDense (int inputs)
{
    auto processor = makeProcessor (inputs, blockSize, true);
    BlockFeeder feeder (*processor, blockSize);
    const auto track = drumTrack();
    std::size_t position = 0;
    const int warmUpBlocks = (int) benchRate / blockSize;

    for (int b = 0; b < warmUpBlocks; ++b)
        feeder.processSignal (track, position);

    const int blocks = (int) track.size() / blockSize;
    return { measuredBlocks (feeder, track, position, blocks), (long long) blocks * blockSize };
}

int usage()
{
    std::fprintf (stderr, "usage: corvane_block_cost <settled-silence|after-hit|dense> <1|2> [repeats]\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return usage();

    const char* scenario = argv[1];
    const int inputs = std::atoi (argv[2]);
    const int repeats = argc > 3 ? std::max (1, std::atoi (argv[3])) : 1;

    if (inputs != 1 && inputs != 2)
        return usage();

    Result (*run) (int) = nullptr;

    if (std::strcmp (scenario, "settled-silence") == 0)
        run = runSettledSilence;
    else if (std::strcmp (scenario, "after-hit") == 0)
        run = runAfterHit;
    else if (std::strcmp (scenario, "dense") == 0)
        run = runDense;
    else
        return usage();

    // The fastest of the repeats: the least disturbed by other work on the machine.
    double best = std::numeric_limits<double>::max();
    Result result;

    for (int r = 0; r < repeats; ++r)
    {
        result = run (inputs);
        best = std::min (best, result.nanoseconds / (double) result.samples);
    }

    std::printf ("scenario=%s inputs=%d samples=%lld ns_per_sample=%.3f x_realtime=%.0f", scenario, inputs, result.samples, best, 1.0e9 / (best * benchRate));

    if (result.voicesAfterHit >= 0)
        std::printf (" voices_after_hit=%d", result.voicesAfterHit);

    if (result.settled >= 0)
        std::printf (" settled=%d", result.settled);

    std::printf ("\n");
    return 0;
}
