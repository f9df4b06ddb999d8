#include "PluginEditor.h"

#include <BinaryData.h>

#include <cstring>

namespace
{
constexpr int fallbackWidth = 860;
constexpr int fallbackHeight = 420;

namespace palette = corvane::palette;

// The framework's PNG reader ignores short reads, so libpng runs on with stale bytes and can
// spin for minutes on a cut file. A PNG whose chunks run past the data, or that ends before
// its IEND chunk, is refused before it reaches the decoder.
bool isCutPng (const juce::uint8* bytes, int size)
{
    static constexpr juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    if (size < 8 || std::memcmp (bytes, signature, 8) != 0)
        return false;

    for (juce::int64 pos = 8; pos + 12 <= size;)
    {
        const auto length = (juce::int64) juce::ByteOrder::bigEndianInt (bytes + pos);

        if (length > 0x7fffffff || pos + 12 + length > size)
            return true;

        if (std::memcmp (bytes + pos + 4, "IEND", 4) == 0)
            return false;

        pos += 12 + length;
    }

    return true;
}
} // namespace

//==============================================================================
NewProjectAudioProcessorEditor::NewProjectAudioProcessorEditor (NewProjectAudioProcessor& p) :
    AudioProcessorEditor (p), audioProcessor (p)
{
    // paint() covers every pixel.
    setOpaque (true);

    {
        int size = 0;
        const auto* data = findEmbeddedResource ("bg_main2x_png", size);
        backgroundImage = halfSizeImage (loadImageFromMemory (data, size));
    }
    {
        // Kept at full resolution: drawn at half size so it stays sharp on 2x screens.
        int size = 0;
        const auto* data = findEmbeddedResource ("logo_main2x_png", size);
        logoImage = loadImageFromMemory (data, size);
    }

    for (const auto& column : knobColumns)
    {
        auto& knob = this->*column.knob;
        setupKnob (knob);
        knob.setLookAndFeel (&knobLookAndFeel);
        setupKnobCaption (this->*column.caption, column.captionText);
    }

    levelingKnob.onClick = [this] (AnimatedKnobSlider& knob) { levelingKnobClicked (knob); };

    // Captions first, so a knob lies above its caption where the two overlap.
    for (const auto& column : knobColumns)
        addAndMakeVisible (this->*column.caption);

    for (const auto& column : knobColumns)
        addAndMakeVisible (this->*column.knob);

    addAndMakeVisible (loadSampleButton);
    loadSampleButton.setButtonText ("LOAD SAMPLE");
    loadSampleButton.setClickingTogglesState (false);
    loadSampleButton.setLookAndFeel (&controlButtonLookAndFeel);

    addAndMakeVisible (bypassButton);
    bypassButton.setButtonText ("BYPASS");
    bypassButton.setClickingTogglesState (true);
    bypassButton.setLookAndFeel (&controlButtonLookAndFeel);

    // Shown all the time: its controls show while it fades in, and its panel lets presses through.
    addAndMakeVisible (sampleBrowser);
    sampleBrowser.onClosed = [this] (const SampleBrowser::Closed& closed) { sampleBrowserClosed (closed); };

    // Never visible (resized hides it): the PHASE box drawn in the settings panel is the control.
    // The toggle stays so that "phaseInvert" keeps a button attachment.
    addAndMakeVisible (phaseButton);
    phaseButton.setButtonText ({});
    phaseButton.setComponentID ("phaseButton");
    phaseButton.setClickingTogglesState (true);
    phaseButton.setToggleState (false, juce::dontSendNotification);
    phaseButton.setLookAndFeel (&controlButtonLookAndFeel);

    addAndMakeVisible (statusLabel);
    statusLabel.setComponentID ("statusLabel");
    statusLabel.setJustificationType (juce::Justification::centredRight);
    statusLabel.setColour (juce::Label::textColourId, palette::statusText);
    statusLabel.setFont (detailCaption.getFont());
    statusLabel.setText (audioProcessor.getSampleStatusText(), juce::dontSendNotification);

    auto& tree = audioProcessor.parameters;

    for (size_t i = 0; i < sliderAttachments.size(); ++i)
        sliderAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            tree, corvane::specOf (knobColumns[i].parameter).id, this->*knobColumns[i].knob);

    phaseAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, corvane::ParameterID::phaseInvert, phaseButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, corvane::ParameterID::bypass, bypassButton);

    // The window's first paint draws these; the timer repaints when they move from here.
    shownParameters = readShownParameters();

    loadSampleButton.onClick = [this] { openSampleBrowser(); };

    startTimer (8);

    if (backgroundImage.isValid())
        setSize (backgroundImage.getWidth(), backgroundImage.getHeight());
    else
        setSize (fallbackWidth, fallbackHeight);
}

juce::AudioProcessorEditor* NewProjectAudioProcessorEditor::createFor (NewProjectAudioProcessor& processor)
{
    return new NewProjectAudioProcessorEditor (processor);
}

NewProjectAudioProcessorEditor::~NewProjectAudioProcessorEditor()
{
    // A window closed in the middle of a drag still ends the host gesture that the drag began,
    // while the attachments that carry the knobs' gestures are still there.
    endKnobDrags();
    endMouseDrags();

    // The look-and-feels are members declared after these controls, so every control lets go
    // of them here, before any member is released.
    for (const auto& column : knobColumns)
        (this->*column.knob).setLookAndFeel (nullptr);

    juce::Component* const styledButtons[] = { &loadSampleButton, &bypassButton, &phaseButton };

    for (auto* c : styledButtons)
        c->setLookAndFeel (nullptr);
}

//==============================================================================
void NewProjectAudioProcessorEditor::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    bypassButton.setBounds (W - 203, 24, 80, 23);
    loadSampleButton.setBounds (W - 117, 24, 80, 23);
    phaseButton.setBounds (W - 146, 24, 23, 23);
    phaseButton.setVisible (false);
    statusLabel.setBounds (W - 289, 46, 252, 16);

    gridBounds = { 0, 70, W, 66 };
    velocityPanelBounds = getVelocityPanelBounds (gridBounds);
    const int vx = velocityPanelBounds.getX();

    settingsPanelBounds = { vx + 130, gridBounds.getY() + 6, juce::jmax (W - vx - 136, 120), 54 };

    const int bw = juce::jmax ((settingsPanelBounds.getWidth() - 8) / 3, 30);
    const int bh = juce::jmax ((settingsPanelBounds.getHeight() - 4) / 2, 16);
    const int sx = settingsPanelBounds.getX();
    const int sy = settingsPanelBounds.getY();

    rrModeBox = { sx, sy, bw, bh };
    rrResetBox = { rrModeBox.getX() + bw + 4, sy, bw, bh };
    phaseBox = { rrResetBox.getX() + bw + 4, sy, bw, bh };
    hpfBox = { sx, rrModeBox.getBottom() + 4, bw, bh };
    lpfBox = { hpfBox.getX() + bw + 4, rrResetBox.getBottom() + 4, bw, bh };
    onsetPreviewBox = { lpfBox.getX() + bw + 4, phaseBox.getBottom() + 4, bw, bh };

    detailViewBounds = { 0, gridBounds.getBottom(), W, juce::jmax (H - 264, 1) };

    // getUnion ignores an empty rectangle (even its origin); with both empty it keeps the grid's.
    overlayBounds = gridBounds.getUnion (detailViewBounds);

    sampleBrowser.setPanelBounds (overlayBounds);

    const auto layoutKnobColumn = [H] (juce::Rectangle<int> column, juce::Label& caption, juce::Slider& knob) {
        knob.setBounds (column.getX() + column.getWidth() / 2 - 39, H - 107, 79, 79);
        caption.setBounds (column.getX(), H - 39, column.getWidth(), 24);
    };

    const int rowWidth = juce::jmax (W - 48, 0);
    const int cw = rowWidth / knobCount;
    juce::Rectangle<int> knobRow (24, H - 107, rowWidth, 107);

    for (const auto& column : knobColumns)
        layoutKnobColumn (knobRow.removeFromLeft (cw), this->*column.caption, this->*column.knob);

    const auto knob = outputKnob.getBounds();
    meterBounds = { juce::jmin (knob.getRight() + 10, W - 52), knob.getY() + knob.getHeight() / 2 - 54, 46, 108 };
}

//==============================================================================
void NewProjectAudioProcessorEditor::openSampleBrowser()
{
    aboutOpen = false;
    sampleBrowser.open();
    repaint (overlayBounds.getIntersection (getLocalBounds()));
}

void NewProjectAudioProcessorEditor::sampleBrowserClosed (const SampleBrowser::Closed& closed)
{
    const auto& chosen = closed.chosen;

    if (! chosen.isEmpty() && audioProcessor.loadSampleFiles (chosen))
    {
        statusLabel.setText (audioProcessor.getSampleStatusText(), juce::dontSendNotification);
        audioProcessor.setLastDirectory (chosen.getFirst().getParentDirectory());
    }
    else if (const int tried = chosen.size() + closed.gone.size(); tried > 0)
    {
        // The set loaded before stays, and so does everything a project keeps: only the
        // status line tells that this load came to nothing.
        const auto& named = chosen.isEmpty() ? closed.gone : chosen;
        statusLabel.setText (tried == 1 ? named.getFirst().getFileName() + " not loaded"
                                        : juce::String (tried) + " files not loaded",
                             juce::dontSendNotification);
    }

    repaint (overlayBounds.getIntersection (getLocalBounds()));
}

//==============================================================================
const char* NewProjectAudioProcessorEditor::findEmbeddedResource (const char* name, int& size)
{
    size = 0;

    // The generated lookup matches on a hash only, so the names are checked here first.
    if (name == nullptr || (std::strcmp (name, "bg_main2x_png") != 0 && std::strcmp (name, "logo_main2x_png") != 0))
        return nullptr;

    const char* data = BinaryData::getNamedResource (name, size);

    if (data == nullptr)
        size = 0;

    return data;
}

juce::Image NewProjectAudioProcessorEditor::loadImageFromMemory (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    if (isCutPng (static_cast<const juce::uint8*> (data), size))
        return {};

    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

juce::Image NewProjectAudioProcessorEditor::halfSizeImage (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    return image.rescaled (juce::jmax (image.getWidth() / 2, 1), juce::jmax (image.getHeight() / 2, 1),
                           juce::Graphics::highResamplingQuality);
}

void NewProjectAudioProcessorEditor::setupKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, palette::knobOutline);
    knob.setColour (juce::Slider::rotarySliderFillColourId, palette::gold);
    knob.setColour (juce::Slider::thumbColourId, palette::knobThumb);
}

void NewProjectAudioProcessorEditor::setupKnobCaption (juce::Label& caption, const juce::String& text)
{
    caption.setText (text, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, palette::knobCaption);

    // Two thirds of the label's own font (15 becomes 10); the framework limits the height.
    const auto font = caption.getFont();
    caption.setFont (font.withHeight (font.getHeight() / 1.5f));
}

juce::Rectangle<int> NewProjectAudioProcessorEditor::getVelocityPanelBounds (juce::Rectangle<int> grid)
{
    // The cells' right edge is a single-precision sum, rounded half to even.
    const auto g = computeGridGeometry (grid);
    const float right = g.area.getX() + g.area.getWidth();
    return { juce::roundToInt (right) + 12, grid.getY() + 6, 120, 54 };
}
