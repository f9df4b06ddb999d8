/*
 * Paints the editor window in three stages. First come the background and the half-size logo. Next
 * the main page's grid, panels, meters and LEVELING marker are drawn inside one transparency
 * layer, whose opacity drops as the About overlay or the sample browser fades in. Last the About
 * panel goes on top. The draw helpers take the values shown on screen from shownParameters and
 * editor state and hand them to each part's painter.
 */
#include "MainPagePainting.h"
#include "AboutPanel.h"
#include "Glow.h"
#include "Opacity.h"
#include "PluginEditor.h"
#include "SettingsPanel.h"
#include "VelocityPanel.h"

namespace
{
namespace mainPage = corvane::mainPage;
namespace palette = corvane::palette;
using corvane::Parameter;

using corvane::drawGlow;
using corvane::fadedBy;
} // namespace

void NewProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Filled first so that any area the background image leaves uncovered, or a missing image,
    // shows the window colour.
    g.fillAll (palette::windowBackground);

    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);

    if (logoImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto w = logoImage.getWidth(), h = logoImage.getHeight();
        // Scaled to half its pixel size, at least 1 px per side; this is the same box isOnLogo
        // tests presses against.
        g.drawImage (logoImage, logoX, logoY, juce::jmax (w / 2, 1), juce::jmax (h / 2, 1), 0, 0, w, h);
    }

    const auto a = juce::jlimit (0.0f, 1.0f, aboutAlpha);
    const auto b = juce::jlimit (0.0f, 1.0f, sampleBrowser.getFade());
    // The page takes the opacity left by whichever overlay is further in: About at 0.3 and browser
    // at 0.7 give 0.3.
    const auto opacity = mainPage::mainPageOpacity (a, b);

    // The main page fades out under an open overlay; once hidden it is not drawn at all.
    if (opacity > 0.001f)
    {
        // Drawing every part into one layer fades the page as a single image, so overlapping glows
        // and fills don't show through one another at partial opacity.
        g.beginTransparencyLayer (opacity);
        drawLayerGrid (g, gridBounds);
        drawVelocityPanel (g, velocityPanelBounds);
        drawSettingsPanel (g, settingsPanelBounds);
        drawDetectionDisplay (g, detailViewBounds);
        levelMeters.paint (g, meterBounds);

        // Three short lines under the caption of the one knob that reacts to a click.
        const auto caption = levelingCaption.getBounds();
        const auto x0 = caption.getX() + caption.getWidth() / 2 - 4;
        const auto& markerColour = palette::levelingMarker;

        for (int k = 0; k < 3; ++k)
        {
            // Lines sit at the caption's bottom and 2 and 4 px below it, 8 px wide and centred,
            // inside the area levelingMarkerArea reports.
            const juce::Rectangle<int> line (x0, caption.getBottom() + 2 * k, 8, 1);
            drawGlow (g, line.toFloat(), fadedBy (markerColour, 0.6f), 2);
            g.setColour (markerColour);
            g.fillRect (line);
        }

        g.endTransparencyLayer();
    }

    // Painted after the layer ends, so the About panel keeps its own alpha and is not dimmed with
    // the page.
    if (a > 0.001f)
        corvane::AboutPanel::paint (g, overlayBounds, a, logoImage);

    // The browser, a child component, draws its own panel over this.
}

//==============================================================================
// The painted parts, given what they show. Message thread (the editor's paint).
float NewProjectAudioProcessorEditor::shownVelocityCurve() const
{
    // Held to -1..1 here, so the grid colours and the velocity panel both get the same value.
    return juce::jlimit (-1.0f, 1.0f, shownParameters[Parameter::velocityCurve]);
}

void NewProjectAudioProcessorEditor::drawLayerGrid (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    layerGrid.paint (g, bounds, audioProcessor.getLayerInfo(), shownVelocityCurve());
}

void NewProjectAudioProcessorEditor::drawVelocityPanel (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    corvane::VelocityPanel::paint (g, bounds, shownVelocityCurve());
}

void NewProjectAudioProcessorEditor::drawSettingsPanel (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto& shown = shownParameters;
    corvane::SettingsPanel::Values values;
    values.rrModeIndex = shown.choiceIndex (Parameter::rrMode);
    values.rrResetIndex = shown.choiceIndex (Parameter::rrReset);
    values.phaseInvert = shown[Parameter::phaseInvert];
    values.hpfHertz = shown[Parameter::inputHPF];
    values.lpfHertz = shown[Parameter::inputLPF];
    values.hpfNormalised = shown.normalisedValue (Parameter::inputHPF);
    values.lpfNormalised = shown.normalisedValue (Parameter::inputLPF);
    values.onsetPreview = onsetPreview;
    // Clamped to 0..onsetPreviewPoints before the panel reads that many preview points.
    values.onsetPreviewCount = juce::jlimit (0, onsetPreviewPoints, onsetPreviewCount);

    corvane::SettingsPanel::paint (g, bounds, { rrModeBox, rrResetBox, phaseBox, hpfBox, lpfBox, onsetPreviewBox }, values);
}

void NewProjectAudioProcessorEditor::drawDetectionDisplay (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto& shown = shownParameters;
    detectionDisplay.paint (g, bounds,
                            { shown[Parameter::detail], shown[Parameter::sensitivity], shown[Parameter::retrigger], shown.sampleRate,
                              levellingAlpha });
}
