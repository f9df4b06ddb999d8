#include "PluginEditor.h"

#include <algorithm>
#include <set>

int NewProjectAudioProcessorEditor::SampleBrowserColumnModel::getNumRows() { return owner.getBrowserRowCount (columnIndex); }
void NewProjectAudioProcessorEditor::SampleBrowserColumnModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) { owner.paintBrowserRow (columnIndex, row, g, width, height, selected); }
void NewProjectAudioProcessorEditor::SampleBrowserColumnModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&) { owner.browserRowChosen (columnIndex, row, true); }
void NewProjectAudioProcessorEditor::SampleBrowserColumnModel::selectedRowsChanged (int lastRowSelected) { owner.browserRowChosen (columnIndex, lastRowSelected, false); }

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

juce::File homeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File rootFolder()
{
    return juce::File ("/");
}

/** The rows of one column: its sub-folders, then its supported audio files, each sorted. */
juce::Array<juce::File> listFolder (const juce::File& folder)
{
    juce::Array<juce::File> folders, files;

    if (samePath (folder, rootFolder()))
    {
        // The root shows only the usual top-level folders, never its own clutter. Linux keeps
        // the users' folders and mounted volumes under other names, listed after the usual ones,
        // or a first opening at the root would show an empty column there.
       #if JUCE_LINUX
        for (auto* name : { "Applications", "Library", "System", "Users", "home", "media", "mnt" })
       #else
        for (auto* name : { "Applications", "Library", "System", "Users" })
       #endif
        {
            const auto child = folder.getChildFile (name);

            if (child.isDirectory())
                folders.add (child);
        }
    }
    else if (folder.isDirectory()) // the framework's iterator would list "/" for an empty path
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto child = entry.getFile();

            if (NewProjectAudioProcessorEditor::isHiddenFile (child))
                continue;

            if (child.isDirectory())
                folders.add (child);
            else if (NewProjectAudioProcessorEditor::isSupportedAudioFile (child))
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
void NewProjectAudioProcessorEditor::openSampleBrowser()
{
    auto fallback = rootFolder();

    if (! fallback.isDirectory())
        fallback = homeFolder().isDirectory() ? homeFolder() : juce::File();

    const juce::File current (currentDirectory);
    const auto start = current.isDirectory() ? current : fallback;

    aboutOpen = false;
    browserOpen = true;
    browserHistory.clear();

    navigateBrowserTo (start, false);
    layoutSampleBrowser();

    browserTitleLabel.setVisible (true);
    browserPathLabel.setVisible (false);

    for (auto* b : { &browserBackButton, &browserUpButton, &browserHomeButton, &browserLoadButton, &browserCancelButton })
        b->setVisible (true);

    for (auto& list : columnLists)
        if (list != nullptr)
            list->setVisible (true);

    if (columnLists[0] != nullptr)
        columnLists[0]->grabKeyboardFocus();

    repaint (overlayBounds.getIntersection (getLocalBounds()));
}

void NewProjectAudioProcessorEditor::closeSampleBrowser (bool load)
{
    if (load)
    {
        juce::Array<juce::File> chosen;
        std::set<juce::String, PathLess> seen;

        for (int c = 0; c < numBrowserColumns; ++c)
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

                    if (isSupportedAudioFile (entry) && seen.insert (entry.getFullPathName()).second)
                        chosen.add (entry);
                }
            }
        }

        if (chosen.isEmpty() && isSupportedAudioFile (juce::File (selectedFile)))
            chosen.add (juce::File (selectedFile));

        if (! chosen.isEmpty() && audioProcessor.loadSampleFiles (chosen))
        {
            statusLabel.setText (audioProcessor.getSampleStatusText(), juce::dontSendNotification);
            audioProcessor.setLastDirectory (chosen.getFirst().getParentDirectory());
        }
    }

    browserOpen = false;
    repaint (overlayBounds.getIntersection (getLocalBounds()));
}

void NewProjectAudioProcessorEditor::navigateBrowserTo (const juce::File& folder, bool addToHistory)
{
    if (! folder.isDirectory())
        return;

    const juce::File current (currentDirectory);

    if (addToHistory && current.isDirectory() && ! samePath (current, folder))
        browserHistory.add (currentDirectory);

    currentDirectory = folder.getFullPathName();
    refreshBrowserColumns();
}

void NewProjectAudioProcessorEditor::refreshBrowserColumns()
{
    auto dir = juce::File (currentDirectory);

    if (! dir.isDirectory())
        dir = homeFolder();

    // From the top of the file system down to the current folder; the top is its own parent.
    juce::Array<juce::File> chain;

    while (dir.isDirectory())
    {
        chain.insert (0, dir);
        const auto parent = dir.getParentDirectory();

        if (samePath (parent, dir))
            break;

        dir = parent;
    }

    if (chain.isEmpty())
        chain.add (homeFolder());

    const int size = chain.size();
    const int start = juce::jmax (size - numBrowserColumns, 0);
    const juce::File chosenFile (selectedFile);

    updatingColumns = true;

    for (int c = 0; c < numBrowserColumns; ++c)
    {
        auto& entries = columnEntries[(size_t) c];
        auto* list = columnLists[(size_t) c].get();
        entries.clearQuick();
        columnSelectedRows[c] = -1;

        if (start + c >= size)
        {
            if (list != nullptr)
            {
                list->updateContent();
                list->deselectAllRows();
                list->repaint();
            }

            continue;
        }

        const auto& folder = chain.getReference (start + c);
        entries = listFolder (folder);

        int row = -1;

        if (start + c + 1 < size)
            row = findFirstEqual (entries, chain.getReference (start + c + 1));
        else if (selectedFile.isNotEmpty() && chosenFile.existsAsFile() && samePath (chosenFile.getParentDirectory(), folder))
            row = findFirstEqual (entries, chosenFile);

        columnSelectedRows[c] = row;

        if (list != nullptr)
        {
            list->updateContent();
            list->deselectAllRows();

            if (row >= 0)
                list->selectRow (row);

            list->repaint();
        }
    }

    updatingColumns = false;
    browserPathLabel.setText ({}, juce::dontSendNotification);
}

void NewProjectAudioProcessorEditor::browserRowChosen (int column, int row, bool isDoubleClick)
{
    if (updatingColumns || ! juce::isPositiveAndBelow (column, numBrowserColumns)
        || row >= columnEntries[(size_t) column].size() || row < 0)
        return;

    columnSelectedRows[column] = row;
    const auto entry = columnEntries[(size_t) column][row]; // a copy: navigation rewrites the entries

    if (entry.isDirectory())
    {
        selectedFile.clear();
        navigateBrowserTo (entry, true);
    }
    else if (isSupportedAudioFile (entry))
    {
        selectedFile = entry.getFullPathName();
        browserPathLabel.setText (selectedFile, juce::dontSendNotification);

        if (isDoubleClick)
            closeSampleBrowser (true);
    }
}

int NewProjectAudioProcessorEditor::getBrowserRowCount (int column) const
{
    return juce::isPositiveAndBelow (column, numBrowserColumns) ? columnEntries[(size_t) column].size() : 0;
}

void NewProjectAudioProcessorEditor::paintBrowserRow (int column, int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (column, numBrowserColumns)
        || ! juce::isPositiveAndBelow (row, columnEntries[(size_t) column].size()))
        return;

    const auto& entry = columnEntries[(size_t) column].getReference (row);
    const auto w = (float) width;
    const auto h = (float) height;
    const bool isFolder = entry.isDirectory(); // asked now: the entries hold only paths
    juce::Colour textColour;

    if (rowIsSelected)
    {
        g.setColour (juce::Colour (0x3ae4f2ffu));
        g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 3.0f);
        textColour = juce::Colour (0xff1b1f23u);
    }
    else
    {
        textColour = juce::Colour (isFolder ? 0xffd8e3edu : 0xfff6f1e2u);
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

void NewProjectAudioProcessorEditor::layoutSampleBrowser()
{
    if (browserBounds.getWidth() < 1 || browserBounds.getHeight() < 1)
        return;

    auto area = browserBounds.reduced (8);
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

    for (int c = 0; c < numBrowserColumns; ++c)
    {
        if (columnLists[(size_t) c] == nullptr)
            continue;

        columnLists[(size_t) c]->setBounds (area.removeFromLeft (columnWidth));

        if (c < numBrowserColumns - 1)
            area.removeFromLeft (4);
    }
}

//==============================================================================
void NewProjectAudioProcessorEditor::browserBackClicked()
{
    if (browserHistory.isEmpty())
        return;

    const auto previous = browserHistory[browserHistory.size() - 1];
    browserHistory.remove (browserHistory.size() - 1);
    navigateBrowserTo (juce::File (previous), false);
}

void NewProjectAudioProcessorEditor::browserUpClicked()
{
    const juce::File current (currentDirectory);

    if (current.isDirectory())
        navigateBrowserTo (current.getParentDirectory(), true);
}

void NewProjectAudioProcessorEditor::browserHomeClicked()
{
    // No home folder gives an empty path, which navigation refuses.
    navigateBrowserTo (homeFolder(), true);
}

void NewProjectAudioProcessorEditor::browserLoadClicked() { closeSampleBrowser (true); }
void NewProjectAudioProcessorEditor::browserCancelClicked() { closeSampleBrowser (false); }

//==============================================================================
bool NewProjectAudioProcessorEditor::isSupportedAudioFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    const auto extension = file.getFileExtension().toLowerCase();

    for (auto* supported : { ".wav", ".aif", ".aiff", ".flac", ".mp3" })
        if (extension == supported)
            return true;

    return false;
}

bool NewProjectAudioProcessorEditor::isHiddenFile (const juce::File& file)
{
    return file.getFileName().startsWithChar ('.');
}
