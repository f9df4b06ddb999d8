/*
 * Checks how the processor saves and restores its state as the framework's binary XML block: a
 * four-byte tag, a little-endian length, single-line XML text and a closing zero byte, with
 * parameters as PARAM children and the sample list and last folder as root attributes. The helpers
 * build such blocks by hand, so tests can set every field, including broken ones. StateFixture
 * starts each test with one sample already loaded. Each test then restores a block and checks the
 * parameters, the loaded files, the layer set and the folder, or saves and reads the bytes back.
 */
#include "AudioFiles.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <utility>
#include <vector>

using corvane::test::ProcessorHarness;
using corvane::test::TempFolder;
using corvane::test::writeConstantWav;

namespace
{
using Attributes = std::vector<std::pair<juce::String, juce::String>>;

juce::MemoryBlock save (NewProjectAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (NewProjectAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** The framework's binary XML form built by hand: magic, 32-bit LE length, text, zero byte. */
juce::MemoryBlock binaryXml (const juce::String& text, std::int64_t length = -1, const char* magic = "VC2!")
{
    const auto* utf8 = text.toRawUTF8();
    const auto bytes = std::strlen (utf8);
    // A negative length means "use the real byte count". Any other value is cast to 32 bits as
    // given, so 0xffffffff and 0x80000000 give fields a signed reader takes as -1 and INT_MIN.
    const auto field = (std::uint32_t) (length < 0 ? (std::int64_t) bytes : length);
    const std::uint8_t le[4] = { (std::uint8_t) field, (std::uint8_t) (field >> 8),
                                 (std::uint8_t) (field >> 16), (std::uint8_t) (field >> 24) };

    juce::MemoryBlock block;
    block.append (magic, 4);
    block.append (le, 4);
    block.append (utf8, bytes);
    // The literal "" is one zero byte, so the block is always 9 bytes longer than the text. The
    // save test checks that same relation.
    block.append ("", 1);
    return block;
}

/** A state document: a root with attributes and one PARAM child per parameter value given. */
juce::String stateText (const juce::String& root, const Attributes& attributes,
                        const std::vector<std::pair<juce::String, float>>& values)
{
    juce::XmlElement xml (root);

    for (const auto& [name, value] : attributes)
        xml.setAttribute (name, value);

    for (const auto& [id, value] : values)
    {
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    // Single-line text matches what a save writes, since the save test checks that its text holds
    // no line break.
    return xml.toString (juce::XmlElement::TextFormat().singleLine());
}

// Every block built here carries exactly one parameter, mix (0.25 by default), so a restore can be
// seen through mix alone.
juce::MemoryBlock stateBlock (const Attributes& attributes, float mix = 0.25f, const juce::String& root = "PARAMETERS")
{
    return binaryXml (stateText (root, attributes, { { "mix", mix } }));
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Joins full paths with "\n", the form the selectedSampleFiles attribute takes in a save.
juce::String paths (std::initializer_list<juce::File> files)
{
    juce::StringArray list;

    for (const auto& f : files)
        list.add (f.getFullPathName());

    return list.joinIntoString ("\n");
}

juce::Array<juce::File> filesOf (std::initializer_list<juce::File> files) { return juce::Array<juce::File> (files); }

/** Harness with one quiet sample loaded, so a restore that loads nothing can be told apart. */
struct StateFixture
{
    // The three levels order the files by loudness as quiet (0.1), previous (0.3), loud (0.6). A
    // restore that loads nothing leaves previous loaded, unlike any restore that loads.
    StateFixture()
    {
        previous = writeConstantWav (folder, "previous.wav", 0.3f);
        quiet = writeConstantWav (folder, "quiet.wav", 0.1f);
        loud = writeConstantWav (folder, "loud.wav", 0.6f);
        EXPECT_TRUE (processor().loadSampleFile (previous));
    }

    NewProjectAudioProcessor& processor() { return harness.processor(); }
    float mix() { return harness.getParameter ("mix"); }

    ProcessorHarness harness;
    TempFolder folder;
    juce::File previous, quiet, loud;
};
} // namespace

TEST (SavedState, WritesTheBinaryXmlFormWithFileListAndFolder)
{
    StateFixture f;
    // Loaded loud first, but the saved list below expects quiet first, since the loaded set is
    // kept in loudness order.
    ASSERT_TRUE (f.processor().loadSampleFiles (filesOf ({ f.loud, f.quiet })));
    f.harness.setParameter ("mix", 0.5f);

    const auto block = save (f.processor());
    const auto* bytes = static_cast<const char*> (block.getData());
    // More than 9 bytes means at least one byte of text after the 8-byte header and before the
    // closing zero.
    ASSERT_GT (block.getSize(), 9u);

    std::uint32_t length = 0;
    std::memcpy (&length, bytes + 4, 4);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length field counts only the text: the whole size minus the 4 tag bytes, the 4 length
    // bytes and the zero.
    EXPECT_EQ (juce::ByteOrder::swapIfBigEndian (length), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getStringAttribute ("selectedSampleFiles"), paths ({ f.quiet, f.loud }));
    // The folder is the one holding the files just loaded, not one set by hand.
    EXPECT_EQ (xml->getStringAttribute ("lastDirectory"), f.folder.get().getFullPathName());
    // One PARAM child per parameter, so 13 parameters are saved.
    EXPECT_EQ (xml->getNumChildElements(), 13);

    bool sawMix = false;

    for (auto* param : xml->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");

        if (param->getStringAttribute ("id") == "mix")
        {
            sawMix = true;
            EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value"), 0.5f);
        }
    }

    EXPECT_TRUE (sawMix);
}

TEST (SavedState, EmptyFileListIsSavedAndRestoresParametersOnly)
{
    ProcessorHarness empty;
    empty.setParameter ("mix", 0.4f);
    // A processor with nothing loaded still writes the file-list attribute, empty, and an empty
    // folder.
    const auto block = save (empty.processor());
    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->hasAttribute ("selectedSampleFiles"));
    EXPECT_EQ (xml->getStringAttribute ("selectedSampleFiles"), "");
    EXPECT_EQ (xml->getStringAttribute ("lastDirectory"), "");

    StateFixture f;
    const auto setBefore = f.processor().getLayerSet();
    restore (f.processor(), block);

    EXPECT_FLOAT_EQ (f.mix(), 0.4f);
    // The empty list loads nothing, so the sample loaded before stays and the layer set is
    // unchanged, while mix still takes the saved 0.4.
    EXPECT_EQ (f.processor().getLoadedFiles(), filesOf ({ f.previous }));
    EXPECT_EQ (f.processor().getLayerSet(), setBefore);
}

TEST (SavedState, LegacySingleFileAttributeLoadsWhenTheListIsMissingOrEmpty)
{
    // The legacy single-file attribute must be used both when the list attribute is absent and
    // when it is present but empty.
    for (const bool withEmptyList : { false, true })
    {
        StateFixture f;
        Attributes attributes { { "selectedSampleFile", f.loud.getFullPathName() } };

        if (withEmptyList)
            attributes.push_back ({ "selectedSampleFiles", "" });

        restore (f.processor(), stateBlock (attributes));

        EXPECT_FLOAT_EQ (f.mix(), 0.25f) << withEmptyList;
        EXPECT_EQ (f.processor().getLoadedFiles(), filesOf ({ f.loud })) << withEmptyList;
    }
}

TEST (SavedState, ListOfOnlyMissingFilesLoadsNothingAndIgnoresTheLegacyFile)
{
    StateFixture f;
    const auto setBefore = f.processor().getLayerSet();
    // Neither entry can load: one file was never written and the other is a folder.
    const auto listed = paths ({ f.folder.file ("gone.wav"), f.folder.get() });

    restore (f.processor(), stateBlock ({ { "selectedSampleFiles", listed },
                                          { "selectedSampleFile", f.loud.getFullPathName() } }));

    // Parameters are still restored even though no file loads.
    EXPECT_FLOAT_EQ (f.mix(), 0.25f);
    // A non-empty list takes precedence, so the loadable legacy file is not used as a fallback.
    EXPECT_EQ (f.processor().getLoadedFiles(), filesOf ({ f.previous }));
    EXPECT_EQ (f.processor().getLayerSet(), setBefore);
}

TEST (SavedState, ListLinesAreTrimmedAndSplitAtAnyLineEnd)
{
    StateFixture f;
    const auto missing = f.folder.file ("gone.wav").getFullPathName();
    // Mixes leading and trailing spaces and tabs, blank lines, and "\r\n", "\r" and "\n" breaks,
    // with a missing file and a folder among the entries. Only loud and quiet can load.
    const auto listed = "  " + f.loud.getFullPathName() + " \t\r\n\r\n" + missing + "\r" + f.folder.get().getFullPathName() + "\n\t" + f.quiet.getFullPathName() + "  \r\n";

    restore (f.processor(), stateBlock ({ { "selectedSampleFiles", listed } }));

    // Loaded set order is by loudness, not by list order.
    EXPECT_EQ (f.processor().getLoadedFiles(), filesOf ({ f.quiet, f.loud }));
}

TEST (SavedState, MalformedBlocksChangeNothing)
{
    StateFixture f;
    // Sets a known folder so each malformed case can be checked for leaving it unchanged.
    f.processor().setLastDirectory (f.folder.get());
    const auto text = stateText ("PARAMETERS",
                                 { { "selectedSampleFiles", f.loud.getFullPathName() },
                                   { "lastDirectory", "/elsewhere" } },
                                 { { "mix", 0.25f }, { "output", -6.0f } });
    const auto good = binaryXml (text);
    // Half the text, but a length field that claims all of its bytes, so the header looks whole
    // and the XML ends early.
    const auto half = binaryXml (text.substring (0, text.length() / 2), (std::int64_t) text.getNumBytesAsUTF8());

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };

    const Case cases[] = {
        { "header only, 8 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "4 bytes", juce::MemoryBlock (good.getData(), 4) },
        { "empty", juce::MemoryBlock() },
        { "other magic", binaryXml (text, -1, "VC1!") },
        { "zero length", binaryXml (text, 0) },
        { "negative length", binaryXml (text, 0xffffffffLL) },
        { "most negative length", binaryXml (text, 0x80000000LL) },
        { "text that is not XML", binaryXml ("corvane state, version 2") },
        { "XML cut short", half },
    };

    // The saved bytes are the reference: a rejected block must leave every later save
    // byte-identical to this one.
    const auto before = save (f.processor());
    const auto setBefore = f.processor().getLayerSet();

    for (const auto& c : cases)
    {
        restore (f.processor(), c.block);

        EXPECT_EQ (save (f.processor()), before) << c.name;
        EXPECT_EQ (f.processor().getLayerSet(), setBefore) << c.name;
        EXPECT_EQ (f.processor().getLastDirectory(), f.folder.get()) << c.name;
    }

    // A null pointer with a non-zero size must also be ignored.
    f.processor().setStateInformation (nullptr, 64);
    EXPECT_EQ (save (f.processor()), before);

    // The same text in a well-formed block is accepted, so the cases above failed on their form alone.
    restore (f.processor(), good);
    EXPECT_FLOAT_EQ (f.mix(), 0.25f);
    EXPECT_EQ (f.processor().getLoadedFiles(), filesOf ({ f.loud }));
}

TEST (SavedState, LengthFieldBeyondTheBlockIsCutToTheBytesPresent)
{
    StateFixture f;
    const auto text = stateText ("PARAMETERS", { { "selectedSampleFiles", f.quiet.getFullPathName() } }, { { "mix", 0.75f } });

    // The field claims 1000 bytes more than the block holds. The restore still succeeds, reading
    // only the bytes that are present.
    restore (f.processor(), binaryXml (text, (std::int64_t) text.getNumBytesAsUTF8() + 1000));

    EXPECT_FLOAT_EQ (f.mix(), 0.75f);
    EXPECT_EQ (f.processor().getLoadedFiles(), filesOf ({ f.quiet }));
}

TEST (SavedState, ForeignRootNameAndExtraAttributesAreKeptInLaterSaves)
{
    StateFixture f;
    const auto legacy = f.folder.file ("old-kick.wav").getFullPathName();

    // old-kick.wav is never written, so the legacy file fails to load and previous stays loaded.
    // The foreign root name and the extra attribute must still survive.
    restore (f.processor(), stateBlock ({ { "selectedSampleFile", legacy }, { "hostNote", "keep me" } }, 0.3f, "TRIGGERSTATE"));
    EXPECT_FLOAT_EQ (f.mix(), 0.3f);

    const auto xml = xmlOf (save (f.processor()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TRIGGERSTATE");
    EXPECT_EQ (xml->getStringAttribute ("selectedSampleFile"), legacy);
    EXPECT_EQ (xml->getStringAttribute ("hostNote"), "keep me");
    // The list attribute is written fresh from what is loaded, while the legacy attribute carried
    // over keeps its old path.
    EXPECT_EQ (xml->getStringAttribute ("selectedSampleFiles"), paths ({ f.previous }));
    EXPECT_EQ (xml->getNumChildElements(), 13);
}

TEST (SavedState, SavingTwiceGivesTheSameBytesAndARestoreReproducesThem)
{
    StateFixture f;
    ASSERT_TRUE (f.processor().loadSampleFiles (filesOf ({ f.quiet, f.loud })));
    f.harness.setParameter ("mix", 0.6f);
    // A non-default parameter beyond mix, so the comparison covers more than one value.
    f.harness.setParameter ("rrMode", 2.0f);

    const auto first = save (f.processor());
    EXPECT_EQ (save (f.processor()), first);

    // A fresh processor restored from those bytes must save them back unchanged, including file
    // order and folder.
    ProcessorHarness other;
    restore (other.processor(), first);
    EXPECT_EQ (other.processor().getLoadedFiles(), filesOf ({ f.quiet, f.loud }));
    EXPECT_EQ (save (other.processor()), first);
}

TEST (SavedState, LastDirectoryIsRestoredThenReplacedByTheFirstLoadedFilesFolder)
{
    StateFixture f;
    // This folder is never created. The restored folder is kept as given even though it does not
    // exist.
    const auto nowhere = juce::File (f.folder.get().getFullPathName() + "/never/made");
    const auto quietFolder = f.folder.file ("quiet");
    const auto loudFolder = f.folder.file ("loud");
    ASSERT_TRUE (quietFolder.createDirectory());
    ASSERT_TRUE (loudFolder.createDirectory());
    const auto quiet = writeConstantWav (f.folder, "quiet/q.wav", 0.05f);
    const auto loud = writeConstantWav (f.folder, "loud/l.wav", 0.8f);

    // An empty list loads nothing, so only the folder attribute takes effect.
    restore (f.processor(), stateBlock ({ { "selectedSampleFiles", "" }, { "lastDirectory", nowhere.getFullPathName() } }));
    EXPECT_EQ (f.processor().getLastDirectory(), nowhere);

    // An empty folder attribute leaves the folder alone.
    restore (f.processor(), stateBlock ({ { "lastDirectory", "" } }));
    EXPECT_EQ (f.processor().getLastDirectory(), nowhere);

    // The first file of the loaded set is the quietest, whatever the list order.
    restore (f.processor(), stateBlock ({ { "selectedSampleFiles", paths ({ loud, quiet }) },
                                          { "lastDirectory", nowhere.getFullPathName() } }));
    EXPECT_EQ (f.processor().getLoadedFiles(), filesOf ({ quiet, loud }));
    // The folder follows the first file of the loaded set, the quiet one at 0.05 against 0.8, not
    // the first line of the list.
    EXPECT_EQ (f.processor().getLastDirectory(), quietFolder);
}

TEST (SavedState, AStateCutAnywhereBeforeItsEndChangesNothing)
{
    // The framework's lenient parser takes a text cut inside the root element's tags as a
    // document without parameters, which would reset every parameter to its default.
    StateFixture f;
    ProcessorHarness source;
    ASSERT_TRUE (source.processor().loadSampleFiles (filesOf ({ f.quiet, f.loud })));
    source.setParameter ("mix", 0.6f);
    source.setParameter ("detail", 0.2f);
    source.setParameter ("rrMode", 2.0f);
    // The source loads the fixture's own files, so after a full restore f ends up with the same
    // files and folder, and its save matches these bytes.
    const auto full = save (source.processor());
    const auto* bytes = static_cast<const char*> (full.getData());

    // Differs from the source's mix, so an accepted cut would show as a change in f's saved bytes.
    f.harness.setParameter ("mix", 0.3f);
    const auto before = save (f.processor());
    auto setBefore = f.processor().getLayerSet();
    int accepted = 0;

    // Every cut from the header to the last character of the text; the last byte is the zero.
    for (size_t size = 9; size < full.getSize() - 1; ++size)
    {
        restore (f.processor(), juce::MemoryBlock (bytes, size));

        if (save (f.processor()) != before || f.processor().getLayerSet() != setBefore)
        {
            ++accepted;
            ADD_FAILURE() << "a cut after " << size << " bytes was restored: " << juce::String (bytes + 8, size - 8);
            // Restores the reference state after an accepted cut, so each later cut is judged on
            // its own.
            restore (f.processor(), before);
            setBefore = f.processor().getLayerSet();
        }
    }

    EXPECT_EQ (accepted, 0);

    restore (f.processor(), juce::MemoryBlock (bytes, full.getSize() - 1)); // only the zero missing
    // With just the zero byte gone the text is whole. The restore is accepted and reproduces the
    // source's save exactly.
    EXPECT_EQ (save (f.processor()), full);
}

TEST (SavedState, AListOfAHundredThousandMissingFilesRestoresItsParametersAndTheFilesPresent)
{
    // Each line break is a character reference in the text, which the framework's parser alone
    // reads in time quadratic in their number (45 s here).
    StateFixture f;
    juce::StringArray lines;

    for (int i = 0; i < 100000; ++i)
        lines.add (f.folder.file ("gone/take & hit " + juce::String (i) + ".wav").getFullPathName());

    lines.add (f.loud.getFullPathName());
    // Besides the 100,000 missing files, the list's last line is the one file that exists.
    restore (f.processor(), stateBlock ({ { "selectedSampleFiles", lines.joinIntoString ("\n") }, { "lastDirectory", "/x" } }, 0.4f));

    EXPECT_FLOAT_EQ (f.mix(), 0.4f);
    EXPECT_EQ (f.processor().getLoadedFiles(), filesOf ({ f.loud }));
    const auto xml = xmlOf (save (f.processor()));
    ASSERT_NE (xml, nullptr);
    // Only files that loaded are written back, so the next save drops the 100,000 missing lines.
    EXPECT_EQ (xml->getStringAttribute ("selectedSampleFiles"), paths ({ f.loud }));
}

TEST (SavedState, StatesTheFrameworkReadsRestoreWhatTheyHoldWhateverElseTheyCarry)
{
    // What a later version, another tool or a hand edit may add around the parameters and files.
    const auto deep = juce::String::repeatedString ("<future kind=\"unknown\">", 80) + juce::String::repeatedString ("</future>", 80);
    juce::String manyAttributes;

    for (int i = 0; i < 300; ++i)
        manyAttributes << " extra" << i << "=\"" << i << "\"";

    struct Case
    {
        const char* name;
        juce::String before, rootAttributes, inside, after;
    };

    const Case cases[] = {
        { "unknown elements nested 80 deep", {}, {}, deep, {} },
        { "300 root attributes", {}, manyAttributes, {}, {} },
        { "a processing instruction after the root", {}, {}, {}, "<?later version=\"2\"?>" },
        { "a processing instruction before a child", {}, {}, "<?layout compact?>", {} },
        { "a comment that holds <?", {}, {}, "<!-- written by <?tool?> -->", {} },
        { "a plain document type", "<!DOCTYPE PARAMETERS>", {}, {}, {} },
        { "a document type naming a file", "<!DOCTYPE PARAMETERS SYSTEM \"state.dtd\">", {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StateFixture f;
        // Built by hand rather than with stateText, so each case can insert text before the root,
        // inside its tag, between children or after it.
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + c.before + "<PARAMETERS selectedSampleFiles=\""
                          + f.loud.getFullPathName() + "\" lastDirectory=\"\"" + c.rootAttributes + "><PARAM id=\"mix\" value=\"0.25\"/>"
                          + c.inside + "<PARAM id=\"output\" value=\"-6.0\"/></PARAMETERS>" + c.after;
        // Each case must first parse with the framework's own reader, so a failure below lies in
        // the restore, not in the text.
        ASSERT_NE (juce::parseXML (text), nullptr);

        restore (f.processor(), binaryXml (text));

        EXPECT_FLOAT_EQ (f.mix(), 0.25f);
        EXPECT_FLOAT_EQ (f.harness.getParameter ("output"), -6.0f);
        EXPECT_EQ (f.processor().getLoadedFiles(), filesOf ({ f.loud }));
    }
}
