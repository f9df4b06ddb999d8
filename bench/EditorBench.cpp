// The window's message-thread cost: one 8 ms timer tick while the engine runs a busy drum track
// (meters, history drain, flashes, easing), and one full repaint of the 700 x 400 window.

#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int tickSamples = 384; // 8 ms at 48 kHz

struct OpenWindow
{
    OpenWindow()
    {
        static auto* gui = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (gui);

        processor.prepareToPlay (rate, tickSamples);
        editor.reset (processor.createEditor());

        // A hit every 60 ms, so frames, markers and flashes keep arriving.
        juce::Random random (7);

        for (size_t i = 0; i < track.size(); ++i)
        {
            const auto t = (int) (i % 2880);
            track[i] = t < 400 ? (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) t / 80.0f) : 0.0f;
        }
    }

    void runEngine()
    {
        juce::AudioBuffer<float> buffer (2, tickSamples);

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, track.data() + position, tickSamples);

        position = (position + tickSamples) % (track.size() - tickSamples);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    NewProjectAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::vector<float> track = std::vector<float> (48000 * 4);
    size_t position = 0;
};

void BM_EditorTimerTick (benchmark::State& state)
{
    OpenWindow w;
    auto& timer = static_cast<juce::Timer&> (dynamic_cast<NewProjectAudioProcessorEditor&> (*w.editor));

    for (auto _ : state)
    {
        state.PauseTiming();
        w.runEngine();
        state.ResumeTiming();
        timer.timerCallback();
    }
}
BENCHMARK (BM_EditorTimerTick)->Unit (benchmark::kMicrosecond);

void BM_EditorFullRepaint (benchmark::State& state)
{
    OpenWindow w;
    auto& timer = static_cast<juce::Timer&> (dynamic_cast<NewProjectAudioProcessorEditor&> (*w.editor));

    for (int i = 0; i < 200; ++i) // fill the display rings
    {
        w.runEngine();
        timer.timerCallback();
    }

    juce::Image image (juce::Image::ARGB, w.editor->getWidth(), w.editor->getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        w.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (350, 200));
    }
}
BENCHMARK (BM_EditorFullRepaint)->Unit (benchmark::kMillisecond);
} // namespace
