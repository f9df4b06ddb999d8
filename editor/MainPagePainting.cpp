#include "MainPagePainting.h"
#include "PluginEditor.h"

namespace
{
namespace mainPage = corvane::mainPage;
namespace palette = corvane::palette;
using corvane::ParameterReads;

const juce::Colour& accent = palette::accent;

void drawGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius)
{
    juce::DropShadow (colour, radius, {}).drawForPath (g, path);
}

void drawGlow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, int radius)
{
    juce::Path path;
    path.addRectangle (area);
    drawGlow (g, path, colour, radius);
}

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
    g.setColour (mainPage::faded (accent, 0.8f));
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

void NewProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (palette::windowBackground);

    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);

    if (logoImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto w = logoImage.getWidth(), h = logoImage.getHeight();
        g.drawImage (logoImage, logoX, logoY, juce::jmax (w / 2, 1), juce::jmax (h / 2, 1), 0, 0, w, h);
    }

    const auto a = juce::jlimit (0.0f, 1.0f, aboutAlpha);
    const auto b = juce::jlimit (0.0f, 1.0f, browserAlpha);
    const auto opacity = mainPage::mainPageOpacity (a, b);

    // The main page fades out under an open overlay; once hidden it is not drawn at all.
    if (opacity > 0.001f)
    {
        g.beginTransparencyLayer (opacity);
        drawLayerGrid (g, gridBounds);
        drawVelocityPanel (g, velocityPanelBounds);
        drawSettingsPanel (g, settingsPanelBounds);
        detectionDisplay.paint (g, detailViewBounds,
                                { ParameterReads::raw (parameterReads.detail), ParameterReads::raw (parameterReads.sensitivity),
                                  ParameterReads::raw (parameterReads.retrigger), audioProcessor.getSampleRate(), levellingAlpha });
        levelMeters.paint (g, meterBounds);

        // Three short lines under the caption of the one knob that reacts to a click.
        const auto caption = levelingCaption.getBounds();
        const auto x0 = caption.getX() + caption.getWidth() / 2 - 4;
        const auto& markerColour = palette::levelingMarker;

        for (int k = 0; k < 3; ++k)
        {
            const juce::Rectangle<int> line (x0, caption.getBottom() + 2 * k, 8, 1);
            drawGlow (g, line.toFloat(), mainPage::faded (markerColour, 0.6f), 2);
            g.setColour (markerColour);
            g.fillRect (line);
        }

        g.endTransparencyLayer();
    }

    if (a > 0.001f)
        drawAboutPanel (g, overlayBounds, a);

    if (b > 0.001f && browserBounds.getWidth() > 0 && browserBounds.getHeight() > 0)
    {
        const auto panel = browserBounds.toFloat();
        g.setColour (palette::colour (palette::creamRgb, mainPage::browserFillAlpha (b)));
        g.fillRoundedRectangle (panel, 10.0f);
        g.setColour (mainPage::faded (palette::gold, b * 0.45f));
        g.drawRoundedRectangle (panel, 10.0f, 1.0f);
    }
}

void NewProjectAudioProcessorEditor::drawLayerGrid (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    const auto lit = mainPage::litGrid (audioProcessor.getLayerInfo());
    const auto geometry = computeGridGeometry (bounds);
    const auto curve = juce::jlimit (-1.0f, 1.0f, ParameterReads::raw (parameterReads.velocityCurve));

    for (int row = 0; row < gridRows; ++row)
    {
        for (int column = 0; column < gridColumns; ++column)
        {
            const juce::Rectangle<float> cell (geometry.area.getX() + geometry.gap + (float) column * (geometry.cellWidth + geometry.gap),
                                               geometry.area.getY() + geometry.gap + (float) row * (geometry.cellHeight + geometry.gap),
                                               geometry.cellWidth, geometry.cellHeight);
            g.setColour (palette::gridCell);
            g.fillRect (cell);

            if (! lit.isLit (column, row))
            {
                g.setColour (palette::gridUnlitOutline);
                g.drawRect (cell, 1.0f);
                continue;
            }

            const auto colour = mainPage::gridColumnColour (column, lit.columns, curve);
            const juce::Rectangle<float> inner (cell.getX() + 0.8f, cell.getY() + 0.8f,
                                                juce::jmax (geometry.cellWidth - 1.6f, 0.0f),
                                                juce::jmax (geometry.cellHeight - 1.6f, 0.0f));
            drawGlow (g, inner, mainPage::faded (colour, 0.6f), 3);
            g.setColour (mainPage::faded (colour, 0.28f));
            g.fillRect (inner);
            g.setColour (mainPage::faded (colour, 0.85f));
            g.drawRect (cell, 1.0f);

            const auto flash = gridFlash[row * gridColumns + column];

            if (flash > 0.001f)
            {
                const auto flashColour = colour.interpolatedWith (palette::gridFlashTint, 0.35f);
                const juce::Rectangle<float> flashRect (cell.getX() + 1.0f, cell.getY() + 1.0f,
                                                        juce::jmax (geometry.cellWidth - 2.0f, 0.0f),
                                                        juce::jmax (geometry.cellHeight - 2.0f, 0.0f));
                drawGlow (g, flashRect, mainPage::faded (flashColour, flash * 0.8f), 4);
                g.setColour (mainPage::faded (flashColour, flash * 0.35f));
                g.fillRect (flashRect);
            }
        }
    }
}

void NewProjectAudioProcessorEditor::drawVelocityPanel (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    if (bounds.getWidth() < 1 || bounds.getHeight() < 1)
        return;

    const auto area = bounds.toFloat();
    const auto left = area.getX() + 8.0f;
    const auto plotWidth = juce::jmax (area.getWidth() - 16.0f, 0.0f);
    const auto plotHeight = juce::jmax (area.getHeight() - 14.0f, 0.0f);
    const auto baseline = area.getY() + 7.0f + plotHeight;
    const auto& frame = palette::velocityPanelFrame;

    g.setColour (palette::velocityPanelFill);
    g.fillRect (bounds);
    g.setColour (frame);
    g.drawRect (bounds, 1);

    if (plotWidth > 0.0f)
        g.drawHorizontalLine (juce::roundToInt (baseline), left, left + plotWidth);

    const auto curve = juce::jlimit (-1.0f, 1.0f, ParameterReads::raw (parameterReads.velocityCurve));
    juce::Path path;

    for (int i = 0; i <= 80; ++i)
    {
        const auto u = (float) i / 80.0f;
        const juce::Point<float> point (plotWidth * u + left, baseline - corvane::applyVelocityCurve (u, curve) * plotHeight);

        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    drawGlow (g, path, mainPage::faded (accent, 0.45f), 3);
    g.setColour (palette::curveStroke);
    g.strokePath (path, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void NewProjectAudioProcessorEditor::drawSettingsPanel (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    g.setColour (palette::settingsPanelFill);
    g.fillRect (bounds.toFloat());

    const auto& reads = parameterReads;
    const auto modeIndex = ParameterReads::choiceIndex (reads.rrModeChoice);
    const auto resetIndex = ParameterReads::choiceIndex (reads.rrResetChoice);
    const auto phase = ParameterReads::raw (reads.phaseInvert);
    const auto hpf = ParameterReads::raw (reads.inputHPF);
    const auto lpf = ParameterReads::raw (reads.inputLPF);

    auto drawOptionBox = [&g] (juce::Rectangle<int> box, const juce::String& title, const juce::String& value, bool active)
    {
        drawBoxFrame (g, box, active ? palette::boxActiveOutline : palette::boxOutline);
        const auto titleHeight = juce::jmin (box.getHeight(), 8);
        drawBoxTitle (g, box, title, titleHeight);

        const auto valueArea = box.toFloat().withTrimmedTop ((float) titleHeight);
        const auto text = fittedTextPath (value, 12.5f, valueArea, 0.8f);
        drawGlow (g, text, mainPage::faded (accent, 0.45f), 2);
        g.setColour (accent);
        g.fillPath (text);
    };

    auto drawFilterBox = [&g] (juce::Rectangle<int> box, const juce::String& title, const juce::String& valueText,
                               const juce::RangedAudioParameter* parameter)
    {
        drawBoxFrame (g, box, palette::boxOutline);
        const auto bar = mainPage::filterBar (box, ParameterReads::normalised (parameter));
        const auto filled = bar.filledPart();

        g.setColour (mainPage::faded (accent, 0.65f));
        g.fillRect (filled);

        drawBoxTitle (g, box, title, juce::jmin (box.getHeight(), 8));

        const auto height = juce::jlimit (8.0f, 13.0f, (float) bar.bar.getHeight() * 0.62f);
        const auto text = fittedTextPath (valueText, height, bar.bar.toFloat(), 1.0f);
        drawGlow (g, text, mainPage::faded (accent, 0.35f), 2);
        g.setColour (accent);
        g.fillPath (text);

        // Where the text lies over the filled bar it shows dark, so it stays readable.
        g.saveState();
        g.reduceClipRegion (filled);
        g.setColour (palette::filterTextOverBar);
        g.fillPath (text);
        g.restoreState();
    };

    auto drawOnsetPreview = [&g, this, phase] (juce::Rectangle<int> box)
    {
        drawBoxFrame (g, box, palette::boxOutline);

        const auto left = box.getX() + 5;
        const auto plotWidth = juce::jmax (box.getWidth() - 10, 0);
        const auto plotHeight = juce::jmax (box.getHeight() - 8, 0);
        const auto centreY = box.getY() + 4 + plotHeight / 2;

        g.setColour (palette::previewCentreLine);
        g.drawHorizontalLine (centreY, (float) left, (float) (left + plotWidth));

        const auto count = juce::jlimit (0, onsetPreviewPoints, onsetPreviewCount);

        if (count < 2)
            return;

        // Drawn with the polarity the triggered samples will have.
        const auto sign = phase > 0.5f ? -1.0f : 1.0f;
        juce::Path path;

        for (int i = 0; i < count; ++i)
        {
            const juce::Point<float> point ((float) i / (float) juce::jmax (count - 1, 1) * (float) plotWidth + (float) left,
                                            (float) centreY - (sign * onsetPreview[i]) * ((float) plotHeight * 0.45f));

            if (i == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }

        g.setColour (palette::previewHalo);
        g.strokePath (path, juce::PathStrokeType (2.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (palette::curveStroke);
        g.strokePath (path, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    drawOptionBox (rrModeBox, "RR MODE", mainPage::rrModeText (modeIndex), false);
    drawOptionBox (rrResetBox, "RR RESET", mainPage::rrResetText (resetIndex), false);
    drawOptionBox (phaseBox, "PHASE", mainPage::phaseText (phase), phase > 0.5f);
    drawFilterBox (hpfBox, "HPF", mainPage::hpfText (hpf), reads.hpfParameter);
    drawFilterBox (lpfBox, "LPF", mainPage::lpfText (lpf), reads.lpfParameter);
    drawOnsetPreview (onsetPreviewBox);
}
