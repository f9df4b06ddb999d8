#pragma once

// Calls into the plug-in's VST3 IAudioProcessor::process made directly, as a DAW's audio thread
// makes them (below the framework's hosting layer): the data handed over, in one place for the
// host tests and the benchmark driver.

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace corvane::host
{
/** A bus over the caller's channel pointers, 32-bit. */
inline Steinberg::Vst::AudioBusBuffers busOver (int channels, float** channelPointers)
{
    Steinberg::Vst::AudioBusBuffers bus {};
    bus.numChannels = channels;
    bus.channelBuffers32 = channelPointers;
    return bus;
}

/** A realtime, 32-bit block over one output bus and at most one input bus (none when null),
    with the transport given (or none); no parameter changes until the caller adds them. */
inline Steinberg::Vst::ProcessData realtimeProcessData (Steinberg::Vst::AudioBusBuffers* inputBus, Steinberg::Vst::AudioBusBuffers& outputBus,
                                                        Steinberg::Vst::ProcessContext* context, int numSamples)
{
    Steinberg::Vst::ProcessData data {};
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = inputBus != nullptr ? 1 : 0;
    data.numOutputs = 1;
    data.inputs = inputBus;
    data.outputs = &outputBus;
    data.processContext = context;
    return data;
}

/** What a DAW's audio thread owns to call process block after block: its own zeroed buffers of
    one block, two channels a side (the given number of input channels offered, both outputs),
    the buses over them, a playing transport at 120 bpm in 4/4, and the data over all of it with
    the caller's parameter queues. It points into itself, so it is neither copied nor moved. */
class DirectProcessBuffers
{
public:
    DirectProcessBuffers (int inputChannels, int blockSize, double sampleRate, Steinberg::Vst::IParameterChanges* changesIn,
                          Steinberg::Vst::IParameterChanges* changesOut)
    {
        namespace Vst = Steinberg::Vst;

        for (auto& channel : input)
            channel.assign ((size_t) blockSize, 0.0f);

        for (auto& channel : output)
            channel.assign ((size_t) blockSize, 0.0f);

        for (size_t c = 0; c < 2; ++c)
        {
            inputPointers[c] = input[c].data();
            outputPointers[c] = output[c].data();
        }

        inputBus = busOver (inputChannels, inputPointers.data());
        outputBus = busOver (2, outputPointers.data());

        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;

        data = realtimeProcessData (&inputBus, outputBus, &context, blockSize);
        data.inputParameterChanges = changesIn;
        data.outputParameterChanges = changesOut;
    }

    DirectProcessBuffers (const DirectProcessBuffers&) = delete;
    DirectProcessBuffers& operator= (const DirectProcessBuffers&) = delete;

    /** The largest magnitude in the output buffers: what the last block wrote. */
    float outputPeak() const
    {
        float peak = 0.0f;

        for (const auto& channel : output)
            for (const auto sample : channel)
                peak = std::max (peak, std::abs (sample));

        return peak;
    }

    std::array<std::vector<float>, 2> input, output;
    Steinberg::Vst::ProcessContext context {};
    Steinberg::Vst::ProcessData data {};

private:
    std::array<float*, 2> inputPointers {}, outputPointers {};
    Steinberg::Vst::AudioBusBuffers inputBus {}, outputBus {};
};
} // namespace corvane::host
