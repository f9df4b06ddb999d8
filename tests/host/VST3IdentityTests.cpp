// What a DAW learns about the plug-in from the bundle: factory class, buses, parameters, latency.
#include "HostTestSupport.h"

using corvane::hosttest::openSession;

TEST (VST3Identity, FactoryDescribesOneDrumEffectWithTheFullFourPartVersion)
{
    // describe lists every plug-in class the bundle's factory declares; exactly one entry is
    // expected, and it is then read field by field.
    const auto found = corvane::host::HostSession::describe (corvane::hosttest::bundle());
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found.getFirst();

    EXPECT_EQ (d.name, "Corvane MP Trigger");
    EXPECT_EQ (d.manufacturerName, "HALVORN DSP");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.category, "Fx|Drum");
    EXPECT_FALSE (d.isInstrument);
    // The class info carries the version string with all four parts; only the framework's
    // numeric version code (not visible through VST3) drops the fourth.
    EXPECT_EQ (d.version, "0.9.0.1");
}

TEST (VST3Identity, InstanceAnswersAsAnEffectWithoutMidiOrTail)
{
    auto session = openSession();
    ASSERT_NE (session, nullptr);
    auto& plugin = session->instance();

    EXPECT_EQ (plugin.getName(), "Corvane MP Trigger");
    EXPECT_FALSE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_EQ (plugin.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin.hasEditor());
    // One input bus and one output bus; the channel counts on these buses are settled in the
    // layout test below.
    EXPECT_EQ (plugin.getBusCount (true), 1);
    EXPECT_EQ (plugin.getBusCount (false), 1);
}

TEST (VST3Identity, TakesOnlyStereoOutputArrangementsWithAnInput)
{
    corvane::host::initialiseHostFramework();
    juce::String error;
    auto session = corvane::host::HostSession::load (corvane::hosttest::bundle(), error);
    ASSERT_NE (session, nullptr) << error;

    struct Case
    {
        const char* name;
        int in, out;
        bool accepted;
    };
    // The table encodes one rule: the output must be exactly two channels and the input must have
    // at least one. So 6 in and 2 out is accepted, while 1 in and 6 out, or 0 in and 2 out, is
    // refused.
    const Case cases[] = {
        { "mono in, stereo out", 1, 2, true },
        { "stereo in, stereo out", 2, 2, true },
        { "5.1 in, stereo out", 6, 2, true },
        { "mono in, mono out", 1, 1, false },
        { "stereo in, mono out", 2, 1, false },
        { "mono in, 5.1 out", 1, 6, false },
        { "no input, stereo out", 0, 2, false },
        { "mono in, no output", 1, 0, false },
    };

    // Each case is offered on its own, so an earlier result never changes the answer to a later
    // one; the case name is printed with any failure.
    for (const auto& c : cases)
        EXPECT_EQ (session->offerArrangements (c.in, c.out), c.accepted) << c.name;

    // The framework's host negotiates the same answers for the layouts it can express.
    EXPECT_TRUE (session->setLayout (1, 2));
    EXPECT_TRUE (session->setLayout (2, 2));
    EXPECT_FALSE (session->setLayout (1, 1));
    // The refused 1-in 1-out request leaves the last accepted layout (2 in, 2 out) in place, so
    // the instance still reports two output channels.
    EXPECT_EQ (session->instance().getTotalNumOutputChannels(), 2);
}

TEST (VST3Identity, HostThatSwitchesTheInputBusOffGetsSilenceRatherThanACrash)
{
    // The wrapper lets a host deactivate any bus and feeds the plug-in silence in its place.
    corvane::host::initialiseHostFramework();
    juce::String error;
    auto session = corvane::host::HostSession::load (corvane::hosttest::bundle(), error);
    ASSERT_NE (session, nullptr) << error;

    // A zero input count turns the input bus off. A framework that rejects this cannot run the
    // rest of the test, so the test is skipped rather than failed.
    if (! session->setLayout (0, 2))
        GTEST_SKIP() << "this framework refuses a disabled input bus outright";

    session->setParameter ("Mix", 0.0f);
    session->prepare (48000.0, 256);
    juce::AudioBuffer<float> input (1, 4096);
    input.clear();
    // The hit fills samples 1000 to 2999 of the host's mono buffer. A peak of exactly 0.0 across
    // all 4096 output samples shows that none of it reached the plug-in once its input bus was
    // off.
    corvane::hosttest::addNoiseHit (input, 1000, 2000, 0.9f);
    const auto output = session->process (input);

    EXPECT_EQ (output.getNumChannels(), 2);
    EXPECT_EQ (corvane::hosttest::peakOf (output, 0, output.getNumSamples()), 0.0f);
}

TEST (VST3Identity, ExposesThirteenParametersInOrderThenTheWrapperBypass)
{
    auto session = openSession();
    ASSERT_NE (session, nullptr);
    auto& plugin = session->instance();

    struct Expected
    {
        const char* id;
        const char* name;
        const char* defaultText;
    };
    const Expected expected[] = {
        { "detail", "Detail", "67 %" },
        { "sensitivity", "Sensitivity", "50 %" },
        { "retrigger", "ReTrigger", "25 ms" },
        { "leveling", "Leveling", "0 %" },
        { "mix", "Mix", "100 %" },
        { "output", "Output", "0.0 dB" },
        { "phaseInvert", "Phase Invert", "Off" },
        { "bypass", "Bypass", "Off" },
        { "velocityCurve", "Velocity Curve", "0" },
        { "rrMode", "RR Mode", "Cycle" },
        { "rrReset", "RR Reset", "Host Transport" },
        { "inputHPF", "Input HPF", "20Hz" },
        { "inputLPF", "Input LPF", "20.0kHz" },
    };

    const auto& params = plugin.getParameters();
    // Fourteen parameters: the thirteen listed above, then the wrapper's bypass appended at index
    // 13.
    ASSERT_EQ (params.size(), 14);

    for (int i = 0; i < 13; ++i)
    {
        const auto& e = expected[i];
        auto* p = params[i];
        // Only the hosted parameter type exposes the VST3 parameter ID, which is checked against
        // its hash below.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (hosted, nullptr);

        EXPECT_EQ (p->getName (128), e.name) << i;
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText) << e.id;
        // The instance has just been opened, so the current text and the text for the default
        // value must both equal the default column.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 128), e.defaultText) << e.id;

        // The VST3 ID is the hash of the string ID (top bit cleared): automation in saved
        // projects follows these numbers, so an ID string must never change.
        const auto vstId = (std::uint32_t) juce::String (e.id).hashCode() & 0x7fffffffu;
        EXPECT_EQ (hosted->getParameterID(), juce::String (vstId)) << e.id;
    }

    EXPECT_EQ (plugin.getBypassParameter(), params[13]);
    // The program's own "Bypass" at index 7 is an ordinary parameter. Hosts' bypass buttons drive
    // the separate wrapper parameter at index 13.
    EXPECT_NE (plugin.getBypassParameter(), params[7]);
    EXPECT_EQ (params[13]->getName (128), "Bypass");
}

TEST (VST3Identity, ParameterTextsReadBackThroughTheHost)
{
    auto session = openSession();
    ASSERT_NE (session, nullptr);

    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        { "Detail", "66.7 %" },
        { "ReTrigger", "30 ms" },
        { "Output", "-6.5 dB" },
        { "Velocity Curve", "-100" },
        { "RR Mode", "Random No-Repeat" },
        { "Input HPF", "150Hz" },
        { "Input LPF", "4.5kHz" },
    };

    for (const auto& c : cases)
    {
        auto* p = session->findParameter (c.name);
        ASSERT_NE (p, nullptr) << c.name;
        // Each text goes to a normalised value and back, and must come out unchanged. For example,
        // "-6.5 dB" must parse to a value whose display is again "-6.5 dB".
        EXPECT_EQ (p->getText (p->getValueForText (c.text), 128), c.text) << c.name;
    }
}

TEST (VST3Identity, ReportsTenMillisecondsOfLatencyAtEachRate)
{
    auto session = openSession (1, 44100.0);
    ASSERT_NE (session, nullptr);

    struct Case
    {
        double rate;
        int latency;
    };
    // Each latency is rate / 100: 44100 gives 441, 48000 gives 480, 96000 gives 960. The final
    // 44100 checks that moving back to an earlier rate restores the earlier figure.
    const Case cases[] = { { 44100.0, 441 }, { 48000.0, 480 }, { 96000.0, 960 }, { 44100.0, 441 } };

    // One instance moved from rate to rate, as when a project's rate changes.
    for (const auto& c : cases)
    {
        // Released before each prepare, as a host does before a rate change, so every prepare
        // starts from a stopped instance.
        session->release();
        // prepare returns the latency the instance reports once prepared at the new rate.
        EXPECT_EQ (session->prepare (c.rate, 512), c.latency) << c.rate;
    }

    // A fresh instance prepared once at each rate.
    for (const auto& c : cases)
    {
        // A fresh session with two inputs and a 256-sample block shows that the latency depends on
        // the rate alone, not on the channel count, block size or earlier rates.
        auto fresh = openSession (2, c.rate, 256);
        ASSERT_NE (fresh, nullptr);
        EXPECT_EQ (fresh->instance().getLatencySamples(), c.latency) << c.rate;
    }
}
