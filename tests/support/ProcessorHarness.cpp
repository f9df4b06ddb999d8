/*
 * Runs a NewProjectAudioProcessor the way a host would. The harness initialises the framework
 * once, sets the input bus, attaches a TestPlayHead and prepares the processor. It then feeds
 * audio block by block, advancing the play head's time after each block. process cuts a whole
 * signal into such blocks and collects the stereo output. The free functions build drum-like test
 * signals from an xorshift noise source and find where output crosses a level.
 */
#include "ProcessorHarness.h"

#include <cmath>

namespace corvane::test
{
juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    // With hasPosition false, the processor sees a host that reports no position at all.
    if (! hasPosition)
        return {};

    PositionInfo info;
    info.setIsPlaying (playing);

    if (timeInSamples.has_value())
        info.setTimeInSamples (*timeInSamples);

    return info;
}

void ensureJuceInitialised()
{
    // Never destroyed: tearing the framework down from a static destructor races other statics.
    // Built in static storage rather than on the heap, so leak checkers do not report it.
    alignas (juce::ScopedJuceInitialiser_GUI) static unsigned char storage[sizeof (juce::ScopedJuceInitialiser_GUI)];
    static auto* initialiser = new (storage) juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

ProcessorHarness::ProcessorHarness (double rate, int inputs, int block) :
    sampleRate (rate), inputChannels (inputs), blockSize (block)
{
    ensureJuceInitialised();
    proc = std::make_unique<NewProjectAudioProcessor>();

    auto layout = proc->getBusesLayout();
    // Any input count other than 1 makes the input bus stereo.
    layout.inputBuses.getReference (0) = inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    proc->setBusesLayout (layout);
    proc->setPlayHead (&head);
    prepare (rate);
}

void ProcessorHarness::prepare (double rate)
{
    sampleRate = rate;
    proc->setRateAndBufferSizeDetails (rate, blockSize);
    proc->prepareToPlay (rate, blockSize);
}

void ProcessorHarness::setParameter (const juce::String& id, float value)
{
    auto* p = proc->parameters.getParameter (id);
    jassert (p != nullptr);
    // The value is converted from the parameter's own range to 0..1 first, so setParameter ("mix",
    // 0.3f) means 0.3 in mix's units.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

float ProcessorHarness::getParameter (const juce::String& id)
{
    return proc->parameters.getRawParameterValue (id)->load();
}

void ProcessorHarness::processBlock (juce::AudioBuffer<float>& buffer)
{
    proc->processBlock (buffer, midi);

    // Time moves only after the block, only while playing, and only once a start time has been
    // set.
    if (head.playing && head.timeInSamples.has_value())
        head.timeInSamples = *head.timeInSamples + buffer.getNumSamples();
}

Signal ProcessorHarness::process (const Signal& input, int blockSizeOverride)
{
    const int block = blockSizeOverride > 0 ? blockSizeOverride : blockSize;
    const int total = input.empty() ? 0 : (int) input[0].size();
    // At least two channels, so a mono input still gets room for the stereo output.
    const int channels = std::max (inputChannels, 2);

    Signal out (2, std::vector<float> ((size_t) total, 0.0f));
    juce::AudioBuffer<float> buffer (channels, block);

    for (int start = 0; start < total; start += block)
    {
        // The last block may be short: 1000 samples in blocks of 512 run as 512 and then 488.
        const int n = std::min (block, total - start);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();

        for (int c = 0; c < inputChannels && c < (int) input.size(); ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);

        processBlock (buffer);

        for (int c = 0; c < 2; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, out[(size_t) c].begin() + start);
    }

    return out;
}

namespace
{
float noise (std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Maps the 32-bit state onto -1..1. The state is passed by reference, so each call continues
    // the same sequence.
    return (float) ((double) state / 4294967295.0 * 2.0 - 1.0);
}
} // namespace

void addNoiseBurst (std::vector<float>& signal, int start, float peak, float decaySeconds, double rate, std::uint32_t seed)
{
    // The burst is six time constants long: 4 ms at 48 kHz is a 192-sample constant, so 1152
    // samples in all, cut short at the signal's end. It is added to what the signal already holds.
    const int length = (int) (decaySeconds * rate * 6.0);

    for (int i = 0; i < length && start + i < (int) signal.size(); ++i)
    {
        const float envelope = (float) std::exp (-(double) i / (decaySeconds * rate));
        signal[(size_t) (start + i)] += peak * envelope * noise (seed);
    }
}

void addToneHit (std::vector<float>& signal, int start, float peak, float frequency, float decaySeconds, double rate,
                 std::uint32_t seed)
{
    const int length = (int) (decaySeconds * rate * 6.0);

    for (int i = 0; i < length && start + i < (int) signal.size(); ++i)
    {
        const double t = (double) i / rate;
        const float envelope = (float) std::exp (-t / decaySeconds);
        const float tone = (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t);
        // Mostly tone and one fifth noise, under the same exponential envelope.
        signal[(size_t) (start + i)] += peak * envelope * (0.8f * tone + 0.2f * noise (seed));
    }
}

int firstIndexAbove (const std::vector<float>& signal, float threshold, int from)
{
    // A negative start is treated as 0.
    for (int i = std::max (0, from); i < (int) signal.size(); ++i)
        if (std::abs (signal[(size_t) i]) >= threshold)
            return i;

    return -1;
}
} // namespace corvane::test
