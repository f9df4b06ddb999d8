/*
 * Paints the settings panel from the box layout and parameter values passed to each paint call,
 * storing nothing between calls. Two option boxes show round-robin choices, a third shows the
 * phase switch and lights its outline when on, two filter boxes show a fill bar with the frequency
 * text, and a preview box plots the onset curve. Values are drawn as glyph paths so that they can
 * glow and be clipped. filterBar gives the bar geometry that the filter boxes fill.
 */
#include "SettingsPanel.h"
#include "Glow.h"
#include "Opacity.h"
#include "Palette.h"
#include "ParameterTable.h"

namespace
{
namespace palette = corvane::palette;
using corvane::drawGlow;
using corvane::fadedBy;
using corvane::Parameter;
using corvane::shortChoiceLabel;

const juce::Colour& accent = palette::accent;

/** One line of bold text fitted into an area, as a path so that it can glow and be clipped. */
juce::Path fittedTextPath (const juce::String& text, float height, juce::Rectangle<float> area, float minimumHorizontalScale)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (height, juce::Font::bold), text, area.getX(), area.getY(), area.getWidth(),
                          area.getHeight(), juce::Justification::centred, 1, minimumHorizontalScale);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

void drawBoxTitle (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& title, int titleHeight)
{
    g.setFont (juce::Font (8.0f, juce::Font::plain));
    g.setColour (fadedBy (accent, 0.8f));
    g.drawFittedText (title, box.withHeight (titleHeight), juce::Justification::centred, 1);
}

void drawBoxFrame (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour outline)
{
    const auto area = box.toFloat();
    g.setColour (palette::boxFill);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (area, 3.0f, 1.0f);
}
} // namespace

juce::String corvane::SettingsPanel::phaseText (float rawPhaseInvert)
{
    // Treats the raw value as a switch split at 0.5, so 1.0 gives "ON" and 0.0 gives "OFF".
    return rawPhaseInvert > 0.5f ? "ON" : "OFF";
}

juce::String corvane::SettingsPanel::hpfText (float rawHertz)
{
    // Rounds to whole hertz, e.g. 79.6 gives "80Hz".
    return juce::String (juce::roundToInt (rawHertz)) + "Hz";
}

juce::String corvane::SettingsPanel::lpfText (float rawHertz)
{
    // Converts to kilohertz with one decimal place, e.g. 12345 Hz gives "12.3kHz".
    return juce::String (rawHertz * 0.001f, 1) + "kHz";
}

corvane::SettingsPanel::FilterBar corvane::SettingsPanel::filterBar (juce::Rectangle<int> box, float normalisedValue) noexcept
{
    // The title takes at most 8 rows, and never more than the box's height.
    const auto titleHeight = juce::jmin (box.getHeight(), 8);
    FilterBar result;
    // Insets the bar 4 px on each side, 3 px below the title and 3 px above the bottom; a 60×30
    // box at the origin gives a bar at (4, 11) sized 52×16. Clamping to zero keeps small boxes
    // from producing negative sizes.
    result.bar = { box.getX() + 4, box.getY() + titleHeight + 3, juce::jmax (box.getWidth() - 8, 0),
                   juce::jmax (box.getHeight() - titleHeight - 6, 0) };
    // The value is clamped to 0..1 before scaling, so 0.5 of a 52 px bar fills 26 px.
    result.filled = juce::roundToInt ((float) result.bar.getWidth() * juce::jlimit (0.0f, 1.0f, normalisedValue));
    return result;
}

// Message thread (the editor's paint).
void corvane::SettingsPanel::paint (juce::Graphics& g, juce::Rectangle<int> bounds, const Boxes& boxes, const Values& values)
{
    // An empty area draws nothing, not even the background fill.
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    g.setColour (palette::settingsPanelFill);
    g.fillRect (bounds.toFloat());

    const auto modeIndex = values.rrModeIndex;
    const auto resetIndex = values.rrResetIndex;
    const auto phase = values.phaseInvert;
    const auto hpf = values.hpfHertz;
    const auto lpf = values.lpfHertz;

    auto drawOptionBox = [&g] (juce::Rectangle<int> box, const juce::String& title, const juce::String& value, bool active) {
        drawBoxFrame (g, box, active ? palette::boxActiveOutline : palette::boxOutline);
        const auto titleHeight = juce::jmin (box.getHeight(), 8);
        drawBoxTitle (g, box, title, titleHeight);

        const auto valueArea = box.toFloat().withTrimmedTop ((float) titleHeight);
        const auto text = fittedTextPath (value, 12.5f, valueArea, 0.8f);
        drawGlow (g, text, fadedBy (accent, 0.45f), 2);
        g.setColour (accent);
        g.fillPath (text);
    };

    auto drawFilterBox = [&g] (juce::Rectangle<int> box, const juce::String& title, const juce::String& valueText,
                               float normalisedValue) {
        drawBoxFrame (g, box, palette::boxOutline);
        const auto bar = filterBar (box, normalisedValue);
        const auto filled = bar.filledPart();

        g.setColour (fadedBy (accent, 0.65f));
        g.fillRect (filled);

        drawBoxTitle (g, box, title, juce::jmin (box.getHeight(), 8));

        // Text height is 62% of the bar's height, held between 8 and 13; a 16 px bar gives about
        // 9.9.
        const auto height = juce::jlimit (8.0f, 13.0f, (float) bar.bar.getHeight() * 0.62f);
        const auto text = fittedTextPath (valueText, height, bar.bar.toFloat(), 1.0f);
        drawGlow (g, text, fadedBy (accent, 0.35f), 2);
        g.setColour (accent);
        g.fillPath (text);

        // Where the text lies over the filled bar it shows dark, so it stays readable.
        g.saveState();
        // The clip limits this dark second fill to the filled part, and restoreState keeps that
        // clip from reaching the boxes drawn later.
        g.reduceClipRegion (filled);
        g.setColour (palette::filterTextOverBar);
        g.fillPath (text);
        g.restoreState();
    };

    auto drawOnsetPreview = [&g, &values, phase] (juce::Rectangle<int> box) {
        drawBoxFrame (g, box, palette::boxOutline);

        const auto left = box.getX() + 5;
        const auto plotWidth = juce::jmax (box.getWidth() - 10, 0);
        const auto plotHeight = juce::jmax (box.getHeight() - 8, 0);
        const auto centreY = box.getY() + 4 + plotHeight / 2;

        g.setColour (palette::previewCentreLine);
        g.drawHorizontalLine (centreY, (float) left, (float) (left + plotWidth));

        // A null pointer or a negative count counts as no points.
        const auto count = values.onsetPreview != nullptr ? juce::jmax (0, values.onsetPreviewCount) : 0;

        // A line needs at least two points, so with fewer only the frame and centre line show.
        if (count < 2)
            return;

        // Drawn with the polarity the triggered samples will have.
        const auto sign = phase > 0.5f ? -1.0f : 1.0f;
        juce::Path path;

        for (int i = 0; i < count; ++i)
        {
            // Points are spread evenly across the plot: with 5 points over 40 px, x steps by 10.
            // The y offset is 45% of the plot height per unit of value, so values within -1..1
            // stay inside the box.
            const juce::Point<float> point ((float) i / (float) juce::jmax (count - 1, 1) * (float) plotWidth + (float) left,
                                            (float) centreY - (sign * values.onsetPreview[i]) * ((float) plotHeight * 0.45f));

            if (i == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }

        // The wide halo is stroked first so that the thin curve lies on top of it.
        g.setColour (palette::previewHalo);
        g.strokePath (path, juce::PathStrokeType (2.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (palette::curveStroke);
        g.strokePath (path, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    drawOptionBox (boxes.rrMode, "RR MODE", shortChoiceLabel (Parameter::rrMode, modeIndex), false);
    drawOptionBox (boxes.rrReset, "RR RESET", shortChoiceLabel (Parameter::rrReset, resetIndex), false);
    drawOptionBox (boxes.phase, "PHASE", phaseText (phase), phase > 0.5f);
    drawFilterBox (boxes.hpf, "HPF", hpfText (hpf), values.hpfNormalised);
    drawFilterBox (boxes.lpf, "LPF", lpfText (lpf), values.lpfNormalised);
    drawOnsetPreview (boxes.onsetPreview);
}
