// The editor needs the framework's GUI side (message manager, fonts, look-and-feels) for the
// whole run; components are built and painted into images, never put on a screen.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
