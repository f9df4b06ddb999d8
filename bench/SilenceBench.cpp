// processBlock cost per input sample at 48 kHz in silence with samples loaded: settled (every
// voice finished, every filter at rest) and just after a hit (its voice still playing, the
// detector and filters still decaying).

#include "BlockScenarios.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace benchscenarios;

void reportRate (benchmark::State& state, double samples)
{
    state.SetItemsProcessed ((std::int64_t) samples);
    state.counters["x_realtime"] = benchmark::Counter (samples / benchRate, benchmark::Counter::kIsRate);
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProcessBlockSettledSilence (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    auto processor = makeProcessor ((int) state.range (1), blockSize, true);
    BlockFeeder feeder (*processor, blockSize);
    settle (feeder, blockSize);

    for (auto _ : state)
    {
        feeder.processSilence();
        benchmark::DoNotOptimize (feeder.lastOutput().getReadPointer (0));
    }

    reportRate (state, (double) state.iterations() * blockSize);
}

// One iteration is one hit from rest: the hit's blocks and the rest that follows the measured
// half second are not timed.
void BM_ProcessBlockSilenceAfterHit (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    auto processor = makeProcessor ((int) state.range (1), blockSize, true);
    BlockFeeder feeder (*processor, blockSize);
    settle (feeder, blockSize);

    const auto hit = singleHit (blockSize);
    const int silentBlocks = afterHitSamples / blockSize;
    const int restBlocks = 3 * silentBlocks;

    for (auto _ : state)
    {
        state.PauseTiming();
        std::size_t position = 0;

        for (int b = 0; b < hitBlocks (blockSize); ++b)
            feeder.processSignal (hit, position);

        state.ResumeTiming();

        for (int b = 0; b < silentBlocks; ++b)
        {
            feeder.processSilence();
            benchmark::DoNotOptimize (feeder.lastOutput().getReadPointer (0));
        }

        state.PauseTiming();

        for (int b = 0; b < restBlocks; ++b)
            feeder.processSilence();

        state.ResumeTiming();
    }

    reportRate (state, (double) state.iterations() * silentBlocks * blockSize);
}

void blockArgs (benchmark::internal::Benchmark* b)
{
    for (int inputs : { 1, 2 })
        for (int block : { 32, 128, 512 })
            b->Args ({ block, inputs });

    b->ArgNames ({ "block", "inputs" });
}

BENCHMARK (BM_ProcessBlockSettledSilence)->Apply (blockArgs);
BENCHMARK (BM_ProcessBlockSilenceAfterHit)->ArgsProduct ({ { 512 }, { 1, 2 } })->ArgNames ({ "block", "inputs" });
} // namespace
