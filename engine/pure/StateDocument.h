#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace corvane
{
/** Reads the XML text of a saved state with the framework's parser, but safely and in time
    proportional to its length.

    Before the framework sees the text, it is walked once the way the framework's parser walks
    it (the same steps over the same characters, without building anything). The walk refuses
    only what the parser would mishandle: it loops forever where a processing instruction in an
    element's content is followed by text (<a><?p?>x</a>), expands entities that a document
    type's internal subset defines (recursively, into markup, without limit), recurses once per
    nesting level until the stack overflows, reads past the end of a text cut inside a
    hexadecimal character reference, and accepts a document cut inside the root element's tags
    (all parameters would then fall back to their defaults). Elements crowded with attributes
    and documents of very many distinct names are refused too, as they take the framework
    quadratic time. Such a text is refused as a whole, as one
    that does not parse; everything else the parser reads (unknown elements and attributes,
    comments, processing instructions elsewhere, a document type without entities) passes.

    The parser also builds each attribute value by appending to a string that it copies whole
    at every character reference, so a value with many references (a list of thousands of
    file paths joined by "&#10;") costs time quadratic in its length. The walk decodes those
    values itself; the parser reads the text with them left empty and they are filled in
    afterwards. The resulting element is the one the parser makes from the whole text, except
    that a reference to no valid character reads as U+FFFD instead of malformed UTF-8. */
class StateDocument
{
public:
    // A restore takes about 420 bytes of stack per level (the walk, the parser, the tree's copy
    // and its release): 256 levels stay near 110 KB, well within the smallest host thread stacks.
    static constexpr int maxNestingDepth = 256;

    // Attribute pairs on one element, summed over the document: what looking attributes up by
    // name costs (about 0.1 s at this bound, one element of 2,000 attributes).
    static constexpr long long maxAttributePairs = 1LL << 21;

    // The parser makes every tag and attribute name an Identifier, which the framework keeps in
    // one sorted array: each new name is inserted at its place, so a document of hundreds of
    // thousands of names takes time quadratic in their number (200,000 names: 2 s).
    static constexpr size_t maxDistinctNames = 1 << 15;

    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        StateDocument walk (text);

        if (! walk.readDocument())
            return {};

        if (walk.decodedValues.empty())
            return juce::parseXML (text);

        auto xml = juce::parseXML (walk.textWithDecodedValuesLeftEmpty());

        if (xml == nullptr || ! walk.fillDecodedValues (*xml))
            return {};

        return xml;
    }

private:
    using CharPointer = juce::String::CharPointerType;

    /** One element as the walk met it, in document order. */
    struct ElementSeen
    {
        juce::String tagName;
        size_t firstDecoded = 0, endDecoded = 0; // its range in decodedValues
    };

    /** An attribute value that held a character reference, decoded here. */
    struct DecodedValue
    {
        size_t begin = 0, end = 0; // bytes between the quotes in the original text
        int attributeIndex = 0;
        juce::String name, value;
    };

    explicit StateDocument (const juce::String& t) :
        text (t), input (text.getCharPointer()) {}

    // The walk. Each step follows the framework parser's step of the same name; it returns
    // false where that parser reports an error or where the text is refused for the reasons
    // above.

    bool readDocument()
    {
        if (input.isEmpty())
            return false;

        skipNextWhiteSpace();

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

            if (headerEnd.isEmpty())
                return false;

            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0 && ! readDocumentType())
            return false;

        return readNextElement (1) == Element::complete;
    }

    /** The parser's parseDTD: the document type ends where its angle brackets balance. */
    bool readDocumentType()
    {
        input += 9;
        const auto start = input;

        for (int n = 1; n > 0;)
        {
            const auto c = readNextChar();

            if (outOfData)
                return false;

            if (c == '<')
                ++n;
            else if (c == '>')
                --n;
        }

        // Entities are only looked up in an internal subset (one in a file it cannot load).
        documentTypeDefinesEntities = juce::String (start, input - 1).trim().indexOfChar ('[') > 0;
        return true;
    }

    bool noteName (const juce::String& name)
    {
        return distinctNames.insert (name).second ? distinctNames.size() <= maxDistinctNames : true;
    }

    enum class Element
    {
        none,     // no element starts here
        complete, // its start tag closed, and its end tag when it has content
        refused
    };

    juce::juce_wchar readNextChar() noexcept
    {
        auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                    if (closeComment < 0)
                    {
                        outOfData = true;
                        break;
                    }

                    input += closeComment + 3;
                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;
                    auto closeBracket = input.indexOf (juce::CharPointer_ASCII ("?>"));

                    if (closeBracket < 0)
                    {
                        outOfData = true;
                        break;
                    }

                    input += closeBracket + 2;
                    continue;
                }
            }

            break;
        }
    }

    static bool isIdentifierChar (juce::juce_wchar c) noexcept
    {
        static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

        return ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
                   ? ((legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0)
                   : (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.');
    }

    static CharPointer findEndOfToken (CharPointer p) noexcept
    {
        while (isIdentifierChar (*p))
            ++p;

        return p;
    }

    size_t offsetOf (CharPointer p) const noexcept
    {
        return (size_t) (p.getAddress() - text.getCharPointer().getAddress());
    }

    Element readNextElement (int depth)
    {
        skipNextWhiteSpace();

        if (outOfData || *input != '<')
            return Element::none;

        if (depth > maxNestingDepth)
            return Element::refused;

        ++input;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return Element::refused; // tag name missing
        }

        const size_t elementIndex = elements.size();
        elements.push_back ({ juce::String (input, endOfToken), decodedValues.size(), decodedValues.size() });

        if (! noteName (elements.back().tagName))
            return Element::refused;
        input = endOfToken;
        std::vector<juce::String> names;

        for (;;)
        {
            skipNextWhiteSpace();
            auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Element::complete;
            }

            if (c == '>')
            {
                ++input;
                return readChildElements (depth) ? Element::complete : Element::refused;
            }

            if (! isIdentifierChar (c))
                return Element::refused; // an illegal character, or the text ends inside the tag

            auto attNameStart = input;
            auto attNameEnd = findEndOfToken (input);
            input = attNameEnd;
            skipNextWhiteSpace();

            if (readNextChar() != '=')
                return Element::refused;

            skipNextWhiteSpace();
            const auto quote = *input;

            if (quote != '"' && quote != '\'')
                return Element::refused; // the parser would end the element here, its tag unclosed

            attributePairs += (long long) names.size();

            if (attributePairs > maxAttributePairs)
                return Element::refused;

            names.emplace_back (attNameStart, attNameEnd);

            if (! noteName (names.back()))
                return Element::refused;
            DecodedValue value;
            value.begin = offsetOf (input) + 1;
            bool hadReference = false;

            if (! readQuotedString (value.value, hadReference))
                return Element::refused;

            if (hadReference)
            {
                // The value is filled in by name, which finds the first attribute of that name.
                if (std::find (names.begin(), names.end() - 1, names.back()) != names.end() - 1)
                    return Element::refused;

                value.end = offsetOf (input) - 1;
                value.attributeIndex = (int) names.size() - 1;
                value.name = names.back();
                decodedValues.push_back (std::move (value));
                elements[elementIndex].endDecoded = decodedValues.size();
            }
        }
    }

    bool readChildElements (int depth)
    {
        for (;;)
        {
            auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            if (outOfData)
                return false; // unmatched tags

            if (*input == '<')
            {
                auto c1 = input[1];

                if (c1 == '/')
                {
                    auto closeTag = input.indexOf ((juce::juce_wchar) '>');

                    if (closeTag < 0)
                        return false; // the text ends inside the end tag

                    input += closeTag + 1;
                    return true;
                }

                if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;
                    auto end = input.indexOf (juce::CharPointer_ASCII ("]]>"));

                    if (end < 0)
                        return false;

                    input += end + 3;
                    continue;
                }

                const auto child = readNextElement (depth + 1);

                if (child == Element::refused)
                    return false;

                if (child == Element::none)
                    return true; // the parser stops reading this element's content
            }
            else if (! readCharacterBlock (preWhitespaceInput))
            {
                return false;
            }
            else if (input == preWhitespaceInput)
            {
                return false; // a processing instruction before text: the parser would start here again, forever
            }
        }
    }

    bool readCharacterBlock (CharPointer start)
    {
        input = start;

        for (;;)
        {
            auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                    if (closeComment < 0)
                        return false;

                    input += closeComment + 3;
                    continue;
                }

                return true;
            }

            if (c == 0)
                return false;

            if (c == '&')
            {
                juce::String entity;

                if (! readEntity (entity))
                    return false;

                // The parser reads markup out of a reference that expands to some; only an
                // undefined entity's name can, and no state we write holds one.
                if (entity.startsWithChar ('<') && entity[1] != 0)
                    return false;
            }
            else
            {
                while (*input != '<' && *input != '&' && *input != 0)
                    ++input;
            }
        }
    }

    bool readQuotedString (juce::String& result, bool& hadReference)
    {
        juce::MemoryOutputStream out;
        auto quote = readNextChar();

        while (! outOfData)
        {
            auto c = readNextChar();

            if (c == quote)
            {
                result = out.toUTF8();
                return true;
            }

            --input;

            if (c == '&')
            {
                juce::String entity;
                hadReference = true;

                if (! readEntity (entity))
                    return false;

                out << entity;
            }
            else
            {
                auto start = input;

                for (;;)
                {
                    auto character = *input;

                    if (character == quote)
                    {
                        out.write (start.getAddress(), (size_t) (input.getAddress() - start.getAddress()));
                        ++input;
                        result = out.toUTF8();
                        return true;
                    }

                    if (character == '&')
                    {
                        out.write (start.getAddress(), (size_t) (input.getAddress() - start.getAddress()));
                        break;
                    }

                    if (character == 0)
                        return false; // unmatched quotes

                    ++input;
                }
            }
        }

        return false; // the text ends inside the value
    }

    static void appendCharacter (juce::String& result, juce::int64 charCode)
    {
        const auto c = (juce::uint32) (juce::juce_wchar) charCode;

        if (c == 0)
            return; // the parser appends nothing for it

        const bool valid = c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff);
        result += juce::String::charToString ((juce::juce_wchar) (valid ? c : 0xfffd));
    }

    bool readEntity (juce::String& result)
    {
        ++input;

        if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("amp;"), 4) == 0)
        {
            input += 4;
            result += '&';
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("quot;"), 5) == 0)
        {
            input += 5;
            result += '"';
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("apos;"), 5) == 0)
        {
            input += 5;
            result += '\'';
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("lt;"), 3) == 0)
        {
            input += 3;
            result += '<';
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("gt;"), 3) == 0)
        {
            input += 3;
            result += '>';
        }
        else if (*input == '#')
        {
            juce::int64 charCode = 0;
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;

                while (input[0] != ';')
                {
                    auto hexValue = juce::CharacterFunctions::getHexDigitValue (input[0]);

                    if (hexValue < 0 || ++numChars > 8)
                        break;

                    charCode = (charCode << 4) | hexValue;
                    ++input;
                }

                // The parser steps over the character that ended the digits, even the end of
                // the text, and would read on past it.
                if (*input == 0)
                    return false;

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;

                for (;;)
                {
                    const auto firstChar = input[0];

                    if (firstChar == 0)
                        return true; // the parser appends nothing and reads on

                    if (firstChar == ';')
                        break;

                    if (++numChars > 12)
                        break;

                    charCode = charCode * 10 + ((int) firstChar - '0');
                    ++input;
                }

                ++input;
            }
            else
            {
                result += '&';
                return true;
            }

            appendCharacter (result, charCode);
        }
        else
        {
            auto entityNameStart = input;
            auto closingSemiColon = input.indexOf ((juce::juce_wchar) ';');

            if (closingSemiColon < 0)
            {
                outOfData = true;
                result += '&';
            }
            else
            {
                // Any other name is an entity the parser looks up in the document type; one
                // that defines none reads as the name itself.
                if (documentTypeDefinesEntities)
                    return false;

                input += closingSemiColon + 1;
                result += juce::String (entityNameStart, (size_t) closingSemiColon);
            }
        }

        return true;
    }

    // Filling in.

    juce::String textWithDecodedValuesLeftEmpty() const
    {
        juce::MemoryOutputStream out;
        const char* raw = text.toRawUTF8();
        size_t from = 0;

        for (const auto& v : decodedValues)
        {
            out.write (raw + from, v.begin - from);
            from = v.end;
        }

        out.write (raw + from, text.getNumBytesAsUTF8() - from);
        return out.toUTF8();
    }

    /** Puts the decoded values into the parser's elements, checking that the parser met the
        same elements and attributes as the walk. */
    bool fillDecodedValues (juce::XmlElement& root) const
    {
        size_t next = 0;
        return fill (root, next) && next == elements.size();
    }

    bool fill (juce::XmlElement& element, size_t& next) const
    {
        if (next >= elements.size() || element.getTagName() != elements[next].tagName)
            return false;

        const auto& seen = elements[next++];

        for (size_t i = seen.firstDecoded; i < seen.endDecoded; ++i)
        {
            const auto& v = decodedValues[i];

            if (element.getAttributeName (v.attributeIndex) != v.name || element.getAttributeValue (v.attributeIndex).isNotEmpty())
                return false;

            element.setAttribute (v.name, v.value);
        }

        for (auto* child : element.getChildIterator())
            if (! child->isTextElement() && ! fill (*child, next))
                return false;

        return true;
    }

    const juce::String text;
    CharPointer input;
    bool outOfData = false;
    bool documentTypeDefinesEntities = false;
    long long attributePairs = 0;
    struct ByCharacters
    {
        bool operator() (const juce::String& a, const juce::String& b) const { return a.compare (b) < 0; }
    };

    std::set<juce::String, ByCharacters> distinctNames;
    std::vector<ElementSeen> elements;
    std::vector<DecodedValue> decodedValues;
};
} // namespace corvane
