#pragma once

// Component states as the VST3 wrapper writes them, forged: the trailer it appends to the plug-in's
// block, and the parts of a private tree (the framework's binary ValueTree form) that try its
// reader's limits. Header-only, for the host tests and the fuzzers' seeds alike.

#include <juce_core/juce_core.h>

#include <optional>

namespace corvane::test
{
/** A component state: the plug-in's block, then the wrapper's trailer around the private data
    (a zero, the data, a size field, the magic). The size field is the data's size unless given. */
inline juce::MemoryBlock withWrapperTrailer (const juce::MemoryBlock& pluginBlock, const juce::MemoryBlock& privateData,
                                             std::optional<juce::uint64> sizeField = {})
{
    juce::MemoryOutputStream out;
    out << pluginBlock;
    out.writeInt64 (0);
    out << privateData;
    out.writeInt64 ((juce::int64) sizeField.value_or (privateData.getSize()));
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

/** The start of the wrapper's private tree: its type and how many properties follow. */
inline void writePrivateTreeStart (juce::OutputStream& out, int numProperties)
{
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (numProperties);
}

/** A property value of arrays nested that deep. Each level: its byte count in the 4-byte form of
    a compressed int (so its size is known before its value), the array marker, an element count
    of one; the innermost element is void. */
inline void writeNestedArrays (juce::OutputStream& out, int depth)
{
    for (int level = 0; level < depth; ++level)
    {
        out.writeByte (4);
        out.writeInt (8 * (depth - level) - 4);
        out.writeByte (7);
        out.writeCompressedInt (1);
    }

    out.writeCompressedInt (0);
}

/** A property value of 30 bytes: an array that claims 2^31 - 1 elements. */
inline void writeHugeArrayClaim (juce::OutputStream& out)
{
    out.writeCompressedInt (30);
    out.writeByte (7);
    out.writeCompressedInt (0x7fffffff);
    out.writeRepeatedByte (0, 24);
}

/** A chain of that many child trees, each without properties and the only child of the one
    before; the last has none. */
inline void writeTreeChain (juce::OutputStream& out, int trees)
{
    for (int level = 0; level < trees - 1; ++level)
    {
        out.writeString ("t");
        out.writeCompressedInt (0);
        out.writeCompressedInt (1);
    }

    out.writeString ("t");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
}
} // namespace corvane::test
