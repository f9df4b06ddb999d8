/*
 * Draws the editor's rotary knobs and its outlined text buttons, and turns a short press on a knob
 * into a click. AnimatedKnobSlider sets clickPending on press and clears it once the press moves
 * more than 3 pixels. After the slider's own release it calls onClick only if the flag survived.
 * endKnobDrags sends a made-up release to any knob still being dragged. KnobLookAndFeel reads each
 * knob's hoverAmount and selectAmount to fade its arcs and tint them toward the select colours.
 * ControlButtonLookAndFeel scales outline and text alpha by buttonEmphasis, and draws the
 * "phaseButton" as a symbol instead of text.
 */
#include "Opacity.h"
#include "PluginEditor.h"

namespace
{
namespace palette = corvane::palette;
const juce::Colour& gold = palette::gold;
const juce::Colour& trackSelectTint = palette::knobTrackSelectTint;
const juce::Colour& valueSelectTint = palette::knobValueSelectTint;

// Float value of pi / 2, used to turn knob angles, which count clockwise from twelve o'clock, into
// the cos/sin convention, where zero points right.
constexpr float halfPi = 1.5707964f;
constexpr float dotSize = 5.5f;
constexpr float bubbleTextHeight = 10.0f;
constexpr float buttonTextHeight = 10.0f;
constexpr int glowRadius = 3;

using corvane::alphaByte;

/** RGB of c with the given alpha byte. */
juce::Colour withAlphaByte (juce::Colour c, int alpha)
{
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}

/** The animation amounts are nominally 0..1; anything else (NaN included) is held in range. */
float clampUnit (float v)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, falls to 0
    // along with negatives.
    if (! (v > 0.0f))
        return 0.0f;

    return v > 1.0f ? 1.0f : v;
}

juce::DropShadow glow (juce::Colour c)
{
    return juce::DropShadow (c, glowRadius, {});
}

float buttonEmphasis (const juce::Button& button, bool highlighted, bool down)
{
    // Toggling buttons and the phase button show their state: 1.0 when on, 0.4 when off. Other
    // buttons stay at 0.85. Hover or press adds 0.15, capped at 1, so an unlit BYPASS under the
    // mouse gives 0.55 and LOAD SAMPLE gives 1.0.
    const bool isPhase = button.getComponentID() == "phaseButton";
    float base = 0.85f;

    if (isPhase || button.getClickingTogglesState())
        base = button.getToggleState() ? 1.0f : 0.4f;

    const float e = (highlighted || down) ? base + 0.15f : base;
    return juce::jlimit (0.0f, 1.0f, e);
}
} // namespace

//==============================================================================
NewProjectAudioProcessorEditor::AnimatedKnobSlider::~AnimatedKnobSlider() = default;

void NewProjectAudioProcessorEditor::AnimatedKnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // Every press starts out as a possible click; mouseDrag and mouseUp decide whether it stays
    // one.
    clickPending = true;
    juce::Slider::mouseDown (e);
}

void NewProjectAudioProcessorEditor::AnimatedKnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Once the press has wandered off it is a drag for good, even if it comes back.
    if (e.getDistanceFromDragStart() > 3)
        clickPending = false;

    juce::Slider::mouseDrag (e);
}

void NewProjectAudioProcessorEditor::AnimatedKnobSlider::mouseUp (const juce::MouseEvent& e)
{
    // The slider ends its drag and gesture before the click is reported.
    juce::Slider::mouseUp (e);

    // Cleared after every release, so a later release with no new press cannot report a click.
    if (clickPending && onClick)
        onClick (*this);

    clickPending = false;
}

void NewProjectAudioProcessorEditor::endKnobDrags()
{
    for (const auto& column : knobColumns)
    {
        auto* knob = &(this->*column.knob);

        // A negative thumb index means this knob is not being dragged, so there is nothing to end.
        if (knob->getThumbBeingDragged() < 0)
            continue;

        // The slider's own release ends its drag once, and with it the attachment's gesture;
        // the click callback is left out, as no click was made.
        const auto& source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        // The release is built with the knob as both event and originating component and a click
        // count of 1, so the slider treats it as the end of its own press.
        const juce::MouseEvent release (source, {}, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                        knob, knob, now, {}, now, 1, false);
        // The qualified call skips AnimatedKnobSlider::mouseUp, so onClick cannot fire from this
        // made-up release.
        knob->juce::Slider::mouseUp (release);
        knob->clickPending = false;
    }
}

//==============================================================================
void NewProjectAudioProcessorEditor::KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                        float sliderPos, float rotaryStartAngle,
                                                                        float rotaryEndAngle, juce::Slider& slider)
{
    // A slider of another class has no animation amounts, so it is drawn fully hovered and
    // unselected, and so always shows its value bubble.
    float hover = 1.0f;
    float select = 0.0f;

    if (auto* knob = dynamic_cast<AnimatedKnobSlider*> (&slider))
    {
        hover = clampUnit (knob->hoverAmount);
        select = clampUnit (knob->selectAmount);
    }

    // Two pixels of margin on each side. The arc sits 6 inside that and the dot's path 10 further
    // in. For a 79 x 79 knob: bw 75, r 31.5, pr 21.5.
    const float bw = (float) juce::jmax (width - 4, 0);
    const float bh = (float) juce::jmax (height - 4, 0);
    const float cx = (float) x + 2.0f + bw * 0.5f;
    const float cy = (float) y + 2.0f + bh * 0.5f;
    const float r = juce::jmax (juce::jmin (bw, bh) * 0.5f - 6.0f, 0.0f);
    const float pr = juce::jmax (r - 10.0f, 0.0f);
    const float angle = (rotaryEndAngle - rotaryStartAngle) * sliderPos + rotaryStartAngle;

    // Opacity runs from 0.4 at rest to 1.0 fully hovered. The track's alpha byte is opacity times
    // 85, so 34 at rest and 85 hovered, and the track stays fainter than the value arc.
    const float opacity = hover * 0.6f + 0.4f;

    const int trackAlpha = juce::jmin (juce::roundToInt (opacity * 85.0f), 255);
    const auto trackColour = withAlphaByte (gold, trackAlpha)
                                 .interpolatedWith (withAlphaByte (trackSelectTint, trackAlpha), select);

    const auto valueAlpha = alphaByte (opacity);
    const auto valueColour = gold.withAlpha (valueAlpha)
                                 .interpolatedWith (valueSelectTint.withAlpha (valueAlpha), select);

    const juce::PathStrokeType arcStroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (trackColour);
    g.strokePath (track, arcStroke);

    juce::Path value;
    value.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (valueColour);
    g.strokePath (value, arcStroke);

    // Subtracting 2.75, half the dot's size, centres the 5.5-pixel dot on the point at radius pr
    // along the value angle.
    const float dotX = cx + pr * std::cos (angle - halfPi) - 2.75f;
    const float dotY = cy + pr * std::sin (angle - halfPi) - 2.75f;
    g.fillEllipse (dotX, dotY, dotSize, dotSize);

    // Below this hover level the bubble would be invisible, so nothing more is drawn.
    if (! (hover > 0.001f))
        return;

    const auto text = slider.getTextFromValue (slider.getValue());
    const juce::Rectangle<float> bubble (cx - 17.0f, cy - 8.0f, 34.0f, 16.0f);

    g.setColour (gold.interpolatedWith (valueSelectTint, select).withMultipliedAlpha (hover * 0.4f));
    g.drawRoundedRectangle (bubble, 4.0f, 1.0f);

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (bubbleTextHeight, juce::Font::plain), text,
                          bubble.getX(), bubble.getY(), bubble.getWidth(), bubble.getHeight(),
                          juce::Justification::centred, 1, 1.0f);
    juce::Path textPath;
    glyphs.createPath (textPath);

    // The glow goes down first, under the text it surrounds.
    glow (gold.withAlpha (alphaByte (hover * 0.6f))).drawForPath (g, textPath);

    // The selection tints the bubble text toward white, and hover fades all of it in.
    g.setColour (gold.interpolatedWith (juce::Colours::white, select).withMultipliedAlpha (hover));
    g.fillPath (textPath);
}

//==============================================================================
void NewProjectAudioProcessorEditor::ControlButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                                     const juce::Colour&,
                                                                                     bool shouldDrawButtonAsHighlighted,
                                                                                     bool shouldDrawButtonAsDown)
{
    const float e = buttonEmphasis (button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (gold.withAlpha (alphaByte (e * 0.48f)));
    // Inset by half a pixel so the 1-pixel outline lands on pixel centres and stays inside the
    // button.
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f,
                                                    (float) juce::jmax (button.getWidth() - 1, 0),
                                                    (float) juce::jmax (button.getHeight() - 1, 0)),
                            8.0f, 1.0f);
}

void NewProjectAudioProcessorEditor::ControlButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                               bool shouldDrawButtonAsHighlighted,
                                                                               bool shouldDrawButtonAsDown)
{
    const float e = buttonEmphasis (button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    const auto textColour = gold.withAlpha (alphaByte (e));
    const auto shadowColour = gold.withAlpha (alphaByte (e * 0.6f));

    const int width = button.getWidth();
    const int height = button.getHeight();

    // This button has no text: it draws a circle crossed by a diagonal stroke, scaled to the
    // smaller side.
    if (button.getComponentID() == "phaseButton")
    {
        const float aw = (float) juce::jmax (width - 8, 0);
        const float ah = (float) juce::jmax (height - 8, 0);
        const float s = juce::jmin (aw, ah);
        const float cx = 4.0f + aw / 2.0f;
        const float cy = 4.0f + ah / 2.0f;
        // For the 23 x 23 button: aw = ah = 15, so s = 15, rho = 5.52 and diagonal is about 4.31,
        // and the slash stays inside the circle.
        const float rho = 0.368f * s;
        const float diagonal = 0.78f * rho;

        juce::Path symbol;
        symbol.addEllipse (cx - rho, cy - rho, 2.0f * rho, 2.0f * rho);
        symbol.startNewSubPath (cx - diagonal, cy + diagonal);
        symbol.lineTo (cx + diagonal, cy - diagonal);

        glow (shadowColour).drawForPath (g, symbol);
        g.setColour (textColour);
        g.strokePath (symbol, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        return;
    }

    juce::GlyphArrangement glyphs;
    // Text is uppercased and may be squeezed down to 75% of its width to fit on one line between
    // 4-pixel side margins.
    glyphs.addFittedText (juce::Font (buttonTextHeight, juce::Font::bold), button.getButtonText().toUpperCase(),
                          4.0f, 1.0f, (float) juce::jmax (width - 8, 0), (float) juce::jmax (height - 2, 0),
                          juce::Justification::centred, 1, 0.75f);
    juce::Path textPath;
    glyphs.createPath (textPath);

    glow (shadowColour).drawForPath (g, textPath);
    g.setColour (textColour);
    g.fillPath (textPath);
}
