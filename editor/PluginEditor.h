#pragma once

#include "DetectionDisplay.h"
#include "GridGeometry.h"
#include "LayerGrid.h"
#include "LevelMeters.h"
#include "Palette.h"
#include "ParameterReads.h"
#include "PluginProcessor.h"
#include "SampleBrowser.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

/** The plug-in's window: knobs, layer grid, velocity and settings panels, detection display,
    meters, About overlay and sample browser. Everything here runs on the message thread; the
    engine is only polled, through its editor feeds, by an 8 ms timer. */
class NewProjectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::Timer
{
public:
    using HitHistoryFrame = corvane::HitHistoryFrame;
    using LayerInfo = corvane::LayerInfo;

    //==============================================================================
    using GridGeometry = corvane::GridGeometry;
    static GridGeometry computeGridGeometry (juce::Rectangle<int> grid) { return corvane::computeGridGeometry (grid); }

    //==============================================================================
    /** A rotary slider with hover/selection amounts for its look-and-feel, and a click
        callback for a press released without a drag. */
    class AnimatedKnobSlider : public juce::Slider
    {
    public:
        AnimatedKnobSlider() = default;
        ~AnimatedKnobSlider() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        float hoverAmount = 0.0f;
        float selectAmount = 0.0f;
        std::function<void (AnimatedKnobSlider&)> onClick;
        bool clickPending = false;
    };

    class KnobLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    };

    class ControlButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    //==============================================================================
    explicit NewProjectAudioProcessorEditor (NewProjectAudioProcessor&);
    ~NewProjectAudioProcessorEditor() override;

    /** The processor's window builder (NewProjectAudioProcessor::setEditorBuilder). */
    static juce::AudioProcessorEditor* createFor (NewProjectAudioProcessor& processor);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    //==============================================================================
    // Embedded images and pure layout helpers (no editor state)
    static const char* findEmbeddedResource (const char* name, int& size);
    static juce::Image loadImageFromMemory (const void* data, int size);
    static juce::Image halfSizeImage (const juce::Image& image);
    static void setupKnob (juce::Slider& knob);
    static void setupKnobCaption (juce::Label& caption, const juce::String& text);
    static juce::Rectangle<int> getVelocityPanelBounds (juce::Rectangle<int> grid);

    using SampleBrowser = corvane::SampleBrowser;

private:
    friend class EditorTestAccess;

    //==============================================================================
    // Timer: one tick is these steps, in this order
    void timerCallback() override;
    void stepMeters (const corvane::ShownParameters& shown);
    bool drainHitHistory (LayerInfo info, int drained); // true when a voice lit a grid cell
    void followLayerCount (LayerInfo info);
    void followVelocityCurve (const corvane::ShownParameters& shown);
    void stepKnobAnimations();
    void stepOverlayFades();
    void animateKnobHover (AnimatedKnobSlider& knob);
    void animateKnobSelection (AnimatedKnobSlider& knob);
    void repaintClipped (juce::Rectangle<int> area);

    using ShownParameters = corvane::ShownParameters;
    ShownParameters readShownParameters() const;
    void followDetectionDisplay (const ShownParameters& shown, int drained, bool ringWasUniform);
    void followOnsetPreview (const ShownParameters& shown);

    /** One knob of the row, with its caption and its parameter (knobColumns, beside the knobs). */
    struct KnobColumn
    {
        AnimatedKnobSlider NewProjectAudioProcessorEditor::*knob;
        juce::Label NewProjectAudioProcessorEditor::*caption;
        const char* captionText;
        corvane::Parameter parameter;
    };

    //==============================================================================
    // Mouse: mouseDown hands a press to the first part whose hit test takes it
    void pressWithBrowserOpen (const juce::MouseEvent& e);
    void closeAbout();
    bool isOnLogo (const juce::MouseEvent& e) const;
    void openAbout();
    bool findSettingsBoxAt (juce::Point<int> p, juce::Rectangle<int>& box) const;
    void pressSettingsBox (juce::Rectangle<int> box, const juce::MouseEvent& e);
    bool isInVelocityPanel (juce::Point<int> p) const;
    void pressVelocityPanel (const juce::MouseEvent& e);
    bool isInGrid (juce::Point<int> p) const;
    void pressGrid (const juce::MouseEvent& e);
    void cycleChoiceParameter (const juce::String& parameterID);
    void setParameterFromBoxX (const juce::String& parameterID, juce::Rectangle<int> box, float x);
    void setVelocityCurveFromMouse (juce::Point<float> p);
    void toggleSelectedKnob (AnimatedKnobSlider* knob);
    void levelingKnobClicked (AnimatedKnobSlider& knob);
    void endMouseDrags();
    void endKnobDrags();

    //==============================================================================
    // Painting: the main page's parts, in paint order, each given what it shows (shownParameters)
    float shownVelocityCurve() const;
    void drawLayerGrid (juce::Graphics& g, juce::Rectangle<int> bounds);
    void drawVelocityPanel (juce::Graphics& g, juce::Rectangle<int> bounds);
    void drawSettingsPanel (juce::Graphics& g, juce::Rectangle<int> bounds);
    void drawDetectionDisplay (juce::Graphics& g, juce::Rectangle<int> bounds);

    //==============================================================================
    // Sample browser: the window opens it, and acts on what it reports when it closes
    void openSampleBrowser();
    void sampleBrowserClosed (const SampleBrowser::Closed& closed);

    //==============================================================================
    // Members, in the order they are built (and released in reverse)
    NewProjectAudioProcessor& audioProcessor;
    const corvane::ParameterReads parameterReads { audioProcessor.parameters };

    AnimatedKnobSlider detailKnob, sensitivityKnob, retriggerKnob, levelingKnob, mixKnob, outputKnob;
    juce::Label detailCaption, sensitivityCaption, retriggerCaption, levelingCaption, mixCaption, outputCaption;

    /** The knobs, left to right: the one list that building, laying out, animating and closing
        the window walk; the row is as long as this list. */
    static constexpr KnobColumn knobColumns[] = {
        { &NewProjectAudioProcessorEditor::detailKnob, &NewProjectAudioProcessorEditor::detailCaption, "DETAIL", corvane::Parameter::detail },
        { &NewProjectAudioProcessorEditor::sensitivityKnob, &NewProjectAudioProcessorEditor::sensitivityCaption, "DEPTH", corvane::Parameter::sensitivity },
        { &NewProjectAudioProcessorEditor::retriggerKnob, &NewProjectAudioProcessorEditor::retriggerCaption, "HOLD", corvane::Parameter::retrigger },
        { &NewProjectAudioProcessorEditor::levelingKnob, &NewProjectAudioProcessorEditor::levelingCaption, "LEVELING", corvane::Parameter::leveling },
        { &NewProjectAudioProcessorEditor::mixKnob, &NewProjectAudioProcessorEditor::mixCaption, "MIX", corvane::Parameter::mix },
        { &NewProjectAudioProcessorEditor::outputKnob, &NewProjectAudioProcessorEditor::outputCaption, "OUTPUT", corvane::Parameter::output },
    };
    static constexpr int knobCount = (int) std::size (knobColumns);

    juce::TextButton loadSampleButton { "Load Sample" };
    juce::TextButton bypassButton { "Bypass" };
    juce::TextButton phaseButton;
    juce::Label statusLabel;

    // Declared after the controls they bind, so they let go first.
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, knobCount> sliderAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> phaseAttachment, bypassAttachment;

    juce::Rectangle<int> detailViewBounds, gridBounds, velocityPanelBounds, settingsPanelBounds, rrModeBox, rrResetBox,
        hpfBox, lpfBox, phaseBox, onsetPreviewBox, overlayBounds, meterBounds;

    using LayerGrid = corvane::LayerGrid;
    static constexpr int gridColumns = LayerGrid::columns;
    static constexpr int gridRows = LayerGrid::rows;
    static constexpr int maxFramesPerTick = 512;
    static constexpr int onsetPreviewPoints = 256;

    LayerGrid layerGrid;
    using DetectionDisplay = corvane::DetectionDisplay;
    DetectionDisplay detectionDisplay;
    ShownParameters shownParameters; // the latest tick's read: what paint draws
    HitHistoryFrame frameScratch[maxFramesPerTick] {};
    float onsetPreview[onsetPreviewPoints] {};
    int onsetPreviewCount = 0;

    juce::Image backgroundImage;
    juce::Image logoImage;
    int logoX = 38, logoY = 17;

    // Declared after every component that uses them: the destructor takes them off first.
    KnobLookAndFeel knobLookAndFeel;
    ControlButtonLookAndFeel controlButtonLookAndFeel;

    // After the look-and-feel its buttons use, so it goes first.
    SampleBrowser sampleBrowser { controlButtonLookAndFeel };

    AnimatedKnobSlider* selectedKnob = nullptr;
    float levellingAlpha = 0.0f;
    int lastNumLayers = 0, lastMaxSamplesPerLayer = 0;
    bool velocityDrag = false;
    float lastVelocityCurve = 0.0f;
    int filterDrag = 0; // 0 none, 1 "inputHPF", 2 "inputLPF"
    bool aboutOpen = false;
    float aboutAlpha = 0.0f;
    using LevelMeters = corvane::LevelMeters;
    LevelMeters levelMeters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessorEditor)
};
