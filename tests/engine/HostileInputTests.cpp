#include "AudioFiles.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using corvane::test::ProcessorHarness;

namespace
{
/** A state block of exactly the given text's bytes and no terminating zero, in a heap buffer
    of exactly that size, so a sanitizer build catches any read beyond it. */
std::unique_ptr<char[]> exactBlock (const juce::String& text, int& size)
{
    const auto bytes = (int) std::strlen (text.toRawUTF8());
    size = 8 + bytes;
    std::unique_ptr<char[]> block (new char[(size_t) size]);
    std::memcpy (block.get(), "VC2!", 4);

    for (int i = 0; i < 4; ++i)
        block[(size_t) (4 + i)] = (char) (std::uint8_t) ((std::uint32_t) bytes >> (8 * i));

    std::memcpy (block.get() + 8, text.toRawUTF8(), (size_t) bytes);
    return block;
}

juce::String paramState (const juce::String& id, const juce::String& value, const juce::String& folder = "/tmp")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS selectedSampleFiles=\"\" lastDirectory=\""
           + folder + "\"><PARAM id=\"" + id + "\" value=\"" + value + "\"/></PARAMETERS>";
}
} // namespace

TEST (HostileInput, StateTextOfMultiByteCharactersIsReadWithinTheBlock)
{
    ProcessorHarness h;
    int size = 0;
    const auto block = exactBlock (paramState ("sensitivity", "0.25", juce::String::fromUTF8 ("/tmp/\xc3\xa9t\xc3\xa9 \xe2\x99\xab")), size);

    h.processor().setStateInformation (block.get(), size);

    EXPECT_FLOAT_EQ (h.getParameter ("sensitivity"), 0.25f);
    EXPECT_EQ (h.processor().getLastDirectory().getFullPathName(), juce::String::fromUTF8 ("/tmp/\xc3\xa9t\xc3\xa9 \xe2\x99\xab"));
}

TEST (HostileInput, ANaNParameterValueFromAStatePlaysAsThatParametersDefault)
{
    // The framework hands "nan" through to the parameter; ranges clamp infinities but not NaN.
    corvane::test::TempFolder folder;
    const auto sample = folder.file ("hit.wav");
    ASSERT_TRUE (corvane::test::writeAudioFile (sample, corvane::test::drumSampleBuffer (2, 2000, 0.8f, 48000.0), 48000.0));

    std::vector<float> input (48000, 0.0f);

    for (int k = 0; k < 6; ++k)
        corvane::test::addNoiseBurst (input, 2000 + k * 7000, 0.3f + 0.1f * (float) k, 0.03f, 48000.0);

    const auto render = [&] (const juce::MemoryBlock* state)
    {
        ProcessorHarness h;

        if (state != nullptr)
            h.processor().setStateInformation (state->getData(), (int) state->getSize());

        EXPECT_TRUE (h.processor().loadSampleFile (sample));
        return h.process ({ input });
    };

    const auto expected = render (nullptr);

    for (const char* id : { "detail", "sensitivity", "retrigger", "leveling", "mix", "output", "phaseInvert", "bypass",
                            "velocityCurve", "rrMode", "rrReset", "inputHPF", "inputLPF" })
    {
        SCOPED_TRACE (id);
        ProcessorHarness source;
        juce::MemoryBlock block;
        source.processor().getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);

        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                param->setAttribute ("value", "nan");

        juce::MemoryBlock hostile;
        juce::AudioProcessor::copyXmlToBinary (*xml, hostile);
        const auto output = render (&hostile);

        ASSERT_EQ (output.size(), expected.size());

        for (size_t c = 0; c < output.size(); ++c)
        {
            const auto mismatch = std::mismatch (output[c].begin(), output[c].end(), expected[c].begin());
            ASSERT_TRUE (mismatch.first == output[c].end())
                << "channel " << c << ", sample " << (mismatch.first - output[c].begin()) << ": " << *mismatch.first;
        }
    }
}
