#include "AudioFiles.h"
#include "EditorTestAccess.h"
#include "ProcessorHarness.h"
#include "WindowParts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using A = EditorTestAccess;
using E = NewProjectAudioProcessorEditor;
using Browser = corvane::SampleBrowser;

namespace
{
/** An editor with its browser columns, over a temporary folder tree. */
class SampleBrowser : public ::testing::Test
{
protected:
    SampleBrowser() :
        window (harness.processor().createEditor()),
        ed (dynamic_cast<E&> (*window)),
        browser (corvane::test::findPart<Browser> (ed))
    {
        browser.setPanelBounds ({ 0, 70, 700, 202 });

        // Listings arrive as messages, so these tests run the message loop; the window's timer
        // would then empty the columns of a browser that was never opened (its own tests cover that).
        ed.stopTimer();
    }

    juce::File folder (const juce::String& path) const
    {
        auto f = tree.file (path);
        f.createDirectory();
        return f;
    }

    juce::File emptyFile (const juce::String& path) const
    {
        auto f = tree.file (path);
        f.getParentDirectory().createDirectory();
        f.create();
        return f;
    }

    juce::File wav (const juce::String& path, float level) const
    {
        auto f = tree.file (path);
        f.getParentDirectory().createDirectory();
        corvane::test::writeAudioFile (f, corvane::test::constantBuffer (1, 256, level), 48000.0);
        return f;
    }

    /** Runs the message loop until the browser has shown the latest listing and acted on the
        latest selection (both arrive as messages). */
    void settle()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while ((browser.isListingPending() || browser.isChoicePending()) && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        ASSERT_FALSE (browser.isListingPending());
    }

    void go (const juce::File& f)
    {
        browser.navigateTo (f, false);
        settle();
    }

    void open()
    {
        corvane::test::click (ed, "LOAD SAMPLE");
        settle();
    }
    juce::Label& statusLine() { return corvane::test::findByID<juce::Label> (ed, "statusLabel"); }
    juce::Component& control (const char* text) { return corvane::test::findControl (browser, text); }
    juce::String current() const { return browser.getCurrentFolder(); }
    const juce::Array<juce::File>& entries (int c) const { return browser.getEntries (c); }
    juce::ListBox& list (int c) { return browser.getColumnList (c); }
    int selected (int c) const { return browser.getSelectedRow (c); }

    juce::StringArray names (int c) const
    {
        juce::StringArray s;

        for (auto& f : entries (c))
            s.add (f.getFileName());

        return s;
    }

    int rowOf (int c, const juce::String& name) const { return names (c).indexOf (name); }

    juce::StringArray loadedNames()
    {
        juce::StringArray s;

        for (auto& f : harness.processor().getLoadedFiles())
            s.add (f.getFileName());

        s.sort (true);
        return s;
    }

    corvane::test::ProcessorHarness harness { 48000.0 };
    std::unique_ptr<juce::AudioProcessorEditor> window;
    E& ed;
    Browser& browser;
    corvane::test::TempFolder tree;
};
} // namespace

TEST (SampleBrowserFiles, OffersOnlyExistingFilesWithTheFiveAudioExtensions)
{
    corvane::test::TempFolder t;

    struct Case
    {
        const char* name;
        bool isFolder;
        bool expected;
    };
    const Case cases[] = {
        { "a.wav", false, true },
        { "B.WAV", false, true },
        { "c.aif", false, true },
        { "d.AIFF", false, true },
        { "e.flac", false, true },
        { "f.Mp3", false, true },
        { "g.ogg", false, false },
        { "h.wav.txt", false, false },
        { "wav", false, false },
        { "dir.wav", true, false },
    };

    for (auto& c : cases)
    {
        auto f = t.file (c.name);
        c.isFolder ? (void) f.createDirectory() : (void) f.create();
        EXPECT_EQ (Browser::isSupportedAudioFile (f), c.expected) << c.name;
    }

    EXPECT_FALSE (Browser::isSupportedAudioFile (t.file ("missing.wav")));
    EXPECT_FALSE (Browser::isSupportedAudioFile (juce::File()));
    EXPECT_TRUE (Browser::isHiddenFile (t.file (".kick.wav")));
    EXPECT_FALSE (Browser::isHiddenFile (t.file ("kick.wav")));
}

TEST_F (SampleBrowser, ListsVisibleFoldersThenAudioFilesInUpperCaseOrder)
{
    const auto lib = folder ("lib");

    for (auto* d : { "zeta", "Alpha", "Kick2", "kick", "drums.wav", ".hidden" })
        folder (juce::String ("lib/") + d);

    for (auto* f : { "Kick_2.wav", "KickA.wav", "kick.WAV", "Kick2.aiff", "snare.flac", "hat.mp3", "tom.aif",
                     "loop.ogg", "notes.txt", "noext", ".secret.wav" })
        emptyFile (juce::String ("lib/") + f);

    go (lib);

    // A subfolder of the temp folder is at least four levels deep: it fills the last column.
    EXPECT_EQ (names (3).joinIntoString ("|"),
               "Alpha|drums.wav|kick|Kick2|zeta|hat.mp3|kick.WAV|Kick2.aiff|KickA.wav|Kick_2.wav|snare.flac|tom.aif");
    EXPECT_EQ (selected (3), -1);
    EXPECT_EQ (selected (2), rowOf (2, "lib"));
    EXPECT_TRUE (list (2).isRowSelected (rowOf (2, "lib")));
    EXPECT_EQ (browser.getNumRows (3), 12);
    EXPECT_EQ (browser.getNumRows (4), 0);
    EXPECT_EQ (browser.getNumRows (-1), 0);
}

TEST_F (SampleBrowser, ColumnsShowTheLastFourFoldersOfTheChainWithTheirChildrenSelected)
{
    const auto f4 = folder ("F1/F2/F3/F4");
    const auto kick = emptyFile ("F1/F2/F3/F4/kick.wav");
    emptyFile ("F1/F2/F3/F4/aaa.wav");
    browser.setChosenFile (kick.getFullPathName());

    go (f4);

    const char* expectedSelection[] = { "F2", "F3", "F4", "kick.wav" };

    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ (entries (c).isEmpty(), false);
        EXPECT_EQ (selected (c), rowOf (c, expectedSelection[c])) << c;
        EXPECT_EQ (list (c).getNumSelectedRows(), 1) << c;
        EXPECT_TRUE (list (c).isRowSelected (selected (c))) << c;
    }

    // A hidden folder in the chain is not listed, so its parent's column selects nothing.
    const auto hidden = folder ("F1/.cache");
    go (hidden);
    EXPECT_EQ (selected (2), -1);
    EXPECT_EQ (list (2).getNumSelectedRows(), 0);

    // The root alone: one column, holding only top-level folders.
    go (juce::File ("/"));
    EXPECT_EQ (current(), "/");

#if JUCE_LINUX
    // A disk can be mounted anywhere on Linux: every readable top-level folder is offered
    // (names with a leading dot stay hidden, as everywhere), in the column's usual order.
    juce::StringArray readable;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/"), false, "*", juce::File::findDirectories))
        if (! entry.getFile().getFileName().startsWithChar ('.') && entry.getFile().hasReadAccess())
            readable.add (entry.getFile().getFileName());

    const auto shown = names (0);
    EXPECT_EQ (shown.size(), readable.size());

    for (auto& name : readable)
        EXPECT_TRUE (shown.contains (name)) << name;

    for (int i = 1; i < shown.size(); ++i)
        EXPECT_LT (shown[i - 1].toUpperCase().compare (shown[i].toUpperCase()), 0) << shown[i - 1] << " " << shown[i];

    // So a folder outside the usual names is reachable, and selected on the way down.
    const juce::File share ("/usr/share");

    if (share.isDirectory())
    {
        go (share);
        EXPECT_EQ (names (0)[selected (0)], "usr");
        EXPECT_TRUE (list (0).isRowSelected (selected (0)));
        go (juce::File ("/"));
    }
#else
    const juce::StringArray topLevel ("Applications", "Library", "System", "Users");

    for (auto& f : entries (0))
        EXPECT_TRUE (topLevel.contains (f.getFileName()));
#endif

    for (int c = 1; c < 4; ++c)
    {
        EXPECT_EQ (browser.getNumRows (c), 0);
        EXPECT_EQ (list (c).getNumSelectedRows(), 0);
    }
}

TEST_F (SampleBrowser, NavigatesWithBackUpAndHomeKeepingAHistory)
{
    const auto a = folder ("a");
    const auto b = folder ("a/b");
    const auto c = folder ("a/c");
    go (a);

    list (3).selectRow (rowOf (3, "b")); // a click on a folder walks into it
    settle();
    EXPECT_EQ (current(), b.getFullPathName());
    list (2).selectRow (rowOf (2, "c")); // a sibling, from the parent's column
    settle();
    EXPECT_EQ (current(), c.getFullPathName());

    auto& history = browser.getHistory();
    EXPECT_EQ (history, juce::StringArray (a.getFullPathName(), b.getFullPathName()));

    browser.goUp();
    settle();
    EXPECT_EQ (current(), a.getFullPathName());
    EXPECT_EQ (history.size(), 3);

    browser.goBack();
    settle();
    EXPECT_EQ (current(), c.getFullPathName());
    EXPECT_EQ (history.size(), 2);

    // "<" to a folder that has gone uses up its entry and stays where it is.
    b.deleteRecursively();
    browser.goBack();
    settle();
    EXPECT_EQ (current(), c.getFullPathName());
    EXPECT_EQ (history, juce::StringArray (a.getFullPathName()));

    browser.goBack();
    settle();
    EXPECT_EQ (current(), a.getFullPathName());
    browser.goBack(); // empty history: nothing
    settle();
    EXPECT_EQ (current(), a.getFullPathName());
    EXPECT_TRUE (history.isEmpty());

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    if (home.isDirectory())
    {
        browser.goHome();
        settle();
        EXPECT_EQ (current(), home.getFullPathName());
        EXPECT_EQ (history, juce::StringArray (a.getFullPathName()));
    }

    // "UP" at the top stays there, adds nothing to the history and still rebuilds.
    go (juce::File ("/"));
    const auto historyAtTop = history;
    browser.goUp();
    settle();
    EXPECT_EQ (current(), "/");
    EXPECT_EQ (history, historyAtTop);

    // A current folder that has vanished: "UP" does nothing.
    const auto gone = folder ("gone");
    go (gone);
    gone.deleteRecursively();
    browser.goUp();
    settle();
    EXPECT_EQ (current(), gone.getFullPathName());
}

TEST_F (SampleBrowser, ChoosingAFileSelectsItWithoutNavigatingAndIgnoresStaleRows)
{
    const auto sub = folder ("p/sub");
    const auto side = wav ("p/side.wav", 0.5f);
    const auto inner = wav ("p/sub/inner.wav", 0.5f);
    const auto vanished = folder ("p/sub/vanished");
    go (sub);

    // A file in the parent's column is chosen but the view stays; the rebuild re-selects the chain.
    list (2).selectRow (rowOf (2, "side.wav"));
    settle();
    EXPECT_EQ (current(), sub.getFullPathName());
    EXPECT_EQ (browser.getChosenFile(), side.getFullPathName());
    EXPECT_EQ ((browser.*A::browserPathLabel).getText(), side.getFullPathName());
    go (sub);
    EXPECT_EQ (selected (2), rowOf (2, "sub"));

    // Rows that no longer match anything, and calls made while the columns are rebuilt, do nothing.
    list (3).selectRow (rowOf (3, "inner.wav"));
    settle();
    EXPECT_EQ (browser.getChosenFile(), inner.getFullPathName());
    inner.deleteFile();
    browser.chooseRow (2, rowOf (2, "side.wav"), false);
    settle();
    EXPECT_EQ (browser.getChosenFile(), side.getFullPathName());

    for (int row : { -1, 99 })
        browser.chooseRow (2, row, true);
    settle();

    const auto staleFolderRow = rowOf (3, "vanished");
    vanished.deleteRecursively();
    browser.chooseRow (3, staleFolderRow, true);
    settle();
    browser.chooseRow (3, rowOf (3, "inner.wav"), true);
    settle();
    browser.*A::updatingColumns = true;
    browser.chooseRow (2, rowOf (2, "sub"), false);
    settle();
    browser.*A::updatingColumns = false;

    EXPECT_EQ (browser.getChosenFile(), side.getFullPathName());
    EXPECT_EQ (current(), sub.getFullPathName());

    // A folder chosen in an ancestor column becomes the current folder and drops the file.
    browser.chooseRow (1, rowOf (1, "p"), false);
    settle();
    EXPECT_EQ (current(), sub.getParentDirectory().getFullPathName());
    EXPECT_TRUE (browser.getChosenFile().isEmpty());
}

TEST_F (SampleBrowser, LoadTakesEverySelectedFileInColumnOrderOnce)
{
    const auto parent = folder ("kit");
    const auto drums = folder ("kit/drums");
    // The loudest file is collected first; the engine would list the quietest first.
    wav ("kit/crash.wav", 0.9f);
    wav ("kit/drums/a.wav", 0.1f);
    wav ("kit/drums/b.wav", 0.2f);
    wav ("kit/drums/B.wav", 0.3f); // equal to b.wav when case is ignored
    emptyFile ("kit/drums/notes.txt");
    harness.processor().setLastDirectory (juce::File());

    open();
    go (drums);
    list (2).selectRow (rowOf (2, "crash.wav"), false, false); // beside the selected "drums" folder
    settle();

    for (int row = 0; row < entries (3).size(); ++row)
        list (3).selectRow (row, false, false);
    settle();

    browser.close (true);
    settle();

    EXPECT_FALSE (browser.isOpen());
    const auto loaded = loadedNames();
    ASSERT_EQ (loaded.size(), 3);
    EXPECT_EQ (loaded[0], "a.wav");
    EXPECT_TRUE (loaded[1].equalsIgnoreCase ("b.wav"));
    EXPECT_EQ (loaded[2], "crash.wav");
    EXPECT_EQ (statusLine().getText(), harness.processor().getSampleStatusText());
    EXPECT_EQ (harness.processor().getLastDirectory().getFullPathName(), parent.getFullPathName());

    // Reopening shows the same folder with the file chosen last selected.
    open();
    EXPECT_EQ (current(), drums.getFullPathName());
    EXPECT_TRUE (browser.getHistory().isEmpty());
    // (the first row equal to it when case is ignored)
    EXPECT_TRUE (names (3)[selected (3)].equalsIgnoreCase (juce::File (browser.getChosenFile()).getFileName()));
}

TEST_F (SampleBrowser, LoadFallsBackToTheChosenFileAndFailuresLoadNothing)
{
    const auto dir = folder ("one");
    const auto snare = wav ("one/snare.wav", 0.5f);
    const auto broken = emptyFile ("one/broken.wav");
    const auto doomed = wav ("one/doomed.wav", 0.5f);
    const auto before = statusLine().getText();
    harness.processor().setLastDirectory (juce::File());

    // A file that does not decode, or that has gone since it was listed, is named on the status
    // line; with nothing chosen at all, LOAD only closes.
    struct Case
    {
        juce::File chosen;
        bool deleteFirst;
        juce::String status;
    };
    const Case failing[] = { { broken, false, "broken.wav not loaded" },
                             { doomed, true, "doomed.wav not loaded" },
                             { juce::File(), false, "doomed.wav not loaded" } };

    for (auto& c : failing)
    {
        browser.setChosenFile (c.chosen.getFullPathName());
        open();
        go (dir); // selects the chosen file in the list when it is there

        if (c.deleteFirst)
            c.chosen.deleteFile();

        browser.close (true);
        settle();

        EXPECT_FALSE (browser.isOpen());
        EXPECT_TRUE (harness.processor().getLoadedFiles().isEmpty()) << c.chosen.getFileName();
        EXPECT_EQ (statusLine().getText(), c.status) << c.chosen.getFileName();
        EXPECT_EQ (harness.processor().getSampleStatusText(), before);
        EXPECT_EQ (harness.processor().getLastDirectory(), juce::File());
    }

    // CANCEL never loads, even with a file selected in the list.
    open();
    go (dir);
    list (3).selectRow (rowOf (3, "snare.wav"));
    settle();
    browser.close (false);
    settle();
    EXPECT_FALSE (browser.isOpen());
    EXPECT_TRUE (harness.processor().getLoadedFiles().isEmpty());

    // Nothing selected in the lists: the file chosen last is loaded alone.
    open();
    go (dir);
    list (3).deselectAllRows();
    browser.setChosenFile (snare.getFullPathName());
    browser.close (true);
    settle();
    EXPECT_EQ (loadedNames(), juce::StringArray ("snare.wav"));
    EXPECT_EQ (statusLine().getText(), "snare.wav");
    EXPECT_EQ (harness.processor().getLastDirectory().getFullPathName(), dir.getFullPathName());
}

TEST_F (SampleBrowser, DoubleClickOnAnAudioFileLoadsItAndCloses)
{
    const auto dir = folder ("dbl");
    wav ("dbl/tom.wav", 0.5f);
    open();
    go (dir);

    auto& model = *list (3).getModel();
    EXPECT_EQ (model.getNumRows(), 1);
    list (3).selectRow (0); // the first click of the pair selects the row
    settle();
    browser.chooseRow (3, 0, true);
    settle();

    EXPECT_FALSE (browser.isOpen());
    EXPECT_EQ (loadedNames(), juce::StringArray ("tom.wav"));
    EXPECT_EQ (statusLine().getText(), "tom.wav");
}

TEST_F (SampleBrowser, ALoadThatLoadsNothingSaysSoOnTheStatusLineAndNowhereElse)
{
    const auto kit = folder ("kit");
    wav ("kit/kick_v1.wav", 0.2f);
    wav ("kit/kick_v2.wav", 0.6f);

    const auto gone = wav ("kit/gone.wav", 0.4f); // deleted once listed

    // Cut inside their headers, so no reader opens them.
    for (auto* name : { "kit/cut.wav", "kit/cut2.wav" })
    {
        const auto f = wav (name, 0.5f);
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        f.replaceWithData (bytes.getData(), 30);
    }

    const auto loadFromBrowser = [&] (std::initializer_list<const char*> names, bool deleteGone = false) {
        open();
        go (kit);
        list (3).deselectAllRows();

        for (auto* name : names)
            list (3).selectRow (rowOf (3, name), false, false);

        settle();

        if (deleteGone)
            gone.deleteFile();

        browser.close (true);
        settle();

        // The browser fades out and hides its controls: the window as the user sees it next.
        for (int tick = 0; tick < 200 && control ("LOAD SAMPLES").isVisible(); ++tick)
            corvane::test::tick (ed);
    };

    const auto snapshot = [&] { return ed.createComponentSnapshot (ed.getLocalBounds()); };

    loadFromBrowser ({ "kick_v1.wav", "kick_v2.wav" });
    ASSERT_EQ (statusLine().getText(), "2 layers loaded");
    ASSERT_FALSE (control ("LOAD SAMPLES").isVisible());

    auto& processor = harness.processor();
    const auto shownBefore = snapshot();
    const auto loadedBefore = loadedNames();
    const auto folderBefore = processor.getLastDirectory();
    juce::MemoryBlock stateBefore;
    processor.getStateInformation (stateBefore);

    struct Case
    {
        std::initializer_list<const char*> chosen;
        bool deleteGone;
        const char* status;
    };
    const Case cases[] = { { { "cut.wav" }, false, "cut.wav not loaded" },
                           { { "cut.wav", "cut2.wav" }, false, "2 files not loaded" },
                           { { "gone.wav" }, true, "gone.wav not loaded" },
                           { { "cut.wav", "gone.wav" }, true, "2 files not loaded" } };

    for (const auto& c : cases)
    {
        if (c.deleteGone)
            wav ("kit/gone.wav", 0.4f); // listed again, then deleted

        loadFromBrowser (c.chosen, c.deleteGone);
        SCOPED_TRACE (c.status);

        EXPECT_FALSE (browser.isOpen());
        EXPECT_EQ (statusLine().getText(), juce::String (c.status));

        // The kit plays on and nothing a host or project sees has changed.
        EXPECT_EQ (loadedNames(), loadedBefore);
        EXPECT_EQ (processor.getSampleStatusText(), "2 layers loaded");
        EXPECT_EQ (processor.getLastDirectory(), folderBefore);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        EXPECT_TRUE (state == stateBefore);

        // The painted window differs from the one before only inside the status line.
        const auto shown = snapshot();
        ASSERT_EQ (shown.getBounds(), shownBefore.getBounds());
        juce::Rectangle<int> changed;

        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                if (shown.getPixelAt (x, y) != shownBefore.getPixelAt (x, y))
                    changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });

        EXPECT_FALSE (changed.isEmpty());
        EXPECT_TRUE (statusLine().getBounds().contains (changed)) << changed.toString();
    }

    // The next load that succeeds sets the status line again.
    loadFromBrowser ({ "kick_v2.wav" });
    EXPECT_EQ (statusLine().getText(), "kick_v2.wav");
}

TEST_F (SampleBrowser, OpeningStartsAtTheRootThenWhereItWasLeft)
{
    ed.*A::aboutOpen = true;
    open();

    EXPECT_TRUE (browser.isOpen());
    EXPECT_FALSE (ed.*A::aboutOpen);
    EXPECT_EQ (current(), "/");
    EXPECT_TRUE (control ("LOAD SAMPLES").isVisible());
    EXPECT_FALSE ((browser.*A::browserPathLabel).isVisible());
    EXPECT_TRUE (control ("CANCEL").isVisible());
    EXPECT_TRUE (list (3).isVisible());

    const auto kept = folder ("kept");
    go (kept);
    browser.close (false);
    settle();
    open();
    EXPECT_EQ (current(), kept.getFullPathName());

    // A folder removed while closed: the next opening falls back to the root.
    browser.close (false);
    settle();
    kept.deleteRecursively();
    open();
    EXPECT_EQ (current(), "/");
}

TEST_F (SampleBrowser, AFolderThatCannotBeReadShowsAnEmptyColumn)
{
    const auto locked = folder ("locked");
    emptyFile ("locked/kick.wav");

    if (::chmod (locked.getFullPathName().toRawUTF8(), 0) != 0)
        GTEST_SKIP();

    go (locked);
    const bool listed = ! entries (3).isEmpty();
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);

    if (listed)
        GTEST_SKIP() << "running with rights that read any folder";

    EXPECT_EQ (current(), locked.getFullPathName());
    EXPECT_EQ (browser.getNumRows (3), 0);
    EXPECT_EQ (selected (2), rowOf (2, "locked"));
}

TEST_F (SampleBrowser, LaysOutHeaderAndColumnsInsideItsBounds)
{
    // In the window's coordinates.
    auto bounds = [this] (juce::Component& c) { return ed.getLocalArea (&c, c.getLocalBounds()); };
    using R = juce::Rectangle<int>;

    EXPECT_EQ (bounds (control ("LOAD SAMPLES")), R (8, 78, 126, 22));
    EXPECT_EQ (bounds (control ("<")), R (134, 78, 26, 22));
    EXPECT_EQ (bounds (control ("UP")), R (160, 78, 40, 22));
    EXPECT_EQ (bounds (control ("HOME")), R (200, 78, 52, 22));
    EXPECT_EQ (bounds (control ("LOAD")), R (512, 78, 84, 22));
    EXPECT_EQ (bounds (control ("CANCEL")), R (600, 78, 92, 22));

    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (bounds (list (c)), R (8 + c * 172, 106, 168, 158)) << c;

    // Too narrow for four 64-pixel columns: each takes what is left, never more.
    browser.setPanelBounds ({ 0, 0, 150, 60 });
    EXPECT_EQ (bounds (list (0)), R (8, 36, 64, 16));
    EXPECT_EQ (bounds (list (1)), R (76, 36, 64, 16));
    EXPECT_EQ (bounds (list (2)), R (142, 36, 0, 16));
    EXPECT_EQ (bounds (list (3)), R (142, 36, 0, 16));

    // Empty bounds lay nothing out.
    browser.setPanelBounds ({});
    EXPECT_EQ (bounds (list (3)), R (142, 36, 0, 16));
}

TEST_F (SampleBrowser, PaintsOnlyExistingRowsAndFillsTheSelectedOne)
{
    const auto dir = folder ("paint");
    emptyFile ("paint/k.wav");
    go (dir);

    struct Case
    {
        int column;
        int row;
        bool isSelected;
        juce::uint8 alpha;
    };
    const Case cases[] = {
        { 3, 0, true, 0x3a }, // selection fill, away from the text
        { 3, 0, false, 0 },   // no background of its own
        { 3, 1, true, 0 },    // past the last row
        { 3, -1, true, 0 },
    };

    for (auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 150, 19, true);
        {
            juce::Graphics g (image);
            list (c.column).getModel()->paintListBoxItem (c.row, g, 150, 19, c.isSelected);
        }
        const auto pixel = image.getPixelAt (145, 9);
        EXPECT_EQ (pixel.getAlpha(), c.alpha) << c.column << "/" << c.row;
    }
}

//==============================================================================
// Presses on the lists' own rows, as the framework delivers them.
namespace
{
class SampleBrowserPresses : public SampleBrowser
{
protected:
    juce::MouseEvent rowEvent (juce::Component& row, int clicks) const
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> pos (20.0f, 9.0f);
        return { juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &row, &row, now, pos, now, clicks, false };
    }

    /** One press and release on a row; from the second click of a run on, the release also
        reports the double click, as the framework does. */
    void pressRow (int column, int row, int clicks)
    {
        // The list's own row component under the row's centre (the browser is open, so shown).
        auto& box = list (column);
        auto* rowComponent = box.getComponentAt (box.getRowPosition (row, true).getCentre());
        ASSERT_NE (rowComponent, nullptr);
        ASSERT_EQ (box.getRowNumberOfComponent (rowComponent), row);
        const auto e = rowEvent (*rowComponent, clicks);
        rowComponent->mouseDown (e);
        rowComponent->mouseUp (e);

        if (clicks >= 2)
            rowComponent->mouseDoubleClick (e);
    }
};
} // namespace

TEST_F (SampleBrowserPresses, DoubleClickOnAFolderOnlyWalksIntoItWhateverTheSecondClickLandsOn)
{
    // The temp folder is deep enough that walking into a folder of the last column shifts the
    // columns: the second click lands on the first row of the new listing.
    struct Case
    {
        const char* firstRowOfTarget;
        bool isFolder;
        bool listedBetweenClicks;
    };
    const Case cases[] = { { "x.wav", false, true }, { "x.wav", false, false }, { "inner", true, true }, { "inner", true, false } };

    for (const auto& c : cases)
    {
        const auto base = "dc" + juce::String (&c - cases);
        const auto top = folder (base);
        const auto target = folder (base + "/a");
        c.isFolder ? (void) folder (base + "/a/" + c.firstRowOfTarget)
                   : (void) wav (base + "/a/" + c.firstRowOfTarget, 0.5f);
        wav (base + "/b.wav", 0.5f);

        open();
        go (top);
        ASSERT_EQ (rowOf (3, "a"), 0);

        pressRow (3, 0, 1);

        if (c.listedBetweenClicks)
            settle();

        pressRow (3, 0, 2);
        settle();

        const auto what = juce::String (c.firstRowOfTarget) + (c.listedBetweenClicks ? " listed between" : " listed after");
        EXPECT_EQ (current(), target.getFullPathName()) << what;
        EXPECT_TRUE (browser.isOpen()) << what;
        EXPECT_TRUE (harness.processor().getLoadedFiles().isEmpty()) << what;
        EXPECT_TRUE (browser.getChosenFile().isEmpty()) << what;
        EXPECT_EQ (list (3).getNumSelectedRows(), 0) << what;
        EXPECT_EQ (names (3)[0], c.firstRowOfTarget) << what;

        browser.close (false);
    }
}

TEST_F (SampleBrowserPresses, DoubleClickOnAFileStillLoadsItAndAFolderOfAnEarlierColumnIsWalkedIntoOnce)
{
    const auto top = folder ("df");
    const auto sibling = folder ("df/sib");
    wav ("df/sub/tom.wav", 0.5f);
    const auto sub = top.getChildFile ("sub");
    open();
    go (sub);

    // A sibling in the parent's column: the columns stay where they are, the view still changes.
    pressRow (2, rowOf (2, "sib"), 1);
    pressRow (2, rowOf (2, "sib"), 2);
    settle();
    EXPECT_EQ (current(), sibling.getFullPathName());
    EXPECT_EQ (browser.getHistory(), juce::StringArray (sub.getFullPathName()));

    go (sub);
    pressRow (3, rowOf (3, "tom.wav"), 1);
    pressRow (3, rowOf (3, "tom.wav"), 2);
    settle();
    EXPECT_FALSE (browser.isOpen());
    EXPECT_EQ (loadedNames(), juce::StringArray ("tom.wav"));
}

TEST_F (SampleBrowserPresses, ClickingTheHighlightedFolderOfAnAncestorColumnWalksThere)
{
    const auto f4 = folder ("H1/H2/H3/H4");
    open();
    go (f4);

    for (const auto* name : { "H3", "H2" })
    {
        // Column 1 shows H2 with H3 highlighted; after walking to H3, column 1 shows H1 with H2.
        const int row = rowOf (1, name);
        ASSERT_TRUE (list (1).isRowSelected (row)) << name;
        pressRow (1, row, 1);
        settle();
        EXPECT_EQ (juce::File (current()).getFileName(), name);
    }

    EXPECT_EQ (browser.getHistory().size(), 2);
}

TEST_F (SampleBrowser, FoldersAreListedOffTheMessageThreadAndShownWhenReady)
{
    const auto first = folder ("t/first");
    const auto second = folder ("t/second");
    const auto big = folder ("t/big");

    for (int i = 0; i < 2000; ++i)
        emptyFile ("t/big/f" + juce::String (i) + ".wav");

    open();
    go (first);
    const auto shownSerial = browser.getViewCount();

    // The call returns before anything is listed; the columns change once, when it arrives.
    browser.navigateTo (big, true);
    EXPECT_TRUE (browser.isListingPending());
    EXPECT_EQ (current(), first.getFullPathName());
    EXPECT_EQ (browser.getViewCount(), shownSerial);

    // A newer request wins: the older one is never shown, nor put into the history.
    browser.navigateTo (second, true);
    settle();
    EXPECT_EQ (current(), second.getFullPathName());
    EXPECT_EQ (browser.getViewCount(), shownSerial + 1);
    EXPECT_EQ (browser.getHistory(), juce::StringArray (first.getFullPathName()));

    // Each step lists only the level it adds: a level on show is not listed again until the
    // browser opens anew, which lists every level afresh.
    emptyFile ("t/late.wav");
    go (second);
    EXPECT_EQ (rowOf (2, "late.wav"), -1);
    browser.close (false);
    open();
    EXPECT_NE (rowOf (2, "late.wav"), -1);

    // A listing still running when the browser closes is dropped.
    browser.navigateTo (big, true);
    browser.close (false);
    settle();
    EXPECT_EQ (current(), second.getFullPathName());
}

TEST (SampleBrowserLifetime, AWindowClosedWhileAFolderIsListedLeavesTheListingBehindAndDropsItsResult)
{
    corvane::test::TempFolder tree;

    for (int i = 0; i < 3000; ++i)
        tree.file ("f" + juce::String (i) + ".wav").create();

    corvane::test::ProcessorHarness harness { 48000.0 };

    for (int round = 0; round < 5; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (harness.processor().createEditor());
        auto& ed = dynamic_cast<E&> (*window);
        corvane::test::click (ed, "LOAD SAMPLE");
        corvane::test::findPart<Browser> (ed).navigateTo (tree.get(), true);
        window.reset();

        // The listing's result arrives after the window has gone and touches nothing.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
}
