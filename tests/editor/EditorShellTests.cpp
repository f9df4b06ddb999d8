/*
 * Checks the plug-in editor's window without putting it on a screen: that it opens and paints into
 * an image, the rectangles resized() gives at several window sizes, how knobs and buttons are
 * bound to parameters, the sample browser's hidden controls, and the static helpers that find,
 * decode and halve the embedded images. Most tests build the window through OpenEditor. Private
 * members are read through the member pointers in EditorTestAccess (A::...). Controls are found by
 * their text or component ID through the WindowParts helpers. expectLayout compares one row of the
 * layouts table against everything resized() sets.
 */
#include "EditorTestAccess.h"
#include "ProcessorHarness.h"
#include "SyntheticMouse.h"
#include "WindowParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using corvane::test::mouseAt;
using corvane::test::pressDragRelease;
using A = EditorTestAccess;
using Editor = NewProjectAudioProcessorEditor;
using R = juce::Rectangle<int>;
namespace palette = corvane::palette;

namespace juce
{
// Readable rectangles in failure messages.
inline void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace
{
/** The window's child components of one type, left to right, as a user finds them. */
template <typename Type>
std::vector<Type*> childrenOfType (juce::Component& parent)
{
    std::vector<Type*> found;
    for (auto* child : parent.getChildren())
        if (auto* c = dynamic_cast<Type*> (child))
            found.push_back (c);
    // A stable sort keeps the parent's child order among components with the same x, so components
    // that share a column still come back in a fixed order.
    std::stable_sort (found.begin(), found.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    return found;
}

struct OpenEditor
{
    // The harness is built before this initialiser list runs because it is declared first.
    OpenEditor() :
        editorOwner (h.processor().createEditor()),
        editor (dynamic_cast<Editor&> (*editorOwner)) {}

    // Declared before editorOwner, so the processor is created before createEditor is called and
    // is destroyed after the editor.
    corvane::test::ProcessorHarness h { 48000.0 };
    std::unique_ptr<juce::AudioProcessorEditor> editorOwner;
    // An alias for the object that editorOwner holds, typed as the concrete editor so its members
    // can be reached.
    Editor& editor;
};

// Everything resized() writes, for one window size.
struct Layout
{
    int width, height;
    // The top bar: the two text buttons, the hidden phase toggle and the status label.
    R bypass, load, phase, status;
    R velocityPanel, settingsPanel;
    R rrMode, rrReset, phaseBox, hpf, lpf, onsetPreview;
    // The overlay runs from the grid's top to the detail view's bottom. At 700 x 400 that is 70 to
    // 136 + 136 = 272, which gives a height of 202.
    R detailView, overlay;
    // Top-left corners of the six 79 x 79 knobs, in the order expectLayout lists them: detail,
    // sensitivity, retrigger, leveling, mix, output.
    int knobX[6], knobY;
    // The captions share one y and one width and are each 24 px tall. Each caption is centred on
    // its knob: at 700 x 400 the first caption's centre is 24 + 108 / 2 = 78, and the first knob's
    // is 39 + 79 / 2 = 78.
    int captionX[6], captionY, captionWidth;
    R meters;
};

// clang-format off
const Layout layouts[] = {
    // The embedded background's half size.
    { 700, 400, { 497, 24, 80, 23 }, { 583, 24, 80, 23 }, { 554, 24, 23, 23 }, { 411, 46, 252, 16 },
      { 223, 76, 120, 54 }, { 353, 76, 341, 54 },
      { 353, 76, 111, 25 }, { 468, 76, 111, 25 }, { 583, 76, 111, 25 },
      { 353, 105, 111, 25 }, { 468, 105, 111, 25 }, { 583, 105, 111, 25 },
      { 0, 136, 700, 136 }, { 0, 70, 700, 202 },
      { 39, 147, 255, 363, 471, 579 }, 293, { 24, 132, 240, 348, 456, 564 }, 361, 108,
      { 648, 278, 46, 108 } },

    // The size used without a background.
    { 860, 420, { 657, 24, 80, 23 }, { 743, 24, 80, 23 }, { 714, 24, 23, 23 }, { 571, 46, 252, 16 },
      { 223, 76, 120, 54 }, { 353, 76, 501, 54 },
      { 353, 76, 164, 25 }, { 521, 76, 164, 25 }, { 689, 76, 164, 25 },
      { 353, 105, 164, 25 }, { 521, 105, 164, 25 }, { 689, 105, 164, 25 },
      { 0, 136, 860, 156 }, { 0, 70, 860, 222 },
      { 52, 187, 322, 457, 592, 727 }, 313, { 24, 159, 294, 429, 564, 699 }, 381, 135,
      { 808, 298, 46, 108 } },

    // Narrow: the cells narrow (right edge 200), the settings panel keeps 120 px and overruns,
    // the detail view keeps 1 px, the meters are held 52 px from the right edge.
    { 200, 250, { -3, 24, 80, 23 }, { 83, 24, 80, 23 }, { 54, 24, 23, 23 }, { -89, 46, 252, 16 },
      { 212, 76, 120, 54 }, { 342, 76, 120, 54 },
      { 342, 76, 37, 25 }, { 383, 76, 37, 25 }, { 424, 76, 37, 25 },
      { 342, 105, 37, 25 }, { 383, 105, 37, 25 }, { 424, 105, 37, 25 },
      { 0, 136, 200, 1 }, { 0, 70, 200, 67 },
      { -3, 22, 47, 72, 97, 122 }, 143, { 24, 49, 74, 99, 124, 149 }, 211, 25,
      { 148, 128, 46, 108 } },

    // Narrower than the knob row's margins: zero-width columns, every knob at the same place.
    { 30, 10, { -173, 24, 80, 23 }, { -87, 24, 80, 23 }, { -116, 24, 23, 23 }, { -259, 46, 252, 16 },
      { 56, 76, 120, 54 }, { 186, 76, 120, 54 },
      { 186, 76, 37, 25 }, { 227, 76, 37, 25 }, { 268, 76, 37, 25 },
      { 186, 105, 37, 25 }, { 227, 105, 37, 25 }, { 268, 105, 37, 25 },
      { 0, 136, 30, 1 }, { 0, 70, 30, 67 },
      { -15, -15, -15, -15, -15, -15 }, -97, { 24, 24, 24, 24, 24, 24 }, -29, 0,
      { -22, -112, 46, 108 } },

    // Zero width: grid and detail view are both empty; the overlay is the grid's rectangle.
    { 0, 300, { -203, 24, 80, 23 }, { -117, 24, 80, 23 }, { -146, 24, 23, 23 }, { -289, 46, 252, 16 },
      { 56, 76, 120, 54 }, { 186, 76, 120, 54 },
      { 186, 76, 37, 25 }, { 227, 76, 37, 25 }, { 268, 76, 37, 25 },
      { 186, 105, 37, 25 }, { 227, 105, 37, 25 }, { 268, 105, 37, 25 },
      { 0, 136, 0, 36 }, { 0, 70, 0, 66 },
      { -15, -15, -15, -15, -15, -15 }, 193, { 24, 24, 24, 24, 24, 24 }, 261, 0,
      { -52, 178, 46, 108 } },
};
// clang-format on

void expectLayout (Editor& e, const Layout& l)
{
    // W is used only for the grid, which the table does not hold.
    const int W = l.width;
    EXPECT_EQ (corvane::test::findControl (e, "BYPASS").getBounds(), l.bypass);
    EXPECT_EQ (corvane::test::findControl (e, "LOAD SAMPLE").getBounds(), l.load);
    EXPECT_EQ (corvane::test::findByID<juce::Button> (e, "phaseButton").getBounds(), l.phase);
    EXPECT_EQ (corvane::test::findByID<juce::Label> (e, "statusLabel").getBounds(), l.status);

    // The grid is always 66 px tall at y 70 and spans the full width. This holds even at width 0,
    // so it is checked against W rather than a table field.
    EXPECT_EQ (e.*A::gridBounds, R (0, 70, W, 66));
    EXPECT_EQ (e.*A::velocityPanelBounds, l.velocityPanel);
    EXPECT_EQ (e.*A::settingsPanelBounds, l.settingsPanel);
    EXPECT_EQ (e.*A::rrModeBox, l.rrMode);
    EXPECT_EQ (e.*A::rrResetBox, l.rrReset);
    EXPECT_EQ (e.*A::phaseBox, l.phaseBox);
    EXPECT_EQ (e.*A::hpfBox, l.hpf);
    EXPECT_EQ (e.*A::lpfBox, l.lpf);
    EXPECT_EQ (e.*A::onsetPreviewBox, l.onsetPreview);
    EXPECT_EQ (e.*A::detailViewBounds, l.detailView);
    EXPECT_EQ (e.*A::overlayBounds, l.overlay);
    // The browser's panel must match the overlay, so the browser follows the layout through
    // resize.
    EXPECT_EQ (corvane::test::findPart<corvane::SampleBrowser> (e).getPanelBounds(), l.overlay);
    EXPECT_EQ (e.*A::meterBounds, l.meters);

    // These member-pointer arrays let one loop check each knob with its caption. Their order must
    // match knobX and captionX.
    const Editor::AnimatedKnobSlider Editor::*knobs[] = { A::detailKnob, A::sensitivityKnob, A::retriggerKnob,
                                                          A::levelingKnob, A::mixKnob, A::outputKnob };
    const juce::Label Editor::*captions[] = { A::detailCaption, A::sensitivityCaption, A::retriggerCaption,
                                              A::levelingCaption, A::mixCaption, A::outputCaption };

    for (int i = 0; i < 6; ++i)
    {
        // The index shows in failure messages, so a wrong rectangle can be traced to its knob.
        SCOPED_TRACE (i);
        EXPECT_EQ ((e.*knobs[i]).getBounds(), R (l.knobX[i], l.knobY, 79, 79));
        EXPECT_EQ ((e.*captions[i]).getBounds(), R (l.captionX[i], l.captionY, l.captionWidth, 24));
    }
}

// Records the parameter-change callbacks the processor sends to its listeners, the way a host
// hears them.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }
    // Other processor changes are ignored; only parameter values matter to these tests.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<std::pair<int, float>> changes;
};
} // namespace

TEST (EditorShell, OpensAndPaintsWithoutAScreen)
{
    corvane::test::ProcessorHarness h (48000.0);
    EXPECT_TRUE (h.processor().hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (h.processor().createEditor());
    ASSERT_NE (editor, nullptr);
    // Painting into a snapshot runs the editor's whole paint path with no window peer.
    auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), editor->getWidth());
}

TEST (EditorShell, WindowTakesTheHalfSizeBackgroundAndKeepsTheFullSizeLogo)
{
    OpenEditor o;
    EXPECT_EQ (o.editor.getWidth(), 700);
    EXPECT_EQ (o.editor.getHeight(), 400);
    EXPECT_TRUE (o.editor.isOpaque());

    // Read through member pointers, because the images are private members.
    const auto& background = o.editor.*A::backgroundImage;
    const auto& logo = o.editor.*A::logoImage;
    EXPECT_EQ (background.getBounds(), R (0, 0, 700, 400));
    EXPECT_EQ (logo.getBounds(), R (0, 0, 260, 77));
}

TEST (EditorShell, LayoutFollowsTheWindowSize)
{
    OpenEditor o;

    {
        SCOPED_TRACE ("as opened");
        // The size the constructor chose is checked first, before any setSize call, against the
        // 700 x 400 row.
        expectLayout (o.editor, layouts[0]);
    }

    // The layout depends only on the size, so the other sizes are reached with setSize.
    for (const auto& l : layouts)
    {
        SCOPED_TRACE (juce::String (l.width) + " x " + juce::String (l.height));
        // The rows run from 700 wide down to 0 wide. Each row is checked only after its own
        // setSize.
        o.editor.setSize (l.width, l.height);
        o.editor.resized(); // a size the editor already has does not call it
        expectLayout (o.editor, l);
    }
}

TEST (EditorShell, VelocityPanelStartsTwelvePixelsAfterTheRoundedCellEdge)
{
    const struct
    {
        R grid, expected;
    } cases[] = {
        { { 0, 70, 700, 66 }, { 223, 76, 120, 54 } },  // edge 210.848 rounds up to 211
        { { 10, 20, 700, 66 }, { 233, 26, 120, 54 } }, // edge 220.848, panel follows the grid's y
        { { 0, 70, 100, 66 }, { 112, 76, 120, 54 } },  // narrowed cells end exactly at 100
    };

    // Each expected x is the rounded cell edge plus 12, and each y is the grid's y plus 6. So 211
    // + 12 = 223; 221 + 12 = 233 with y 20 + 6 = 26; and 100 + 12 = 112. The panel stays 120 x 54
    // in every case.
    for (const auto& c : cases)
        EXPECT_EQ (Editor::getVelocityPanelBounds (c.grid), c.expected) << c.grid.toString();
}

TEST (EditorShell, PhaseToggleIsNeverVisibleYetFollowsItsParameter)
{
    OpenEditor o;
    auto& toggle = corvane::test::findByID<juce::Button> (o.editor, "phaseButton");
    EXPECT_EQ (toggle.getComponentID(), "phaseButton");
    EXPECT_FALSE (toggle.isVisible());

    // Forcing the toggle visible is undone by the next resized(), so the layout code is what keeps
    // it hidden.
    toggle.setVisible (true);
    o.editor.resized();
    EXPECT_FALSE (toggle.isVisible());

    o.editor.setSize (860, 420);
    EXPECT_FALSE (toggle.isVisible());

    // The toggle is checked right after the change, with no message loop run.
    o.h.processor().parameters.getParameter ("phaseInvert")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (toggle.getToggleState());
}

TEST (EditorShell, OpeningChangesNoParameterAndThePhaseToggleShowsTheSavedValue)
{
    // A saved or automated phase inversion survives the window opening, and the host hears nothing.
    for (const float saved : { 1.0f, 0.0f })
    {
        corvane::test::ProcessorHarness h (48000.0);
        auto* phase = h.processor().parameters.getParameter ("phaseInvert");
        phase->setValueNotifyingHost (saved);

        std::vector<float> before;

        // A snapshot of every parameter's normalised value before the window exists.
        for (auto* p : h.processor().getParameters())
            before.push_back (p->getValue());

        // The listener is attached only while createEditor runs, so it records only changes made
        // while the window is built.
        HostListener host;
        h.processor().addListener (&host);
        std::unique_ptr<juce::AudioProcessorEditor> editor (h.processor().createEditor());
        h.processor().removeListener (&host);

        std::vector<float> after;

        for (auto* p : h.processor().getParameters())
            after.push_back (p->getValue());

        EXPECT_EQ (phase->getValue(), saved);
        EXPECT_EQ (after, before) << saved;
        EXPECT_TRUE (host.changes.empty()) << saved;
        // The toggle must show on for 1 and off for 0; 0.5 splits the two.
        EXPECT_EQ (corvane::test::findByID<juce::Button> (*editor, "phaseButton").getToggleState(), saved > 0.5f);
    }
}

TEST (EditorShell, KnobsAndBypassAreBoundToTheirParameters)
{
    OpenEditor o;
    auto& tree = o.h.processor().parameters;

    const struct
    {
        Editor::AnimatedKnobSlider Editor::*knob;
        const char* id;
    } knobs[] = {
        { A::detailKnob, "detail" },
        { A::sensitivityKnob, "sensitivity" },
        { A::retriggerKnob, "retrigger" },
        { A::levelingKnob, "leveling" },
        { A::mixKnob, "mix" },
        { A::outputKnob, "output" },
    };

    // Distinct normalised values per knob, so a swapped attachment shows.
    float normalised = 0.15f;
    // Each step sets the parameter from the host side and reads the knob back.
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.id);
        auto* p = tree.getParameter (k.id);
        ASSERT_NE (p, nullptr);
        p->setValueNotifyingHost (normalised);
        // The slider holds the value in the parameter's own range, so the normalised value is
        // converted before comparing, within 1e-4.
        EXPECT_NEAR ((o.editor.*k.knob).getValue(), p->convertFrom0to1 (p->getValue()), 1.0e-4);
        // Gives 0.15, 0.27, 0.39, 0.51, 0.63 and 0.75 across the six knobs.
        normalised += 0.12f;
    }

    auto& bypass = dynamic_cast<juce::Button&> (corvane::test::findControl (o.editor, "BYPASS"));
    tree.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (bypass.getToggleState());
    // Turning the button off drives the parameter back to 0, so the binding works in both
    // directions.
    bypass.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (tree.getParameter ("bypass")->getValue(), 0.0f);
}

TEST (EditorShell, KnobsAreCaptionedBelowTurnByDraggingAndOnlyLevelingTakesAClick)
{
    OpenEditor o;
    auto& e = o.editor;
    // Sorting by x lines knobs[i] up with texts[i].
    const auto knobs = childrenOfType<Editor::AnimatedKnobSlider> (e);
    ASSERT_EQ (knobs.size(), 6u);

    std::vector<juce::Label*> captions;
    // Only visible labels lower than the knob row's top count as captions, which leaves out the
    // status label at y 46.
    for (auto* label : childrenOfType<juce::Label> (e))
        if (label->isVisible() && label->getY() > knobs[0]->getY())
            captions.push_back (label);
    ASSERT_EQ (captions.size(), 6u);

    const char* const texts[] = { "DETAIL", "DEPTH", "HOLD", "LEVELING", "MIX", "OUTPUT" };
    std::vector<juce::String> clicked;

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        SCOPED_TRACE (texts[i]);
        EXPECT_EQ (captions[i]->getText(), texts[i]);
        EXPECT_FLOAT_EQ (captions[i]->getFont().getHeight(), 10.0f);
        EXPECT_EQ (captions[i]->findColour (juce::Label::textColourId), palette::knobCaption);
        EXPECT_EQ (captions[i]->getBounds().getCentreX(), knob.getBounds().getCentreX());
        // A caption may start up to 25 px above its knob's bottom. At 700 x 400 a knob ends at 293
        // + 79 = 372 and its caption starts at 361, which is at least 347.
        EXPECT_GE (captions[i]->getY(), knob.getBottom() - 25); // under the knob, not beside it
        EXPECT_TRUE (knob.isVisible());
        EXPECT_EQ (knob.getNumChildComponents(), 0); // no value box: the value shows in the hover bubble

        // Dragging up turns the knob up, whatever the parameter.
        knob.setValue (knob.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
        const auto before = knob.getValue();
        pressDragRelease (knob, { { 0.0f, -20.0f }, { 0.0f, -40.0f } });
        EXPECT_GT (knob.getValue(), before);

        // A press released in place is a click; only LEVELING answers it.
        if (knob.onClick != nullptr)
            knob.onClick = [&clicked, text = texts[i], inner = knob.onClick] (Editor::AnimatedKnobSlider& k) {
                clicked.push_back (text);
                inner (k);
            };

        // An empty path is a press and release in place.
        pressDragRelease (knob, {});
    }

    // The click selects LEVELING, which brings its curves into the detection display.
    EXPECT_EQ (clicked, std::vector<juce::String> { "LEVELING" });
    // knobs[3] is LEVELING in left-to-right order.
    EXPECT_EQ (e.*A::selectedKnob, knobs[3]);
}

TEST (EditorShell, LoadOpensTheBrowserBypassTogglesAndTheStatusShowsTheSampleSet)
{
    OpenEditor o;
    auto& e = o.editor;
    const auto buttons = childrenOfType<juce::TextButton> (e);

    // Returns the first of the window's own text buttons with exactly this text, or null.
    const auto find = [&] (const juce::String& text) -> juce::TextButton* {
        for (auto* b : buttons)
            if (b->getButtonText() == text)
                return b;
        return nullptr;
    };

    auto* load = find ("LOAD SAMPLE");
    auto* bypass = find ("BYPASS");
    ASSERT_NE (load, nullptr);
    ASSERT_NE (bypass, nullptr);
    EXPECT_TRUE (load->isVisible());
    EXPECT_TRUE (bypass->isVisible());

    // Bypass is a toggle: each click flips the parameter, and back.
    auto* bypassParameter = o.h.processor().parameters.getParameter ("bypass");
    // triggerClick delivers the click through the message queue, so the loop is run before the
    // parameter is read.
    bypass->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (bypassParameter->getValue(), 1.0f);
    bypass->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (bypassParameter->getValue(), 0.0f);

    // Load is a plain button: it opens the browser and stays up itself.
    const auto& browser = corvane::test::findPart<corvane::SampleBrowser> (e);
    ASSERT_FALSE (browser.isOpen());
    load->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (browser.isOpen());
    // LOAD SAMPLE is not a toggle, so opening the browser leaves its state off.
    EXPECT_FALSE (load->getToggleState());

    const auto& status = corvane::test::findByID<juce::Label> (e, "statusLabel");
    // The label shows the processor's status text as it stands.
    EXPECT_EQ (status.getText(), o.h.processor().getSampleStatusText());
    EXPECT_FLOAT_EQ (status.getFont().getHeight(), 10.0f);
    EXPECT_TRUE (status.isVisible());
}

TEST (EditorShell, BrowserControlsStayHiddenUntilItOpensAndEachButtonActs)
{
    OpenEditor o;
    auto& e = o.editor;
    auto& browser = corvane::test::findPart<corvane::SampleBrowser> (e);
    EXPECT_TRUE (browser.isVisible()); // the panel itself, which draws nothing while closed

    const char* const texts[] = { "LOAD", "CANCEL", "<", "UP", "HOME" };
    std::vector<juce::TextButton*> browserButtons;
    // Buttons are picked by exact text. A duplicate would be collected twice and fail the count of
    // five.
    for (auto* b : childrenOfType<juce::TextButton> (browser))
        for (auto* text : texts)
            if (b->getButtonText() == text)
                browserButtons.push_back (b);
    ASSERT_EQ (browserButtons.size(), 5u);

    const auto lists = childrenOfType<juce::ListBox> (browser);
    // The browser's column lists, one per column.
    ASSERT_EQ (lists.size(), 4u);

    for (auto* b : browserButtons)
    {
        EXPECT_FALSE (b->isVisible()) << b->getButtonText();
        // Every browser button has a handler even while hidden.
        EXPECT_NE (b->onClick, nullptr) << b->getButtonText();
    }

    const std::pair<int, juce::Colour> scrollColours[] = {
        { juce::ScrollBar::thumbColourId, palette::browserThumb },
        { juce::ScrollBar::backgroundColourId, palette::browserShade },
        { juce::ScrollBar::trackColourId, palette::browserTrack },
    };

    for (auto* list : lists)
    {
        EXPECT_FALSE (list->isVisible());
        EXPECT_EQ (list->getRowHeight(), 19);
        EXPECT_TRUE (list->getModel() != nullptr);
        EXPECT_EQ (list->findColour (juce::ListBox::outlineColourId), palette::browserColumnOutline);

        // The list and both of its scroll bars are each checked for all three scroll-bar colours.
        for (auto* c : { (juce::Component*) list, (juce::Component*) &list->getVerticalScrollBar(),
                         (juce::Component*) &list->getHorizontalScrollBar() })
            for (const auto& [id, colour] : scrollColours)
                EXPECT_EQ (c->findColour (id), colour);
    }

    auto& title = corvane::test::findControl (browser, "LOAD SAMPLES");
    EXPECT_FALSE (title.isVisible());
    // The path label is a private member of the browser, reached through a member pointer.
    EXPECT_FALSE ((browser.*A::browserPathLabel).isVisible());

    // Opened and faded in, the controls show (the path label never does); CANCEL closes it.
    corvane::test::click (e, "LOAD SAMPLE");
    // Forty ticks give the browser's fade time to bring its controls in.
    for (int i = 0; i < 40; ++i)
        corvane::test::tick (e);

    for (auto* b : browserButtons)
        EXPECT_TRUE (b->isVisible()) << b->getButtonText();
    for (auto* list : lists)
        EXPECT_TRUE (list->isVisible());
    EXPECT_TRUE (title.isVisible());
    EXPECT_FALSE ((browser.*A::browserPathLabel).isVisible());

    for (auto* b : browserButtons)
        if (b->getButtonText() == "CANCEL")
            b->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (browser.isOpen());
}

TEST (EditorShell, FindsOnlyTheTwoEmbeddedImages)
{
    const struct
    {
        const char* name;
        int size;
    } cases[] = {
        { "bg_main2x_png", 801690 },
        { "logo_main2x_png", 6253 },
        { nullptr, 0 },
        { "", 0 },
        { "bg_main2x", 0 },
        { "BG_MAIN2X_PNG", 0 },
    };

    for (const auto& c : cases)
    {
        // Starts at -1, so a miss that left the size untouched would fail the check for 0.
        int size = -1;
        const char* data = Editor::findEmbeddedResource (c.name, size);
        // Lookups match the whole name and letter case: a missing suffix or upper case finds
        // nothing, as do null and empty names.
        EXPECT_EQ (size, c.size) << (c.name != nullptr ? c.name : "null");
        // Data is returned exactly when a positive size is.
        EXPECT_EQ (data != nullptr, c.size > 0);
    }
}

TEST (EditorShell, DecodesOnlyRecognisableImageData)
{
    int logoSize = 0;
    const char* logo = Editor::findEmbeddedResource ("logo_main2x_png", logoSize);
    // The real embedded logo decodes to its full 260 x 77.
    EXPECT_EQ (Editor::loadImageFromMemory (logo, logoSize).getBounds(), R (0, 0, 260, 77));

    const char garbage[64] = "this is not a picture of anything at all, just some bytes";
    const struct
    {
        const void* data;
        int size;
        const char* what;
    } nulls[] = {
        { nullptr, 100, "null pointer" },
        { logo, 0, "no bytes" },
        { logo, -1, "negative size" },
        { logo, 4, "four bytes of a real file" },
        { garbage, (int) sizeof (garbage), "garbage" },
    };

    // Each bad input gives a null image instead of a failure or a partial picture.
    for (const auto& c : nulls)
        EXPECT_TRUE (Editor::loadImageFromMemory (c.data, c.size).isNull()) << c.what;

    // A cut PNG used to send the decoder into a minutes-long loop over stale bytes.
    for (int cut : { 8, 20, 33, 60, logoSize / 2, logoSize - 12, logoSize - 1 })
        EXPECT_TRUE (Editor::loadImageFromMemory (logo, cut).isNull()) << "cut at " << cut;
}

TEST (EditorShell, HalvesImagesButNeverBelowOnePixel)
{
    // A null image halves to a null image.
    EXPECT_TRUE (Editor::halfSizeImage ({}).isNull());

    const struct
    {
        int w, h, halfW, halfH;
    } cases[] = {
        { 1400, 800, 700, 400 },
        { 5, 3, 2, 1 },
        { 1, 1, 1, 1 },
        { 1, 9, 1, 4 },
    };

    // Sizes are halved rounding down but never below 1: 5 x 3 gives 2 x 1, and 1 x 9 gives 1 x 4
    // because the width stays at 1.
    for (const auto& c : cases)
    {
        const juce::Image source (juce::Image::ARGB, c.w, c.h, true);
        EXPECT_EQ (Editor::halfSizeImage (source).getBounds(), R (0, 0, c.halfW, c.halfH)) << c.w << "x" << c.h;
    }
}
