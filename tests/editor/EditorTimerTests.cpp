#include "AllocationGuard.h"
#include "AudioFiles.h"
#include "EditorTestAccess.h"
#include "ProcessorHarness.h"
#include "WindowParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

using A = EditorTestAccess;
using Editor = NewProjectAudioProcessorEditor;
using corvane::test::ProcessorHarness;

namespace
{
constexpr float dt = 0.008333334f;

/** Records the areas the editor asks to repaint, in its own coordinates. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    int count (juce::Rectangle<int> r) const { return (int) std::count (areas.begin(), areas.end(), r); }

    std::vector<juce::Rectangle<int>> areas;
};

/** An editor on a prepared processor, with the 700 x 400 layout fixed here so the timer's
    repaint regions don't depend on the layout code. */
struct TimerRig
{
    explicit TimerRig (bool recordRepaints = true)
    {
        owner.reset (h.processor().createEditor());
        e = dynamic_cast<Editor*> (owner.get());
        ed().setSize (700, 400);
        (ed().*A::gridBounds) = { 0, 70, 700, 66 };
        (ed().*A::velocityPanelBounds) = { 223, 76, 120, 54 };
        (ed().*A::settingsPanelBounds) = { 353, 76, 341, 54 };
        (ed().*A::onsetPreviewBox) = { 583, 105, 111, 25 };
        (ed().*A::detailViewBounds) = { 0, 136, 700, 136 };
        (ed().*A::overlayBounds) = { 0, 70, 700, 202 };
        (ed().*A::meterBounds) = { 648, 278, 46, 108 };

        int x = 39;
        for (auto knob : { A::detailKnob, A::sensitivityKnob, A::retriggerKnob, A::levelingKnob, A::mixKnob, A::outputKnob })
        {
            (ed().*knob).setBounds (x, 293, 79, 79);
            x += 108;
        }

        if (recordRepaints)
        {
            ed().setVisible (true);
            recorder = new RepaintRecorder();
            recorder->areas.reserve (4096);
            ed().setCachedComponentImage (recorder); // owned by the editor
        }
    }

    Editor& ed() { return *e; }

    void tick()
    {
        if (recorder != nullptr)
            recorder->areas.clear();

        corvane::test::tick (ed());
    }

    int repaints (juce::Rectangle<int> r) const { return recorder->count (r); }

    /** One block whose raw input peak is level. */
    void feedLevel (float level, int samples = 512)
    {
        h.process ({ std::vector<float> ((size_t) samples, level) });
    }

    /** A 1 kHz sine, which passes the input filters. */
    void feedSine (float peak, int samples = 512)
    {
        std::vector<float> x ((size_t) samples);

        for (size_t i = 0; i < x.size(); ++i)
            x[i] = peak * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) i / 48000.0f);

        h.process ({ x });
    }

    ProcessorHarness h { 48000.0 };
    std::unique_ptr<juce::AudioProcessorEditor> owner;
    Editor* e = nullptr;
    RepaintRecorder* recorder = nullptr;
};

juce::Rectangle<int> knobArea (Editor& ed, Editor::AnimatedKnobSlider Editor::*knob)
{
    return (ed.*knob).getBounds().expanded (4);
}
} // namespace

//==============================================================================
TEST (EditorTimerMeters, ConstantLevelShowsFifteenTicksThenDipsOnceEverySixteen)
{
    const float level = 20.0f * std::log10 (0.5f); // about -6 dB
    float shown = -68.0f, hold = 0.0f;
    std::vector<int> dips;
    float dip = 0.0f;

    for (int tick = 1; tick <= 64; ++tick)
    {
        corvane::LevelMeter::updateLevel (level, shown, hold);

        if (shown != level)
        {
            dips.push_back (tick);
            dip = level - shown;
        }
    }

    EXPECT_EQ (dips, (std::vector<int> { 16, 32, 48, 64 }));
    EXPECT_NEAR (dip, 0.9f, 0.05f);
}

TEST (EditorTimerMeters, FallStepFollowsTheCurveFromTopToFloor)
{
    // At the top the bar falls at 104 dB/s, near the floor at almost 480 dB/s.
    struct Case
    {
        float shown;
        float rate;
    };

    for (const auto c : { Case { 0.0f, 104.0f }, Case { -34.0f, 104.0f + 376.0f * corvane::meters::expCurve (0.5f, 3.0f) },
                          Case { -67.99f, 480.0f } })
    {
        float shown = c.shown, hold = 0.0f;
        corvane::LevelMeter::updateLevel (-68.0f, shown, hold);
        EXPECT_NEAR (c.shown - shown, std::min (c.rate * dt, c.shown + 68.0f), 1.0e-3f) << c.shown;
    }

    EXPECT_EQ (corvane::meters::expCurve (0.0f, 3.0f), 0.0f);
    EXPECT_EQ (corvane::meters::expCurve (1.0f, 3.0f), 1.0f);
    EXPECT_EQ (corvane::meters::expCurve (-2.0f, 3.0f), 0.0f);
    EXPECT_EQ (corvane::meters::expCurve (7.0f, 3.0f), 1.0f);
    EXPECT_EQ (corvane::meters::expCurve (0.5f, 3.0f), (expf (1.5f) - 1.0f) / (expf (3.0f) - 1.0f));

    // Out-of-range shown values are pulled back into the meter's range first.
    float shown = 5.0f, hold = 0.0f;
    corvane::LevelMeter::updateLevel (-200.0f, shown, hold);
    EXPECT_EQ (shown, -104.0f * dt);
}

TEST (EditorTimerMeters, FullScalePeakThenSilenceHoldsFallsAndLeavesAFadingMarker)
{
    TimerRig rig;
    auto& ed = rig.ed();

    std::vector<float> block (512, 0.0f);
    block[100] = 1.0f; // one full-scale sample: the block peak is 0 dB
    rig.h.process ({ block });
    rig.tick();
    EXPECT_EQ ((ed.*A::levelMeters).input.shownDb, 0.0f);
    EXPECT_EQ (rig.repaints (ed.*A::meterBounds), 1);
    EXPECT_EQ ((ed.*A::levelMeters).input.peakAlpha, 0.0f); // rides hidden on the bar

    rig.feedLevel (0.0f);

    int heldTicks = 0, fallTicks = 0, markerFullTicks = 0, markerFadeTicks = 0;
    bool reachedFloor = false, markerSeenOnFirstTick = false;
    float previousAlpha = 1.0f;

    for (int tick = 1; tick <= 400; ++tick)
    {
        rig.tick();
        const float shown = (ed.*A::levelMeters).input.shownDb;
        const float alpha = (ed.*A::levelMeters).input.peakAlpha;

        if (shown == 0.0f)
            ++heldTicks;
        else if (! reachedFloor)
        {
            ++fallTicks;
            reachedFloor = shown == -68.0f;
        }

        if (tick == 1)
            markerSeenOnFirstTick = alpha == 1.0f && (ed.*A::levelMeters).input.peakDb == 0.0f;

        if (alpha == 1.0f)
            ++markerFullTicks;
        else if (previousAlpha > 0.0f && markerFullTicks > 0)
        {
            ++markerFadeTicks;
            EXPECT_LT (alpha, previousAlpha);
        }

        previousAlpha = alpha;
    }

    EXPECT_EQ (heldTicks, 14);
    EXPECT_EQ (fallTicks, 49);
    EXPECT_TRUE (markerSeenOnFirstTick);
    EXPECT_EQ (markerFullTicks, 24);
    // The marker starts fading on tick 25; when the bar lands on the floor (tick 63) the input is
    // no longer below it, so the marker drops back onto the bar there.
    EXPECT_EQ (markerFadeTicks, 63 - 24);
    EXPECT_EQ ((ed.*A::levelMeters).input.peakAlpha, 0.0f);
    EXPECT_EQ ((ed.*A::levelMeters).input.peakDb, -68.0f);
    EXPECT_EQ ((ed.*A::levelMeters).input.shownDb, -68.0f);

    // Silent and faded out: the meters stop repainting.
    rig.tick();
    EXPECT_EQ (rig.repaints (ed.*A::meterBounds), 0);
}

TEST (EditorTimerMeters, PeakMarkerHoldsTwentyFourTicksThenFadesOverOneHundredEightyNine)
{
    // The bar stays above the input and below the marker, as while it falls.
    float peak = -68.0f, hold = 0.0f, alpha = 0.0f;
    corvane::LevelMeter::updatePeak (-10.0f, -10.0f, peak, hold, alpha); // input at the bar: the marker rides on it
    EXPECT_EQ (alpha, 0.0f);
    EXPECT_EQ (peak, -10.0f);
    corvane::LevelMeter::updatePeak (-68.0f, -10.0f, peak, hold, alpha); // input drops: the marker shows and holds
    ASSERT_EQ (alpha, 1.0f);

    int fullTicks = 1, fadeTicks = 0;
    float previous = alpha;

    while (alpha == 1.0f)
    {
        corvane::LevelMeter::updatePeak (-68.0f, -30.0f, peak, hold, alpha);

        if (alpha == 1.0f)
            ++fullTicks;
    }

    // Slowly at first: 0.002 per tick while above 0.88.
    EXPECT_NEAR (alpha, 1.0f - (dt / 0.5f) * 0.12f, 1.0e-6f);
    ++fadeTicks;

    while (alpha > 0.0f && fadeTicks < 1000)
    {
        EXPECT_EQ (peak, -10.0f);
        previous = alpha;
        corvane::LevelMeter::updatePeak (-68.0f, -30.0f, peak, hold, alpha);
        EXPECT_LT (alpha, previous);
        ++fadeTicks;
    }

    EXPECT_EQ (fullTicks, 24);
    EXPECT_EQ (fadeTicks, 189);
    EXPECT_EQ (peak, -68.0f);

    // A bar that climbs above the marker while the input is below it takes the marker along.
    corvane::LevelMeter::updatePeak (-68.0f, -5.0f, peak, hold, alpha);
    EXPECT_EQ (peak, -5.0f);
    EXPECT_EQ (hold, 0.2f);
    EXPECT_EQ (alpha, 1.0f);

    // Input at (or within 0.01 dB of) the bar hides the marker on the bar.
    corvane::LevelMeter::updatePeak (-5.005f, -5.0f, peak, hold, alpha);
    EXPECT_EQ (alpha, 0.0f);
    EXPECT_EQ (peak, -5.0f);
}

TEST (EditorTimerMeters, BypassDropsBothMetersWithoutHoldButKeepsDraining)
{
    TimerRig rig;
    auto& ed = rig.ed();
    rig.h.setParameter ("mix", 0.0f); // dry: the output meter moves too
    rig.feedSine (0.5f);

    for (int i = 0; i < 3; ++i)
        rig.tick();

    const float inBefore = (ed.*A::levelMeters).input.shownDb;
    const float outBefore = (ed.*A::levelMeters).output.shownDb;
    ASSERT_GT ((ed.*A::levelMeters).input.hold, 0.0f);
    ASSERT_GT (inBefore, -68.0f);
    ASSERT_GT (outBefore, -68.0f);
    const int posBefore = (ed.*A::detectionDisplay).writePos;

    rig.feedSine (0.5f, 2048); // frames waiting in the ring
    rig.h.setParameter ("bypass", 1.0f);
    rig.feedSine (0.5f); // a bypassed block still reports its peaks
    rig.tick();

    const auto& meters = ed.*A::levelMeters;

    for (auto [meter, before] : { std::pair { &meters.input, inBefore }, std::pair { &meters.output, outBefore } })
    {
        float expected = before, noHold = 0.0f;
        corvane::LevelMeter::updateLevel (-68.0f, expected, noHold);
        EXPECT_EQ (meter->shownDb, expected);
        EXPECT_LT (meter->shownDb, before);
        EXPECT_EQ (meter->hold, 0.0f);
    }

    EXPECT_EQ ((ed.*A::levelMeters).input.peakHold, 0.0f);
    EXPECT_EQ ((ed.*A::levelMeters).output.peakHold, 0.0f);
    EXPECT_GT ((ed.*A::detectionDisplay).writePos, posBefore);
}

//==============================================================================
TEST (EditorTimerHistory, DrainsAtMost512FramesPerTickInOrder)
{
    // Two processors fed the same signal: one is read directly as the reference.
    TimerRig rig;
    ProcessorHarness reference (48000.0);

    constexpr int frames = 600;
    std::vector<float> signal ((size_t) (frames * corvane::historyFrameSamples), 0.0f);

    for (int start = 1000; start + 20000 < (int) signal.size(); start += 9000)
        corvane::test::addNoiseBurst (signal, start, 0.2f + 0.0001f * (float) (start % 7000), 0.02f, 48000.0,
                                      (std::uint32_t) start);

    // A loaded sample lets the hits fire, so the held velocity and position have something to hold.
    corvane::test::TempFolder folder;

    for (auto* p : { &rig.h, &reference })
    {
        ASSERT_TRUE (p->processor().loadSampleFiles ({ corvane::test::writeConstantWav (folder, "s.wav", 0.5f, 2400) }));
        p->process ({ signal });
    }

    std::vector<corvane::HitHistoryFrame> expected (4096);
    expected.resize ((size_t) reference.processor().readHitHistory (expected.data(), 4096));
    ASSERT_EQ ((int) expected.size(), frames);

    auto& ed = rig.ed();
    rig.tick();
    EXPECT_EQ ((ed.*A::detectionDisplay).writePos, 512);
    EXPECT_EQ (rig.repaints (ed.*A::detailViewBounds), 1);
    rig.tick();
    EXPECT_EQ ((ed.*A::detectionDisplay).writePos, frames);
    EXPECT_EQ (rig.repaints (ed.*A::detailViewBounds), 1);

    bool anyHit = false, anyFired = false;
    float heldVelocity = 0.0f, heldPosition = 0.0f;

    for (int i = 0; i < frames; ++i)
    {
        const auto& f = expected[(size_t) i];
        anyHit |= f.hit;
        anyFired |= f.fired;

        if (f.fired)
        {
            heldVelocity = f.velocity;
            heldPosition = f.position;
        }

        ASSERT_EQ ((ed.*A::detectionDisplay).envelope[i], f.level) << i;
        ASSERT_EQ ((ed.*A::detectionDisplay).marker[i], f.hit) << i;
        ASSERT_EQ ((ed.*A::detectionDisplay).measuredLevel[i], heldVelocity) << i;
        ASSERT_EQ ((ed.*A::detectionDisplay).levelledLevel[i], heldPosition) << i;
    }

    EXPECT_TRUE (anyHit);
    EXPECT_TRUE (anyFired);

    // Nothing new: the rings stay and the detection display is not repainted.
    rig.tick();
    EXPECT_EQ ((ed.*A::detectionDisplay).writePos, frames);
    EXPECT_EQ (rig.repaints (ed.*A::detailViewBounds), 0);
    EXPECT_EQ (rig.h.processor().readHitHistory (expected.data(), 4096), 0);
}

//==============================================================================
namespace
{
/** Loads a layer set of the given shape and makes the engine start (layer, sample) once. */
struct GridCase
{
    int layers;
    int samplesPerLayer;
    int layer;
    int sample;
    int column;
    int row;
};

void loadLayers (ProcessorHarness& h, const corvane::test::TempFolder& folder, int layers, int samplesPerLayer)
{
    juce::Array<juce::File> files;

    for (int l = 0; l < layers; ++l)
        for (int s = 0; s < samplesPerLayer; ++s)
        {
            // Untagged single files make one layer each, quietest first; tags group round robins.
            const auto name = samplesPerLayer == 1 ? "hit" + juce::String (l) + ".wav"
                                                   : "hit_v" + juce::String (l + 1) + "_rr" + juce::String (s + 1) + ".wav";
            files.add (corvane::test::writeConstantWav (folder, name, 0.001f * (float) (l + 1) + 0.0001f * (float) s));
        }

    ASSERT_TRUE (h.processor().loadSampleFiles (files));
}

int litCell (const Editor& ed)
{
    int lit = -1;

    for (int i = 0; i < 60; ++i)
        if ((ed.*A::layerGrid).flash[i] > 0.0f)
            lit = lit == -1 ? i : -2;

    return lit;
}
} // namespace

TEST (EditorTimerGrid, StartedVoiceLightsTheCellOfItsLayerAndSample)
{
    const GridCase cases[] = {
        { 1, 1, 0, 0, 0, 0 },
        { 12, 3, 0, 0, 0, 0 },
        { 12, 3, 5, 2, 5, 2 },
        { 12, 3, 11, 1, 11, 1 },
        { 128, 1, 127, 0, 11, 0 },
        { 128, 1, 64, 0, 6, 0 }, // 64 / 127 x 11 = 5.54
        { 128, 1, 70, 0, 6, 0 }, // 6.06
        { 128, 1, 1, 0, 0, 0 },
        { 23, 1, 1, 0, 0, 0 }, // 1 / 22 x 11 = 0.5: ties go to the even column
        { 23, 1, 3, 0, 2, 0 }, // 1.5
        { 23, 1, 5, 0, 2, 0 }, // 2.5
        { 1, 9, 0, 5, 0, 2 },  // rows alike: 5 / 8 x 4 = 2.5
        { 1, 9, 0, 8, 0, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.layers) + " layers, layer " + juce::String (c.layer) + " sample " + juce::String (c.sample));
        TimerRig rig;
        corvane::test::TempFolder folder;
        loadLayers (rig.h, folder, c.layers, c.samplesPerLayer);

        rig.tick(); // sees the new set
        ASSERT_EQ (rig.ed().*A::lastNumLayers, c.layers);
        ASSERT_EQ (rig.ed().*A::lastMaxSamplesPerLayer, c.samplesPerLayer);
        EXPECT_EQ (litCell (rig.ed()), -1);

        rig.h.processor().requestAudition (c.layer, c.sample);
        rig.feedLevel (0.0f, 1024);
        rig.tick();
        EXPECT_EQ (litCell (rig.ed()), c.column + 12 * c.row);
        EXPECT_EQ ((rig.ed().*A::layerGrid).flash[c.column + 12 * c.row], 0.95f);
    }
}

TEST (EditorTimerGrid, FlashFadesOverTwentyTicksAndARepeatResetsIt)
{
    TimerRig rig;
    auto& ed = rig.ed();
    corvane::test::TempFolder folder;
    loadLayers (rig.h, folder, 1, 1);
    rig.tick();
    EXPECT_EQ (rig.repaints (ed.*A::gridBounds), 1); // the layer count changed
    rig.tick();
    EXPECT_EQ (rig.repaints (ed.*A::gridBounds), 0);

    auto hit = [&] {
        rig.h.processor().requestAudition (0, 0);
        rig.feedLevel (0.0f, 1024);
    };

    hit();
    int visibleTicks = 0;

    for (int tick = 1; tick <= 25; ++tick)
    {
        rig.tick();
        const float flash = (ed.*A::layerGrid).flash[0];

        if (tick == 1)
        {
            EXPECT_EQ (flash, 0.95f);
        }

        if (flash > 0.0f)
            ++visibleTicks;

        // The tick that takes it to 0 still repaints; after that nothing changes.
        EXPECT_EQ (rig.repaints (ed.*A::gridBounds), tick <= 20 ? 1 : 0) << tick;
        EXPECT_EQ (rig.repaints (ed.*A::settingsPanelBounds), tick <= 20 ? 1 : 0) << tick;
    }

    EXPECT_EQ (visibleTicks, 19);

    hit();
    rig.tick();
    rig.tick();
    hit();
    rig.tick();
    EXPECT_EQ ((ed.*A::layerGrid).flash[0], 0.95f);
}

//==============================================================================
TEST (EditorTimerFeeds, OnsetPreviewCountChangeRepaintsTheBoxOnce)
{
    TimerRig rig;
    auto& ed = rig.ed();

    // A count the engine no longer reports: the points stay but are no longer counted.
    ed.*A::onsetPreviewCount = 256;
    std::fill (std::begin (ed.*A::onsetPreview), std::end (ed.*A::onsetPreview), 0.25f);
    rig.tick();
    EXPECT_EQ (ed.*A::onsetPreviewCount, 0);
    EXPECT_EQ ((ed.*A::onsetPreview)[0], 0.25f);
    EXPECT_EQ (rig.repaints (ed.*A::onsetPreviewBox), 1);
    rig.tick();
    EXPECT_EQ (rig.repaints (ed.*A::onsetPreviewBox), 0);

    corvane::test::TempFolder folder;
    ASSERT_TRUE (rig.h.processor().loadSampleFiles ({ corvane::test::writeConstantWav (folder, "a.wav", 0.5f, 4800) }));
    rig.tick();
    EXPECT_EQ (ed.*A::onsetPreviewCount, 256);
    EXPECT_EQ (rig.repaints (ed.*A::onsetPreviewBox), 1);

    float points[256];
    ASSERT_EQ (rig.h.processor().copyOnsetPreview (points, 256), 256);
    EXPECT_TRUE (std::equal (std::begin (points), std::end (points), std::begin (ed.*A::onsetPreview)));

    rig.tick();
    EXPECT_EQ (rig.repaints (ed.*A::onsetPreviewBox), 0);
    EXPECT_EQ (rig.repaints (ed.*A::settingsPanelBounds), 0); // nothing it shows changed
}

TEST (EditorTimerFeeds, VelocityCurveChangeRepaintsPanelAndGridClippedToTheWindow)
{
    struct Case
    {
        juce::Rectangle<int> panel;
        juce::Rectangle<int> repainted;
    };
    const Case cases[] = {
        { { 223, 76, 120, 54 }, { 219, 72, 128, 62 } },
        { { 660, 76, 120, 54 }, { 656, 72, 44, 62 } }, // cut at the right edge
        { { 800, 76, 120, 54 }, {} },                  // wholly outside: nothing
    };

    for (const auto& c : cases)
    {
        TimerRig rig;
        auto& ed = rig.ed();
        ed.*A::velocityPanelBounds = c.panel;
        rig.h.setParameter ("velocityCurve", 0.5f);
        rig.tick();

        EXPECT_EQ (ed.*A::lastVelocityCurve, rig.h.getParameter ("velocityCurve"));
        EXPECT_EQ (rig.repaints (ed.*A::gridBounds), 1);
        EXPECT_EQ (rig.repaints (ed.*A::settingsPanelBounds), 0);

        // The grid always; the panel's area only where it lies inside the window.
        EXPECT_EQ (rig.recorder->areas.size(), c.repainted.isEmpty() ? 1u : 2u);

        if (! c.repainted.isEmpty())
        {
            EXPECT_EQ (rig.repaints (c.repainted), 1);
        }

        rig.tick();
        EXPECT_EQ (rig.repaints (ed.*A::gridBounds), 0);
        EXPECT_TRUE (rig.recorder->areas.empty());
    }
}

//==============================================================================
TEST (EditorTimerAnimation, EasingsStopRepaintingAfterTheirTickCounts)
{
    struct Case
    {
        const char* name;
        std::function<void (Editor&)> setUp;
        std::function<float (Editor&)> value;
        std::function<juce::Rectangle<int> (Editor&)> region;
        float firstStep;
        int firstQuietTick;
    };

    // clang-format off
    const Case cases[] = {
        { "About opening",
          [] (Editor& e) { e.*A::aboutOpen = true; },
          [] (Editor& e) { return e.*A::aboutAlpha; },
          [] (Editor& e) { return e.*A::overlayBounds; }, 0.12f, 39 },
        { "About closing",
          [] (Editor& e) { e.*A::aboutAlpha = 1.0f; },
          [] (Editor& e) { return e.*A::aboutAlpha; },
          [] (Editor& e) { return e.*A::overlayBounds; }, 0.8f, 25 },
        { "hover fading out",
          [] (Editor& e) { (e.*A::detailKnob).hoverAmount = 1.0f; },
          [] (Editor& e) { return (e.*A::detailKnob).hoverAmount; },
          [] (Editor& e) { return knobArea (e, A::detailKnob); }, 0.94f, 68 },
        { "selection",
          [] (Editor& e) { e.*A::selectedKnob = &(e.*A::levelingKnob); },
          [] (Editor& e) { return (e.*A::levelingKnob).selectAmount; },
          [] (Editor& e) { return knobArea (e, A::levelingKnob); }, 0.18f, 28 },
        { "levelling curves",
          [] (Editor& e) { e.*A::selectedKnob = &(e.*A::levelingKnob); },
          [] (Editor& e) { return e.*A::levellingAlpha; },
          [] (Editor& e) { return e.*A::detailViewBounds; }, 0.14f, 34 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TimerRig rig;
        auto& ed = rig.ed();
        c.setUp (ed);

        int firstQuiet = 0;

        for (int tick = 1; tick <= 200 && firstQuiet == 0; ++tick)
        {
            rig.tick();

            if (tick == 1)
            {
                EXPECT_FLOAT_EQ (c.value (ed), c.firstStep);
            }

            if (rig.repaints (c.region (ed)) == 0)
                firstQuiet = tick;
        }

        EXPECT_EQ (firstQuiet, c.firstQuietTick);

        // The value keeps easing after the repaints stop.
        const float before = c.value (ed);
        rig.tick();
        EXPECT_NE (c.value (ed), before);
    }
}

//==============================================================================
TEST (EditorTimerBrowser, ControlsFollowTheFadeAndClosedBrowserForgetsItsFolders)
{
    TimerRig rig;
    auto& ed = rig.ed();
    ed.stopTimer(); // listings arrive as messages: only the rig's ticks step the fade
    auto& browser = corvane::test::findPart<corvane::SampleBrowser> (ed);
    std::vector<juce::Component*> faded;

    for (auto* text : { "LOAD SAMPLES", "<", "UP", "HOME", "LOAD", "CANCEL" })
        faded.push_back (&corvane::test::findControl (browser, text));

    auto expectControls = [&] (bool visible) {
        for (auto* c : faded)
        {
            EXPECT_EQ (c->isVisible(), visible) << c->getName();
            EXPECT_NEAR (c->getAlpha(), browser.getFade(), 0.5f / 255.0f) << c->getName(); // kept as a byte
        }

        for (int c = 0; c < corvane::SampleBrowser::numColumns; ++c)
        {
            EXPECT_EQ (browser.getColumnList (c).isVisible(), visible);
            EXPECT_NEAR (browser.getColumnList (c).getAlpha(), browser.getFade(), 0.5f / 255.0f);
        }

        EXPECT_FALSE ((browser.*A::browserPathLabel).isVisible());
    };

    auto settle = [&] {
        while (browser.isListingPending() || browser.isChoicePending())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    };

    // Two folders walked through, so the columns hold listings and the history one step.
    corvane::test::TempFolder tree;
    const auto first = tree.file ("first"), second = tree.file ("first/second");
    second.createDirectory();
    second.getChildFile ("kick.wav").create();

    auto openAndFill = [&] {
        corvane::test::click (ed, "LOAD SAMPLE");
        settle();
        browser.navigateTo (first, false);
        settle();
        browser.navigateTo (second, true);
        settle();
        ASSERT_FALSE (browser.getEntries (0).isEmpty());
        ASSERT_FALSE (browser.getEntries (3).isEmpty());
        ASSERT_EQ (browser.getHistory().size(), 1);
    };

    openAndFill();
    const auto listed = browser.getEntries (3).size(); // the deepest level: only this test writes there
    rig.tick();
    EXPECT_EQ (browser.getFade(), 0.12f);
    EXPECT_EQ (rig.repaints (ed.*A::overlayBounds), 1);
    expectControls (true);
    (browser.*A::browserPathLabel).setVisible (true);

    for (int i = 0; i < 40; ++i)
        rig.tick();

    expectControls (true);
    EXPECT_EQ (browser.getEntries (3).size(), listed);

    // Closing: controls and folders stay until the fade passes 0.01, then both go on the same tick.
    browser.close (false);
    int tick = 0;

    while (browser.getFade() > 0.0f && tick < 100)
    {
        const float before = browser.getFade();
        rig.tick();
        ++tick;
        const bool visible = browser.getFade() > 0.01f;
        EXPECT_EQ (browser.getFade(), before + (0.0f - before) * 0.2f);
        expectControls (visible);
        EXPECT_EQ (browser.getEntries (0).isEmpty(), ! visible) << tick;
        EXPECT_EQ (browser.getHistory().isEmpty(), ! visible) << tick;

        if (! visible)
            break;
    }

    ASSERT_LT (tick, 100);
    EXPECT_GT (tick, 1);
    EXPECT_EQ (browser.getEntries (0).getRawDataPointer(), nullptr); // storage released
    EXPECT_EQ (browser.getEntries (3).getRawDataPointer(), nullptr);
    EXPECT_EQ (browser.getHistory().strings.getRawDataPointer(), nullptr);

    // Reopening: the browser is open before the tick, so nothing is cleared while it fades in.
    openAndFill();
    rig.tick();
    EXPECT_EQ (browser.getEntries (3).size(), listed);
    EXPECT_EQ (browser.getHistory().size(), 1);
}

//==============================================================================
TEST (EditorTimerRealTime, TickDoesNotAllocate)
{
    TimerRig rig (false);
    auto& ed = rig.ed();
    corvane::test::TempFolder folder;
    loadLayers (rig.h, folder, 2, 2);

    // Everything moving at once: frames, flashes, meters, knobs and fades.
    ed.*A::selectedKnob = &(ed.*A::levelingKnob);
    (ed.*A::mixKnob).hoverAmount = 1.0f;
    ed.*A::aboutOpen = true;
    rig.h.setParameter ("velocityCurve", 0.3f);
    corvane::test::tick (ed);

    for (int round = 0; round < 4; ++round)
    {
        rig.h.processor().requestAudition (round % 2, 1);
        rig.feedLevel (0.3f + 0.1f * (float) round, 4096);

        corvane::test::AllocationGuard guard;
        corvane::test::tick (ed);
        corvane::test::tick (ed);
        EXPECT_EQ (guard.count(), 0u) << round;
    }

    EXPECT_NE (litCell (ed), -1);
}

//==============================================================================
namespace
{
constexpr int samplesPerTick = 384; // 8 ms at 48 kHz

void setNormalised (ProcessorHarness& h, const char* id, float value)
{
    auto* p = h.processor().parameters.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (value);
}

/** The editor as a host's window shows it: only the areas it asked to repaint are painted
    again, over what was there. */
struct ScreenModel
{
    explicit ScreenModel (Editor& e) :
        editor (e), screen (juce::Image::ARGB, e.getWidth(), e.getHeight(), true)
    {
        juce::Graphics g (screen);
        editor.paintEntireComponent (g, true);
    }

    void repaint (const std::vector<juce::Rectangle<int>>& areas)
    {
        juce::Graphics g (screen);

        for (const auto& area : areas)
        {
            g.saveState();
            g.reduceClipRegion (area);
            editor.paintEntireComponent (g, true);
            g.restoreState();
        }
    }

    /** Pixels where the screen differs from a full repaint of the editor now. Painting under a
        clip rounds the glow of a box's edge by one level here and there, so a pixel counts as
        stale from a difference of three levels in a channel. */
    int stalePixels() const
    {
        juce::Image full (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (full);
            editor.paintEntireComponent (g, true);
        }

        const juce::Image::BitmapData a (full, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (screen, juce::Image::BitmapData::readOnly);
        const auto apart = [] (juce::uint8 p, juce::uint8 q) { return std::abs ((int) p - (int) q) > 2; };
        int stale = 0;

        for (int y = 0; y < full.getHeight(); ++y)
        {
            for (int x = 0; x < full.getWidth(); ++x)
            {
                const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
                stale += apart (p.getRed(), q.getRed()) || apart (p.getGreen(), q.getGreen()) || apart (p.getBlue(), q.getBlue())
                                 || apart (p.getAlpha(), q.getAlpha())
                             ? 1
                             : 0;
            }
        }

        return stale;
    }

    Editor& editor;
    juce::Image screen;
};
} // namespace

TEST (EditorTimerIdle, NothingIsRepaintedOnceTheWindowHasSettled)
{
    // Silence keeps arriving (a host's stopped transport) with the window fully settled.
    TimerRig rig;
    const std::vector<float> silence (samplesPerTick, 0.0f);

    for (int tick = 0; tick < 1200; ++tick) // longer than the detection display's 1024 steps
    {
        rig.h.process ({ silence });
        rig.tick();
    }

    int repainted = 0;

    for (int tick = 0; tick < 250; ++tick)
    {
        rig.h.process ({ silence });
        rig.tick();
        repainted += (int) rig.recorder->areas.size();
    }

    EXPECT_EQ (repainted, 0);
    EXPECT_GT ((rig.ed().*A::detectionDisplay).writePos, 0); // the frames did arrive
}

TEST (EditorTimerIdle, AHitKeepsTheDisplayRepaintingUntilItHasScrolledOut)
{
    // The same input into a second processor, read directly: the frames the display gets.
    TimerRig rig;
    ProcessorHarness reference (48000.0);
    auto& ed = rig.ed();
    std::vector<float> burst (corvane::historyFrameSamples * 4, 0.0f);
    corvane::test::addNoiseBurst (burst, 10, 0.8f, 0.002f, 48000.0);
    const std::vector<float> silence (corvane::historyFrameSamples, 0.0f);

    // One frame per tick; the detector's envelope takes a while to reach exact zero.
    constexpr int ticks = 2500;
    std::vector<corvane::HitHistoryFrame> frames;
    std::vector<int> repaintedAt;

    for (int tick = 0; tick < ticks; ++tick)
    {
        const auto chunk = tick < 4 ? std::vector<float> (burst.begin() + tick * corvane::historyFrameSamples,
                                                          burst.begin() + (tick + 1) * corvane::historyFrameSamples)
                                    : silence;
        rig.h.process ({ chunk });
        reference.process ({ chunk });
        corvane::HitHistoryFrame f[4];
        ASSERT_EQ (reference.processor().readHitHistory (f, 4), 1);
        frames.push_back (f[0]);
        rig.tick();

        if (rig.repaints (ed.*A::detailViewBounds) > 0)
            repaintedAt.push_back (tick);
    }

    // The last frame unlike the steady silence at the end, and the step that pushed it out.
    const auto& steady = frames.back();
    int lastDifferent = -1;

    for (int i = 0; i < ticks; ++i)
        if (frames[(size_t) i].level != steady.level || frames[(size_t) i].hit != steady.hit || frames[(size_t) i].fired)
            lastDifferent = i;

    ASSERT_GE (lastDifferent, 0);
    ASSERT_LT (lastDifferent + 1024, ticks - 100) << "silence did not settle in time";
    ASSERT_FALSE (repaintedAt.empty());
    EXPECT_EQ (repaintedAt.front(), 0);
    EXPECT_EQ (repaintedAt.back(), lastDifferent + 1024);
    EXPECT_EQ ((int) repaintedAt.size(), lastDifferent + 1024 + 1); // every tick until then
}

TEST (EditorTimerIdle, AChangedValueRepaintsTheRegionThatShowsIt)
{
    // Host automation moves parameters without the window: each change shows on the next tick.
    struct Case
    {
        const char* id;
        juce::Rectangle<int> Editor::*region;
    };
    const Case cases[] = {
        { "rrMode", A::settingsPanelBounds },
        { "rrReset", A::settingsPanelBounds },
        { "phaseInvert", A::settingsPanelBounds },
        { "inputHPF", A::settingsPanelBounds },
        { "inputLPF", A::settingsPanelBounds },
        { "detail", A::detailViewBounds },
        { "sensitivity", A::detailViewBounds },
        { "retrigger", A::detailViewBounds },
        { "velocityCurve", A::gridBounds },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        TimerRig rig;
        auto& ed = rig.ed();
        rig.tick();
        rig.tick();
        ASSERT_TRUE (rig.recorder->areas.empty());

        const auto* p = rig.h.processor().parameters.getParameter (c.id);
        setNormalised (rig.h, c.id, p->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
        rig.tick();
        EXPECT_EQ (rig.repaints (ed.*c.region), 1);
        rig.tick();
        EXPECT_TRUE (rig.recorder->areas.empty());
    }

    // New preview points with the same count: only the settings panel shows them.
    TimerRig rig;
    auto& ed = rig.ed();
    corvane::test::TempFolder folder;
    ASSERT_TRUE (rig.h.processor().loadSampleFiles ({ corvane::test::writeConstantWav (folder, "a.wav", 0.5f, 4800) }));
    rig.tick();
    ASSERT_EQ (ed.*A::onsetPreviewCount, 256);
    ASSERT_TRUE (rig.h.processor().loadSampleFiles ({ corvane::test::writeConstantWav (folder, "b.wav", 0.25f, 4800) }));
    rig.tick();
    EXPECT_EQ (ed.*A::onsetPreviewCount, 256);
    EXPECT_EQ (rig.repaints (ed.*A::onsetPreviewBox), 0);
    EXPECT_EQ (rig.repaints (ed.*A::settingsPanelBounds), 1);
    rig.tick();
    EXPECT_EQ (rig.repaints (ed.*A::settingsPanelBounds), 0);
}

TEST (EditorTimerIdle, HeldBarUnderAStillPeakMarkerIsNotRepainted)
{
    TimerRig rig;
    auto& ed = rig.ed();
    rig.feedLevel (0.5f, samplesPerTick);
    rig.tick();
    rig.feedLevel (0.01f, samplesPerTick); // the input drops: the marker shows over the held bar
    rig.tick();
    ASSERT_EQ ((ed.*A::levelMeters).input.peakAlpha, 1.0f);
    EXPECT_EQ (rig.repaints (ed.*A::meterBounds), 1);

    for (int tick = 2; tick <= 14; ++tick) // the rest of the 14 hold ticks: bar and marker still
    {
        rig.tick();
        EXPECT_EQ (rig.repaints (ed.*A::meterBounds), 0) << tick;
    }

    rig.tick(); // the bar starts to fall
    EXPECT_EQ (rig.repaints (ed.*A::meterBounds), 1);
}

TEST (EditorTimerIdle, RepaintedAreasKeepThePictureOfAFullRepaint)
{
    // A session's worth of changes from the audio, the host and the window itself; after every
    // tick, the screen built from the requested repaints alone matches a full repaint.
    TimerRig rig;
    auto& ed = rig.ed();
    corvane::test::TempFolder folder;
    ASSERT_TRUE (rig.h.processor().loadSampleFiles ({ corvane::test::writeConstantWav (folder, "Kick_V1.wav", 0.3f, 2400),
                                                      corvane::test::writeConstantWav (folder, "Kick_V2.wav", 0.6f, 2400) }));

    ScreenModel model (ed);
    const std::vector<float> silence (samplesPerTick, 0.0f);
    std::vector<float> hit (samplesPerTick, 0.0f);
    corvane::test::addNoiseBurst (hit, 20, 0.9f, 0.004f, 48000.0);

    const std::vector<std::pair<int, std::function<void()>>> events = {
        { 5, [&] { setNormalised (rig.h, "rrMode", 0.5f); } },
        { 9, [&] { setNormalised (rig.h, "inputHPF", 0.3f); } },
        { 12, [&] { setNormalised (rig.h, "detail", 0.2f); } },
        { 20, [&] { ed.*A::selectedKnob = &(ed.*A::levelingKnob); } },
        { 31, [&] { setNormalised (rig.h, "phaseInvert", 1.0f); } },
        { 40, [&] { setNormalised (rig.h, "velocityCurve", 0.8f); } },
        { 47, [&] { setNormalised (rig.h, "mix", 0.25f); } },
        { 55, [&] { setNormalised (rig.h, "retrigger", 0.9f); } },
        { 70, [&] { ed.*A::selectedKnob = nullptr; } },
        { 90, [&] { setNormalised (rig.h, "bypass", 1.0f); } },
        { 110, [&] { setNormalised (rig.h, "bypass", 0.0f); } },
        { 120, [&] { ed.*A::aboutOpen = true; } },
        { 150, [&] { ed.*A::aboutOpen = false; } },
        { 175, [&] { setNormalised (rig.h, "inputLPF", 0.1f); setNormalised (rig.h, "sensitivity", 0.9f); } },
    };

    int staleTicks = 0;

    for (int tick = 0; tick < 200; ++tick)
    {
        rig.recorder->areas.clear();

        for (const auto& [at, action] : events)
            if (at == tick)
                action();

        rig.h.process ({ tick % 25 == 3 && tick < 160 ? hit : silence });
        corvane::test::tick (ed);
        model.repaint (rig.recorder->areas);

        if (const auto stale = model.stalePixels(); stale > 0 && ++staleTicks <= 5)
            ADD_FAILURE() << "tick " << tick << ": " << stale << " pixels not repainted";
    }

    EXPECT_EQ (staleTicks, 0);
}
