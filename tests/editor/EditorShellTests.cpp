#include "EditorTestAccess.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using A = EditorTestAccess;

TEST (EditorShell, OpensAndPaintsWithoutAScreen)
{
    corvane::test::ProcessorHarness h (48000.0);
    std::unique_ptr<juce::AudioProcessorEditor> editor (h.processor().createEditor());
    ASSERT_NE (editor, nullptr);
    auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), editor->getWidth());
}
