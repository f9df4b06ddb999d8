#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class EditorTestAccess;

namespace corvane
{
/** The sample browser: a panel over the layer grid with four folder columns (the last four
    levels of the chain from the top of the file system down to the current folder), a header
    with <, UP, HOME, LOAD and CANCEL, and a history for <. It lists folders on threads of its
    own, keeps the listings on show, the history and the selection, and tells its owner one
    thing: that it closed, with the files to load.

    Message thread only (its listing threads hand their results back to it there). The panel
    itself never takes a press: a press on it that misses the controls reaches the window. */
class SampleBrowser : public juce::Component
{
public:
    static constexpr int numColumns = 4;

    /** What the owner acts on when the browser closes. */
    struct Closed
    {
        bool load = false;              // LOAD (or a double-clicked file), not CANCEL
        juce::Array<juce::File> chosen; // the audio files to load, in column order, each once
        juce::Array<juce::File> gone;   // chosen, but gone since they were listed: never loaded
    };

    /** The one report back: called once each time the browser closes. */
    std::function<void (const Closed&)> onClosed;

    /** The header's buttons are drawn by the window's button look-and-feel. */
    explicit SampleBrowser (juce::LookAndFeel& buttonLookAndFeel);
    ~SampleBrowser() override;

    //==============================================================================
    /** Opens at the folder shown last, else the root, else the home folder, every level listed
        afresh. */
    void open();

    /** Closes, handing the files selected in the columns (or else the file chosen last) to
        onClosed when load is set. */
    void close (bool load);

    bool isOpen() const noexcept { return browserOpen; }

    /** The overlay's opacity, which the window eases: the panel and the controls follow it, the
        controls hide at or below 0.01, and a closed browser that has faded out lets go of its
        listings and history. */
    void setFade (float alpha);
    float getFade() const noexcept { return browserAlpha; }

    /** The panel, in the parent's coordinates. The outline straddles the panel's edge, so the
        component reaches one pixel beyond it on every side. */
    void setPanelBounds (juce::Rectangle<int> panelInParent);
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }

    //==============================================================================
    // Navigation: what the header's buttons and the rows do
    void navigateTo (const juce::File& folder, bool addToHistory);
    void goBack();
    void goUp();
    void goHome();

    /** A row picked: a folder is walked into, an audio file becomes the chosen file (and a
        double-clicked one is loaded). Rows name entries of the columns on show. */
    void chooseRow (int column, int row, bool isDoubleClick);

    //==============================================================================
    // What it shows
    juce::String getCurrentFolder() const { return currentDirectory; }
    juce::String getChosenFile() const { return selectedFile; }
    /** The file a reopened browser selects when its folder is listed (the one chosen last). */
    void setChosenFile (const juce::String& path) { selectedFile = path; }
    const juce::StringArray& getHistory() const noexcept { return browserHistory; }
    const juce::Array<juce::File>& getEntries (int column) const;
    int getNumRows (int column) const;
    int getSelectedRow (int column) const; // the row leading down the chain, or the chosen file's; -1 for none
    juce::ListBox& getColumnList (int column) { return *columnLists[(size_t) juce::jlimit (0, numColumns - 1, column)]; }

    /** A listing asked for has not arrived yet (or a chosen row waits for its message). */
    bool isListingPending() const noexcept { return browserAnsweredSerial != browserRequestSerial; }
    bool isChoicePending() const noexcept { return pendingBrowserChoice.serial != 0; }
    /** Counts the times the columns were replaced by a listing. */
    int getViewCount() const noexcept { return browserViewSerial; }

    // File rules
    static bool isSupportedAudioFile (const juce::File& file);
    static bool isHiddenFile (const juce::File& file);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend class ::EditorTestAccess;

    /** Forwards one column's list callbacks to the browser. */
    class ColumnModel : public juce::ListBoxModel
    {
    public:
        ColumnModel (SampleBrowser& ownerIn, int columnIndexIn) :
            owner (ownerIn), columnIndex (columnIndexIn) {}

        int getNumRows() override;
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
        void selectedRowsChanged (int lastRowSelected) override;

    private:
        SampleBrowser& owner;
        int columnIndex;
    };

    void paintRow (int column, int row, juce::Graphics& g, int width, int height, bool rowIsSelected);

    // Folders are listed off the message thread: a request resolves its folder and lists what
    // the columns need on a thread of its own, and the columns change when the result arrives.
    struct Request
    {
        int serial = 0;
        std::function<juce::File()> resolveFolder; // runs on the listing thread
        bool addToHistory = false;
    };
    struct View;
    void requestView (std::function<juce::File()> resolveFolder, bool addToHistory);
    void launchListing (Request request);
    void viewArrived (View& view, const std::shared_ptr<std::atomic<bool>>& cancelFlag);
    void showView (View& view);
    void cancelListing();

    // Row presses: the list reports a selection change before the press that caused it, so a
    // change waits for the press (or, from the keyboard, for the next message) to be acted on.
    void selectionChanged (int column, int row);
    void rowClicked (int column, int row, const juce::MouseEvent& e);
    void rowDoubleClicked (int column, int row, const juce::MouseEvent& e);
    void applyPendingChoice();
    void restoreSelection (int column);

    //==============================================================================
    juce::Label browserTitleLabel, browserPathLabel;
    juce::TextButton browserLoadButton { "LOAD" }, browserCancelButton { "CANCEL" }, browserBackButton { "<" },
        browserUpButton { "UP" }, browserHomeButton { "HOME" };
    std::array<std::unique_ptr<ColumnModel>, numColumns> columnModels;
    std::array<std::unique_ptr<juce::ListBox>, numColumns> columnLists;

    juce::Rectangle<int> panelBounds; // in the parent's coordinates
    bool browserOpen = false;
    float browserAlpha = 0.0f;
    std::array<juce::Array<juce::File>, numColumns> columnEntries;
    int columnSelectedRows[numColumns] { -1, -1, -1, -1 };
    juce::String selectedFile;
    juce::StringArray browserHistory;
    juce::String currentDirectory;
    bool updatingColumns = false;
    int browserRequestSerial = 0, browserAnsweredSerial = 0;
    std::shared_ptr<std::atomic<bool>> runningListingCancel;
    std::optional<Request> queuedRequest;
    std::vector<std::pair<juce::File, juce::Array<juce::File>>> listingCache; // the folders on show
    int browserViewSerial = 0;                                                // changes whenever the columns are replaced
    int pressViewSerial = -1;                                                 // the view on which the latest run of clicks began
    struct PendingChoice
    {
        int column = -1, row = -1, serial = 0, viewSerial = 0;
    } pendingBrowserChoice;
    int browserChoiceSerial = 0;
    // Results and deferred choices hold only a weak reference to this: once the browser has
    // gone, they are dropped.
    std::shared_ptr<SampleBrowser*> token = std::make_shared<SampleBrowser*> (this);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBrowser)
};
} // namespace corvane
