// Values no sane host sends, sent the way a host written against the VST3 interfaces alone can:
// parameter values and sample rates that are not numbers, infinite or absurd.
#include "DirectProcess.h"
#include "HostTestSupport.h"
#include "StaticObject.h"

// The SDK headers are compiled with the shadowing and non-virtual-destructor warnings silenced,
// and only for these includes.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using corvane::hosttest::openSession;
using corvane::hosttest::pluginBlock;
namespace Vst = Steinberg::Vst;

namespace
{
// Used both as a parameter value and as a sample rate; negating it flips only the sign bit, so the
// tests try NaN with either sign.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

using corvane::hosttest::StaticObject;

/** One value for one parameter at the start of the block. */
class OnePointQueue : public StaticObject<Vst::IParamValueQueue>
{
public:
    // The id the test stores after emplace_back, so each queue in ParameterChanges names one
    // parameter.
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    // Exactly one point, so the plug-in reads a single value per parameter, and it applies from
    // sample 0 of the block.
    Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Vst::ParamValue& v) override
    {
        // Any index other than 0 is refused, which keeps the one-point promise of getPointCount.
        if (index != 0)
            return Steinberg::kResultFalse;

        offset = 0;
        v = value;
        return Steinberg::kResultTrue;
    }

    // The queue is host input only: the plug-in cannot append points to it.
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Vst::ParamValue, Steinberg::int32&) override { return Steinberg::kResultFalse; }

    // Both fields are set directly by the test before the queue is handed over; 0 is a placeholder
    // until then.
    Vst::ParamID id = 0;
    Vst::ParamValue value = 0.0;
};

// getParameterData hands out addresses inside the queues vector, so all emplace_back calls must
// finish before the process call; a later push could reallocate and leave the plug-in holding
// stale pointers.
class ParameterChanges : public StaticObject<Vst::IParameterChanges>
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        // An index outside [0, size) yields nullptr instead of reading past the vector.
        return index >= 0 && index < (Steinberg::int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }

    // Like addPoint, adding queues is refused: these changes flow only from host to plug-in.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, Steinberg::int32&) override { return nullptr; }

    std::vector<OnePointQueue> queues;
};

/** A second edit controller from the bundle's own factory, connected to the session's component
    as a host connects its controller: its parameters are the instance's, and what it answers
    from getParamNormalized is what a host sees. */
class Controller
{
public:
    // Each failed step returns early and leaves connected false, so ok() reports the failure and
    // the destructor releases only what was obtained.
    explicit Controller (corvane::host::HostSession& session)
    {
        auto* audio = corvane::host::audioProcessorOf (session.instance());
        // Searches the bundle's Contents folder recursively for shared objects and uses the first
        // one found.
        const auto binary = corvane::hosttest::bundle().getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");

        if (audio == nullptr || binary.isEmpty())
            return;

        // The session has loaded the library already; this only finds it.
        library = dlopen (binary.getFirst().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
        using GetFactory = Steinberg::IPluginFactory*(PLUGIN_API*) ();
        // dlsym runs only when the RTLD_NOLOAD open succeeded, that is when the library is already
        // loaded.
        auto getFactory = library != nullptr ? reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory")) : nullptr;
        auto* factory = getFactory != nullptr ? getFactory() : nullptr;

        if (factory == nullptr)
            return;

        // Walks the factory's classes and stops at the first one whose category is the
        // component-controller category.
        for (Steinberg::int32 i = 0; i < factory->countClasses() && controller == nullptr; ++i)
        {
            Steinberg::PClassInfo info;

            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstComponentControllerClass) == 0)
                factory->createInstance (info.cid, Vst::IEditController::iid, (void**) &controller);
        }

        // The factory reference from GetPluginFactory is dropped once the controller exists; the
        // controller keeps its own.
        factory->release();

        // initialize gets no host context.
        if (controller == nullptr || controller->initialize (nullptr) != Steinberg::kResultOk)
            return;

        // Both connection points come back with a reference added, which the destructor releases.
        audio->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);

        // The test counts as connected only on kResultTrue, and the destructor disconnects only
        // then.
        if (componentPoint != nullptr && controllerPoint != nullptr)
            connected = controllerPoint->connect (componentPoint) == Steinberg::kResultTrue;
    }

    // Teardown runs in reverse of setup: disconnect before the points are released, terminate
    // before the controller is released, and dlclose last to balance the NOLOAD open, so the
    // library the session loaded stays loaded.
    ~Controller()
    {
        if (connected)
            controllerPoint->disconnect (componentPoint);

        if (controllerPoint != nullptr)
            controllerPoint->release();

        if (componentPoint != nullptr)
            componentPoint->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (library != nullptr)
            dlclose (library);
    }

    // Needs both the connection and at least one non-program parameter; the tests check this
    // before they dereference the controller.
    bool ok() const { return connected && ! parameterIds().empty(); }
    // Dereferences the controller without a check, so callers test ok() first.
    Vst::IEditController& operator*() { return *controller; }
    Vst::IEditController* operator->() { return controller; }

    /** The wrapper's bypass parameter, the one hosts' bypass buttons drive. */
    Vst::ParamID bypassId() const
    {
        // The controller null check in the loop condition lets this run even when construction
        // failed.
        for (Steinberg::int32 i = 0; controller != nullptr && i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            // Returns the first parameter flagged as bypass; with none found the result is
            // kNoParamId.
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                return info.id;
        }

        return Vst::kNoParamId;
    }

    /** The instance's parameters, the wrapper's own program parameter aside. */
    std::vector<Vst::ParamID> parameterIds() const
    {
        std::vector<Vst::ParamID> ids;

        for (Steinberg::int32 i = 0; controller != nullptr && i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            // Only the program-change parameter is skipped, so the host bypass is included among
            // the ids.
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk && (info.flags & Vst::ParameterInfo::kIsProgramChange) == 0)
                ids.push_back (info.id);
        }

        return ids;
    }

    // Renders the current normalized value as the controller's display text; chars starts zeroed,
    // so it is terminated even if nothing is written.
    juce::String text (Vst::ParamID id)
    {
        Vst::String128 chars {};
        controller->getParamStringByValue (id, controller->getParamNormalized (id), chars);
        return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) chars));
    }

private:
    void* library = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    bool connected = false;
};

/** Process calls straight into the plug-in's IAudioProcessor, mono in, stereo out, in blocks
    of the prepared size; the changes go with the first block. */
juce::AudioBuffer<float> processDirectly (Vst::IAudioProcessor& processor, const std::vector<float>& input, int blockSize,
                                          Vst::IParameterChanges* changes = nullptr)
{
    // Copied because busOver takes non-const channel pointers and the caller's vector is const.
    std::vector<float> in (input);
    juce::AudioBuffer<float> out (2, (int) input.size());
    // Cleared so that any sample the plug-in does not write reads as 0.
    out.clear();

    // The last block is shorter when the length is not a multiple of blockSize; for example 4800
    // samples in 512-sample blocks end with a 192-sample block.
    for (int start = 0; start < (int) input.size(); start += blockSize)
    {
        // The pointers point into the whole buffers at start, so each block is read and written in
        // place with no copying back.
        float* inPointers[] = { in.data() + start };
        float* outPointers[] = { out.getWritePointer (0, start), out.getWritePointer (1, start) };

        auto inputBus = corvane::host::busOver (1, inPointers);
        auto outputBus = corvane::host::busOver (2, outPointers);

        // No process context is passed, so the plug-in sees no transport or tempo.
        auto data = corvane::host::realtimeProcessData (&inputBus, outputBus, nullptr, std::min (blockSize, (int) input.size() - start));
        // The changes go only with the first block, so later blocks do not apply the same values
        // again.
        data.inputParameterChanges = start == 0 ? changes : nullptr;
        processor.process (data);
    }

    return out;
}

/** Prepares the instance at a rate as a host does: deactivate, set up, activate, process. */
void setUpAt (Vst::IAudioProcessor& processor, double rate, int blockSize)
{
    Vst::IComponent* component = nullptr;
    ASSERT_EQ (processor.queryInterface (Vst::IComponent::iid, (void**) &component), Steinberg::kResultOk);
    // A host may change the setup only while the component is inactive, hence deactivate, set up,
    // activate and then start processing, in that order.
    component->setActive (false);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, rate };
    processor.setupProcessing (setup);
    component->setActive (true);
    processor.setProcessing (true);
    // Drops the reference that queryInterface added.
    component->release();
}

/** Loud noise hits every 4800 samples. */
std::vector<float> drumTrack (int length)
{
    std::vector<float> signal ((size_t) length, 0.0f);
    juce::Random random (7);

    // Hits start at 100 and repeat every 4800 samples, each a 1200-sample noise burst fading
    // linearly from 0.9; with 4800 samples only the hit at 100 fits.
    for (int hit = 100; hit < length; hit += 4800)
        for (int i = 0; i < 1200 && hit + i < length; ++i)
            signal[(size_t) (hit + i)] = 0.9f * (1.0f - (float) i / 1200.0f) * (random.nextFloat() * 2.0f - 1.0f);

    return signal;
}
} // namespace

TEST (VST3HostileValues, AParameterValueThatIsNotFiniteChangesNothing)
{
    enum class Path
    {
        processQueue,
        setParamNormalized
    };

    // 2 paths times 4 values gives 8 runs, each on a fresh session so no run inherits another's
    // state.
    for (const auto path : { Path::processQueue, Path::setParamNormalized })
    {
        for (const double hostile : { notANumber, -notANumber, infinity, -infinity })
        {
            SCOPED_TRACE ((path == Path::processQueue ? "in the process call's queue: " : "through setParamNormalized: ") + juce::String (hostile));
            auto session = openSession (1, 48000.0, 256);
            ASSERT_NE (session, nullptr);
            Controller controller (*session);
            ASSERT_TRUE (controller.ok());
            auto* processor = corvane::host::audioProcessorOf (session->instance());
            ASSERT_NE (processor, nullptr);

            // Every parameter away from its default, so that a fall back to it would show too.
            const auto ids = controller.parameterIds();
            // The plug-in exposes at least 13 parameters, so a test that silently checks fewer
            // fails here.
            ASSERT_GE (ids.size(), 13u);

            // Each value moves to the far side of 0.5: a parameter at 0.2 goes to 0.75 and one at
            // 0.6 goes to 0.25.
            for (const auto id : ids)
                controller->setParamNormalized (id, controller->getParamNormalized (id) < 0.5 ? 0.75 : 0.25);

            std::vector<double> values;
            juce::StringArray texts;

            for (const auto id : ids)
            {
                values.push_back (controller->getParamNormalized (id));
                texts.add (controller.text (id));
            }

            // The plug-in's state block is taken before the hostile values and compared byte for
            // byte afterwards.
            const auto saved = pluginBlock (*session);

            if (path == Path::processQueue)
            {
                // The queues live only through the one process call below, and the plug-in must
                // not keep pointers into them after it.
                ParameterChanges changes;

                for (const auto id : ids)
                {
                    changes.queues.emplace_back();
                    changes.queues.back().id = id;
                    changes.queues.back().value = hostile;
                }

                // One silent 256-sample block is enough to carry the queues into the plug-in.
                processDirectly (*processor, std::vector<float> (256, 0.0f), 256, &changes);
            }
            else
            {
                for (const auto id : ids)
                    controller->setParamNormalized (id, hostile);
            }

            for (size_t i = 0; i < ids.size(); ++i)
            {
                // The comparison is exact: even a rounding move counts as a change.
                EXPECT_EQ (controller->getParamNormalized (ids[i]), values[i]) << "parameter " << ids[i];
                EXPECT_EQ (controller.text (ids[i]), texts[(int) i]) << "parameter " << ids[i];
            }

            EXPECT_EQ (pluginBlock (*session), saved);
        }
    }
}

TEST (VST3HostileValues, ARateTheEngineCannotRunAtPassesTheInputThroughAndSizesNothing)
{
    corvane::host::initialiseHostFramework();
    auto folder = juce::File::createTempFile ("corvane-host");
    ASSERT_TRUE (folder.createDirectory());
    const juce::ScopeGuard cleanUp { [&] { folder.deleteRecursively(); } };
    const auto sample = folder.getChildFile ("kick.wav");
    juce::AudioBuffer<float> kick (1, 9600);

    // A 9600-sample exponentially decaying sine, 200 ms at 48 kHz, written to disk as the sample
    // to trigger.
    for (int i = 0; i < kick.getNumSamples(); ++i)
        kick.setSample (0, i, 0.8f * std::exp (-(float) i / 2400.0f) * std::sin (0.026f * (float) i));

    ASSERT_TRUE (corvane::host::writeWav (sample, kick, 48000.0));

    juce::XmlElement state ("PARAMETERS");
    state.setAttribute ("selectedSampleFiles", sample.getFullPathName());
    // The encoded state lists the single sample file, so restoring it loads the kick.
    const auto listed = corvane::host::encodePluginState (state);
    // 4800 samples hold one hit at 100, which lasts until sample 1300.
    const auto input = drumTrack (4800);

    // Zero, not a number, infinite, negative, absurd, and either side of what the engine runs at.
    for (const double rate : { 0.0, notANumber, infinity, -infinity, -48000.0, 1.0e300, 1.0e7, 819201.0, 999.0 })
    {
        SCOPED_TRACE (rate);
        auto session = openSession (1, 48000.0, 512);
        ASSERT_NE (session, nullptr);
        auto* processor = corvane::host::audioProcessorOf (session->instance());
        ASSERT_NE (processor, nullptr);

        // After the unsupported rate the plug-in reports no latency, so its pass-through must be
        // undelayed.
        setUpAt (*processor, rate, 512);
        EXPECT_EQ (processor->getLatencySamples(), 0u);

        // Restoring a sample list now decodes at the engine's last rate, not at this one.
        session->setComponentState (listed);

        // With no latency, both output channels must equal the mono input sample for sample.
        const auto output = processDirectly (*processor, input, 512);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input[(size_t) i]) << "channel " << ch << ", sample " << i;

        // The host's bypass reports no latency either, so it passes the input through the same way.
        Controller controller (*session);
        ASSERT_TRUE (controller.ok());
        ParameterChanges bypassOn;
        bypassOn.queues.emplace_back();
        // Sent in the process call's queue, the way a host's bypass button reaches the plug-in.
        bypassOn.queues.back().id = controller.bypassId();
        bypassOn.queues.back().value = 1.0;
        const auto bypassed = processDirectly (*processor, input, 512, &bypassOn);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < bypassed.getNumSamples(); ++i)
                ASSERT_EQ (bypassed.getSample (ch, i), input[(size_t) i]) << "bypassed, channel " << ch << ", sample " << i;

        ParameterChanges bypassOff;
        bypassOff.queues.emplace_back();
        bypassOff.queues.back().id = controller.bypassId();
        bypassOff.queues.back().value = 0.0;
        // A silent block turns the host bypass off again, so the run after the rate change is
        // processed normally.
        processDirectly (*processor, std::vector<float> (512, 0.0f), 512, &bypassOff);

        // A supported rate afterwards: the engine runs as before, the listed sample triggered.
        setUpAt (*processor, 48000.0, 512);
        // 480 is 10 ms at 48 kHz, the latency the engine reports when it runs.
        EXPECT_EQ (processor->getLatencySamples(), 480u);
        const auto after = processDirectly (*processor, input, 512);
        // The hit at sample 100 reaches the output 480 samples late, at about 580, so a peak
        // inside [480, 4800) shows that the listed sample was triggered.
        EXPECT_GT (corvane::hosttest::peakOf (after, 480, 4800), 0.1f);
    }
}
