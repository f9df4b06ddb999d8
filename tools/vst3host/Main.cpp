// corvane-vst3host: loads a VST3 bundle the way a DAW does, headless to check or render it, or with its window.
#include "HostSession.h"
#include "WindowSession.h"

#include <iostream>

namespace
{
using corvane::host::HostSession;

// Written to stderr, like the errors, so that stdout carries only a command's results.
void printUsage()
{
    std::cerr << "usage:\n"
                 "  corvane-vst3host validate <bundle>\n"
                 "  corvane-vst3host render <bundle> <in.wav> <out.wav> [--rate R] [--block N] [--state file]\n"
                 "  corvane-vst3host state-roundtrip <bundle> [--state file]\n"
                 "  corvane-vst3host window <bundle> [--input drums|silence]   (commands on stdin: open, close, usage, quit)\n"
                 "A state file holds the plug-in's own block (\"VC2!\"...), with or without the wrapper's trailer.\n";
}

juce::String optionValue (const juce::StringArray& args, const juce::String& name, const juce::String& fallback = {})
{
    const auto index = args.indexOf (name);
    // Returns the fallback when the option is missing or is the last argument with no value after
    // it.
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
}

std::unique_ptr<HostSession> loadOrReport (const juce::String& path)
{
    juce::String error;
    // A relative path is resolved against the working directory; an absolute one is used as it
    // stands.
    auto session = HostSession::load (juce::File::getCurrentWorkingDirectory().getChildFile (path), error);

    if (session == nullptr)
        std::cerr << "error: " << error << "\n";

    return session;
}

bool applyStateFile (HostSession& session, const juce::String& path)
{
    // No state file was given, which counts as success, so the command goes on with the plug-in's
    // defaults.
    if (path.isEmpty())
        return true;

    juce::MemoryBlock block;

    if (! juce::File::getCurrentWorkingDirectory().getChildFile (path).loadFileAsData (block))
    {
        std::cerr << "error: cannot read state file " << path << "\n";
        return false;
    }

    // The file's bytes go to the component unchanged, so a block with or without the wrapper's
    // trailer is handed over as it is.
    session.setComponentState (block);
    return true;
}

// Prints the description, each layout's answer from both views, every parameter and the latency at
// three rates; it returns 1 only if loading fails.
int validate (const juce::String& bundle)
{
    auto session = loadOrReport (bundle);

    if (session == nullptr)
        return 1;

    const auto& d = session->description();
    std::cout << "name:     " << d.name << "\n"
              << "vendor:   " << d.manufacturerName << "\n"
              << "category: " << d.category << "\n"
              << "version:  " << d.version << "\n"
              << "uid:      " << juce::String::toHexString (d.uniqueId) << "\n";

    struct Layout
    {
        const char* name;
        int in, out;
    };
    // Each entry gives the input and output channel counts; 0 stands for a disabled bus, as in
    // supportsLayout.
    const Layout layouts[] = { { "mono -> stereo", 1, 2 }, { "stereo -> stereo", 2, 2 }, { "mono -> mono", 1, 1 }, { "none -> stereo", 0, 2 } };

    std::cout << "buses:\n";

    // Two views: the VST3 arrangement the plug-in takes, and what the framework host makes of a
    // bus switched off (the wrapper lets a host disable any bus and feeds it silence).
    for (const auto& l : layouts)
        std::cout << "  " << l.name << ": arrangement " << (session->offerArrangements (l.in, l.out) ? "accepted" : "refused")
                  << ", host layout " << (session->supportsLayout (l.in, l.out) ? "accepted" : "refused") << "\n";

    auto& plugin = session->instance();
    const auto& params = plugin.getParameters();
    std::cout << "parameters (" << params.size() << "):\n";

    for (auto* p : params)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        std::cout << "  " << juce::String (p->getParameterIndex()).paddedLeft (' ', 2) << "  "
                  << p->getName (128).paddedRight (' ', 16) << " id " << (hosted != nullptr ? hosted->getParameterID() : juce::String())
                  << "  default " << p->getDefaultValue() << "  \"" << p->getCurrentValueAsText() << "\""
                  << (p == plugin.getBypassParameter() ? "  (host bypass)" : "") << "\n";
    }

    std::cout << "latency:\n";
    // Layouts are only asked about above. This one is set before preparing, and its result is not
    // checked.
    session->setLayout (1, 2);

    for (auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto latency = session->prepare (rate, 512);
        std::cout << "  " << rate << " Hz: " << latency << " samples\n";
        // Released after each rate, so the next prepare starts from an unprepared instance, as a
        // DAW changing rate does.
        session->release();
    }

    return 0;
}

int render (const juce::StringArray& args)
{
    // Needs the command, the bundle, the input file and the output file, in that order.
    if (args.size() < 4)
    {
        printUsage();
        return 2;
    }

    juce::AudioBuffer<float> input;
    double fileRate = 0.0;
    const auto inFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[2]);

    if (! corvane::host::readWav (inFile, input, fileRate))
    {
        std::cerr << "error: cannot read " << args[2] << "\n";
        return 1;
    }

    // The WAV file's own rate is used unless --rate gives another; a value that does not parse as
    // a number gives 0, which is rejected below.
    const auto rate = optionValue (args, "--rate", juce::String (fileRate)).getDoubleValue();
    const auto blockSize = optionValue (args, "--block", "512").getIntValue();

    if (rate <= 0.0 || blockSize <= 0)
    {
        std::cerr << "error: bad --rate or --block\n";
        return 2;
    }

    auto session = loadOrReport (args[1]);

    if (session == nullptr)
        return 1;

    // Input channels are clamped to 1 or 2. For example, a 6-channel file asks for a 2-in, 2-out
    // layout, and process drops channels 3 to 6.
    if (! session->setLayout (juce::jlimit (1, 2, input.getNumChannels()), 2))
    {
        std::cerr << "error: the plug-in refused the bus layout\n";
        return 1;
    }

    // The latency is read before any state file is applied, so it is the value from the default
    // state.
    const auto latency = session->prepare (rate, blockSize);

    // The state is applied after prepare, as a DAW restores a project into a running instance.
    if (! applyStateFile (*session, optionValue (args, "--state")))
        return 1;

    // Rendering starts the transport at the first sample, as a DAW's export does.
    session->playHead().playing = true;
    session->playHead().timeInSamples = 0;
    const auto output = session->process (input);

    // The output is written at the processing rate, which can differ from the input file's rate
    // when --rate is given.
    if (! corvane::host::writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (args[3]), output, rate))
    {
        std::cerr << "error: cannot write " << args[3] << "\n";
        return 1;
    }

    std::cout << "rendered " << output.getNumSamples() << " samples at " << rate << " Hz, block " << blockSize
              << ", latency " << latency << "\n";
    return 0;
}

// Two instances of the same bundle are used, so the second shows what a fresh instance rebuilds
// from the first one's saved state.
int stateRoundTrip (const juce::StringArray& args)
{
    if (args.size() < 2)
    {
        printUsage();
        return 2;
    }

    auto first = loadOrReport (args[1]);
    auto second = loadOrReport (args[1]);

    if (first == nullptr || second == nullptr)
        return 1;

    first->setLayout (1, 2);
    second->setLayout (1, 2);
    // Both instances are prepared before any state moves, as they would be in a running project.
    first->prepare (48000.0, 512);
    second->prepare (48000.0, 512);

    if (! applyStateFile (*first, optionValue (args, "--state")))
        return 1;

    const auto saved = first->getComponentState();
    second->setComponentState (saved);
    const auto again = second->getComponentState();

    int mismatches = 0;
    const auto& a = first->instance().getParameters();
    const auto& b = second->instance().getParameters();

    // Parameters are paired by index and compared with exact float equality; when the counts
    // differ, the extra ones are only caught by the exit test.
    for (int i = 0; i < juce::jmin (a.size(), b.size()); ++i)
    {
        if (a[i]->getValue() != b[i]->getValue())
        {
            ++mismatches;
            std::cout << "parameter " << a[i]->getName (128) << ": " << a[i]->getValue() << " != " << b[i]->getValue() << "\n";
        }
    }

    // The trailers are cut off before the blocks are compared, so only the plug-in's own blocks
    // must match.
    const auto sameBlock = corvane::host::withoutWrapperTrailer (saved) == corvane::host::withoutWrapperTrailer (again);
    std::cout << "state: " << saved.getSize() << " bytes, " << a.size() << " parameters, " << mismatches
              << " differ, saved again " << (sameBlock ? "identical" : "different") << "\n";

    // Exits 0 only when no parameter differs, the counts are equal and the resaved block matches.
    return mismatches == 0 && a.size() == b.size() && sameBlock ? 0 : 1;
}
} // namespace

// Exits 2 on bad usage and 1 on any failure to load, read, write or round-trip.
int main (int argc, char* argv[])
{
    corvane::host::initialiseHostFramework();

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    // With no arguments this is an empty string, so no command matches and the usage is printed.
    const auto command = args[0];

    if (command == "validate" && args.size() >= 2)
        return validate (args[1]);

    if (command == "render")
        return render (args);

    if (command == "state-roundtrip")
        return stateRoundTrip (args);

    // Any value for --input other than "silence" selects the drums input, and so does leaving the
    // option out.
    if (command == "window" && args.size() >= 2)
        return corvane::host::runWindowSession (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]),
                                                optionValue (args, "--input", "drums") == "silence"
                                                    ? corvane::host::SessionInput::silence
                                                    : corvane::host::SessionInput::drums);

    // An unknown command, or validate or window without a bundle, falls through to here.
    printUsage();
    return 2;
}
