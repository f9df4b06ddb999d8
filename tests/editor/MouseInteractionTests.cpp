/*
 * Drives the plugin editor's mouse handlers with built events and checks what the processor's
 * listeners hear. MouseTest writes a fixed layout straight into the editor's rectangles through
 * EditorTestAccess member pointers, so each case presses, drags and releases at known pixels.
 * HostLog stays attached for the fixture's lifetime and turns every gesture begin, value change
 * and gesture end into a string. Its take() drains the log, so each check sees only the events
 * caused since the last check. The tests cover settings-box hit testing, choice cycling, filter
 * and velocity drags, grid auditions, the logo's about panel, the browser overlay, and gestures
 * left open when the editor is destroyed.
 */
#include "AudioFiles.h"
#include "EditorTestAccess.h"
#include "ProcessorHarness.h"
#include "WindowParts.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using A = EditorTestAccess;
using E = NewProjectAudioProcessorEditor;
using corvane::test::ProcessorHarness;
using corvane::test::TempFolder;

namespace
{
/** Records what the host hears from the processor: gesture begins and ends and value changes,
    each as "begin id", "set id" or "end id". */
class HostLog : public juce::AudioProcessorListener
{
public:
    // Registers in the constructor and deregisters in the destructor, so the processor must
    // outlive the log.
    explicit HostLog (juce::AudioProcessor& p) :
        processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("set", index); }
    // Changes that are not about a parameter are ignored, so they never enter the log.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end", index); }

    // Returns every event since the last call and leaves the log empty, so each check compares
    // only the events its own action caused.
    std::vector<juce::String> take() { return std::exchange (events, {}); }

private:
    void add (const char* what, int index)
    {
        // Maps the listener's index back to a parameter through the processor's list; a parameter
        // that is not a RangedAudioParameter is logged with "?" in place of its ID.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        events.push_back (juce::String (what) + " " + (p != nullptr ? p->paramID : juce::String ("?")));
    }

    juce::AudioProcessor& processor;
    std::vector<juce::String> events;
};

using Log = std::vector<juce::String>;

// The full sequence one discrete click must produce, in this order; for "rrMode" it is begin
// rrMode, set rrMode, end rrMode.
Log gesture (const juce::String& id) { return { "begin " + id, "set " + id, "end " + id }; }

/** Files tagged so that layer v holds samplesPerLayer[v] round-robin samples. */
juce::Array<juce::File> writeTaggedSet (const TempFolder& folder, const std::vector<int>& samplesPerLayer)
{
    juce::Array<juce::File> files;

    // Names follow k_v<layer>_rr<sample>, both counted from 1, and layer v's constant level is
    // 0.01 × (v + 1). For example, {2, 1} gives k_v1_rr1 and k_v1_rr2 at 0.01, then k_v2_rr1 at
    // 0.02. An empty vector gives an empty array.
    for (size_t v = 0; v < samplesPerLayer.size(); ++v)
        for (int rr = 1; rr <= samplesPerLayer[v]; ++rr)
            files.add (corvane::test::writeConstantWav (folder, "k_v" + juce::String ((int) v + 1) + "_rr" + juce::String (rr) + ".wav",
                                                        0.01f * (float) (v + 1), 4));

    return files;
}

/** An editor with the 700 x 400 layout written into its rectangles, so these tests don't lean
    on the layout code, and a 260 x 77 logo. */
class MouseTest : public ::testing::Test
{
protected:
    // The settings panel is split into two rows of three 111 × 25 boxes with 4 px gaps, starting
    // at x 353. The overlay and the browser panel both cover the grid and the detail view
    // together, from y 70 to 272.
    MouseTest()
    {
        editor.*A::gridBounds = { 0, 70, 700, 66 };
        editor.*A::velocityPanelBounds = { 223, 76, 120, 54 };
        editor.*A::settingsPanelBounds = { 353, 76, 341, 54 };
        editor.*A::rrModeBox = { 353, 76, 111, 25 };
        editor.*A::rrResetBox = { 468, 76, 111, 25 };
        editor.*A::phaseBox = { 583, 76, 111, 25 };
        editor.*A::hpfBox = { 353, 105, 111, 25 };
        editor.*A::lpfBox = { 468, 105, 111, 25 };
        editor.*A::onsetPreviewBox = { 583, 105, 111, 25 };
        editor.*A::detailViewBounds = { 0, 136, 700, 136 };
        editor.*A::overlayBounds = { 0, 70, 700, 202 };
        browser.setPanelBounds ({ 0, 70, 700, 202 });
        editor.*A::logoImage = juce::Image (juce::Image::ARGB, 260, 77, true);
        // Drops any events logged while the editor and the browser were built, so every test
        // starts with an empty log.
        log.take();
    }

    // Builds an event on the main mouse source with no modifiers and default pressure and tilt.
    // The editor is both the event component and the original component, so positions are in
    // editor coordinates. clicks sets the click count, and dragged marks the mouse as having moved
    // since the press.
    juce::MouseEvent event (float x, float y, int clicks = 1, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &editor, &editor, now, { x, y }, now, clicks, dragged };
    }

    // These helpers call the editor's handlers directly, whatever child component lies under the
    // point, so child components never see these events.
    void press (float x, float y, int clicks = 1) { editor.mouseDown (event (x, y, clicks)); }
    void drag (float x, float y) { editor.mouseDrag (event (x, y, 1, true)); }
    void release (float x, float y) { editor.mouseUp (event (x, y)); }
    void click (float x, float y)
    {
        press (x, y);
        release (x, y);
    }

    // param() gives the normalised-value interface and value() the raw value the processor reads.
    // choiceIndex() needs a choice parameter, since a failed reference cast throws std::bad_cast.
    juce::RangedAudioParameter& param (const juce::String& id) { return *h.processor().parameters.getParameter (id); }
    float value (const juce::String& id) { return h.processor().parameters.getRawParameterValue (id)->load(); }
    int choiceIndex (const juce::String& id) { return dynamic_cast<juce::AudioParameterChoice&> (param (id)).getIndex(); }

    /** Every parameter's normalised value, to show that a press changed none. */
    std::vector<float> allValues()
    {
        std::vector<float> values;

        // Uses getValue(), the normalised value, in the processor's parameter order, so the
        // indices line up with getParameterIndex().
        for (auto* p : h.processor().getParameters())
            values.push_back (p->getValue());

        return values;
    }

    // True when any entry of the layer grid's flash array is non-zero; the grid test shows that a
    // pressed cell is lit by setting its entry to 1.
    bool anyFlash()
    {
        for (float f : (editor.*A::layerGrid).flash)
            if (f != 0.0f)
                return true;

        return false;
    }

    // Declared in dependency order: the editor is made from the harness's processor, the browser
    // is found inside that editor, and the log attaches last. In reverse destruction the log
    // therefore detaches first, and the editor's teardown goes unlogged.
    ProcessorHarness h;
    std::unique_ptr<juce::AudioProcessorEditor> owner { h.processor().createEditor() };
    E& editor = dynamic_cast<E&> (*owner);
    corvane::SampleBrowser& browser = corvane::test::findPart<corvane::SampleBrowser> (editor);
    HostLog log { h.processor() };
};

//==============================================================================
TEST_F (MouseTest, SettingsBoxHitTestUsesHalfOpenRectanglesInBoxOrder)
{
    // Boxes are half-open. The 111-wide rrMode box at x 353 covers x 353 to 463, so 464 to 467
    // fall in the gap and 468 starts rrReset. Rows cover y 76 to 100 and 105 to 129.
    const struct
    {
        int x, y;
        juce::Rectangle<int> E::*box; // null: no box
    } cases[] = {
        { 353, 76, A::rrModeBox },  // top-left corner is inside
        { 463, 100, A::rrModeBox }, // last pixel of the box
        { 464, 80, nullptr },       // 4 px gap between the top boxes
        { 467, 80, nullptr },
        { 468, 80, A::rrResetBox },
        { 600, 90, A::phaseBox },
        { 400, 101, nullptr }, // gap between the two rows
        { 353, 105, A::hpfBox },
        { 578, 129, A::lpfBox },
        { 579, 129, nullptr },
        { 468, 130, nullptr }, // one below the last row
        { 600, 110, nullptr }, // the onset preview box is not clickable
        { 352, 80, nullptr },
    };

    for (const auto& c : cases)
    {
        // found starts with a value no layout box has, so a match can only come from the lookup
        // itself.
        juce::Rectangle<int> found { 1, 2, 3, 4 };
        const bool hit = (editor.*A::findSettingsBoxAt) ({ c.x, c.y }, found);
        EXPECT_EQ (hit, c.box != nullptr) << c.x << "," << c.y;

        if (c.box != nullptr)
        {
            EXPECT_EQ (found, editor.*(c.box)) << c.x << "," << c.y;
        }
    }

    // Overlapping boxes: the first in order wins.
    editor.*A::phaseBox = editor.*A::rrModeBox;
    // With three boxes at the same place, only the search order decides which one is reported.
    editor.*A::rrResetBox = editor.*A::rrModeBox;
    juce::Rectangle<int> found;
    ASSERT_TRUE ((editor.*A::findSettingsBoxAt) ({ 360, 80 }, found));
    EXPECT_EQ (found, editor.*A::rrModeBox);
}

TEST_F (MouseTest, ChoiceAndPhaseBoxesChangeTheirParameterOnceAWrappedGesturePerClick)
{
    // Each row lists the value after successive clicks at the box. rrMode starts at index 0 and
    // wraps after three choices, rrReset starts at index 1, and phaseInvert toggles between 0 and
    // 1.
    const struct
    {
        juce::Point<float> where;
        const char* id;
        std::vector<int> afterEachClick; // choice index, or 0/1 for the phase
    } cases[] = {
        { { 400.0f, 88.0f }, "rrMode", { 1, 2, 0, 1 } }, // three choices wrap back to "Cycle"
        { { 520.0f, 88.0f }, "rrReset", { 2, 0, 1 } },   // starts at "Host Transport"
        { { 640.0f, 88.0f }, "phaseInvert", { 1, 0, 1 } },
    };

    for (const auto& c : cases)
    {
        for (size_t k = 0; k < c.afterEachClick.size(); ++k)
        {
            const auto before = allValues();
            click (c.where.x, c.where.y);

            // The phase is read as its raw value truncated to int; the others are read as a choice
            // index.
            const int now = juce::String (c.id) == "phaseInvert" ? (int) value (c.id) : choiceIndex (c.id);
            EXPECT_EQ (now, c.afterEachClick[k]) << c.id << " click " << k;
            // Each click must produce one complete begin, set, end sequence for that parameter
            // alone.
            EXPECT_EQ (log.take(), gesture (c.id)) << c.id << " click " << k;

            // No other parameter moved.
            const auto after = allValues();
            const int index = param (c.id).getParameterIndex();

            for (size_t i = 0; i < after.size(); ++i)
            {
                if ((int) i != index)
                {
                    EXPECT_EQ (after[i], before[i]) << c.id << " moved parameter " << i;
                }
            }
        }
    }

    // Clicks on choice boxes must not leave a filter or velocity drag in progress.
    EXPECT_EQ (editor.*A::filterDrag, 0);
    EXPECT_FALSE (editor.*A::velocityDrag);
}

// The cycle must skip a parameter that is not a choice, such as mix, and an unknown ID. Neither
// may send a host event or change a value, so mix stays at its raw value of 1.
TEST_F (MouseTest, ChoiceCycleSkipsParametersThatAreNotChoices)
{
    (editor.*A::cycleChoiceParameter) ("mix");
    (editor.*A::cycleChoiceParameter) ("noSuchParameter");
    EXPECT_TRUE (log.take().empty());
    EXPECT_EQ (value ("mix"), 1.0f);
}

TEST_F (MouseTest, FilterPressSetsTheCutoffAndTheDragGestureLastsUntilRelease)
{
    // The box's inner span runs from box.x + 8 over width - 16 = 95 px.
    const struct
    {
        const char* id;
        int expectedDrag;
        float boxX;
        float pressOffset, pressValue;
        std::vector<std::pair<float, float>> drags; // x offset from box.x, normalised value
    } cases[] = {
        { "inputHPF", 1, 353.0f, 55.5f, 0.5f, { { 8.0f, 0.0f }, { 3.0f, 0.0f }, { -300.0f, 0.0f }, { 103.0f, 1.0f }, { 110.0f, 1.0f }, { 900.0f, 1.0f }, { 27.0f, 0.2f } } },
        { "inputLPF", 2, 468.0f, 1.0f, 0.0f, { { 108.5f, 1.0f }, { 84.0f, 0.8f }, { 8.0f, 0.0f } } },
    };

    // Traced through the HPF row: the press at 353 + 55.5 = 408.5 lies 47.5 px past the inner
    // span's start at 361, and 47.5 / 95 = 0.5. A drag to offset 27 gives 19 / 95 = 0.2. Offsets
    // at or left of 8 clamp to 0, and offsets of 103 and beyond clamp to 1.
    for (const auto& c : cases)
    {
        press (c.boxX + c.pressOffset, 117.0f);
        EXPECT_EQ (editor.*A::filterDrag, c.expectedDrag) << c.id;
        EXPECT_NEAR (param (c.id).getValue(), c.pressValue, 1.0e-5f) << c.id;
        // The press opens the gesture and sets the value, but the end must wait for the release.
        EXPECT_EQ (log.take(), (Log { juce::String ("begin ") + c.id, juce::String ("set ") + c.id })) << c.id;

        for (const auto& [offset, expected] : c.drags)
        {
            drag (c.boxX + offset, 40.0f); // the vertical position plays no part
            EXPECT_NEAR (param (c.id).getValue(), expected, 1.0e-5f) << c.id << " drag to " << offset;
        }

        for (const auto& e : log.take())
            EXPECT_EQ (e, juce::String ("set ") + c.id) << "drags set the value and nothing else";

        // A release at 0, 0, outside every box, still ends the gesture and clears filterDrag.
        release (0.0f, 0.0f);
        EXPECT_EQ (log.take(), (Log { juce::String ("end ") + c.id }));
        EXPECT_EQ (editor.*A::filterDrag, 0);

        // After the release, a drag is nobody's.
        const float settled = param (c.id).getValue();
        // A drag at the box's own height after the release must neither move the value nor start a
        // gesture.
        drag (c.boxX + 50.0f, 117.0f);
        EXPECT_EQ (param (c.id).getValue(), settled);
        EXPECT_TRUE (log.take().empty());
    }
}

TEST_F (MouseTest, FilterValueFromBoxXHasDeadMarginsAndNeverDividesByLessThanOne)
{
    const struct
    {
        juce::Rectangle<int> box;
        float x, expected;
    } cases[] = {
        { { 353, 105, 111, 25 }, 353.0f, 0.0f }, // left margin
        { { 353, 105, 111, 25 }, 361.0f, 0.0f },
        { { 353, 105, 111, 25 }, 379.999f, 18.999f / 95.0f },
        { { 353, 105, 111, 25 }, 456.0f, 1.0f },
        { { 353, 105, 111, 25 }, 463.9f, 1.0f }, // right margin
        { { 0, 0, 17, 10 }, 8.25f, 0.25f },      // 17 px: a span of 1
        { { 0, 0, 10, 10 }, 8.75f, 0.75f },      // narrower still: the span stays 1
        { { 0, 0, 10, 10 }, 12.0f, 1.0f },
    };

    // The cases follow value = (x - box.x - 8) / max (width - 16, 1), clamped to 0..1. For the
    // 10-wide box the span is 1, so x 8.75 gives 0.75 and x 12 clamps to 1.
    for (const auto& c : cases)
    {
        (editor.*A::setParameterFromBoxX) ("inputLPF", c.box, c.x);
        EXPECT_NEAR (param ("inputLPF").getValue(), c.expected, 1.0e-5f) << c.box.toString() << " x " << c.x;
    }

    // No gesture of its own: the caller owns it.
    for (const auto& e : log.take())
        EXPECT_EQ (e, "set inputLPF");
}

TEST_F (MouseTest, VelocityDragMapsHeightToCurveAndClampsOutsideThePanel)
{
    // Panel (223, 76, 120, 54): top edge +1, middle 0, bottom edge -1.
    press (230.0f, 76.0f);
    EXPECT_TRUE (editor.*A::velocityDrag);
    EXPECT_EQ (value ("velocityCurve"), 1.0f);
    EXPECT_EQ (log.take(), (Log { "begin velocityCurve", "set velocityCurve" }));

    // Height maps linearly as curve = 1 - 2 × (y - 76) / 54. At y 89.5 the point is 13.5 px down,
    // a quarter of the height, giving 0.5. Points above or below the panel clamp to +1 and -1, and
    // x plays no part.
    const struct
    {
        float x, y, expected;
    } drags[] = {
        { 300.0f, 103.0f, 0.0f },
        { 223.0f, 89.5f, 0.5f },
        { 900.0f, 116.5f, -0.5f }, // far right of the panel: only the height counts
        { 280.0f, 130.0f, -1.0f },
        { 280.0f, 400.0f, -1.0f },
        { -50.0f, -20.0f, 1.0f },
    };

    for (const auto& d : drags)
    {
        drag (d.x, d.y);
        EXPECT_NEAR (value ("velocityCurve"), d.expected, 1.0e-6f) << d.x << "," << d.y;
    }

    for (const auto& e : log.take())
        EXPECT_EQ (e, "set velocityCurve");

    // The release ends both the gesture and the velocityDrag flag, wherever it happens.
    release (0.0f, 0.0f);
    EXPECT_FALSE (editor.*A::velocityDrag);
    EXPECT_EQ (log.take(), (Log { "end velocityCurve" }));

    // A panel with no height ignores the mouse.
    editor.*A::velocityPanelBounds = { 223, 76, 120, 0 };
    (editor.*A::setVelocityCurveFromMouse) ({ 230.0f, 130.0f });
    // With zero height there is no span to map onto. The value must stay at 1, where the last drag
    // left it, and no set event may reach the host.
    EXPECT_EQ (value ("velocityCurve"), 1.0f);
    EXPECT_TRUE (log.take().empty());
}

TEST_F (MouseTest, VelocityDoubleClickResetsTheCurveInAGestureOfItsOwn)
{
    // A real double click: the first press starts and its release ends a drag; the second
    // press, counted as two clicks, resets the curve to a straight line.
    press (260.0f, 120.0f);
    release (260.0f, 120.0f);
    // y 120 lies 44 px into the 54 px panel, so the first press sets 1 - 88 / 54, about -0.63.
    ASSERT_LT (value ("velocityCurve"), -0.5f);
    EXPECT_EQ (log.take(), (Log { "begin velocityCurve", "set velocityCurve", "end velocityCurve" }));

    // A press with a click count of 2 resets the curve to 0 in a complete begin, set, end of its
    // own. It starts no drag, which is why the later drag and release log nothing.
    press (260.0f, 120.0f, 2);
    EXPECT_EQ (value ("velocityCurve"), 0.0f);
    EXPECT_FALSE (editor.*A::velocityDrag);
    EXPECT_EQ (log.take(), gesture ("velocityCurve"));

    // The release and any drag after it change nothing.
    drag (260.0f, 80.0f);
    release (260.0f, 80.0f);
    EXPECT_EQ (value ("velocityCurve"), 0.0f);
    EXPECT_TRUE (log.take().empty());
}

//==============================================================================
TEST_F (MouseTest, GridPressAuditionsTheSampleItsCellStandsForAndLightsIt)
{
    struct Press
    {
        int column, row;
        std::optional<std::pair<int, int>> played; // layer, sample; none: the press is ignored
    };

    const struct
    {
        std::vector<int> samplesPerLayer;
        std::vector<Press> presses;
    } cases[] = {
        { {}, { { 0, 0, std::nullopt } } },
        { { 2, 2, 2 }, { { 2, 1, std::pair { 2, 1 } }, { 0, 0, std::pair { 0, 0 } }, { 1, 1, std::pair { 1, 1 } }, { 3, 0, std::nullopt }, { 0, 2, std::nullopt }, { 11, 4, std::nullopt } } },
        // 40 layers spread over 12 columns: column 5 is roundToInt (5 / 11 * 39) = 18.
        { std::vector<int> (40, 1), { { 11, 0, std::pair { 39, 0 } }, { 5, 0, std::pair { 18, 0 } }, { 1, 0, std::pair { 4, 0 } }, { 5, 1, std::nullopt } } },
        // One layer of 7 samples over 5 rows; 1/4 x 6 = 1.5 and 3/4 x 6 = 4.5 round to even.
        { { 7 }, { { 0, 1, std::pair { 0, 2 } }, { 0, 3, std::pair { 0, 4 } }, { 0, 4, std::pair { 0, 6 } }, { 1, 0, std::nullopt } } },
    };

    // Every press aims at the centre of its cell, placed from this geometry's area origin, gap and
    // cell size.
    const auto geometry = E::computeGridGeometry (editor.*A::gridBounds);

    for (const auto& c : cases)
    {
        // Each case builds its own processor and editor, so loaded samples and audition state
        // don't carry over. The fixture's editor lends only its grid bounds. With three layers of
        // two samples, a column and a row name the layer and sample directly. A press past the
        // last layer (column 3) or past the last sample (row 2) is ignored.
        ProcessorHarness fresh;
        auto& processor = fresh.processor();
        TempFolder folder;

        if (! c.samplesPerLayer.empty())
        {
            ASSERT_TRUE (processor.loadSampleFiles (writeTaggedSet (folder, c.samplesPerLayer)));
        }

        std::unique_ptr<juce::AudioProcessorEditor> ownerOfGrid (processor.createEditor());
        auto& ed = dynamic_cast<E&> (*ownerOfGrid);
        ed.*A::gridBounds = editor.*A::gridBounds;

        // One block is processed and the history read out first, so the later check for exactly
        // one frame sees only that press's audition.
        juce::AudioBuffer<float> block (2, corvane::historyFrameSamples);
        block.clear();
        corvane::HitHistoryFrame frames[8];
        fresh.processBlock (block);
        processor.readHitHistory (frames, 8);

        for (const auto& p : c.presses)
        {
            const auto label = juce::String (c.samplesPerLayer.size()) + " layers, cell " + juce::String (p.column) + "," + juce::String (p.row);
            // Flashes are cleared before each press, so the check sees only that press's cell.
            std::fill (std::begin ((ed.*A::layerGrid).flash), std::end ((ed.*A::layerGrid).flash), 0.0f);

            const float x = geometry.area.getX() + geometry.gap + (float) p.column * (geometry.cellWidth + geometry.gap) + 0.5f * geometry.cellWidth;
            const float y = geometry.area.getY() + geometry.gap + (float) p.row * (geometry.cellHeight + geometry.gap) + 0.5f * geometry.cellHeight;
            ed.mouseDown (event (x, y));
            ed.mouseUp (event (x, y));

            // A press that maps to a sample leaves an audition pending; a press that maps to
            // nothing must not.
            EXPECT_EQ (processor.voices().isAuditionPending(), p.played.has_value()) << label;

            // The 60 flash entries are the 12 × 5 cells in row-major order, at index column + 12 ×
            // row. Only the pressed cell may be lit, and only at 1.
            for (int i = 0; i < 60; ++i)
                EXPECT_EQ ((ed.*A::layerGrid).flash[i], p.played.has_value() && i == p.column + 12 * p.row ? 1.0f : 0.0f) << label << " flash " << i;

            if (! p.played.has_value())
                continue;

            // The next block plays the pending audition. It must record exactly one voice start,
            // with the layer and sample the cell stands for.
            block.clear();
            fresh.processBlock (block);
            const int n = processor.readHitHistory (frames, 8);
            ASSERT_EQ (n, 1) << label;
            EXPECT_TRUE (frames[0].voiceStarted) << label;
            EXPECT_EQ ((int) frames[0].layer, p.played->first) << label;
            EXPECT_EQ ((int) frames[0].sample, p.played->second) << label;
        }
    }
}

//==============================================================================
TEST_F (MouseTest, LogoOpensAboutInsideItsHalfSizeBoxOnly)
{
    const struct
    {
        float x, y;
        bool opens;
    } cases[] = {
        { 38.0f, 17.0f, true },
        { 167.0f, 54.0f, true },
        { 168.0f, 54.0f, false },
        { 167.0f, 55.0f, false },
        { 37.0f, 30.0f, false },
        { 100.0f, 16.0f, false },
    };

    // The box is half the 260 × 77 image, 130 × 38, at 38, 17 and half-open. So x 167 and y 54 are
    // its last pixels, and 168 or 55 miss.
    for (const auto& c : cases)
    {
        editor.*A::aboutOpen = false;
        press (c.x, c.y);
        EXPECT_EQ (editor.*A::aboutOpen, c.opens) << c.x << "," << c.y;
    }

    // Without a logo there is nothing to click.
    editor.*A::aboutOpen = false;
    // A null image has no size, so there is no box to hit.
    editor.*A::logoImage = juce::Image();
    press (60.0f, 30.0f);
    EXPECT_FALSE (editor.*A::aboutOpen);
}

TEST_F (MouseTest, AnyPressClosesTheAboutPanelAndDoesNothingElse)
{
    const juce::Point<float> presses[] = { { 60.0f, 30.0f }, { 400.0f, 88.0f }, { 400.0f, 117.0f }, { 260.0f, 100.0f }, { 15.0f, 80.0f } };

    // While the about panel is open, a press on the logo, a choice box, a filter box, the velocity
    // panel or the grid only closes it. No parameter, drag, flash or host event may follow, even
    // after the release.
    for (auto p : presses)
    {
        editor.*A::aboutOpen = true;
        const auto before = allValues();
        press (p.x, p.y);
        EXPECT_FALSE (editor.*A::aboutOpen) << p.toString();
        EXPECT_EQ (allValues(), before) << p.toString();
        EXPECT_EQ (editor.*A::filterDrag, 0);
        EXPECT_FALSE (editor.*A::velocityDrag);
        EXPECT_FALSE (anyFlash());
        release (p.x, p.y);
        EXPECT_TRUE (log.take().empty()) << p.toString();
    }
}

TEST_F (MouseTest, WithTheBrowserOpenPressesInsideAreItsOwnAndOutsideOnlyCancel)
{
    TempFolder folder;
    // Loading a sample gives the grid something to audition, so the later check that no audition
    // is pending has meaning.
    ASSERT_TRUE (h.processor().loadSampleFiles (writeTaggedSet (folder, { 1 })));
    const auto before = allValues();

    // Opened and listed: no listing thread is left running when the test ends.
    const auto openBrowser = [this] {
        browser.open();

        // Pumps the message loop one millisecond at a time until the browser reports that the
        // listing is done.
        while (browser.isListingPending())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    };

    // Inside the browser: the grid, the settings boxes and the velocity panel lie under it.
    const juce::Point<float> inside[] = { { 15.0f, 80.0f }, { 400.0f, 88.0f }, { 400.0f, 117.0f }, { 260.0f, 100.0f } };

    for (auto p : inside)
    {
        // The browser is reopened before each press, since a press may close it.
        openBrowser();
        press (p.x, p.y);
        EXPECT_TRUE (browser.isOpen()) << p.toString();
    }

    // Outside: the logo and the knob row cancel the browser and nothing more.
    const juce::Point<float> outside[] = { { 60.0f, 30.0f }, { 400.0f, 300.0f } };

    for (auto p : outside)
    {
        // The logo press cancels the browser only, so the about panel must stay closed.
        openBrowser();
        press (p.x, p.y);
        EXPECT_FALSE (browser.isOpen()) << p.toString();
        EXPECT_FALSE (editor.*A::aboutOpen) << p.toString();
    }

    // Across all presses, inside and outside, nothing may reach the parameters, the host, the
    // voices, the grid flashes or the drag state.
    EXPECT_EQ (allValues(), before);
    EXPECT_TRUE (log.take().empty());
    EXPECT_FALSE (h.processor().voices().isAuditionPending());
    EXPECT_FALSE (anyFlash());
    EXPECT_EQ (editor.*A::filterDrag, 0);
    EXPECT_FALSE (editor.*A::velocityDrag);
}

TEST_F (MouseTest, PressesOnTheDetectionDisplayAndOnsetPreviewDoNothing)
{
    TempFolder folder;
    ASSERT_TRUE (h.processor().loadSampleFiles (writeTaggedSet (folder, { 1 })));
    const auto before = allValues();

    // The points are the detail view, the onset preview box, and the gap between the velocity
    // panel (ending at x 342) and the settings panel (starting at x 353).
    for (auto p : { juce::Point<float> { 350.0f, 200.0f }, juce::Point<float> { 640.0f, 117.0f }, juce::Point<float> { 348.0f, 100.0f } })
    {
        press (p.x, p.y);
        drag (p.x + 5.0f, p.y + 5.0f);
        release (p.x, p.y);
    }

    EXPECT_EQ (allValues(), before);
    EXPECT_TRUE (log.take().empty());
    EXPECT_FALSE (h.processor().voices().isAuditionPending());
    EXPECT_FALSE (editor.*A::aboutOpen);
}

TEST_F (MouseTest, LevelingClicksToggleTheKnobSelection)
{
    auto& leveling = editor.*A::levelingKnob;
    auto& mix = editor.*A::mixKnob;
    ASSERT_EQ (editor.*A::selectedKnob, nullptr);

    const struct
    {
        E::AnimatedKnobSlider* clicked;
        E::AnimatedKnobSlider* selectedAfter;
    } steps[] = { { &leveling, &leveling }, { &leveling, nullptr }, { &leveling, &leveling }, { &mix, &mix }, { &mix, nullptr } };

    // A click on the selected knob clears the selection. A click on another knob moves the
    // selection to it rather than clearing it.
    for (const auto& s : steps)
    {
        (editor.*A::toggleSelectedKnob) (s.clicked);
        EXPECT_EQ (editor.*A::selectedKnob, s.selectedAfter);
    }

    // The knob's click callback goes through the same toggle: two clicks end where they began.
    leveling.onClick (leveling);
    EXPECT_EQ (editor.*A::selectedKnob, &leveling);
    leveling.onClick (leveling);
    EXPECT_EQ (editor.*A::selectedKnob, nullptr);
}

TEST (MouseGestures, ClosingTheWindowMidDragEndsEveryGestureItBeganExactlyOnce)
{
    enum class Drag
    {
        filter,
        velocity,
        knob
    };

    const struct
    {
        Drag drag;
        const char* id;
        bool releasedFirst;
    } cases[] = {
        { Drag::filter, "inputHPF", false },
        { Drag::velocity, "velocityCurve", false },
        { Drag::knob, "detail", false },
        { Drag::filter, "inputHPF", true },
        { Drag::velocity, "velocityCurve", true },
        { Drag::knob, "detail", true },
    };

    for (const auto& c : cases)
    {
        // Each case builds its own processor, editor and log. It starts a drag with a real
        // mouseDown on the editor or the detail knob, releases it in half the cases, then destroys
        // the editor.
        ProcessorHarness h;
        std::unique_ptr<juce::AudioProcessorEditor> owner (h.processor().createEditor());
        auto& editor = dynamic_cast<E&> (*owner);
        HostLog log { h.processor() };

        const auto now = juce::Time::getCurrentTime();
        const auto at = [&] (juce::Component& target, float x, float y) {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys(),
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, &target, &target, now, { x, y }, now, 1, false);
        };

        auto& knob = editor.*A::detailKnob;
        // Knob events go to the knob itself in knob-local coordinates. Filter and velocity events
        // go to the editor, at the centre of the HPF box or of the velocity panel.
        juce::Component& target = c.drag == Drag::knob ? (juce::Component&) knob : (juce::Component&) editor;
        const auto centre = c.drag == Drag::filter     ? (editor.*A::hpfBox).getCentre().toFloat()
                            : c.drag == Drag::velocity ? (editor.*A::velocityPanelBounds).getCentre().toFloat()
                                                       : knob.getLocalBounds().getCentre().toFloat();

        target.mouseDown (at (target, centre.x, centre.y));

        if (c.releasedFirst)
            target.mouseUp (at (target, centre.x, centre.y));

        // Destroying the editor with a gesture open is the case under test. The log lives until
        // the end of the iteration, so it still hears the editor's teardown.
        owner.reset();

        int begins = 0, ends = 0;
        const auto events = log.take();

        for (const auto& event : events)
        {
            begins += event == juce::String ("begin ") + c.id ? 1 : 0;
            ends += event == juce::String ("end ") + c.id ? 1 : 0;
        }

        // With or without a release first, exactly one begin and one end are allowed, so teardown
        // must not end a gesture the release already ended.
        EXPECT_EQ (begins, 1) << c.id << " " << c.releasedFirst;
        EXPECT_EQ (ends, 1) << c.id << " " << c.releasedFirst;
        // events.back() needs a non-empty log, so this check is fatal.
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events.back(), juce::String ("end ") + c.id);
    }
}
} // namespace
