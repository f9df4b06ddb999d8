/*
 * Loads a plug-in bundle, requests the bus layout (1, 2), prepares it at 48 kHz with 512-sample
 * blocks, then hosts it until a driver quits. WindowSession::run starts an audio thread that feeds
 * DrumPattern output through processBlock at real-time pace, and a command thread that reads stdin
 * lines and posts each one to the message thread, where handle dispatches it. GestureTracker
 * listens on every parameter, and its counts are checked when the window closes and again at exit.
 * Each problem goes through fail, and any failure turns the exit code into 1.
 */
#include "WindowSession.h"

#include "BareXServer.h"
#include "HostSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <thread>

namespace corvane::host
{
namespace
{
constexpr double sessionRate = 48000.0;
constexpr int sessionBlock = 512;

/** Counts every parameter's open change gestures, from whichever thread the plug-in reports them. */
class GestureTracker : private juce::AudioProcessorParameter::Listener
{
public:
    // The vector of atomics is sized once here, to the parameter count; it is never resized, and
    // its slots follow getParameters order.
    explicit GestureTracker (juce::AudioProcessor& p) :
        processor (p), open ((size_t) p.getParameters().size())
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    // Listeners are removed so parameters stop calling into a tracker that no longer exists.
    ~GestureTracker() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    /** The open gestures, with the names of their parameters. */
    int openGestures (juce::String& names) const
    {
        // Absolute values are summed, so an unmatched end (negative) counts as open too. For
        // example, one start on "Gain" with no end gives 1 and "Gain(1) ".
        int count = 0;

        for (size_t i = 0; i < open.size(); ++i)
        {
            if (const auto n = open[i].load(); n != 0)
            {
                count += std::abs (n);
                names << processor.getParameters()[(int) i]->getName (64) << "(" << n << ") ";
            }
        }

        return count;
    }

    int totalGestures() const { return total.load(); }

private:
    void parameterValueChanged (int, float) override {}

    // An out-of-range index is left out of the open counts, yet its starts still add to total;
    // total counts only starts.
    void parameterGestureChanged (int index, bool starting) override
    {
        if (juce::isPositiveAndBelow (index, (int) open.size()))
            open[(size_t) index] += starting ? 1 : -1;

        total += starting ? 1 : 0;
    }

    juce::AudioProcessor& processor;
    std::vector<std::atomic<int>> open;
    std::atomic<int> total { 0 };
};

/** A drum-like input: a kick on every beat at 120 BPM and a snare between them. */
class DrumPattern
{
public:
    explicit DrumPattern (bool silentIn) :
        silent (silentIn) {}

    // The position advances even when silent. A beat is 24000 samples, or 0.5 s. At position
    // 12000, t is 0.25 s, so the kick has decayed by exp(-7.5), while half is 0 and the snare is
    // at full level.
    void fill (float* out, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            if (silent)
            {
                out[i] = 0.0f;
                continue;
            }

            const auto beat = (int) (sessionRate / 2.0);
            const auto t = (double) (position % beat) / sessionRate;
            const auto half = (double) ((position + beat / 2) % beat) / sessionRate;
            const auto kick = 0.8 * std::exp (-t * 30.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t);
            // A linear congruential step; its top 24 bits are scaled to [-1, 1) as white noise.
            noise = noise * 1664525u + 1013904223u;
            const auto white = (double) (noise >> 8) / (double) (1u << 24) * 2.0 - 1.0;
            const auto snare = 0.5 * std::exp (-half * 45.0) * white;
            out[i] = (float) (kick + snare);
        }
    }

private:
    bool silent;
    std::int64_t position = 0;
    std::uint32_t noise = 1;
};

/** The plug-in's view in a top-level window of ours; the title bar's close button asks the
    session to close it, as the command does. */
class PluginWindow : public juce::DocumentWindow
{
public:
    PluginWindow (juce::AudioProcessorEditor* view, std::function<void()> onCloseIn) :
        DocumentWindow ("Corvane MP Trigger (host)", juce::Colours::darkgrey, DocumentWindow::closeButton, true),
        onClose (std::move (onCloseIn))
    {
        setUsingNativeTitleBar (false);
        // The window owns the editor, so destroying the window also deletes the plug-in's view.
        setContentOwned (view, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    // closeWindow resets the unique_ptr holding this window, so running it synchronously would
    // destroy the object mid-callback.
    void closeButtonPressed() override
    {
        // The close itself runs later from the top-level loop, never inside this callback.
        juce::MessageManager::callAsync (onClose);
    }

private:
    std::function<void()> onClose;
};

void say (const juce::String& line)
{
    std::cout << line << std::endl;
}

// User plus system CPU time of the whole process, in ms. For example, 1 s 500000 µs user and
// 250000 µs system gives 1750.
double processCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

class WindowSession
{
public:
    // gestures reads session->instance(), so session must stay declared before it.
    WindowSession (std::unique_ptr<HostSession> s, SessionInput input) :
        session (std::move (s)), gestures (session->instance()), pattern (input == SessionInput::silence)
    {
    }

    int run()
    {
        audio = std::thread ([this] { audioLoop(); });
        commands = std::thread ([this] { readCommands(); });
        lastUsageCpu = processCpuMs();
        lastUsageWall = juce::Time::getMillisecondCounterHiRes();
        say ("ready");

        juce::MessageManager::getInstance()->runDispatchLoop();

        // The window is closed first so its gesture check and "closed" line still happen. Only
        // then is audio stopped. By now the command thread has already returned, after posting
        // quit or reaching EOF.
        closeWindow();
        stopAudio = true;
        audio.join();
        commands.join();

        juce::String names;

        if (const auto open = gestures.openGestures (names); open != 0)
            fail ("gestures open at exit: " + names);

        session->release();
        return failures == 0 ? 0 : 1;
    }

private:
    void audioLoop()
    {
        auto& plugin = session->instance();
        // There is at least one channel. Only channel 0 gets the pattern; every other channel
        // stays cleared to zero.
        juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 1),
                                         sessionBlock);
        juce::MidiBuffer midi;
        // 1e6 * 512 / 48000 is 10666.67, truncated to 10666 µs per block.
        const auto blockTime = std::chrono::microseconds ((std::int64_t) (1.0e6 * sessionBlock / sessionRate));
        auto next = std::chrono::steady_clock::now();

        while (! stopAudio)
        {
            buffer.clear();
            pattern.fill (buffer.getWritePointer (0), sessionBlock);
            plugin.processBlock (buffer, midi);
            // The buffer is cleared so MIDI the plug-in wrote does not go back in with the next
            // block.
            midi.clear();

            // Deadlines are absolute, so time spent processing does not add drift. After an
            // overrun, blocks run back-to-back until they catch up.
            next += blockTime;
            std::this_thread::sleep_until (next);
        }
    }

    void readCommands()
    {
        std::string line;

        while (std::getline (std::cin, line))
        {
            const auto command = juce::String (line).trim();
            // The command is captured by value and runs on the message thread. Empty lines are
            // posted too, and handle ignores them.
            juce::MessageManager::callAsync ([this, command] { handle (command); });

            if (command == "quit")
                return;
        }

        // End of stdin acts as quit, so the dispatch loop still ends.
        juce::MessageManager::callAsync ([this] { handle ("quit"); });
    }

    void handle (const juce::String& command)
    {
        if (command == "open")
            openWindow();
        else if (command == "close")
            closeWindow();
        else if (command == "usage")
            reportUsage();
        else if (command == "files")
            say ("files " + loadedFiles().joinIntoString ("|"));
        else if (command == "quit")
            juce::MessageManager::getInstance()->stopDispatchLoop();
        else if (command.isNotEmpty())
            fail ("unknown command: " + command);
    }

    void openWindow()
    {
        if (window != nullptr)
            return fail ("open: the window is already open");

        // Ownership of the returned editor passes to the PluginWindow.
        auto* view = session->instance().createEditorIfNeeded();

        if (view == nullptr)
            return fail ("open: the plug-in gave no view");

        window = std::make_unique<PluginWindow> (view, [this] { closeWindow(); });
        const auto* peer = window->getPeer();
        const auto position = view->getScreenPosition();
        // The native handle is printed as an integer, or 0 without a peer. The position is the
        // view's on screen, not the window's.
        say ("opened " + juce::String ((juce::pointer_sized_uint) (peer != nullptr ? peer->getNativeHandle() : nullptr)) + " "
             + juce::String (position.x) + " " + juce::String (position.y) + " " + juce::String (view->getWidth()) + " "
             + juce::String (view->getHeight()));
    }

    void closeWindow()
    {
        if (window == nullptr)
            return;

        // Destroying the window deletes the editor before gestures are checked, so gestures the
        // editor leaves open are reported.
        window.reset();

        juce::String names;
        const auto open = gestures.openGestures (names);

        if (open != 0)
            fail ("gestures open when the window closed: " + names);

        say ("closed open-gestures=" + juce::String (open) + " gestures=" + juce::String (gestures.totalGestures())
             + " files=" + juce::String (loadedFileCount()));
    }

    int loadedFileCount() { return loadedFiles().size(); }

    /** The loaded sample files' names, in the order the plug-in's state lists them. */
    juce::StringArray loadedFiles()
    {
        // A null state or a missing attribute yields an empty list. Otherwise each line of
        // selectedSampleFiles is a path, reduced to its file name.
        const auto state = decodePluginState (withoutWrapperTrailer (session->getComponentState()));
        const auto files = state != nullptr ? state->getStringAttribute ("selectedSampleFiles") : juce::String();
        juce::StringArray names;

        if (files.isNotEmpty())
            for (const auto& path : juce::StringArray::fromLines (files))
                names.add (juce::File (path).getFileName());

        return names;
    }

    void reportUsage()
    {
        const auto cpu = processCpuMs();
        const auto wall = juce::Time::getMillisecondCounterHiRes();
        // Deltas are taken since the previous usage command, or since run began, and printed with
        // one decimal place.
        say ("usage cpu-ms=" + juce::String (cpu - lastUsageCpu, 1) + " wall-ms=" + juce::String (wall - lastUsageWall, 1));
        lastUsageCpu = cpu;
        lastUsageWall = wall;
    }

    void fail (const juce::String& what)
    {
        // Each failure is written both to stderr and as a "failed" line on stdout, so the driver
        // sees it in its reply stream.
        ++failures;
        std::cerr << "error: " << what << std::endl;
        say ("failed " + what);
    }

    std::unique_ptr<HostSession> session;
    GestureTracker gestures;
    DrumPattern pattern;
    std::unique_ptr<PluginWindow> window;
    std::thread audio, commands;
    std::atomic<bool> stopAudio { false };
    int failures = 0;
    double lastUsageCpu = 0.0, lastUsageWall = 0.0;
};
} // namespace

int runWindowSession (const juce::File& bundle, SessionInput input)
{
    // Before the plug-in loads: its framework looks the atoms up as it starts.
    const WindowManagerAtoms atoms;
    juce::String error;
    auto session = HostSession::load (bundle, error);

    if (session == nullptr)
    {
        std::cerr << "error: " << error << "\n";
        return 1;
    }

    // A refused layout or a failed load returns 1 before any session, thread or window exists.
    if (! session->setLayout (1, 2))
    {
        std::cerr << "error: the plug-in refused the bus layout\n";
        return 1;
    }

    session->prepare (sessionRate, sessionBlock);
    return WindowSession (std::move (session), input).run();
}
} // namespace corvane::host
