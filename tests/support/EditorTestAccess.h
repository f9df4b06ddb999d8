/*
 * Gathers pointers to private members of the editor and of the sample browser in one class. Tests
 * use them to read and drive the editor's controls, layout rectangles, display state and
 * operations without those members being public. Each constant is a static constexpr pointer to
 * member with a deduced type. A renamed or removed member therefore stops the tests from
 * compiling, and a changed member type changes the constant's type along with it. Taking these
 * addresses compiles only where the editor and browser give this class access.
 */
#pragma once

#include "PluginEditor.h"

/** Reaches the editor's private members from tests: each name is a pointer to member,
    used as (editor.*EditorTestAccess::name) or (editor.*EditorTestAccess::name) (args...). */
class EditorTestAccess
{
public:
    using E = NewProjectAudioProcessorEditor;

    // Controls
    static constexpr auto detailKnob = &E::detailKnob;
    // Applied to an editor, each constant yields a reference to that editor's own member, so tests
    // see and change the live object.
    static constexpr auto sensitivityKnob = &E::sensitivityKnob;
    static constexpr auto retriggerKnob = &E::retriggerKnob;
    static constexpr auto levelingKnob = &E::levelingKnob;
    static constexpr auto mixKnob = &E::mixKnob;
    static constexpr auto outputKnob = &E::outputKnob;
    static constexpr auto detailCaption = &E::detailCaption;
    static constexpr auto sensitivityCaption = &E::sensitivityCaption;
    static constexpr auto retriggerCaption = &E::retriggerCaption;
    static constexpr auto levelingCaption = &E::levelingCaption;
    static constexpr auto mixCaption = &E::mixCaption;
    static constexpr auto outputCaption = &E::outputCaption;

    // Layout
    static constexpr auto detailViewBounds = &E::detailViewBounds;
    static constexpr auto gridBounds = &E::gridBounds;
    static constexpr auto velocityPanelBounds = &E::velocityPanelBounds;
    static constexpr auto settingsPanelBounds = &E::settingsPanelBounds;
    static constexpr auto rrModeBox = &E::rrModeBox;
    static constexpr auto rrResetBox = &E::rrResetBox;
    static constexpr auto hpfBox = &E::hpfBox;
    static constexpr auto lpfBox = &E::lpfBox;
    static constexpr auto phaseBox = &E::phaseBox;
    static constexpr auto onsetPreviewBox = &E::onsetPreviewBox;
    static constexpr auto overlayBounds = &E::overlayBounds;
    static constexpr auto meterBounds = &E::meterBounds;

    // Display state
    static constexpr auto layerGrid = &E::layerGrid;
    static constexpr auto onsetPreview = &E::onsetPreview;
    static constexpr auto onsetPreviewCount = &E::onsetPreviewCount;
    static constexpr auto backgroundImage = &E::backgroundImage;
    static constexpr auto logoImage = &E::logoImage;
    static constexpr auto selectedKnob = &E::selectedKnob;
    static constexpr auto levellingAlpha = &E::levellingAlpha;
    static constexpr auto lastNumLayers = &E::lastNumLayers;
    static constexpr auto lastMaxSamplesPerLayer = &E::lastMaxSamplesPerLayer;
    static constexpr auto velocityDrag = &E::velocityDrag;
    static constexpr auto lastVelocityCurve = &E::lastVelocityCurve;
    static constexpr auto filterDrag = &E::filterDrag;
    static constexpr auto aboutOpen = &E::aboutOpen;
    static constexpr auto aboutAlpha = &E::aboutAlpha;

    // Operations
    static constexpr auto findSettingsBoxAt = &E::findSettingsBoxAt;
    // Member functions are called as (editor.*EditorTestAccess::name) (args...), with the
    // arguments and return type the editor declares. An overloaded name could not be deduced by
    // auto here.
    static constexpr auto cycleChoiceParameter = &E::cycleChoiceParameter;
    static constexpr auto setParameterFromBoxX = &E::setParameterFromBoxX;
    static constexpr auto setVelocityCurveFromMouse = &E::setVelocityCurveFromMouse;
    static constexpr auto toggleSelectedKnob = &E::toggleSelectedKnob;
    static constexpr auto levelMeters = &E::levelMeters;
    static constexpr auto detectionDisplay = &E::detectionDisplay;

    // The sample browser's insides: the path label it never shows, and its guard while it
    // rebuilds the columns.
    static constexpr auto browserPathLabel = &corvane::SampleBrowser::browserPathLabel;
    // These two apply to a corvane::SampleBrowser object, not to the editor.
    static constexpr auto updatingColumns = &corvane::SampleBrowser::updatingColumns;
};
