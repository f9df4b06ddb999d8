// The host's bypass (the wrapper's VST3 bypass parameter, which the framework answers with
// processBlockBypassed): the input delayed by the reported latency on every output, a mono input
// on both sides. The engine keeps running unheard meanwhile, and every block records its input,
// so switching either way keeps the time line.
#include "PluginProcessor.h"

void NewProjectAudioProcessor::prepareInputRecord (int maximumBlockSamples)
{
    // Room for the latency and one block: a bypassed block records its input before playing it
    // back ringLength samples late.
    inputRecord.setSize (2, ringLength + std::max (1, maximumBlockSamples));
    inputRecord.clear();
    inputRecordWrite = 0;
    inputRecordSilent = 0;
    inputRecordChannels = 0;
}

void NewProjectAudioProcessor::recordInput (const float* const* in, int numInputs, int numSamples, bool silent) noexcept
{
    const int capacity = inputRecord.getNumSamples();

    if (capacity == 0 || numSamples <= 0)
        return;

    if (numInputs != inputRecordChannels)
    {
        inputRecordChannels = numInputs;
        inputRecordSilent = 0;
    }

    // Only the newest samples stay; a record already silent throughout stays so for silence.
    const int skipped = numSamples - std::min (numSamples, capacity);
    const bool write = ! (silent && inputRecordSilent >= capacity);

    for (int at = skipped, index = (int) (((std::int64_t) inputRecordWrite + skipped) % capacity); write && at < numSamples;)
    {
        const int run = std::min (numSamples - at, capacity - index);

        for (int c = 0; c < numInputs; ++c)
        {
            float* record = inputRecord.getWritePointer (c) + index;

            if (silent)
                std::fill_n (record, run, 0.0f);
            else
                std::copy_n (in[c] + at, run, record);
        }

        at += run;
        index = (index + run) % capacity;
    }

    inputRecordSilent = silent ? (int) std::min<std::int64_t> ((std::int64_t) inputRecordSilent + numSamples, capacity) : 0;
    inputRecordWrite = (int) (((std::int64_t) inputRecordWrite + numSamples) % capacity);
}

void NewProjectAudioProcessor::playRecordedInput (juce::AudioBuffer<float>& buffer, int numSamples, int numInputs, int numOutputs)
{
    const int capacity = inputRecord.getNumSamples();

    // The block's own input was recorded last: its first sample sits numSamples back, the
    // output's ringLength samples further.
    const int from = ((inputRecordWrite - numSamples - ringLength) % capacity + capacity) % capacity;

    for (int c = 0; c < numOutputs; ++c)
    {
        const float* record = inputRecord.getReadPointer (std::min (c, numInputs - 1));
        float* out = buffer.getWritePointer (c);

        for (int at = 0, index = from; at < numSamples;)
        {
            const int run = std::min (numSamples - at, capacity - index);
            std::copy_n (record + index, run, out + at);
            at += run;
            index = (index + run) % capacity;
        }
    }
}

void NewProjectAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    const int piece = inputRecord.getNumSamples() - ringLength; // the prepared block size
    const int numInputs = std::min (std::clamp (getTotalNumInputChannels(), 1, 2), channels);
    const int numOutputs = std::min (getTotalNumOutputChannels(), channels);

    // At a rate the engine refuses it reports no latency and passes the input through as it is:
    // the host's bypass then sounds the same.
    if (sampleRateRefused)
    {
        processBlock (buffer, midi);
        return;
    }

    if (channels < 1 || piece < 1)
    {
        processBlock (buffer, midi);
        buffer.clear();
        outputLevel.store (0.0f, std::memory_order_relaxed);
        return;
    }

    float peak = 0.0f;

    // A block longer than prepared goes in pieces, so each piece's input is recorded before its
    // output is played.
    int start = 0;

    do
    {
        const int n = std::min (piece, numSamples - start);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), channels, start, n); // refers, never allocates
        processBlock (part, midi);
        playRecordedInput (part, n, numInputs, numOutputs);

        for (int c = 0; c < numOutputs; ++c)
            peak = std::max (peak, part.getMagnitude (c, 0, n));

        start += n;
    } while (start < numSamples);

    outputLevel.store (peak, std::memory_order_relaxed);
}
