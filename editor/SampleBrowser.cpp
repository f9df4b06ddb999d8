#include "SampleBrowser.h"
#include "MainPagePainting.h"
#include "Opacity.h"
#include "Palette.h"

#include <algorithm>
#include <atomic>
#include <set>

namespace corvane
{
int SampleBrowser::ColumnModel::getNumRows() { return owner.getNumRows (columnIndex); }
void SampleBrowser::ColumnModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) { owner.paintRow (columnIndex, row, g, width, height, selected); }
void SampleBrowser::ColumnModel::listBoxItemClicked (int row, const juce::MouseEvent& e) { owner.rowClicked (columnIndex, row, e); }
void SampleBrowser::ColumnModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) { owner.rowDoubleClicked (columnIndex, row, e); }
void SampleBrowser::ColumnModel::selectedRowsChanged (int lastRowSelected) { owner.selectionChanged (columnIndex, lastRowSelected); }

namespace
{
// Paths compare character by character after upper-casing both, whatever the platform's own
// file-name rules: the browser sorts, matches and de-duplicates with this one order, so that
// "KickA" sorts before "Kick_2" (letters lie between digits and the underscore).
int comparePaths (const juce::String& a, const juce::String& b)
{
    auto pa = a.getCharPointer();
    auto pb = b.getCharPointer();

    for (;;)
    {
        const auto ca = (juce::uint32) juce::CharacterFunctions::toUpperCase (pa.getAndAdvance());
        const auto cb = (juce::uint32) juce::CharacterFunctions::toUpperCase (pb.getAndAdvance());

        if (ca != cb)
            return ca < cb ? -1 : 1; // the text that ended first (0) is the smaller

        if (ca == 0)
            return 0;
    }
}

bool samePath (const juce::File& a, const juce::File& b)
{
    return comparePaths (a.getFullPathName(), b.getFullPathName()) == 0;
}

struct PathLess
{
    bool operator() (const juce::String& a, const juce::String& b) const { return comparePaths (a, b) < 0; }
    bool operator() (const juce::File& a, const juce::File& b) const { return comparePaths (a.getFullPathName(), b.getFullPathName()) < 0; }
};

bool hasAudioFileExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    for (auto* supported : { ".wav", ".aif", ".aiff", ".flac", ".mp3" })
        if (extension == supported)
            return true;

    return false;
}

juce::File homeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File rootFolder()
{
    return juce::File ("/");
}

/** The rows of one column: its sub-folders, then its supported audio files, each sorted.
    Runs on a listing thread; a raised cancel flag ends it early with a partial list. */
juce::Array<juce::File> listFolder (const juce::File& folder, const std::atomic<bool>& cancelled)
{
    juce::Array<juce::File> folders, files;

    if (samePath (folder, rootFolder()))
    {
#if JUCE_LINUX
        // A disk can be mounted anywhere on Linux, so the root offers every top-level folder
        // that can be read; only names that begin with a dot stay out, as in any folder.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        {
            if (cancelled.load (std::memory_order_relaxed))
                break;

            const auto child = entry.getFile();

            if (! SampleBrowser::isHiddenFile (child) && entry.isDirectory() && child.hasReadAccess())
                folders.add (child);
        }
#else
        // The root shows only the usual top-level folders, never its own clutter.
        for (auto* name : { "Applications", "Library", "System", "Users" })
        {
            const auto child = folder.getChildFile (name);

            if (child.isDirectory())
                folders.add (child);
        }
#endif
    }
    else if (folder.isDirectory()) // the framework's iterator would list "/" for an empty path
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            if (cancelled.load (std::memory_order_relaxed))
                break;

            const auto child = entry.getFile();

            if (SampleBrowser::isHiddenFile (child))
                continue;

            // The iterator has already asked whether the child is a folder (following links, as
            // File::isDirectory does), so only audio files are asked about again.
            if (entry.isDirectory())
                folders.add (child);
            else if (SampleBrowser::isSupportedAudioFile (child))
                files.add (child);
        }
    }

    std::sort (folders.begin(), folders.end(), PathLess());
    std::sort (files.begin(), files.end(), PathLess());

    folders.addArray (files);
    return folders;
}

int findFirstEqual (const juce::Array<juce::File>& entries, const juce::File& target)
{
    for (int i = 0; i < entries.size(); ++i)
        if (samePath (entries.getReference (i), target))
            return i;

    return -1;
}
} // namespace

//==============================================================================
namespace
{
/** What a listing thread finds: the folder it resolved, the chain from the top of the file
    system down to it, and the listings that the message thread did not hold already. */
struct ListedView
{
    bool valid = false;           // the request resolved to an existing folder
    bool previousExisted = false; // the folder shown when the request was made still exists
    juce::File folder;
    juce::Array<juce::File> chain;
    std::vector<std::pair<juce::File, juce::Array<juce::File>>> listings;
};
} // namespace

struct SampleBrowser::View : ListedView
{
    int serial = 0;
    bool addToHistory = false;
};

namespace
{
// Listing threads alive in this process. A folder on a hung mount keeps its thread for as long
// as the mount hangs, so past this many new requests wait for one of their own to come back.
std::atomic<int> runningListings { 0 };
constexpr int maxRunningListings = 8;

const juce::Array<juce::File>* findListing (const std::vector<std::pair<juce::File, juce::Array<juce::File>>>& listings,
                                            const juce::File& folder)
{
    for (const auto& [listed, entries] : listings)
        if (samePath (listed, folder))
            return &entries;

    return nullptr;
}

/** Runs on a listing thread: resolves the folder, builds the chain and lists every shown level
    that the message thread does not hold, the deepest one always afresh. */
void buildView (ListedView& view, const std::function<juce::File()>& resolveFolder,
                const juce::File& previous, const juce::Array<juce::File>& held, const std::atomic<bool>& cancelled,
                int numColumns)
{
    const auto folder = resolveFolder != nullptr ? resolveFolder() : juce::File();

    if (! folder.isDirectory())
        return;

    view.valid = true;
    view.folder = folder;
    view.previousExisted = previous.isDirectory();

    // From the top of the file system down to the folder; the top is its own parent.
    auto dir = folder.isDirectory() ? folder : homeFolder();

    while (dir.isDirectory())
    {
        view.chain.insert (0, dir);
        const auto parent = dir.getParentDirectory();

        if (samePath (parent, dir))
            break;

        dir = parent;
    }

    if (view.chain.isEmpty())
        view.chain.add (homeFolder());

    const int size = view.chain.size();

    for (int i = juce::jmax (size - numColumns, 0); i < size && ! cancelled.load (std::memory_order_relaxed); ++i)
    {
        const auto& level = view.chain.getReference (i);
        bool isHeld = false;

        for (const auto& h : held)
            isHeld = isHeld || samePath (h, level);

        if (i == size - 1 || ! isHeld)
            view.listings.emplace_back (level, listFolder (level, cancelled));
    }
}
} // namespace

//==============================================================================
namespace
{
// The controls are hidden at or below this fade; the panel is drawn above 0.001.
constexpr float controlsVisibleAbove = 0.01f;
constexpr float panelDrawnAbove = 0.001f;

void setScrollBarColours (juce::Component& c)
{
    c.setColour (juce::ScrollBar::thumbColourId, palette::browserThumb);
    c.setColour (juce::ScrollBar::backgroundColourId, palette::browserShade);
    c.setColour (juce::ScrollBar::trackColourId, palette::browserTrack);
}
} // namespace

SampleBrowser::SampleBrowser (juce::LookAndFeel& buttonLookAndFeel)
{
    // Presses on the panel around the controls go to the window, which keeps the browser modal.
    setInterceptsMouseClicks (false, true);

    // The controls start hidden; setFade shows them while the browser is on screen.
    addChildComponent (browserTitleLabel);
    browserTitleLabel.setText ("LOAD SAMPLES", juce::dontSendNotification);
    browserTitleLabel.setJustificationType (juce::Justification::centredLeft);
    browserTitleLabel.setColour (juce::Label::textColourId, palette::browserText);
    browserTitleLabel.setFont (juce::Font (11.0f, juce::Font::bold));

    addChildComponent (browserPathLabel);
    browserPathLabel.setJustificationType (juce::Justification::centredLeft);
    browserPathLabel.setColour (juce::Label::textColourId, palette::browserText);
    browserPathLabel.setFont (juce::Font (9.0f, juce::Font::plain));

    const std::pair<juce::TextButton*, std::function<void()>> buttons[] = {
        { &browserLoadButton, [this] { close (true); } },
        { &browserCancelButton, [this] { close (false); } },
        { &browserBackButton, [this] { goBack(); } },
        { &browserUpButton, [this] { goUp(); } },
        { &browserHomeButton, [this] { goHome(); } },
    };

    for (const auto& [button, handler] : buttons)
    {
        addChildComponent (*button);
        button->setButtonText (button->getName());
        button->setLookAndFeel (&buttonLookAndFeel);
        button->onClick = handler;
    }

    for (int i = 0; i < numColumns; ++i)
    {
        columnModels[(size_t) i] = std::make_unique<ColumnModel> (*this, i);
        columnLists[(size_t) i] = std::make_unique<juce::ListBox> ("SampleBrowserColumn" + juce::String (i),
                                                                   columnModels[(size_t) i].get());
        auto& list = *columnLists[(size_t) i];
        addChildComponent (list);
        list.setRowHeight (19);
        list.setMultipleSelectionEnabled (true);
        list.setColour (juce::ListBox::backgroundColourId, palette::browserShade);
        list.setColour (juce::ListBox::outlineColourId, palette::browserColumnOutline);
        list.setColour (juce::ListBox::textColourId, palette::browserText);
        setScrollBarColours (list);
        setScrollBarColours (list.getVerticalScrollBar());
        setScrollBarColours (list.getHorizontalScrollBar());
    }
}

SampleBrowser::~SampleBrowser()
{
    // A listing thread is never waited for (a hung mount could hold it for ever): it is told to
    // stop, and its result finds the browser gone.
    cancelListing();

    for (auto* button : { &browserLoadButton, &browserCancelButton, &browserBackButton, &browserUpButton, &browserHomeButton })
        button->setLookAndFeel (nullptr);
}

void SampleBrowser::setPanelBounds (juce::Rectangle<int> panelInParent)
{
    panelBounds = panelInParent;
    setBounds (panelBounds.expanded (1));
    resized(); // the controls' places depend on the panel's size only, which may not have changed
}

void SampleBrowser::paint (juce::Graphics& g)
{
    const auto b = juce::jlimit (0.0f, 1.0f, browserAlpha);

    if (b > panelDrawnAbove && panelBounds.getWidth() > 0 && panelBounds.getHeight() > 0)
    {
        const auto panel = (panelBounds - getPosition()).toFloat();
        g.setColour (palette::colour (palette::creamRgb, mainPage::browserFillAlpha (b)));
        g.fillRoundedRectangle (panel, 10.0f);
        g.setColour (fadedBy (palette::gold, b * 0.45f));
        g.drawRoundedRectangle (panel, 10.0f, 1.0f);
    }
}

void SampleBrowser::setFade (float alpha)
{
    browserAlpha = alpha;
    const bool visible = browserAlpha > controlsVisibleAbove;

    browserTitleLabel.setVisible (visible);
    browserPathLabel.setVisible (false); // the path is never shown
    browserTitleLabel.setAlpha (browserAlpha);

    for (auto* button : { &browserBackButton, &browserUpButton, &browserHomeButton, &browserLoadButton, &browserCancelButton })
    {
        button->setVisible (visible);
        button->setAlpha (browserAlpha);
    }

    for (auto& list : columnLists)
    {
        if (list != nullptr)
        {
            list->setVisible (visible);
            list->setAlpha (browserAlpha);
        }
    }

    if (! browserOpen && ! visible)
    {
        // clear() also frees the storage; on an already empty array it does nothing.
        for (auto& entries : columnEntries)
            entries.clear();

        browserHistory.clear();
    }
}

const juce::Array<juce::File>& SampleBrowser::getEntries (int column) const
{
    static const juce::Array<juce::File> none;
    return juce::isPositiveAndBelow (column, numColumns) ? columnEntries[(size_t) column] : none;
}

int SampleBrowser::getSelectedRow (int column) const
{
    return juce::isPositiveAndBelow (column, numColumns) ? columnSelectedRows[column] : -1;
}

void SampleBrowser::open()
{
    browserOpen = true;
    browserHistory.clear();

    // Every level is listed afresh for a new opening. The starting folder is the one shown
    // last when it still exists, else the root, else the home folder.
    listingCache.clear();
    const juce::File current (currentDirectory);
    requestView ([current] {
        for (const auto& candidate : { current, rootFolder(), homeFolder() })
            if (candidate.isDirectory())
                return candidate;

        return juce::File();
    },
                 false);

    resized();

    browserTitleLabel.setVisible (true);
    browserPathLabel.setVisible (false);

    for (auto* b : { &browserBackButton, &browserUpButton, &browserHomeButton, &browserLoadButton, &browserCancelButton })
        b->setVisible (true);

    for (auto& list : columnLists)
        if (list != nullptr)
            list->setVisible (true);

    if (columnLists[0] != nullptr)
        columnLists[0]->grabKeyboardFocus();
}

void SampleBrowser::close (bool load)
{
    Closed closed;
    closed.load = load;

    if (load)
    {
        // The selected audio files, in column order, each once; those that have gone since they
        // were listed are kept apart: nothing loads them, but a load that fails counts them.
        auto& chosen = closed.chosen;
        auto& gone = closed.gone;
        std::set<juce::String, PathLess> seen;

        for (int c = 0; c < numColumns; ++c)
        {
            if (columnLists[(size_t) c] == nullptr)
                continue;

            const auto& entries = columnEntries[(size_t) c];
            const auto rows = columnLists[(size_t) c]->getSelectedRows();

            for (const auto& range : rows.getRanges())
            {
                for (int row = juce::jmax (range.getStart(), 0); row < range.getEnd() && row < entries.size(); ++row)
                {
                    const auto& entry = entries.getReference (row);

                    if (! hasAudioFileExtension (entry) || entry.isDirectory() || ! seen.insert (entry.getFullPathName()).second)
                        continue;

                    (entry.existsAsFile() ? chosen : gone).add (entry);
                }
            }
        }

        if (chosen.isEmpty() && selectedFile.isNotEmpty())
        {
            const juce::File last (selectedFile);

            if (isSupportedAudioFile (last))
                chosen.add (last);
            else if (gone.isEmpty() && hasAudioFileExtension (last))
                gone.add (last);
        }
    }

    // A listing still under way is of no use to a closed browser.
    cancelListing();
    listingCache.clear();

    browserOpen = false;

    if (onClosed != nullptr)
        onClosed (closed);
}

void SampleBrowser::navigateTo (const juce::File& folder, bool addToHistory)
{
    // A path that is not an existing folder changes nothing; the listing thread finds out.
    requestView ([folder] { return folder; }, addToHistory);
}

void SampleBrowser::requestView (std::function<juce::File()> resolveFolder, bool addToHistory)
{
    // Only the newest request is shown: an older listing still running is told to stop.
    if (runningListingCancel != nullptr)
        runningListingCancel->store (true, std::memory_order_relaxed);

    runningListingCancel.reset();

    Request request { ++browserRequestSerial, std::move (resolveFolder), addToHistory };

    if (runningListings.load() >= maxRunningListings)
        queuedRequest = std::move (request);
    else
        launchListing (std::move (request));
}

void SampleBrowser::launchListing (Request request)
{
    queuedRequest.reset();

    auto cancelFlag = std::make_shared<std::atomic<bool>> (false);
    runningListingCancel = cancelFlag;

    juce::Array<juce::File> held;

    for (const auto& cached : listingCache)
        held.add (cached.first);

    std::weak_ptr<SampleBrowser*> weakToken = token;
    const juce::File previous (currentDirectory);
    const int serial = request.serial;

    runningListings.fetch_add (1);

    const bool launched = juce::Thread::launch (
        [weakToken, request = std::move (request), previous, held, cancelFlag] {
            auto view = std::make_shared<View>();
            view->serial = request.serial;
            view->addToHistory = request.addToHistory;
            buildView (*view, request.resolveFolder, previous, held, *cancelFlag, numColumns);

            runningListings.fetch_sub (1);

            // Back on the message thread, where the browser is also destroyed: a browser that
            // has gone leaves its token expired, and the result is dropped.
            juce::MessageManager::callAsync ([weakToken, view, cancelFlag] {
                if (auto browser = weakToken.lock())
                    (*browser)->viewArrived (*view, cancelFlag);
            });
        });

    if (! launched)
    {
        runningListings.fetch_sub (1);
        runningListingCancel.reset();

        if (serial == browserRequestSerial)
            browserAnsweredSerial = serial;
    }
}

void SampleBrowser::viewArrived (View& view, const std::shared_ptr<std::atomic<bool>>& cancelFlag)
{
    if (runningListingCancel == cancelFlag)
        runningListingCancel.reset();

    if (view.serial == browserRequestSerial && ! cancelFlag->load())
    {
        browserAnsweredSerial = view.serial;

        if (view.valid)
            showView (view);
    }

    if (queuedRequest.has_value() && runningListings.load() < maxRunningListings)
        launchListing (std::move (*queuedRequest));
}

void SampleBrowser::cancelListing()
{
    if (runningListingCancel != nullptr)
        runningListingCancel->store (true, std::memory_order_relaxed);

    runningListingCancel.reset();
    queuedRequest.reset();
    browserAnsweredSerial = ++browserRequestSerial;
    pendingBrowserChoice = {};
}

void SampleBrowser::showView (View& view)
{
    const juce::File previous (currentDirectory);

    if (view.addToHistory && view.previousExisted && ! samePath (previous, view.folder))
        browserHistory.add (currentDirectory);

    currentDirectory = view.folder.getFullPathName();

    const auto& chain = view.chain;
    const int size = chain.size();
    const int start = juce::jmax (size - numColumns, 0);
    const juce::File chosenFile (selectedFile);

    // The levels on show are kept, so the next step lists only the level it adds.
    std::vector<std::pair<juce::File, juce::Array<juce::File>>> shown;

    for (int i = start; i < size; ++i)
    {
        const auto& level = chain.getReference (i);
        const auto* listing = findListing (view.listings, level);

        if (listing == nullptr)
            listing = findListing (listingCache, level);

        shown.emplace_back (level, listing != nullptr ? *listing : juce::Array<juce::File>());
    }

    // A list keeps its scroll position through a change of rows, so a column that shows another
    // folder than before would open that folder part-way down, its first rows out of sight.
    const auto showsAnotherFolder = [this, &chain, start, size] (int c) {
        const bool wasShown = c < (int) listingCache.size();
        const bool isShown = start + c < size;

        if (wasShown != isShown)
            return true;

        return isShown && ! samePath (listingCache[(size_t) c].first, chain.getReference (start + c));
    };

    updatingColumns = true;

    for (int c = 0; c < numColumns; ++c)
    {
        auto& entries = columnEntries[(size_t) c];
        auto* list = columnLists[(size_t) c].get();
        entries.clearQuick();
        columnSelectedRows[c] = -1;
        const bool scrollToTop = showsAnotherFolder (c);

        if (start + c >= size)
        {
            if (list != nullptr)
            {
                list->updateContent();

                if (scrollToTop)
                    list->getViewport()->setViewPosition (0, 0);

                list->deselectAllRows();
                list->repaint();
            }

            continue;
        }

        const auto& folder = chain.getReference (start + c);
        entries = shown[(size_t) c].second;

        int row = -1;

        // The deepest level was listed just now, so a chosen file found in it exists.
        if (start + c + 1 < size)
            row = findFirstEqual (entries, chain.getReference (start + c + 1));
        else if (selectedFile.isNotEmpty() && samePath (chosenFile.getParentDirectory(), folder))
            row = findFirstEqual (entries, chosenFile);

        columnSelectedRows[c] = row;

        if (list != nullptr)
        {
            list->updateContent();

            if (scrollToTop)
                list->getViewport()->setViewPosition (0, 0);

            list->deselectAllRows();

            if (row >= 0)
                list->selectRow (row); // scrolls it into view

            list->repaint();
        }
    }

    updatingColumns = false;
    browserPathLabel.setText ({}, juce::dontSendNotification);

    listingCache = std::move (shown);
    ++browserViewSerial;
}

//==============================================================================
void SampleBrowser::selectionChanged (int column, int row)
{
    if (updatingColumns)
        return;

    pendingBrowserChoice = { column, row, ++browserChoiceSerial, browserViewSerial };

    // From a press, browserRowClicked acts on it first; from the keys, this message does.
    std::weak_ptr<SampleBrowser*> weakToken = token;
    juce::MessageManager::callAsync ([weakToken, serial = browserChoiceSerial] {
        if (auto browser = weakToken.lock())
            if ((*browser)->pendingBrowserChoice.serial == serial)
                (*browser)->applyPendingChoice();
    });
}

void SampleBrowser::applyPendingChoice()
{
    const auto choice = std::exchange (pendingBrowserChoice, {});

    // Rows name entries of the columns shown when they were chosen.
    if (choice.serial != 0 && choice.viewSerial == browserViewSerial)
        chooseRow (choice.column, choice.row, false);
}

void SampleBrowser::rowClicked (int column, int row, const juce::MouseEvent& e)
{
    if (e.getNumberOfClicks() <= 1)
        pressViewSerial = browserViewSerial;

    if (pressViewSerial != browserViewSerial)
    {
        // A repeated click whose first click led somewhere else: the row under the pointer now
        // shows an entry the user never aimed at, so the press changes nothing.
        pendingBrowserChoice = {};
        restoreSelection (column);
        return;
    }

    if (pendingBrowserChoice.serial != 0)
    {
        applyPendingChoice();
        return;
    }

    // A press on a row that was already selected changes no selection, yet a folder chosen
    // this way (the highlighted one of an ancestor column) still becomes the current folder.
    if (updatingColumns || ! juce::isPositiveAndBelow (column, numColumns)
        || ! juce::isPositiveAndBelow (row, columnEntries[(size_t) column].size()))
        return;

    if (const auto entry = columnEntries[(size_t) column][row]; entry.isDirectory())
        chooseRow (column, row, false);
}

void SampleBrowser::rowDoubleClicked (int column, int row, const juce::MouseEvent&)
{
    // Only a double click that began on the columns shown now picks its row.
    if (pressViewSerial == browserViewSerial)
        chooseRow (column, row, true);
}

void SampleBrowser::restoreSelection (int column)
{
    auto* list = juce::isPositiveAndBelow (column, numColumns) ? columnLists[(size_t) column].get() : nullptr;

    if (list == nullptr)
        return;

    updatingColumns = true;
    list->deselectAllRows();

    if (columnSelectedRows[column] >= 0)
        list->selectRow (columnSelectedRows[column]);

    updatingColumns = false;
}

void SampleBrowser::chooseRow (int column, int row, bool isDoubleClick)
{
    if (updatingColumns || ! juce::isPositiveAndBelow (column, numColumns)
        || row >= columnEntries[(size_t) column].size() || row < 0)
        return;

    columnSelectedRows[column] = row;
    const auto entry = columnEntries[(size_t) column][row]; // a copy: navigation rewrites the entries

    if (entry.isDirectory())
    {
        selectedFile.clear();
        navigateTo (entry, true);
    }
    else if (isSupportedAudioFile (entry))
    {
        selectedFile = entry.getFullPathName();
        browserPathLabel.setText (selectedFile, juce::dontSendNotification);

        if (isDoubleClick)
            close (true);
    }
}

int SampleBrowser::getNumRows (int column) const
{
    return juce::isPositiveAndBelow (column, numColumns) ? columnEntries[(size_t) column].size() : 0;
}

void SampleBrowser::paintRow (int column, int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (column, numColumns)
        || ! juce::isPositiveAndBelow (row, columnEntries[(size_t) column].size()))
        return;

    const auto& entry = columnEntries[(size_t) column].getReference (row);
    const auto w = (float) width;
    const auto h = (float) height;
    const bool isFolder = entry.isDirectory(); // asked now: the entries hold only paths
    juce::Colour textColour;

    if (rowIsSelected)
    {
        g.setColour (corvane::palette::browserSelectedRow);
        g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 3.0f);
        textColour = corvane::palette::browserSelectedText;
    }
    else
    {
        textColour = (isFolder ? corvane::palette::browserFolderText : corvane::palette::browserText);
    }

    auto label = entry.getFileName();

    if (label.isEmpty())
        label = "Macintosh HD";

    g.setColour (textColour);
    g.setFont (juce::Font (9.5f, juce::Font::plain));
    g.drawText (label, juce::Rectangle<float> (8.0f, 0.0f, w - 18.0f, h), juce::Justification::centredLeft, true);

    if (isFolder)
    {
        const auto mid = h * 0.5f;
        juce::Path chevron;
        chevron.startNewSubPath (w - 11.0f, mid - 3.5f);
        chevron.lineTo (w - 8.0f, mid);
        chevron.lineTo (w - 11.0f, mid + 3.5f);

        g.setColour (textColour.withAlpha (rowIsSelected ? 0.85f : 0.55f));
        g.strokePath (chevron, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void SampleBrowser::resized()
{
    if (panelBounds.getWidth() < 1 || panelBounds.getHeight() < 1)
        return;

    auto area = (panelBounds - getPosition()).reduced (8);
    auto header = area.removeFromTop (22);

    browserTitleLabel.setBounds (header.removeFromLeft (126));
    browserBackButton.setBounds (header.removeFromLeft (26));
    browserUpButton.setBounds (header.removeFromLeft (40));
    browserHomeButton.setBounds (header.removeFromLeft (52));
    browserCancelButton.setBounds (header.removeFromRight (92));
    header.removeFromRight (4);
    browserLoadButton.setBounds (header.removeFromRight (84));

    area.removeFromTop (6);
    const int columnWidth = juce::jmax ((area.getWidth() - 12) / 4, 64);

    for (int c = 0; c < numColumns; ++c)
    {
        if (columnLists[(size_t) c] == nullptr)
            continue;

        columnLists[(size_t) c]->setBounds (area.removeFromLeft (columnWidth));

        if (c < numColumns - 1)
            area.removeFromLeft (4);
    }
}

//==============================================================================
void SampleBrowser::goBack()
{
    if (browserHistory.isEmpty())
        return;

    const auto previous = browserHistory[browserHistory.size() - 1];
    browserHistory.remove (browserHistory.size() - 1);
    navigateTo (juce::File (previous), false);
}

void SampleBrowser::goUp()
{
    // Asked on the listing thread: a folder that has gone has no parent to go up to.
    const juce::File current (currentDirectory);
    requestView ([current] { return current.isDirectory() ? current.getParentDirectory() : juce::File(); }, true);
}

void SampleBrowser::goHome()
{
    // No home folder gives an empty path, which navigation refuses.
    navigateTo (homeFolder(), true);
}

//==============================================================================
bool SampleBrowser::isSupportedAudioFile (const juce::File& file)
{
    return file.existsAsFile() && hasAudioFileExtension (file);
}

bool SampleBrowser::isHiddenFile (const juce::File& file)
{
    return file.getFileName().startsWithChar ('.');
}
} // namespace corvane
