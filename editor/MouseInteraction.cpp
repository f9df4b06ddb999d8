#include "PluginEditor.h"

#include <algorithm>
#include <cmath>

// Presses on the painted parts of the main page: overlays, logo, settings boxes, filter and
// velocity drags, and grid auditions. Every parameter change made here is wrapped in the host's
// change gestures: one click is one gesture, a drag is one gesture from press to release.

namespace
{
const char* const hpfID = corvane::ParameterID::inputHPF;
const char* const lpfID = corvane::ParameterID::inputLPF;
const char* const velocityCurveID = corvane::ParameterID::velocityCurve;

void beginGesture (juce::RangedAudioParameter* parameter)
{
    if (parameter != nullptr)
        parameter->beginChangeGesture();
}

void endGesture (juce::RangedAudioParameter* parameter)
{
    if (parameter != nullptr)
        parameter->endChangeGesture();
}

/** Maps a cell index to the loaded item it stands for, spreading `shown` cells over `count` items. */
int spreadIndex (int cell, int shown, int count)
{
    if (count < 2)
        return 0;

    const float fraction = (float) cell / (float) (shown - 1);
    const float scaled = fraction * (float) (count - 1);
    return juce::jlimit (0, count - 1, juce::roundToInt (scaled));
}
} // namespace

// Message thread: the window has been put on screen (or taken off it).
void NewProjectAudioProcessorEditor::parentHierarchyChanged()
{
    // The framework counts a mouse button as held from its press until its release reaches one
    // of its windows. A window closed during a drag never sees that release, so the next window
    // would take its first press for the held button moving, and lose the click. Asking the
    // display for the buttons really held puts the count right before this window's first event.
    if (getPeer() != nullptr)
        juce::ComponentPeer::getCurrentModifiersRealtime();
}

void NewProjectAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // An open overlay takes every press; otherwise the first part whose own hit test takes the
    // point answers it, in this order.
    if (sampleBrowser.isOpen())
        return pressWithBrowserOpen (e);

    if (aboutOpen)
        return closeAbout();

    if (isOnLogo (e))
        return openAbout();

    const auto p = e.position.toInt();
    juce::Rectangle<int> box;

    if (findSettingsBoxAt (p, box))
        return pressSettingsBox (box, e);

    if (isInVelocityPanel (p))
        return pressVelocityPanel (e);

    if (isInGrid (p))
        return pressGrid (e);
}

void NewProjectAudioProcessorEditor::pressWithBrowserOpen (const juce::MouseEvent& e)
{
    // The browser is modal over the page: a press outside it cancels, one inside is its own.
    if (! sampleBrowser.getPanelBounds().contains (e.x, e.y))
        sampleBrowser.close (false);
}

void NewProjectAudioProcessorEditor::closeAbout()
{
    aboutOpen = false;
    repaint (overlayBounds);
}

bool NewProjectAudioProcessorEditor::isOnLogo (const juce::MouseEvent& e) const
{
    if (! logoImage.isValid())
        return false;

    const juce::Rectangle<int> logoBox (logoX, logoY, std::max (logoImage.getWidth() / 2, 1),
                                        std::max (logoImage.getHeight() / 2, 1));
    return logoBox.contains (e.x, e.y);
}

void NewProjectAudioProcessorEditor::openAbout()
{
    aboutOpen = true;
    repaint (overlayBounds);
}

void NewProjectAudioProcessorEditor::pressSettingsBox (juce::Rectangle<int> box, const juce::MouseEvent& e)
{
    if (box == hpfBox || box == lpfBox)
    {
        // The press sets the cutoff at once; the gesture stays open until the release.
        filterDrag = box == hpfBox ? 1 : 2;
        const auto& id = filterDrag == 1 ? hpfID : lpfID;
        beginGesture (audioProcessor.parameters.getParameter (id));
        setParameterFromBoxX (id, filterDrag == 1 ? hpfBox : lpfBox, e.position.x);
    }
    else if (box == rrModeBox)
    {
        cycleChoiceParameter (corvane::ParameterID::rrMode);
    }
    else if (box == rrResetBox)
    {
        cycleChoiceParameter (corvane::ParameterID::rrReset);
    }
    else if (box == phaseBox)
    {
        if (auto* phase = audioProcessor.parameters.getParameter (corvane::ParameterID::phaseInvert))
        {
            phase->beginChangeGesture();
            phase->setValueNotifyingHost (phase->getValue() < 0.5f ? 1.0f : 0.0f);
            phase->endChangeGesture();
        }
    }

    // The next tick reads the new value and repaints the panel with it.
}

void NewProjectAudioProcessorEditor::pressVelocityPanel (const juce::MouseEvent& e)
{
    auto* curve = audioProcessor.parameters.getParameter (velocityCurveID);

    // The timer repaints the panel and the grid once the curve has moved.
    if (e.getNumberOfClicks() < 2)
    {
        velocityDrag = true;
        beginGesture (curve);
        setVelocityCurveFromMouse (e.position);
    }
    else
    {
        // A double click resets the curve to a straight line, as a gesture of its own.
        velocityDrag = false;

        if (curve != nullptr)
        {
            curve->beginChangeGesture();
            curve->setValueNotifyingHost (curve->getNormalisableRange().convertTo0to1 (0.0f));
            curve->endChangeGesture();
        }
    }
}

bool NewProjectAudioProcessorEditor::isInGrid (juce::Point<int> p) const
{
    return gridBounds.contains (p);
}

void NewProjectAudioProcessorEditor::pressGrid (const juce::MouseEvent& e)
{
    // A press on a lit cell auditions the sample it stands for.
    int column = -1, row = -1;

    if (! corvane::gridCellAt (gridBounds, e.position, column, row))
        return;

    const auto info = audioProcessor.getLayerInfo();

    if (info.numLayers < 1 || info.maxSamplesPerLayer < 1)
        return;

    const int cols = std::min (info.numLayers, gridColumns);
    const int rows = std::min (info.maxSamplesPerLayer, gridRows);

    if (column >= cols || row >= rows)
        return;

    const int layer = spreadIndex (column, cols, info.numLayers);
    const int sample = spreadIndex (row, rows, info.maxSamplesPerLayer);

    audioProcessor.requestAudition (layer, sample);
    layerGrid.flashCell (column, row);
    repaint (gridBounds);
}

void NewProjectAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (filterDrag != 0)
    {
        if (filterDrag == 1)
            setParameterFromBoxX (hpfID, hpfBox, e.position.x);
        else if (filterDrag == 2)
            setParameterFromBoxX (lpfID, lpfBox, e.position.x);
    }
    else if (velocityDrag)
    {
        setVelocityCurveFromMouse (e.position);
    }
}

void NewProjectAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    endMouseDrags();
}

void NewProjectAudioProcessorEditor::endMouseDrags()
{
    if (filterDrag != 0)
    {
        endGesture (audioProcessor.parameters.getParameter (filterDrag == 1 ? hpfID : lpfID));
        filterDrag = 0;
    }

    if (velocityDrag)
    {
        velocityDrag = false;
        endGesture (audioProcessor.parameters.getParameter (velocityCurveID));
    }
}

bool NewProjectAudioProcessorEditor::findSettingsBoxAt (juce::Point<int> p, juce::Rectangle<int>& box) const
{
    for (const auto* candidate : { &rrModeBox, &rrResetBox, &phaseBox, &hpfBox, &lpfBox })
    {
        if (candidate->contains (p))
        {
            box = *candidate;
            return true;
        }
    }

    return false;
}

bool NewProjectAudioProcessorEditor::isInVelocityPanel (juce::Point<int> p) const
{
    return velocityPanelBounds.contains (p);
}

void NewProjectAudioProcessorEditor::cycleChoiceParameter (const juce::String& parameterID)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (audioProcessor.parameters.getParameter (parameterID));

    if (choice == nullptr)
        return;

    const int n = std::max (choice->choices.size(), 1);
    const int next = (choice->getIndex() + 1) % n;

    choice->beginChangeGesture();
    choice->setValueNotifyingHost (choice->convertTo0to1 ((float) next));
    choice->endChangeGesture();
}

void NewProjectAudioProcessorEditor::setParameterFromBoxX (const juce::String& parameterID, juce::Rectangle<int> box, float x)
{
    auto* parameter = audioProcessor.parameters.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    // An 8 px dead margin at each side reaches the ends of the range.
    const float span = (float) std::max (box.getWidth() - 16, 1);
    const float v = juce::jlimit (0.0f, 1.0f, (x - (float) (box.getX() + 8)) / span);
    parameter->setValueNotifyingHost (v);
}

void NewProjectAudioProcessorEditor::setVelocityCurveFromMouse (juce::Point<float> p)
{
    if (velocityPanelBounds.getWidth() < 1 || velocityPanelBounds.getHeight() < 1)
        return;

    auto* curve = audioProcessor.parameters.getParameter (velocityCurveID);

    if (curve == nullptr)
        return;

    // Top edge +1, middle 0, bottom edge -1; the horizontal position plays no part.
    const float height = (float) std::max (velocityPanelBounds.getHeight(), 1);
    const float d = juce::jlimit (0.0f, 1.0f, 1.0f - (p.y - (float) velocityPanelBounds.getY()) / height);
    const float value = 2.0f * d - 1.0f;
    curve->setValueNotifyingHost (curve->getNormalisableRange().convertTo0to1 (value));
}

void NewProjectAudioProcessorEditor::toggleSelectedKnob (AnimatedKnobSlider* knob)
{
    selectedKnob = selectedKnob == knob ? nullptr : knob;
}

void NewProjectAudioProcessorEditor::levelingKnobClicked (AnimatedKnobSlider& knob)
{
    toggleSelectedKnob (&knob);
}
