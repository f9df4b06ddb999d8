#pragma once

// Mouse events delivered straight to a component, for tests that drive controls without a screen.

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace corvane::test
{
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, int clicks, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPos, now, clicks, dragged);
}

/** Presses at the slider's centre, drags through the offsets and releases at the last one. */
inline void pressDragRelease (juce::Slider& slider, std::initializer_list<juce::Point<float>> offsets, int clicks = 1)
{
    const auto down = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (mouseAt (slider, down, down, clicks, false));
    auto last = down;

    for (auto o : offsets)
    {
        last = down + o;
        slider.mouseDrag (mouseAt (slider, last, down, clicks, true));
    }

    slider.mouseUp (mouseAt (slider, last, down, clicks, last != down));
}
} // namespace corvane::test
