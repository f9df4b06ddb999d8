// The window's message-thread cost: one 8 ms timer tick while the engine runs a busy drum track
// (meters, history drain, flashes, easing), one full repaint of the 700 x 400 window, and one
// second of the open window with nothing changing.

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
        NewProjectAudioProcessor::setEditorBuilder (&NewProjectAudioProcessorEditor::createFor);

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

//==============================================================================
// The open window with nothing changing: the engine runs on silence (a stopped transport) and
// the window has settled. One iteration is one second of window time: 125 timer ticks, each
// followed by painting what the tick asked to repaint, as the host's message thread would.
// Reported: repaints asked for and pixels repainted per second, and the message thread's busy
// time per second of window time (the iteration's time; the engine's blocks are not counted).
class RepaintCollector : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Array<juce::Rectangle<int>> areas;
};

void BM_EditorIdleSecond (benchmark::State& state)
{
    OpenWindow w;
    auto& editor = dynamic_cast<NewProjectAudioProcessorEditor&> (*w.editor);
    auto& timer = static_cast<juce::Timer&> (editor);
    editor.setVisible (true);
    auto* collector = new RepaintCollector();
    editor.setCachedComponentImage (collector); // owned by the editor

    juce::AudioBuffer<float> silence (2, tickSamples);
    juce::MidiBuffer midi;
    const auto runSilence = [&] {
        silence.clear();
        w.processor.processBlock (silence, midi);
    };

    // Settle: the opening state and a full detection-display ring of silence.
    for (int i = 0; i < 1200; ++i)
    {
        runSilence();
        timer.timerCallback();
    }

    juce::Image screen (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    std::int64_t repaints = 0, pixels = 0, seconds = 0;

    for (auto _ : state)
    {
        for (int tick = 0; tick < 125; ++tick)
        {
            state.PauseTiming();
            runSilence();
            collector->areas.clearQuick();
            state.ResumeTiming();

            timer.timerCallback();

            for (const auto& area : collector->areas)
            {
                juce::Graphics g (screen);
                g.reduceClipRegion (area);
                editor.paintEntireComponent (g, true);
                pixels += area.getWidth() * area.getHeight();
            }

            repaints += collector->areas.size();
        }

        ++seconds;
    }

    state.counters["repaints_per_s"] = (double) repaints / (double) seconds;
    state.counters["pixels_per_s"] = (double) pixels / (double) seconds;
}
BENCHMARK (BM_EditorIdleSecond)->Unit (benchmark::kMillisecond);
