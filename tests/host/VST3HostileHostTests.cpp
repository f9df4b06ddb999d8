// What a careless or hostile host can hand the plug-in through the raw VST3 interface, below the
// checks a framework-based host makes: component states whose wrapper trailer is forged.
#include "HostTestSupport.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>

using corvane::hosttest::openSession;

namespace
{
/** A component state: the plug-in's block, then the wrapper's trailer around the given private
    data (a zero, the data, its size, the magic), with the size field as given. */
juce::MemoryBlock withTrailer (const juce::MemoryBlock& pluginBlock, const juce::MemoryBlock& privateData, juce::uint64 sizeField)
{
    juce::MemoryOutputStream out;
    out << pluginBlock;
    out.writeInt64 (0);
    out << privateData;
    out.writeInt64 ((juce::int64) sizeField);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

/** A compressed int in its 4-byte form, so its size is known before its value. */
void writeWideCompressedInt (juce::MemoryOutputStream& out, int value)
{
    out.writeByte (4);
    out.writeInt (value);
}

/** The wrapper's private tree with one property holding arrays nested that deep. */
juce::MemoryBlock nestedArrays (int depth)
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (1);
    out.writeString ("Deep");

    // Each level: its byte count (5 bytes), the array marker, an element count of 1 (2 bytes).
    for (int level = 0; level < depth; ++level)
    {
        writeWideCompressedInt (out, 8 * (depth - level) - 4);
        out.writeByte (7);
        out.writeCompressedInt (1);
    }

    out.writeCompressedInt (0); // the innermost element: void
    out.writeCompressedInt (0); // no children
    return out.getMemoryBlock();
}

/** Child trees nested that deep. */
juce::MemoryBlock nestedTrees (int depth)
{
    juce::MemoryOutputStream out;

    for (int level = 0; level < depth; ++level)
    {
        out.writeString (level == 0 ? "JUCEPrivateData" : "t");
        out.writeCompressedInt (0);
        out.writeCompressedInt (1);
    }

    out.writeString ("t");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

/** An array of 30 bytes that claims 2^31 - 1 elements. */
juce::MemoryBlock hugeArrayClaim()
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (1);
    out.writeString ("Many");
    out.writeCompressedInt (30);
    out.writeByte (7);
    out.writeCompressedInt (0x7fffffff);
    out.writeRepeatedByte (0, 24);
    return out.getMemoryBlock();
}

/** A tree that claims 2^31 - 1 children and holds none. */
juce::MemoryBlock hugeChildClaim()
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0x7fffffff);
    return out.getMemoryBlock();
}

/** What the wrapper itself writes: its private tree with the host's bypass. */
juce::MemoryBlock wrapperPrivateData (bool bypassed)
{
    juce::ValueTree tree ("JUCEPrivateData");
    tree.setProperty ("Bypass", bypassed, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace

TEST (VST3HostileHost, AForgedWrapperTrailerNeverKeepsThePluginFromItsState)
{
    corvane::host::initialiseHostFramework();

    // The plug-in's own block, with a setting away from its default.
    juce::MemoryBlock pluginBlock;
    {
        auto source = openSession();
        ASSERT_NE (source, nullptr);
        ASSERT_TRUE (source->setParameter ("Mix", 0.5f));
        juce::AudioBuffer<float> silence (1, 64);
        silence.clear();
        source->process (silence);
        pluginBlock = corvane::hosttest::pluginBlock (*source);
    }

    const auto sizeOf = [] (const juce::MemoryBlock& b) { return (juce::uint64) b.getSize(); };
    const auto own = wrapperPrivateData (true);

    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
        bool hostBypass;
    };

    const Case cases[] = {
        { "the wrapper's own trailer, host bypass on", withTrailer (pluginBlock, own, sizeOf (own)), true },
        { "no trailer", pluginBlock, false },
        { "400,000 nested arrays", withTrailer (pluginBlock, nestedArrays (400000), sizeOf (nestedArrays (400000))), false },
        { "400,000 nested child trees", withTrailer (pluginBlock, nestedTrees (400000), sizeOf (nestedTrees (400000))), false },
        { "a 30-byte array claiming 2^31-1 elements", withTrailer (pluginBlock, hugeArrayClaim(), sizeOf (hugeArrayClaim())), false },
        { "a tree claiming 2^31-1 children", withTrailer (pluginBlock, hugeChildClaim(), sizeOf (hugeChildClaim())), false },
        { "a size field larger than the block", withTrailer (pluginBlock, own, sizeOf (pluginBlock) + sizeOf (own) + 100), false },
        { "a size field of 2^40+64", withTrailer (pluginBlock, own, (1ull << 40) + 64), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto session = openSession();
        ASSERT_NE (session, nullptr);
        session->setComponentState (c.state);

        EXPECT_EQ (session->findParameter ("Mix")->getCurrentValueAsText(), "50 %");
        EXPECT_EQ (session->instance().getParameters().getLast()->getValue() >= 0.5f, c.hostBypass);
    }
}
