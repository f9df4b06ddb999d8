#pragma once

// Shared by the detector and hit-to-voice tests: drum-like input trains, sample sets written
// to temporary files, and a runner that logs where hits were detected and voices started.

#include "AudioFiles.h"
#include "ProcessorHarness.h"
#include "ProcessorLayerSet.h"

#include <algorithm>
#include <vector>

namespace corvane::test::trigger
{
using HitHistoryFrame = corvane::HitHistoryFrame;

constexpr double rate = 48000.0;
constexpr int ringLength = 480;

inline int ms (double milliseconds) { return (int) std::lround (milliseconds * 0.001 * rate); }

/** A burst of the train: start sample and peak. */
struct Burst
{
    int start = 0;
    float peak = 0.5f;
};

/** A kick-like hit: a click, then a decaying 80 Hz sine with a little noise. The click is the
    sharpest rise of the whole hit, so its onset is exactly its first sample. */
inline void addKick (std::vector<float>& signal, int start, float peak, std::uint32_t seed = 3,
                     double decaySeconds = 0.03)
{
    constexpr double frequency = 100.0;
    const int length = (int) (decaySeconds * rate * 6.0);
    std::vector<float> noise ((size_t) length, 0.0f);
    addNoiseBurst (noise, 0, 0.03f, (float) decaySeconds, rate, seed);

    for (int i = 0; i < length && start + i < (int) signal.size(); ++i)
    {
        const double t = (double) i / rate;
        const double tone = std::exp (-t / decaySeconds) * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t);
        signal[(size_t) (start + i)] += peak * ((i == 0 ? 1.0f : (float) tone) + noise[(size_t) i]);
    }
}

enum class HitShape
{
    kick,
    noise
};

/** Hits of one shape at the bursts' starts; noise bursts are the harness's decaying noise. */
inline std::vector<float> burstTrain (int length, const std::vector<Burst>& bursts, HitShape shape = HitShape::kick,
                                      double decaySeconds = 0.03)
{
    std::vector<float> signal ((size_t) length, 0.0f);
    std::uint32_t seed = 11;

    for (const auto& b : bursts)
    {
        seed += 17;

        if (shape == HitShape::kick)
            addKick (signal, b.start, b.peak, seed, decaySeconds);
        else
            addNoiseBurst (signal, b.start, b.peak, (float) decaySeconds * 0.5f, rate, seed);
    }

    return signal;
}

/** Bursts every `spacing` samples from `first`, all of one peak. */
inline std::vector<Burst> evenBursts (int count, int first, int spacing, float peak = 0.6f)
{
    std::vector<Burst> list;

    for (int k = 0; k < count; ++k)
        list.push_back ({ first + k * spacing, peak });

    return list;
}

/** Frame 0 at 1, then silence: the output shows exactly where a voice starts. */
inline juce::AudioBuffer<float> impulseSample (int frames, int channels = 1)
{
    juce::AudioBuffer<float> b (channels, frames);
    b.clear();

    for (int c = 0; c < channels; ++c)
        b.setSample (c, 0, 1.0f);

    return b;
}

/** Writes each buffer as a float WAV under its name (tags in the name choose layers and
    round-robin order) and returns the files in the order given. */
inline juce::Array<juce::File> writeSamples (const TempFolder& folder,
                                             const std::vector<std::pair<juce::String, juce::AudioBuffer<float>>>& samples)
{
    juce::Array<juce::File> files;

    for (const auto& [name, audio] : samples)
    {
        auto file = folder.file (name);
        writeAudioFile (file, audio, rate, FileKind::wavFloat);
        files.add (file);
    }

    return files;
}

/** Every history frame pushed since the last drain. */
inline std::vector<HitHistoryFrame> drainHistory (NewProjectAudioProcessor& p)
{
    std::vector<HitHistoryFrame> frames ((size_t) corvane::historyCapacity);
    frames.resize ((size_t) p.readHitHistory (frames.data(), (int) frames.size()));
    return frames;
}

template <typename Flag>
int countFrames (const std::vector<HitHistoryFrame>& frames, Flag flag)
{
    return (int) std::count_if (frames.begin(), frames.end(), [&] (const HitHistoryFrame& f) { return f.*flag; });
}

/** A voice as first seen after the block that started it. */
struct VoiceStart
{
    std::uint64_t serial = 0;
    int slot = 0;
    int layer = 0;
    int sample = 0;
    float gain = 0.0f;
    int firstFrameAt = 0; // output sample that carries the voice's frame 0
    int seenAt = 0;       // last sample of the block that started it
};

struct RunLog
{
    std::vector<int> hits;          // samples at which the detector reported a hit
    std::vector<VoiceStart> voices; // in start order
    Signal output;
};

inline std::uint64_t newestSerial (const NewProjectAudioProcessor& p)
{
    std::uint64_t newest = 0;

    for (int v = 0; v < NewProjectAudioProcessor::numVoices; ++v)
        newest = std::max (newest, p.voices().voice (v).serial);

    return newest;
}

/** Runs the input in blocks of `block` samples (shorter than the 20 ms hold-off, so a block
    holds at most one detection) and logs every detection and every started voice. Voices must
    outlive the block that starts them to be seen. `sampleOffset` numbers the samples of
    a run that continues an earlier one. */
inline RunLog run (ProcessorHarness& h, const Signal& input, int block = 64, int sampleOffset = 0)
{
    auto& p = h.processor();
    const int total = input.empty() ? 0 : (int) input[0].size();
    const int channels = std::max (h.inputChannels, 2);

    RunLog log;
    log.output.assign (2, std::vector<float> ((size_t) total, 0.0f));
    juce::AudioBuffer<float> buffer (channels, block);
    std::uint64_t lastSerial = newestSerial (p);

    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();

        for (int c = 0; c < h.inputChannels && c < (int) input.size(); ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);

        h.processBlock (buffer);

        for (int c = 0; c < 2; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, log.output[(size_t) c].begin() + start);

        const int last = sampleOffset + start + n - 1;
        const int since = p.detector().samplesSinceHit();

        if (since >= 0 && since < n)
            log.hits.push_back (last - since);

        std::vector<VoiceStart> fresh;

        for (int v = 0; v < NewProjectAudioProcessor::numVoices; ++v)
        {
            const auto& voice = p.voices().voice (v);

            if (voice.active && voice.serial > lastSerial)
                fresh.push_back ({ voice.serial, v, voice.layer, voice.sample, voice.gain,
                                   last + 1 + voice.delay - voice.position, last });
        }

        std::sort (fresh.begin(), fresh.end(), [] (const auto& a, const auto& b) { return a.serial < b.serial; });

        for (const auto& f : fresh)
        {
            log.voices.push_back (f);
            lastSerial = f.serial;
        }
    }

    return log;
}

inline RunLog run (ProcessorHarness& h, const std::vector<float>& mono, int block = 64, int sampleOffset = 0)
{
    return run (h, Signal { mono }, block, sampleOffset);
}

/** Sample indices of the voices in start order. */
inline std::vector<int> sampleSequence (const RunLog& log)
{
    std::vector<int> seq;

    for (const auto& v : log.voices)
        seq.push_back (v.sample);

    return seq;
}
} // namespace corvane::test::trigger
