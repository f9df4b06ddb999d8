// Saving and restoring through the VST3 component state, as a DAW does with its projects.
#include "HostTestSupport.h"

#include <cstring>

using corvane::hosttest::openSession;
using corvane::hosttest::pluginBlock;

namespace
{
/** The plug-in's state format written out by hand: "VC2!", the XML's byte length as 32-bit
    little-endian, the XML text, a zero byte. */
juce::MemoryBlock handMadeState (const juce::XmlElement& root)
{
    const auto text = root.toString (juce::XmlElement::TextFormat().singleLine());
    const auto length = (std::uint32_t) text.getNumBytesAsUTF8();

    juce::MemoryBlock block;
    block.append ("VC2!", 4);

    for (int shift = 0; shift < 32; shift += 8)
    {
        const auto byte = (char) ((length >> shift) & 0xff);
        block.append (&byte, 1);
    }

    block.append (text.toRawUTF8(), length);
    block.append ("", 1);
    return block;
}

/** A decaying 200 Hz tone: the drum sample the trigger plays. */
juce::AudioBuffer<float> drumSample (double rate)
{
    juce::AudioBuffer<float> audio (1, (int) (rate * 0.2));

    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.8f * std::exp (-(float) i / (float) (rate * 0.05)) * std::sin (juce::MathConstants<float>::twoPi * 200.0f * (float) i / (float) rate));

    return audio;
}

/** One second of silence with a loud noise hit at hitStart, run with the transport playing. */
juce::AudioBuffer<float> playLoudHit (corvane::host::HostSession& session, int hitStart)
{
    juce::AudioBuffer<float> input (1, 48000);
    input.clear();
    corvane::hosttest::addNoiseHit (input, hitStart, 2400, 0.9f);
    session.playHead().playing = true;
    session.playHead().timeInSamples = 0;
    return session.process (input);
}

juce::String listedFiles (corvane::host::HostSession& session)
{
    auto xml = corvane::host::decodePluginState (pluginBlock (session));
    return xml != nullptr ? xml->getStringAttribute ("selectedSampleFiles") : "<no state>";
}
} // namespace

TEST (VST3State, ComponentStateIsThePluginBlockFollowedByTheWrapperTrailer)
{
    auto session = openSession();
    ASSERT_NE (session, nullptr);

    const auto component = session->getComponentState();
    const auto block = corvane::host::withoutWrapperTrailer (component);
    ASSERT_GT (block.getSize(), 9u);
    ASSERT_LT (block.getSize(), component.getSize());
    const auto* end = static_cast<const char*> (component.getData()) + component.getSize();
    EXPECT_EQ (std::memcmp (end - 15, "JUCEPrivateData", 15), 0);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const auto length = (std::uint32_t) bytes[4] | (std::uint32_t) bytes[5] << 8 | (std::uint32_t) bytes[6] << 16 | (std::uint32_t) bytes[7] << 24;
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    auto xml = corvane::host::decodePluginState (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_TRUE (xml->hasAttribute ("selectedSampleFiles"));
    EXPECT_EQ (xml->getStringAttribute ("selectedSampleFiles"), "");
    EXPECT_EQ (xml->getNumChildElements(), 13);
}

TEST (VST3State, ParametersSurviveARoundTripIntoAFreshInstance)
{
    auto first = openSession();
    ASSERT_NE (first, nullptr);

    struct Change
    {
        const char* name;
        const char* text;
    };
    const Change changes[] = {
        { "Detail", "25 %" },
        { "Sensitivity", "80 %" },
        { "ReTrigger", "100 ms" },
        { "Leveling", "40 %" },
        { "Mix", "50 %" },
        { "Output", "-6.0 dB" },
        { "Phase Invert", "On" },
        { "Bypass", "On" },
        { "Velocity Curve", "-30" },
        { "RR Mode", "Random No-Repeat" },
        { "RR Reset", "Threshold Timeout" },
        { "Input HPF", "150Hz" },
        { "Input LPF", "8.0kHz" },
    };

    for (const auto& c : changes)
    {
        auto* p = first->findParameter (c.name);
        ASSERT_NE (p, nullptr) << c.name;
        p->setValue (p->getValueForText (c.text));
    }

    // The changes reach the plug-in with the next block, as during playback.
    juce::AudioBuffer<float> silence (1, 64);
    silence.clear();
    first->process (silence);

    const auto saved = first->getComponentState();
    auto second = openSession();
    ASSERT_NE (second, nullptr);
    second->setComponentState (saved);

    for (const auto& c : changes)
        EXPECT_EQ (second->findParameter (c.name)->getCurrentValueAsText(), c.text) << c.name;

    const auto& a = first->instance().getParameters();
    const auto& b = second->instance().getParameters();

    for (int i = 0; i < a.size(); ++i)
        EXPECT_FLOAT_EQ (b[i]->getValue(), a[i]->getValue()) << a[i]->getName (128);

    // Saving the restored instance writes the same block again.
    EXPECT_EQ (pluginBlock (*second), corvane::host::withoutWrapperTrailer (saved));
}

TEST (VST3State, ListedSampleLoadsAndIsTriggeredByALoudHitAfterEachRestore)
{
    corvane::host::initialiseHostFramework();
    auto folder = juce::File::createTempFile ("corvane-host");
    ASSERT_TRUE (folder.createDirectory());
    const juce::ScopeGuard cleanUp { [&] { folder.deleteRecursively(); } };

    const auto sample = folder.getChildFile ("kick.wav");
    ASSERT_TRUE (corvane::host::writeWav (sample, drumSample (48000.0), 48000.0, 24));

    juce::XmlElement root ("PARAMETERS");
    root.setAttribute ("selectedSampleFiles", sample.getFullPathName());

    constexpr int hitStart = 12000;
    constexpr int latency = 480;

    // Without samples, mix at 100 % is silence whatever the input: the control case.
    auto plain = openSession();
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (corvane::hosttest::peakOf (playLoudHit (*plain, hitStart), 0, 48000), 0.0f);

    // A state in the plug-in's own format, then that instance's saved state into a fresh one.
    auto loaded = openSession();
    ASSERT_NE (loaded, nullptr);
    loaded->setComponentState (handMadeState (root));

    auto restored = openSession();
    ASSERT_NE (restored, nullptr);
    restored->setComponentState (loaded->getComponentState());

    for (auto* session : { loaded.get(), restored.get() })
    {
        EXPECT_EQ (listedFiles (*session), sample.getFullPathName());

        const auto output = playLoudHit (*session, hitStart);
        const auto onset = hitStart + latency;
        EXPECT_GT (corvane::hosttest::peakOf (output, onset, onset + 4800), 0.1f);

        // The sample starts at the hit's onset in the delayed signal, found within 2.5 ms.
        int first = 0;

        while (first < output.getNumSamples() && output.getSample (0, first) == 0.0f)
            ++first;

        EXPECT_NEAR (first, onset, 120);
    }
}
