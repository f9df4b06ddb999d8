// processBlock cost per input sample at 48 kHz: silence, and a dense drum track that keeps
// all 16 voices busy, for mono and stereo input and several block sizes.

#include "BlockScenarios.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
using namespace benchscenarios;

// Builds the processor the way makeProcessor does but on the stack, then each iteration copies one
// block of a looping input into both buffer channels and times one processBlock call; the dense
// case plays the drum track with the four sample layers loaded, the silence case a second of zeros
// with no samples loaded.
void runProcessBlock (benchmark::State& state, bool dense)
{
    initialiseJuce();
    const int blockSize = (int) state.range (0);
    const int inputs = (int) state.range (1);

    NewProjectAudioProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (benchRate, blockSize);
    processor.prepareToPlay (benchRate, blockSize);

    const auto track = dense ? drumTrack() : std::vector<float> ((size_t) benchRate, 0.0f);

    if (dense)
        processor.loadSampleFiles (sampleFiles());

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    size_t position = 0;
    int activeVoices = 0;
    std::int64_t blocks = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* out = buffer.getWritePointer (c);

            // The index wraps per sample: with a 48000-sample silence track and 512-sample blocks,
            // position 47616 plus i = 384 gives 48000, which reads index 0.
            for (int i = 0; i < blockSize; ++i)
                out[i] = track[(position + (size_t) i) % track.size()];
        }

        // Keeps position inside the track, so the next block starts where this one ended.
        position = (position + (size_t) blockSize) % track.size();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        // Active voices are summed over every dense block, so mean_active_voices is the average
        // voice count per block.
        if (dense)
        {
            for (int v = 0; v < NewProjectAudioProcessor::numVoices; ++v)
                activeVoices += processor.voices().voice (v).active ? 1 : 0;
            ++blocks;
        }
    }

    // With kIsRate the counter is divided by elapsed seconds; kInvert then flips it. Example: 512
    // samples in 5120 ns gives 5.12e-7 / 5.12e-6 = 0.1, inverted to 10 ns per sample.
    const auto samples = (double) state.iterations() * blockSize;
    state.SetItemsProcessed ((std::int64_t) samples);
    state.counters["x_realtime"] = benchmark::Counter (samples / benchRate, benchmark::Counter::kIsRate);
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    if (dense && blocks > 0)
        state.counters["mean_active_voices"] = (double) activeVoices / (double) blocks;
}

void BM_ProcessBlockSilence (benchmark::State& state) { runProcessBlock (state, false); }
void BM_ProcessBlockDense16Voices (benchmark::State& state) { runProcessBlock (state, true); }

void blockArgs (benchmark::internal::Benchmark* b)
{
    // Six argument pairs; block comes first to match state.range (0), inputs second to match
    // state.range (1).
    for (int inputs : { 1, 2 })
        for (int block : { 32, 128, 512 })
            b->Args ({ block, inputs });

    b->ArgNames ({ "block", "inputs" });
}

BENCHMARK (BM_ProcessBlockSilence)->Apply (blockArgs);
BENCHMARK (BM_ProcessBlockDense16Voices)->Apply (blockArgs);

/** The input filters over a block of clean input, with and without the guard that turns
    non-finite samples into silence: the guard's own cost per input sample. */
void BM_InputFiltersWithGuard (benchmark::State& state)
{
    const bool guarded = state.range (0) != 0;
    const auto track = drumTrack();
    corvane::Biquad highPass, lowPass;
    highPass.setCoefficients (*juce::dsp::IIR::Coefficients<float>::makeHighPass (benchRate, 20.0f));
    lowPass.setCoefficients (*juce::dsp::IIR::Coefficients<float>::makeLowPass (benchRate, 20000.0f));
    constexpr int blockSize = 512;
    size_t position = 0;
    float peak = 0.0f;

    for (auto _ : state)
    {
        // No wrap inside the block: position is kept below track.size() - blockSize, so all 512
        // reads stay inside the track.
        const float* in = track.data() + position;

        for (int i = 0; i < blockSize; ++i)
        {
            // Only the guarded run calls usableInputSample, so the difference between the two runs
            // is the guard's cost; peak and DoNotOptimize keep the input and the filter output
            // from being optimised away.
            const float x = guarded ? corvane::usableInputSample (in[i]) : in[i];
            peak = std::max (peak, std::abs (x));
            benchmark::DoNotOptimize (lowPass.process (highPass.process (x)));
        }

        position = (position + blockSize) % (track.size() - blockSize);
    }

    benchmark::DoNotOptimize (peak);
    const auto samples = (double) state.iterations() * blockSize;
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_InputFiltersWithGuard)->Arg (0)->Arg (1)->ArgName ("guarded");

/** Bytes one processor instance holds without samples: the object plus what it allocates. */
void BM_ProcessorInstanceMemory (benchmark::State& state)
{
    initialiseJuce();
    std::size_t heapBytes = 0;

    for (auto _ : state)
    {
        // uordblks is glibc's count of heap bytes in use, so the difference across construction
        // and prepareToPlay is what one instance allocates; the processor is freed at the end of
        // each iteration, and the last iteration's figure is reported.
        const auto before = mallinfo2().uordblks;
        auto processor = std::make_unique<NewProjectAudioProcessor>();
        processor->setRateAndBufferSizeDetails (benchRate, 512);
        processor->prepareToPlay (benchRate, 512);
        heapBytes = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize (processor.get());
    }

    state.counters["sizeof_bytes"] = (double) sizeof (NewProjectAudioProcessor);
    state.counters["heap_bytes_incl_object"] = (double) heapBytes;
}

// Each iteration builds and prepares a whole processor, so three iterations are enough for a
// memory figure.
BENCHMARK (BM_ProcessorInstanceMemory)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace
