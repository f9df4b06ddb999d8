#include "LevelMeters.h"
#include "MainPagePainting.h"
#include "PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

// Every per-tick rate is written for a 1/120 s tick, although the timer fires every 8 ms.
namespace
{
using corvane::Parameter;

constexpr float hoverRateOn = 0.12f;
constexpr float hoverRateOff = 0.06f;
constexpr float selectionRate = 0.18f;
constexpr float levellingFadeRate = 0.14f;
constexpr float overlayRateOpening = 0.12f;
constexpr float overlayRateClosing = 0.2f;
constexpr float animationThreshold = 0.001f;
constexpr float pageHiddenAtOrBelow = 0.001f; // the main page is not drawn at all

// The parameters each region draws: a change of any of them repaints the region.
constexpr std::initializer_list<Parameter> settingsPanelShows { Parameter::rrMode, Parameter::rrReset, Parameter::phaseInvert,
                                                                Parameter::inputHPF, Parameter::inputLPF };
constexpr std::initializer_list<Parameter> detectionDisplayShows { Parameter::detail, Parameter::sensitivity, Parameter::retrigger };

/** Spreads index over count entries onto cells: the first on 0, the last on cells - 1. */
int cellFor (int index, int count, int cells)
{
    if (count <= 1)
        return 0;

    const int cell = juce::roundToInt ((float) index / (float) (count - 1) * (float) (cells - 1));
    return juce::jlimit (0, cells - 1, cell);
}

/** One first-order easing step; true when the step is large enough to be worth a repaint. */
bool easeToward (float& value, float target, float rate)
{
    const float old = value;
    value += (target - value) * rate;
    return std::abs (value - old) > animationThreshold;
}
} // namespace

//==============================================================================
// Message thread: polls the engine's feeds and steps every animation by one tick. Each step
// repaints only what it changed.
void NewProjectAudioProcessorEditor::timerCallback()
{
    // The one read of the parameters this tick: what every step below decides on and what the
    // paint that follows draws.
    const auto shown = readShownParameters();
    stepMeters (shown);

    const auto info = audioProcessor.getLayerInfo();
    const int drained = audioProcessor.readHitHistory (frameScratch, maxFramesPerTick);
    const bool ringWasUniform = detectionDisplay.isUniform();
    bool flashChanged = drainHitHistory (info, drained);

    followDetectionDisplay (shown, drained, ringWasUniform);
    followLayerCount (info);
    followVelocityCurve (shown);

    // A flash lit this tick fades in the same tick, so it is first drawn at 0.95.
    if (layerGrid.decayFlashes())
        flashChanged = true;

    if (flashChanged)
    {
        repaintClipped (gridBounds);
        repaintClipped (settingsPanelBounds);
    }

    followOnsetPreview (shown);
    shownParameters = shown;

    stepKnobAnimations();
    stepOverlayFades();
}

void NewProjectAudioProcessorEditor::stepMeters (const ShownParameters& shown)
{
    // Reading the levels starts the engine's next peak window, so a bypassed tick leaves it be.
    const bool bypassed = shown.isOn (Parameter::bypass);
    float inLevel = 0.0f, outLevel = 0.0f;

    if (! bypassed)
        audioProcessor.getMeterLevels (inLevel, outLevel);

    if (levelMeters.step (inLevel, outLevel, bypassed))
        repaintClipped (meterBounds);
}

bool NewProjectAudioProcessorEditor::drainHitHistory (LayerInfo info, int drained)
{
    bool flashStarted = false;
    const int cols = std::min (std::max (info.numLayers, 1), gridColumns);
    const int rows = std::min (std::max (info.maxSamplesPerLayer, 1), gridRows);

    for (int i = 0; i < drained; ++i)
    {
        const auto& frame = frameScratch[i];
        detectionDisplay.push (frame);

        if (frame.voiceStarted)
        {
            const int col = cellFor ((int) frame.layer, info.numLayers, cols);
            const int row = cellFor ((int) frame.sample, info.maxSamplesPerLayer, rows);
            layerGrid.flashCell (col, row);
            flashStarted = true;
        }
    }

    return flashStarted;
}

void NewProjectAudioProcessorEditor::followDetectionDisplay (const ShownParameters& shown, int drained, bool ringWasUniform)
{
    // The display shows the whole ring in order: steps that repeat a ring holding nothing else
    // (silence, steadily) scroll without changing a pixel.
    const bool ringScrolledSame = ringWasUniform && detectionDisplay.isUniform();

    if ((drained > 0 && ! ringScrolledSame) || shown.differsIn (shownParameters, detectionDisplayShows)
        || shown.sampleRate != shownParameters.sampleRate)
        repaintClipped (detailViewBounds);
}

void NewProjectAudioProcessorEditor::followLayerCount (LayerInfo info)
{
    if (info.numLayers != lastNumLayers || info.maxSamplesPerLayer != lastMaxSamplesPerLayer)
    {
        lastNumLayers = info.numLayers;
        lastMaxSamplesPerLayer = info.maxSamplesPerLayer;
        repaintClipped (gridBounds);
    }
}

void NewProjectAudioProcessorEditor::followVelocityCurve (const ShownParameters& shown)
{
    const float curve = juce::jlimit (-1.0f, 1.0f, shown[Parameter::velocityCurve]);

    if (std::abs (curve - lastVelocityCurve) > animationThreshold)
    {
        lastVelocityCurve = curve;
        repaintClipped (velocityPanelBounds.expanded (4));
        repaintClipped (gridBounds);
    }
}

void NewProjectAudioProcessorEditor::followOnsetPreview (const ShownParameters& shown)
{
    // Points beyond the count keep their old values but are no longer counted.
    float incomingPreview[onsetPreviewPoints];
    const int previewCount = audioProcessor.copyOnsetPreview (incomingPreview, onsetPreviewPoints);
    const bool previewPointsChanged = std::memcmp (incomingPreview, onsetPreview, sizeof (float) * (size_t) previewCount) != 0;
    std::copy (incomingPreview, incomingPreview + previewCount, onsetPreview);

    if (previewCount != onsetPreviewCount)
    {
        onsetPreviewCount = previewCount;
        repaintClipped (onsetPreviewBox);
    }

    // The settings panel repaints when a value it shows moved, whoever moved it.
    if (previewPointsChanged || shown.differsIn (shownParameters, settingsPanelShows))
        repaintClipped (settingsPanelBounds);
}

void NewProjectAudioProcessorEditor::stepKnobAnimations()
{
    for (const auto& column : knobColumns)
        animateKnobHover (this->*column.knob);

    for (const auto& column : knobColumns)
        animateKnobSelection (this->*column.knob);

    if (easeToward (levellingAlpha, selectedKnob != nullptr ? 1.0f : 0.0f, levellingFadeRate))
        repaintClipped (detailViewBounds);
}

void NewProjectAudioProcessorEditor::stepOverlayFades()
{
    const float oldPageOpacity = corvane::mainPage::mainPageOpacity (aboutAlpha, sampleBrowser.getFade());

    if (easeToward (aboutAlpha, aboutOpen ? 1.0f : 0.0f, aboutOpen ? overlayRateOpening : overlayRateClosing))
        repaintClipped (overlayBounds);

    const bool browserOpen = sampleBrowser.isOpen();
    float browserAlpha = sampleBrowser.getFade();
    const bool browserStepped = easeToward (browserAlpha, browserOpen ? 1.0f : 0.0f,
                                            browserOpen ? overlayRateOpening : overlayRateClosing);
    sampleBrowser.setFade (browserAlpha);

    if (browserStepped)
        repaintClipped (overlayBounds);

    // The main page fades under either overlay, its parts outside the overlay too.
    const float pageOpacity = corvane::mainPage::mainPageOpacity (aboutAlpha, browserAlpha);

    if (pageOpacity != oldPageOpacity && (pageOpacity > pageHiddenAtOrBelow || oldPageOpacity > pageHiddenAtOrBelow))
    {
        repaintClipped (meterBounds);
        repaintClipped (corvane::mainPage::levelingMarkerArea (levelingCaption.getBounds()));
    }
}

NewProjectAudioProcessorEditor::ShownParameters NewProjectAudioProcessorEditor::readShownParameters() const
{
    return parameterReads.readAll (audioProcessor.getSampleRate());
}

//==============================================================================
void NewProjectAudioProcessorEditor::animateKnobHover (AnimatedKnobSlider& knob)
{
    const bool over = knob.isMouseOverOrDragging();

    // Fades in twice as fast as it fades out.
    if (easeToward (knob.hoverAmount, over ? 1.0f : 0.0f, over ? hoverRateOn : hoverRateOff))
        repaintClipped (getLocalArea (&knob, knob.getLocalBounds()).expanded (4));
}

void NewProjectAudioProcessorEditor::animateKnobSelection (AnimatedKnobSlider& knob)
{
    if (easeToward (knob.selectAmount, selectedKnob == &knob ? 1.0f : 0.0f, selectionRate))
        repaintClipped (getLocalArea (&knob, knob.getLocalBounds()).expanded (4));
}

void NewProjectAudioProcessorEditor::repaintClipped (juce::Rectangle<int> area)
{
    const auto clipped = area.getIntersection (getLocalBounds());

    if (! clipped.isEmpty())
        repaint (clipped);
}
