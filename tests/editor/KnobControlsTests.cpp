/*
 * Renders knobs and buttons through the editor's look-and-feels into a recording graphics context
 * and checks the fills it captures: how many there are, in what order, and their colours, alphas,
 * bounds and paths. drawKnob and drawButton each build a fresh context and look-and-feel, draw
 * once and return the ops, so tests can index them by position. The later tests drive
 * AnimatedKnobSlider with synthetic mouse events from the SyntheticMouse helpers. They check when
 * onClick fires, how it is ordered against the slider's own drag callbacks, and that clickPending
 * is cleared after each release.
 */
#include "PluginEditor.h"
#include "SyntheticMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using corvane::test::mouseAt;
using corvane::test::pressDragRelease;
using Editor = NewProjectAudioProcessorEditor;
namespace palette = corvane::palette;

//==============================================================================
/** A graphics context that draws nothing and remembers what was filled, in which colour:
    the look-and-feels' colours and shapes become exact numbers instead of antialiased pixels. */
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    // A fill made while an image-alpha clip is active counts as a glow; every other fill counts as
    // a shape.
    enum class Kind
    {
        shape, // a filled or stroked path
        glow   // an image alpha filled with the current colour (the drop shadow)
    };

    // One recorded fill. bounds are in final device coordinates, and path is filled only by
    // fillPath, staying empty for rectangles and lines.
    struct Op
    {
        Kind kind;
        juce::Colour colour;
        juce::Rectangle<float> bounds;
        juce::Path path;
    };

    // Kept in drawing order; the tests index into it, so reordering the look-and-feel's draws
    // breaks them.
    std::vector<Op> ops;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override {}
    void addTransform (const juce::AffineTransform&) override {}
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    // Every clip request succeeds and nothing is clipped away, so no draw is skipped.
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    // Marks the start of the drop shadow. The flag stays set until the next restoreState, and
    // saveState does not stash it, so any restore clears it.
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override { imageClip = true; }
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    // A fixed large rectangle covering every test bound, so drawing code that culls against the
    // clip bounds still draws everything.
    juce::Rectangle<int> getClipBounds() const override { return { -1000, -1000, 3000, 3000 }; }
    bool isClipEmpty() const override { return false; }
    void saveState() override {}
    void restoreState() override { imageClip = false; }
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}
    // Only the fill's solid colour is kept; a gradient or image fill would be recorded as that
    // colour member.
    void setFill (const juce::FillType& f) override { colour = f.colour; }
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    // This is the only fill that checks imageClip, so a glow is recorded only when the shadow
    // arrives as an integer rectangle through the image-alpha clip.
    void fillRect (const juce::Rectangle<int>& r, bool) override
    {
        ops.push_back ({ imageClip ? Kind::glow : Kind::shape, colour, r.toFloat(), {} });
    }
    void fillRect (const juce::Rectangle<float>& r) override { ops.push_back ({ Kind::shape, colour, r, {} }); }
    // A rectangle list becomes one op whose bounds are the union of its rectangles.
    void fillRectList (const juce::RectangleList<float>& r) override { ops.push_back ({ Kind::shape, colour, r.getBounds(), {} }); }
    // Graphics strokes a path by filling its outline, so strokes land here too; that is why the
    // arc and outline bounds include half the stroke width.
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        auto transformed = p;
        // The transform is applied to a copy so the recorded bounds and the tests' path.contains
        // checks use final coordinates.
        transformed.applyTransform (t);
        ops.push_back ({ Kind::shape, colour, transformed.getBounds(), transformed });
    }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override {}
    // A line is recorded with the rectangle spanned by its two end points.
    void drawLine (const juce::Line<float>& l) override { ops.push_back ({ Kind::shape, colour, { l.getStart(), l.getEnd() }, {} }); }
    void setFont (const juce::Font& f) override { font = f; }
    const juce::Font& getFont() override { return font; }
    // Glyphs record nothing, so text shows up in ops only when the look-and-feel draws it as a
    // filled path.
    void drawGlyph (int, const juce::AffineTransform&) override {}

private:
    juce::Colour colour;
    juce::Font font;
    bool imageClip = false;
};

// The default rotary angles, 1.2π to 2.8π, a 1.6π sweep. The arc test uses them to predict the
// pointer angle.
constexpr float defaultStart = juce::MathConstants<float>::pi * 1.2f;
constexpr float defaultEnd = juce::MathConstants<float>::pi * 2.8f;

// The slider is passed so the look-and-feel can read its state, such as hover and select amounts
// or its value text.
std::vector<RecordingContext::Op> drawKnob (juce::Slider& slider, juce::Rectangle<int> r, float pos,
                                            float start = defaultStart, float end = defaultEnd)
{
    RecordingContext context;
    juce::Graphics g (context);
    Editor::KnobLookAndFeel lf;
    lf.drawRotarySlider (g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), pos, start, end, slider);
    return context.ops;
}

// Background first, then text, giving the outline, glow, text order the button tests index by. The
// red argument would show up as a failed gold check if any op used it.
std::vector<RecordingContext::Op> drawButton (juce::TextButton& button, bool highlighted, bool down)
{
    RecordingContext context;
    juce::Graphics g (context);
    Editor::ControlButtonLookAndFeel lf;
    lf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
    lf.drawButtonText (g, button, highlighted, down);
    return context.ops;
}

// The pointer dot is the only 5.5 x 5.5 shape of a knob.
const RecordingContext::Op* findDot (const std::vector<RecordingContext::Op>& ops)
{
    // Returns the first shape whose width and height are both within 1e-3 of 5.5, or null if there
    // is none.
    for (auto& op : ops)
        if (op.kind == RecordingContext::Kind::shape && std::abs (op.bounds.getWidth() - 5.5f) < 1.0e-3f && std::abs (op.bounds.getHeight() - 5.5f) < 1.0e-3f)
            return &op;

    return nullptr;
}
} // namespace

//==============================================================================
// Knob drawing: track, value arc, dot, then (hovered) bubble outline, text glow, text.
TEST (KnobLookAndFeel, AlphaBytesFollowHoverWithTiesToEven)
{
    struct Case
    {
        float hover;
        int track, value, outline, shadow, text;
    };

    // Each row gives hover and the expected alphas of track, value arc, bubble outline, glow and
    // text. At 0.5 the glow's 76.5 becomes 76 and the text's 127.5 becomes 128: halves go to the
    // even neighbour.
    const Case cases[] = {
        { 0.0f, 34, 102, 0, 0, 0 },
        { 0.5f, 60, 179, 51, 76, 128 },
        { 1.0f, 85, 255, 102, 153, 255 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hover);
        Editor::AnimatedKnobSlider knob;
        // Set directly instead of through mouse hovering, so the alpha depends on this value
        // alone.
        knob.hoverAmount = c.hover;
        const auto ops = drawKnob (knob, { 0, 0, 79, 79 }, 0.5f);

        const bool bubble = c.hover > 0.0f;
        // Three ops without the bubble (track, value arc, dot) and six with it (outline, glow and
        // text added).
        ASSERT_EQ (ops.size(), bubble ? 6u : 3u);
        EXPECT_EQ (ops[0].colour.getAlpha(), c.track);
        EXPECT_EQ (ops[1].colour.getAlpha(), c.value);
        // ops[2] is the pointer dot, which shares the value arc's alpha.
        EXPECT_EQ (ops[2].colour.getAlpha(), c.value);

        // Setting alpha to 255 on both sides compares only the RGB.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (ops[(size_t) i].colour.withAlpha ((juce::uint8) 255), palette::gold);

        if (bubble)
        {
            EXPECT_EQ (ops[3].colour.getAlpha(), c.outline);
            EXPECT_EQ (ops[4].kind, RecordingContext::Kind::glow);
            EXPECT_EQ (ops[4].colour.getAlpha(), c.shadow);
            EXPECT_EQ (ops[5].colour.getAlpha(), c.text);

            for (int i = 3; i < 6; ++i)
                EXPECT_EQ (ops[(size_t) i].colour.withAlpha ((juce::uint8) 255), palette::gold);
        }
    }
}

TEST (KnobLookAndFeel, FullSelectionTintsArcsOutlineAndText)
{
    Editor::AnimatedKnobSlider knob;
    knob.hoverAmount = 1.0f;
    knob.selectAmount = 1.0f;
    const auto ops = drawKnob (knob, { 0, 0, 79, 79 }, 0.5f);

    ASSERT_EQ (ops.size(), 6u);
    // At full selection the track takes the track tint at the hover-1 alpha 85, the arcs and
    // outline take the value tint, the glow stays gold and the text turns white.
    EXPECT_EQ (ops[0].colour, palette::knobTrackSelectTint.withAlpha ((juce::uint8) 85));
    EXPECT_EQ (ops[1].colour, palette::knobValueSelectTint);
    EXPECT_EQ (ops[2].colour, palette::knobValueSelectTint);
    EXPECT_EQ (ops[3].colour, palette::knobValueSelectTint.withAlpha ((juce::uint8) 102));
    EXPECT_EQ (ops[4].colour, palette::gold.withAlpha ((juce::uint8) 153)); // the glow stays gold
    EXPECT_EQ (ops[5].colour, juce::Colours::white);
}

TEST (KnobLookAndFeel, AmountsAreClampedAndTinyHoverHidesTheBubble)
{
    struct Case
    {
        float hover, select;
        size_t ops;
        int valueAlpha;
        juce::uint32 valueRgb;
    };

    // Hover 2 behaves like 1 and negative values like 0. NaN behaves like 0 with 3 ops and alpha
    // 102. The bubble threshold lies between 0.001 and 0.0011, where the value alpha still rounds
    // to 102. Select 5 gives the full tint.
    const Case cases[] = {
        { 2.0f, 0.0f, 6, 255, palette::goldRgb },
        { -1.0f, -3.0f, 3, 102, palette::goldRgb },
        { 0.001f, 0.0f, 3, 102, palette::goldRgb },
        { 0.0011f, 0.0f, 6, 102, palette::goldRgb },
        { 1.0f, 5.0f, 6, 255, palette::knobValueSelectTint.getARGB() & 0xffffffu },
        { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 3, 102, palette::goldRgb },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hover << " " << c.select);
        Editor::AnimatedKnobSlider knob;
        knob.hoverAmount = c.hover;
        knob.selectAmount = c.select;
        const auto ops = drawKnob (knob, { 0, 0, 79, 79 }, 0.3f);

        ASSERT_EQ (ops.size(), c.ops);
        EXPECT_EQ (ops[1].colour.getAlpha(), c.valueAlpha);
        // Masking the ARGB word with 0xffffff keeps only the RGB.
        EXPECT_EQ (ops[1].colour.getARGB() & 0xffffffu, c.valueRgb);
    }
}

TEST (KnobLookAndFeel, PlainSliderIsDrawnFullyHoveredWithoutTint)
{
    juce::Slider plain;
    // A plain Slider carries no hover or select amounts and is drawn like a knob at hover 1 and
    // select 0.
    const auto ops = drawKnob (plain, { 0, 0, 79, 79 }, 0.5f);

    ASSERT_EQ (ops.size(), 6u); // the bubble always shows
    EXPECT_EQ (ops[0].colour, palette::gold.withAlpha ((juce::uint8) 85));
    EXPECT_EQ (ops[1].colour, palette::gold);
    EXPECT_EQ (ops[2].colour, palette::gold);
    EXPECT_EQ (ops[3].colour, palette::gold.withAlpha ((juce::uint8) 102));
    EXPECT_EQ (ops[4].colour, palette::gold.withAlpha ((juce::uint8) 153));
    EXPECT_EQ (ops[5].colour, palette::gold);
}

TEST (KnobLookAndFeel, ArcRadiusAndPointerFollowTheBounds)
{
    // (x, y, w, h): centre (x + 2 + bw/2, y + 2 + bh/2), r = max(min(bw, bh)/2 - 6, 0), pr = max(r - 10, 0).
    struct Case
    {
        juce::Rectangle<int> bounds;
        float pos;
        float cx, cy, r, pr;
    };

    // Worked row: (10, 20, 40, 37) insets to 36 x 33, so the centre is (30, 38.5), r = 16.5 - 6 =
    // 10.5 and pr = 0.5. In the last two rows the centre sits 2 px in from the origin, so the
    // inset size is clamped at zero.
    const Case cases[] = {
        { { 52, 313, 79, 79 }, 0.5f, 91.5f, 352.5f, 31.5f, 21.5f },
        { { 0, 0, 100, 60 }, 0.0f, 50.0f, 30.0f, 22.0f, 12.0f },
        { { 10, 20, 40, 37 }, 1.0f, 30.0f, 38.5f, 10.5f, 0.5f },
        { { 5, 5, 36, 80 }, 0.25f, 23.0f, 45.0f, 10.0f, 0.0f },
        { { 0, 0, 16, 16 }, 0.7f, 8.0f, 8.0f, 0.0f, 0.0f },
        { { 3, 4, 2, 1 }, 0.5f, 5.0f, 6.0f, 0.0f, 0.0f },
        { { 0, 0, 0, 0 }, 1.0f, 2.0f, 2.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bounds.toString() + " at " + juce::String (c.pos));
        juce::Slider plain;
        const auto ops = drawKnob (plain, c.bounds, c.pos);

        const auto* dot = findDot (ops);
        ASSERT_NE (dot, nullptr);
        // The dot is placed pr along this angle, measured clockwise from straight up, hence sin
        // for x and minus cos for y.
        const float angle = defaultStart + (defaultEnd - defaultStart) * c.pos;
        EXPECT_NEAR (dot->bounds.getCentreX(), c.cx + c.pr * std::sin (angle), 1.0e-3f);
        EXPECT_NEAR (dot->bounds.getCentreY(), c.cy - c.pr * std::cos (angle), 1.0e-3f);

        // ops[0] is the track; its extent is checked only when the radius is positive.
        if (c.r > 0.0f)
        {
            // The track passes through the left, top and right extremes of its circle; the
            // stroke adds half a pixel each side.
            EXPECT_NEAR (ops[0].bounds.getWidth(), 2.0f * c.r + 1.0f, 0.05f);
            EXPECT_NEAR (ops[0].bounds.getY(), c.cy - c.r - 0.5f, 0.05f);
            EXPECT_NEAR (ops[0].bounds.getCentreX(), c.cx, 0.05f);
        }
        else
        {
            // Whatever the collapsed arcs draw stays on the centre.
            for (auto* op = ops.data(); op != dot; ++op)
                EXPECT_TRUE (op->bounds.expanded (1.0f).contains (juce::Point<float> (c.cx, c.cy))) << op->bounds.toString();
        }
    }
}

// A range of 0 to 100 with step 1 and value 42 gives the text "42". The bounds match the first arc
// case, so the knob centre is (91.5, 352.5).
TEST (KnobLookAndFeel, BubbleIsCentredOnTheKnob)
{
    juce::Slider plain;
    plain.setRange (0.0, 100.0, 1.0);
    plain.setValue (42.0);
    const auto ops = drawKnob (plain, { 52, 313, 79, 79 }, 0.42f);

    ASSERT_EQ (ops.size(), 6u);
    EXPECT_NEAR (ops[3].bounds.getCentreX(), 91.5f, 0.01f);
    EXPECT_NEAR (ops[3].bounds.getCentreY(), 352.5f, 0.01f);
    EXPECT_NEAR (ops[3].bounds.getWidth(), 35.0f, 0.01f); // 34 plus the 1 px outline
    EXPECT_NEAR (ops[3].bounds.getHeight(), 17.0f, 0.01f);

    // "42" in plain 10 px: centred and inside the bubble.
    const auto& text = ops[5].bounds;
    // Text is recorded only as a path (glyphs draw nothing), so a positive width shows the label
    // was actually drawn.
    EXPECT_GT (text.getWidth(), 0.0f);
    EXPECT_NEAR (text.getCentreX(), 91.5f, 1.0f);
    EXPECT_TRUE (ops[3].bounds.contains (text));
}

//==============================================================================
// Buttons: outline, text glow, text.
TEST (ControlButtonLookAndFeel, EmphasisSetsOutlineTextAndGlowAlphas)
{
    struct Case
    {
        const char* what;
        juce::String componentID;
        bool togglesOnClick, on, highlighted, down;
        int outline, text, shadow;
    };

    // Toggle buttons sit dim when off and brighten when highlighted or down; on is full whatever
    // the mouse state. Non-toggle buttons sit at 104/217/130 and reach full when highlighted. Only
    // the exact ID "phaseButton" makes a non-toggle button behave like a toggle.
    const Case cases[] = {
        { "toggle off", "", true, false, false, false, 49, 102, 61 },
        { "toggle off, highlighted", "", true, false, true, false, 67, 140, 84 },
        { "toggle off, down", "", true, false, false, true, 67, 140, 84 },
        { "toggle on", "", true, true, false, false, 122, 255, 153 },
        { "toggle on, highlighted", "", true, true, true, true, 122, 255, 153 },
        { "plain", "", false, false, false, false, 104, 217, 130 },
        { "plain, toggle state ignored", "", false, true, false, false, 104, 217, 130 },
        { "plain, highlighted", "", false, false, true, false, 122, 255, 153 },
        { "phase off", "phaseButton", false, false, false, false, 49, 102, 61 },
        { "phase off, highlighted", "phaseButton", false, false, true, false, 67, 140, 84 },
        { "phase on", "phaseButton", false, true, false, false, 122, 255, 153 },
        { "other case is a plain button", "PhaseButton", false, true, false, false, 104, 217, 130 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TextButton button ("Bypass");
        // The outline check below compares against these 80 x 24 edges.
        button.setSize (80, 24);
        button.setComponentID (c.componentID);
        button.setClickingTogglesState (c.togglesOnClick);
        button.setToggleState (c.on, juce::dontSendNotification);

        const auto ops = drawButton (button, c.highlighted, c.down);
        ASSERT_EQ (ops.size(), 3u);
        EXPECT_EQ (ops[0].colour.getAlpha(), c.outline);
        EXPECT_EQ (ops[1].kind, RecordingContext::Kind::glow);
        EXPECT_EQ (ops[1].colour.getAlpha(), c.shadow);
        EXPECT_EQ (ops[2].colour.getAlpha(), c.text);

        for (auto& op : ops)
            EXPECT_EQ (op.colour.withAlpha ((juce::uint8) 255), palette::gold);

        // The outline hugs the button half a pixel in, whatever the emphasis.
        EXPECT_NEAR (ops[0].bounds.getX(), 0.0f, 0.01f);
        EXPECT_NEAR (ops[0].bounds.getRight(), 80.0f, 0.01f);
        EXPECT_NEAR (ops[0].bounds.getBottom(), 24.0f, 0.01f);
    }
}

TEST (ControlButtonLookAndFeel, PhaseButtonDrawsACircleInsteadOfText)
{
    struct Case
    {
        juce::String componentID;
        bool symbol;
    };

    // Only the exact, case-sensitive ID draws the symbol; other spellings and the empty ID draw
    // the text.
    const Case cases[] = { { "phaseButton", true }, { "PhaseButton", false }, { "phasebutton", false }, { "", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.componentID);
        juce::TextButton button ("ab");
        button.setSize (60, 30);
        button.setComponentID (c.componentID);
        const auto ops = drawButton (button, false, false);
        ASSERT_EQ (ops.size(), 3u);

        // Area (4, 4, 52, 22): s = 22, rho = 8.096, centre (30, 15); the stroke adds 0.7 each side.
        const auto circle = juce::Rectangle<float> (30.0f - 8.096f, 15.0f - 8.096f, 16.192f, 16.192f).expanded (0.7f);
        const auto& drawn = ops[2].bounds;
        // Each of the four edges must lie within 0.05 of the expected circle.
        const bool isCircle = std::abs (drawn.getX() - circle.getX()) < 0.05f && std::abs (drawn.getY() - circle.getY()) < 0.05f && std::abs (drawn.getWidth() - circle.getWidth()) < 0.05f && std::abs (drawn.getHeight() - circle.getHeight()) < 0.05f;
        EXPECT_EQ (isCircle, c.symbol) << drawn.toString();

        if (c.symbol)
        {
            // The stroke crosses from lower left to upper right.
            EXPECT_TRUE (ops[2].path.contains (34.0f, 11.0f));
            // Points near the diagonal from (26, 19) to (34, 11) fall inside the stroke, while the
            // opposite corner (34, 19) does not.
            EXPECT_TRUE (ops[2].path.contains (26.0f, 19.0f));
            EXPECT_FALSE (ops[2].path.contains (34.0f, 19.0f));
        }
    }
}

TEST (ControlButtonLookAndFeel, TextIsUpperCasedAndSqueezedToFit)
{
    // Yields the text path, which is ops[2], or an empty path when the op count is not three.
    const auto textPath = [] (const juce::String& text, int width) {
        juce::TextButton button (text);
        button.setSize (width, 24);
        const auto ops = drawButton (button, false, false);
        return ops.size() == 3 ? ops[2].path : juce::Path();
    };

    // The last glyph, E, fills the top-right corner of the text; an ellipsis would leave it empty.
    const auto endsWithFullE = [] (const juce::Path& p) {
        const auto b = p.getBounds();
        // Probes just inside the text's top-right corner, 0.6 px in from the right and 0.5 px
        // down.
        return p.contains (b.getRight() - 0.6f, b.getY() + 0.5f);
    };

    const auto upper = textPath ("LOAD SAMPLE", 200);
    const auto natural = upper.getBounds();
    ASSERT_GT (natural.getWidth(), 20.0f);
    // Mixed case yields identical bounds, so the label is upper-cased before drawing.
    EXPECT_EQ (textPath ("Load Sample", 200).getBounds(), natural);
    // Centred on the 200 px wide button.
    EXPECT_NEAR (natural.getCentreX(), 100.0f, 1.0f);
    EXPECT_TRUE (endsWithFullE (upper));

    // A box 80 % of the natural width squeezes the whole text into it instead of cutting it.
    const int width = juce::roundToInt (natural.getWidth() * 0.8f) + 8;
    // The 8 added to the width is the horizontal padding the next check subtracts again, 4 px each
    // side, matching the phase area (4, 4, 52, 22) of a 60 x 30 button.
    const auto squeezed = textPath ("LOAD SAMPLE", width);
    EXPECT_LE (squeezed.getBounds().getWidth(), (float) (width - 8) + 0.5f);
    // The height is unchanged, so the squeeze is horizontal only.
    EXPECT_NEAR (squeezed.getBounds().getHeight(), natural.getHeight(), 0.01f);
    EXPECT_TRUE (endsWithFullE (squeezed));
}

TEST (ControlButtonLookAndFeel, TinyAndEmptyButtonsDrawWithoutFailing)
{
    // Both the phase ID and the empty ID are drawn at sizes from 0 x 0 up, highlighted and down
    // together.
    for (auto id : { juce::String ("phaseButton"), juce::String() })
        for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (8, 8), juce::Point<int> (9, 40) })
        {
            juce::TextButton button;
            button.setComponentID (id);
            button.setSize (size.x, size.y);
            const auto ops = drawButton (button, true, true);
            // Even a zero-sized button records at least the glow.
            ASSERT_FALSE (ops.empty()); // at least the glow

            for (auto& op : ops)
                EXPECT_EQ (op.colour.getARGB() & 0xffffffu, palette::goldRgb);
        }
}

//==============================================================================
// Click logic with synthetic mouse events.
namespace
{
// Rotary drag style, no text box, range 0 to 1 at 0.5 without notification and 79 x 79 bounds, so
// the press at (39, 39) lands inside.
void setUpKnob (juce::Slider& s)
{
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.setRange (0.0, 1.0);
    s.setValue (0.5, juce::dontSendNotification);
    s.setBounds (0, 0, 79, 79);
}
} // namespace

TEST (AnimatedKnobSlider, ClickFiresOnlyWhileThePressStaysWithinThreePixels)
{
    struct Case
    {
        const char* what;
        std::vector<juce::Point<float>> drags;
        int clicks;
    };

    // The travel from the press is rounded to a whole pixel and must stay at most 3. 3.4 rounds to
    // 3 and passes; 3.5 rounds to 4 and fails; the diagonal 2.4, 2.4 is 3.39 and passes; 2.5, -2.5
    // is 3.54 and fails. Once exceeded, returning to the start does not re-arm.
    const Case cases[] = {
        { "no drag", {}, 1 },
        { "3 px", { { 3.0f, 0.0f } }, 1 },
        { "3.4 px rounds to 3", { { 0.0f, 3.4f } }, 1 },
        { "3.5 px rounds to 4", { { 3.5f, 0.0f } }, 0 },
        { "diagonal 3.39 px", { { 2.4f, 2.4f } }, 1 },
        { "diagonal 3.54 px", { { 2.5f, -2.5f } }, 0 },
        { "wandering inside the radius", { { 3.0f, 0.0f }, { -3.0f, 0.0f }, { 0.0f, 3.4f }, { 1.0f, 1.0f } }, 1 },
        { "away and back", { { 10.0f, 0.0f }, { 0.0f, 0.0f } }, 0 },
        { "away and back within one drag event", { { 0.0f, -4.0f }, { 0.0f, 0.0f }, { 0.0f, 0.0f } }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Editor::AnimatedKnobSlider knob;
        setUpKnob (knob);
        int fired = 0;
        knob.onClick = [&] (Editor::AnimatedKnobSlider& k) {
            EXPECT_EQ (&k, &knob);
            ++fired;
        };

        const juce::Point<float> down (39.0f, 39.0f);
        knob.mouseDown (mouseAt (knob, down, down, 1, false));
        // The press alone arms the click.
        EXPECT_TRUE (knob.clickPending);
        auto last = down;

        for (auto o : c.drags)
        {
            last = down + o;
            knob.mouseDrag (mouseAt (knob, last, down, 1, true));
        }

        // In "away and back" the release lands on the press point, yet no click fires, because the
        // earlier drag already disarmed it.
        knob.mouseUp (mouseAt (knob, last, down, 1, last != down));
        EXPECT_EQ (fired, c.clicks);
        // Cleared after every release, whether or not the click fired.
        EXPECT_FALSE (knob.clickPending);
    }
}

TEST (AnimatedKnobSlider, ClickComesAfterTheSliderEndsItsDragAndBeforeDisarming)
{
    Editor::AnimatedKnobSlider knob;
    setUpKnob (knob);
    std::vector<juce::String> log;
    knob.onDragStart = [&] { log.push_back (knob.clickPending ? "start armed" : "start unarmed"); };
    knob.onDragEnd = [&] { log.push_back ("end"); };
    knob.onClick = [&] (Editor::AnimatedKnobSlider& k) { log.push_back (k.clickPending ? "click armed" : "click unarmed"); };

    pressDragRelease (knob, { { 1.0f, 0.0f } });

    // onDragStart already sees the press armed, the slider's onDragEnd runs before onClick, and
    // onClick still sees clickPending set; it is cleared only afterwards.
    EXPECT_EQ (log, (std::vector<juce::String> { "start armed", "end", "click armed" }));
    EXPECT_FALSE (knob.clickPending);
}

TEST (AnimatedKnobSlider, DoubleClickFiresTwice)
{
    Editor::AnimatedKnobSlider knob;
    setUpKnob (knob);
    int fired = 0;
    knob.onClick = [&] (Editor::AnimatedKnobSlider&) { ++fired; };

    // A second press with click count 2 still fires, so double-clicks are not swallowed.
    pressDragRelease (knob, {}, 1);
    pressDragRelease (knob, {}, 2);
    EXPECT_EQ (fired, 2);
}

TEST (AnimatedKnobSlider, DragsTheValueLikeAPlainSlider)
{
    // With or without a click callback, the knob hands every event on to the slider.
    juce::Slider plain;
    Editor::AnimatedKnobSlider bare, withClick;
    int fired = 0;
    withClick.onClick = [&] (Editor::AnimatedKnobSlider&) { ++fired; };

    // The casts give the initializer list a single element type.
    for (juce::Slider* s : { &plain, static_cast<juce::Slider*> (&bare), static_cast<juce::Slider*> (&withClick) })
    {
        setUpKnob (*s);
        // This press travels 40 px, which disarms the click; only the second, still press fires,
        // hence the count of 1.
        pressDragRelease (*s, { { 0.0f, -2.0f }, { 0.0f, -20.0f }, { 5.0f, -40.0f } });
        pressDragRelease (*s, {});
    }

    EXPECT_NE (plain.getValue(), 0.5);
    // Equal values for all three sliders show the knob passes drag events on to the slider
    // unchanged.
    EXPECT_EQ (bare.getValue(), plain.getValue());
    EXPECT_EQ (withClick.getValue(), plain.getValue());
    // A knob without an onClick callback still clears clickPending on release.
    EXPECT_FALSE (bare.clickPending);
    EXPECT_EQ (fired, 1);
}
