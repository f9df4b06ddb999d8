#pragma once

#include "DetectionDisplay.h"
#include "GridGeometry.h"
#include "LayerGrid.h"
#include "LevelMeters.h"
#include "Palette.h"
#include "ParameterReads.h"
#include "PluginProcessor.h"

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

    /** Forwards one browser column's list callbacks to the editor. */
    class SampleBrowserColumnModel : public juce::ListBoxModel
    {
    public:
        SampleBrowserColumnModel (NewProjectAudioProcessorEditor& ownerIn, int columnIndexIn) :
            owner (ownerIn), columnIndex (columnIndexIn) {}
        ~SampleBrowserColumnModel() override = default;

        int getNumRows() override;
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
        void selectedRowsChanged (int lastRowSelected) override;

        NewProjectAudioProcessorEditor& owner;
        int columnIndex;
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

    // Sample browser file rules (no editor state)
    static bool isSupportedAudioFile (const juce::File& file);
    static bool isHiddenFile (const juce::File& file);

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
    void showBrowserControlsAtFade();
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
    // Mouse
    bool findSettingsBoxAt (juce::Point<int> p, juce::Rectangle<int>& box) const;
    bool isInVelocityPanel (juce::Point<int> p) const;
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
    // Sample browser
    void openSampleBrowser();
    void closeSampleBrowser (bool load);
    void navigateBrowserTo (const juce::File& folder, bool addToHistory);
    void refreshBrowserColumns();
    void browserRowChosen (int column, int row, bool isDoubleClick);
    int getBrowserRowCount (int column) const;
    void paintBrowserRow (int column, int row, juce::Graphics& g, int width, int height, bool rowIsSelected);
    void layoutSampleBrowser();
    void browserBackClicked();
    void browserUpClicked();
    void browserHomeClicked();
    void browserLoadClicked();
    void browserCancelClicked();

    // Folders are listed off the message thread: a request resolves its folder and lists what
    // the columns need on a thread of its own, and the columns change when the result arrives.
    struct BrowserRequest
    {
        int serial = 0;
        std::function<juce::File()> resolveFolder; // runs on the listing thread
        bool addToHistory = false;
    };
    struct BrowserView;
    void requestBrowserView (std::function<juce::File()> resolveFolder, bool addToHistory);
    void launchBrowserListing (BrowserRequest request);
    void browserViewArrived (BrowserView& view, const std::shared_ptr<std::atomic<bool>>& cancelFlag);
    void showBrowserView (BrowserView& view);
    void cancelBrowserListing();
    bool isBrowserListingPending() const { return browserAnsweredSerial != browserRequestSerial; }

    // Row presses: the list reports a selection change before the press that caused it, so a
    // change waits for the press (or, from the keyboard, for the next message) to be acted on.
    void browserSelectionChanged (int column, int row);
    void browserRowClicked (int column, int row, const juce::MouseEvent& e);
    void browserRowDoubleClicked (int column, int row, const juce::MouseEvent& e);
    void applyPendingBrowserChoice();
    void restoreBrowserSelection (int column);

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

    juce::Label browserTitleLabel, browserPathLabel;
    juce::TextButton browserLoadButton { "LOAD" }, browserCancelButton { "CANCEL" }, browserBackButton { "<" },
        browserUpButton { "UP" }, browserHomeButton { "HOME" };

    static constexpr int numBrowserColumns = 4;
    std::array<std::unique_ptr<SampleBrowserColumnModel>, numBrowserColumns> columnModels;
    std::array<std::unique_ptr<juce::ListBox>, numBrowserColumns> columnLists;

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

    AnimatedKnobSlider* selectedKnob = nullptr;
    float levellingAlpha = 0.0f;
    int lastNumLayers = 0, lastMaxSamplesPerLayer = 0;
    bool velocityDrag = false;
    float lastVelocityCurve = 0.0f;
    int filterDrag = 0; // 0 none, 1 "inputHPF", 2 "inputLPF"
    bool aboutOpen = false;
    float aboutAlpha = 0.0f;
    bool browserOpen = false;
    float browserAlpha = 0.0f;
    juce::Rectangle<int> browserBounds;
    std::array<juce::Array<juce::File>, numBrowserColumns> columnEntries;
    int columnSelectedRows[numBrowserColumns] { -1, -1, -1, -1 };
    juce::String selectedFile;
    juce::StringArray browserHistory;
    juce::String currentDirectory;
    bool updatingColumns = false;
    int browserRequestSerial = 0, browserAnsweredSerial = 0;
    std::shared_ptr<std::atomic<bool>> runningListingCancel;
    std::optional<BrowserRequest> queuedBrowserRequest;
    std::vector<std::pair<juce::File, juce::Array<juce::File>>> browserListingCache; // the folders on show
    int browserViewSerial = 0;                                                       // changes whenever the columns are replaced
    int pressViewSerial = -1;                                                        // the view on which the latest run of clicks began
    struct PendingBrowserChoice
    {
        int column = -1, row = -1, serial = 0, viewSerial = 0;
    } pendingBrowserChoice;
    int browserChoiceSerial = 0;
    // Results and deferred choices hold only a weak reference to this: once the window has gone,
    // they are dropped.
    std::shared_ptr<NewProjectAudioProcessorEditor*> browserToken = std::make_shared<NewProjectAudioProcessorEditor*> (this);
    using LevelMeters = corvane::LevelMeters;
    LevelMeters levelMeters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessorEditor)
};
