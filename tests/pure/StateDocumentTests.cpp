/*
 * Checks that StateDocument::parse builds the same element tree as juce::parseXML for well-formed
 * text. The trees are compared through a dump of tags, attribute bytes and text. Parse must
 * refuse, as a whole, any text that is cut short, goes past its bounds on nesting, attributes or
 * distinct names, or uses constructs the framework parser mishandles. References that name no
 * character read as U+FFFD, and a list of 100,000 paths is read to the same value.
 */
#include "StateDocument.h"

#include <gtest/gtest.h>

using corvane::StateDocument;

namespace
{
// This is prefixed to every test body, and the framework parser is handed the identical full text.
const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

/** Every element, attribute (name and exact UTF-8 bytes of its value) and text, in order. */
juce::String dump (const juce::XmlElement& e)
{
    // Text nodes carry no tag or attributes, so only their text is recorded.
    if (e.isTextElement())
        return "[text " + e.getText() + "]";

    juce::String out = "<" + e.getTagName();

    // Values are written as hex of their UTF-8 bytes, so a difference in any byte, including
    // control or replacement characters, shows in the comparison.
    for (int i = 0; i < e.getNumAttributes(); ++i)
        out << " " << e.getAttributeName (i) << "=" << juce::String::toHexString (e.getAttributeValue (i).toRawUTF8(), (int) e.getAttributeValue (i).getNumBytesAsUTF8());

    out << ">";

    for (auto* child : e.getChildIterator())
        out << dump (*child);

    // The end marker records nesting, so <a><b></></> and <a></><b></> stay distinct.
    return out + "</>";
}

/** The document reads as the framework's own parser reads the same text. */
void expectReadsAsTheFrameworkReads (const juce::String& text)
{
    SCOPED_TRACE (text);
    // The reference tree comes from the framework parser. Each ASSERT_NE returns from this helper
    // if either side refuses the text, so the dump is never taken of a null tree.
    const auto expected = juce::parseXML (text);
    const auto read = StateDocument::parse (text);
    ASSERT_NE (expected, nullptr);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (dump (*read), dump (*expected));
}
} // namespace

TEST (StateDocument, ReadsAStateAsTheFrameworksParserDoes)
{
    // Encoded newlines separate several paths whose names use named, decimal and hexadecimal
    // references, including one above U+FFFF and a CR LF pair.
    const juce::String paths = "/a/kick&amp;snare.wav&#10;/b/&#233;t&#233; &#x1F600;.wav&#10;/c/&lt;x&gt;&#13;&#10;/d/&quot;q&quot; &apos;a&apos;";

    // The bodies cover empty values, single quotes, raw newlines in values, comments, CDATA, extra
    // whitespace, leading zeros in a reference and content after the root element.
    const char* const bodies[] = {
        "<PARAMETERS selectedSampleFiles=\"\" lastDirectory=\"\"><PARAM id=\"mix\" value=\"0.25\"/></PARAMETERS>",
        "<PARAMETERS selectedSampleFiles=\"PATHS\" lastDirectory=\"/x&amp;y\"><PARAM id=\"mix\" value=\"0.25\"/></PARAMETERS>",
        // The parser is lenient about case in the five named references.
        "<P a=\"&AMP;&Lt;&gT;&QUOT;&apos;\"/>",
        "<P a='single \"quoted\" &apos;here&apos;' b=\"raw < > and\nline\"/>",
        "<P><!-- <x a=\"&amp;\"/> --><Q a=\"&#65;&#x42;c\"><!-- c --><R b=\"&#x10FFFF;\"/></Q>text &amp; more<![CDATA[<&>]]></P>",
        "<P  a = \"&#10;\"\n\tb=\"plain\" c=\"&#9;&#13;\" ><Q/></P > trailing <ignored a=\"&amp;\"",
        // Not references the framework understands: it reads them its own way, and so do we.
        "<P a=\"&unknown;\" b=\"&#xZ;\" c=\"&#q\" d=\"&#0000000000657;\" e=\"&#12a;\"/>",
        "<P base64:a=\"AAE&#61;\" b=\"&amp;\"/>",
        "<P a=\"&#0;x\"/>",
    };

    for (const char* body : bodies)
        expectReadsAsTheFrameworkReads (declaration + juce::String::fromUTF8 (body).replace ("PATHS", paths));
}

TEST (StateDocument, AThousandfoldListOfReferencesReadsToTheSameValue)
{
    // The parser's own reading of this takes time quadratic in its length.
    juce::MemoryOutputStream list;

    // 100,000 paths, each holding an &amp; and joined by &#10;, give 199,999 references in one
    // value.
    for (int i = 0; i < 100000; ++i)
        list << (i > 0 ? "&#10;" : "") << "/missing/sample &amp; take " << i << ".wav";

    const auto text = declaration + "<PARAMETERS selectedSampleFiles=\"" + list.toString() + "\" lastDirectory=\"\"/>";
    const auto read = StateDocument::parse (text);
    ASSERT_NE (read, nullptr);

    // fromLines splits on the decoded newlines, so the count shows that every &#10; became a line
    // break and none was lost or added.
    const auto files = juce::StringArray::fromLines (read->getStringAttribute ("selectedSampleFiles"));
    ASSERT_EQ (files.size(), 100000);
    // The first and last entries show that &amp; was decoded at both ends of the value.
    EXPECT_EQ (files[0], "/missing/sample & take 0.wav");
    EXPECT_EQ (files[99999], "/missing/sample & take 99999.wav");
}

TEST (StateDocument, ReferencesToNoCharacterReadAsAReplacementCharacter)
{
    // The framework would write these as malformed UTF-8, which its strings then read past.
    const auto read = StateDocument::parse (declaration + "<P a=\"&#xD800;\" b=\"&#x110000;\" c=\"&#4294967295;\" d=\"x&#0;y\"/>");
    // A lone surrogate, a value past U+10FFFF and 4294967295 each name no Unicode character, so
    // each becomes U+FFFD.
    ASSERT_NE (read, nullptr);
    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    EXPECT_EQ (read->getStringAttribute ("a"), replacement);
    EXPECT_EQ (read->getStringAttribute ("b"), replacement);
    EXPECT_EQ (read->getStringAttribute ("c"), replacement);
    // &#0; is dropped rather than replaced, so d keeps only its two letters.
    EXPECT_EQ (read->getStringAttribute ("d"), "xy");
}

namespace
{
// Builds count empty attributes named a0, a1 and so on, each with a leading space.
juce::String attributes (int count)
{
    juce::String s;

    for (int i = 0; i < count; ++i)
        s << " a" << i << "=\"\"";

    return s;
}

juce::String nested (int levels)
{
    // Opens levels tags, then closes as many; nested (2) is <a><a></a></a>.
    return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
}

juce::String distinctlyNamedChildren (int count)
{
    juce::MemoryOutputStream out;

    // Each child gets its own tag name, c0 up to c(count - 1).
    for (int i = 0; i < count; ++i)
        out << "<c" << i << "/>";

    return "<P>" + out.toString() + "</P>";
}
} // namespace

TEST (StateDocument, IncompleteOrUnsafeTextIsRefusedAsAWhole)
{
    // What the plain parser does with each.
    enum class Framework
    {
        accepts,
        refuses,
        // Cases marked this way are never handed to the framework parser.
        hangs
    };

    struct Case
    {
        const char* name;
        juce::String body;
        Framework framework;
    };

    // StateDocument must refuse every case here, including the ones the framework accepts as a
    // partial or altered tree.
    const Case cases[] = {
        { "cut in the root tag's name", "<PA", Framework::accepts },
        { "cut between attributes", "<PARAMETERS a=\"1\" ", Framework::accepts },
        { "cut inside the end tag", "<PARAMETERS a=\"1\"><PARAM id=\"mix\" value=\"0.2\"/></PARAM", Framework::accepts },
        { "an unquoted value ends the tag early", "<PARAMETERS a=1><PARAM id=\"mix\" value=\"0.2\"/></PARAMETERS>", Framework::accepts },
        { "cut inside a child", "<PARAMETERS><PARAM id=\"mix\" val", Framework::refuses },
        { "cut inside a value", "<PARAMETERS a=\"&#10;/x", Framework::refuses },
        { "cut inside a decimal reference", "<PARAMETERS a=\"&#1", Framework::refuses },
        { "a reference without a semicolon", "<PARAMETERS a=\"&/>", Framework::accepts },
        { "a processing instruction before text", "<P><?p?>x</P>", Framework::hangs },
        { "a processing instruction between texts", "<P>x <!-- c --> <?p?> &amp;</P>", Framework::hangs },
        { "an entity from the document type", "<!DOCTYPE P [<!ENTITY e \"v\">]><P a=\"&e;\"/>", Framework::accepts },
        { "an entity from the document type in text", "<!DOCTYPE P [<!ENTITY e \"<Q/>\">]><P>&e;</P>", Framework::accepts },
        { "an unknown name with a document type's entities", "<!DOCTYPE P [<!ELEMENT P ANY>]><P>&e;</P>", Framework::accepts },
        { "markup read out of an unknown entity", "<P>&<Q/>;</P>", Framework::accepts },
        { "a repeated name with a reference", "<P a=\"x\" a=\"&amp;\"/>", Framework::accepts },
        { "2,049 attributes", "<P" + attributes (2049) + "/>", Framework::accepts },
        { "1,449 attributes on each of two elements", "<P" + attributes (1449) + "><Q" + attributes (1449) + "/></P>", Framework::accepts },
        { "32,768 distinct names", distinctlyNamedChildren (32768), Framework::accepts },
        { "257 levels", nested (257), Framework::accepts },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = declaration + c.body;

        // The expectation only records how the framework behaves, which shows each case is a real
        // difference and not a shared refusal.
        if (c.framework != Framework::hangs)
        {
            EXPECT_EQ (juce::parseXML (text) != nullptr, c.framework == Framework::accepts);
        }

        // Refusal is all or nothing: parse returns null, never a partial tree.
        EXPECT_EQ (StateDocument::parse (text), nullptr);
    }

    // A hexadecimal reference cut at the end makes the parser read past the text: never handed on.
    EXPECT_EQ (StateDocument::parse (declaration + "<PARAMETERS a=\"&#x4"), nullptr);
    EXPECT_EQ (StateDocument::parse (declaration + "<P>&#x"), nullptr);

    // The bounds themselves pass.
    EXPECT_NE (StateDocument::parse (declaration + nested (256)), nullptr);
    EXPECT_NE (StateDocument::parse (declaration + "<P" + attributes (2048) + "/>"), nullptr);
    // Each passing size is one below its refused case: 256 against 257 levels, 2048 against 2049
    // attributes, and 32767 against 32768 children.
    EXPECT_NE (StateDocument::parse (declaration + distinctlyNamedChildren (32767)), nullptr);
}

TEST (StateDocument, WhatTheFrameworkReadsSafelyIsReadAsItReadsIt)
{
    // These cover processing instructions where the framework does not hang, comments containing
    // <? and ?>, document types with and without an internal subset, and unknown references. All
    // must be accepted and match the framework exactly.
    const char* const bodies[] = {
        "<?first?><P a=\"1\"><?inside?><Q/><?last?></P><?after?>",
        "<P><!-- a comment with <? and ?> in it --><Q b=\"&#10;\"/></P>",
        "<P>text <?p?><Q/></P>",
        "<!DOCTYPE P><P a=\"&unknown;\">&other;</P>",
        "<!DOCTYPE P SYSTEM \"p.dtd\"><P a=\"&unknown;\"/>",
        "<!-- before --><!DOCTYPE P [<!ELEMENT P ANY>]><P a=\"&amp;&#65;\"/>",
        "<P><future kind=\"x\"><deeper><deepest c=\"&lt;\"/></deeper></future></P>",
    };

    for (const char* body : bodies)
        expectReadsAsTheFrameworkReads (declaration + body);

    // Under R, a chain of 200 nested a elements is followed by a sibling P with 300 attributes.
    // Depth and width both stay inside the bounds in one document.
    const auto deep = nested (200) + "<P" + attributes (300) + "/>";
    const auto read = StateDocument::parse (declaration + "<R>" + deep + "</R>");
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (dump (*read), dump (*juce::parseXML (declaration + "<R>" + deep + "</R>")));
}

TEST (StateDocument, EveryCutOfAStateBeforeItsLastCharacterIsRefused)
{
    // A complete state holds two paths joined by a reference, a directory and two PARAM children.
    const auto body = juce::String ("<PARAMETERS selectedSampleFiles=\"/s/a &amp; b.wav&#10;/s/c.wav\" lastDirectory=\"/s\">") + "<PARAM id=\"detail\" value=\"0.5\"/><PARAM id=\"mix\" value=\"0.25\"/></PARAMETERS>";
    const auto text = declaration + body;

    // Every prefix, from empty to one character short, is refused. The last character is the final
    // '>' of </PARAMETERS>, so even a missing closing bracket fails.
    for (int length = 0; length < text.length(); ++length)
        EXPECT_EQ (StateDocument::parse (text.substring (0, length)), nullptr) << text.substring (0, length);

    ASSERT_NE (StateDocument::parse (text), nullptr);
    // A trailing newline after the root is still accepted.
    EXPECT_NE (StateDocument::parse (text + "\n"), nullptr);
}
