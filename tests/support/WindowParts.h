#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

namespace corvane::test
{
/** The first child of the window of the given type: a part, as the window holds it. */
template <typename Part>
Part& findPart (juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (auto* part = dynamic_cast<Part*> (child))
            return *part;

    throw std::logic_error ("the window holds no such part");
}
} // namespace corvane::test

namespace corvane::test
{
/** The child button or label of a part that shows this text, as a user finds it. */
inline juce::Component& findControl (juce::Component& part, const juce::String& text)
{
    for (auto* child : part.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return *child;

        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            return *child;
    }

    throw std::logic_error (("no control reads " + text).toStdString());
}
} // namespace corvane::test

namespace corvane::test
{
/** The window's child with this component ID, as the type it is. */
template <typename Type>
Type& findByID (juce::Component& window, const juce::String& id)
{
    if (auto* found = dynamic_cast<Type*> (window.findChildWithID (id)))
        return *found;

    throw std::logic_error (("no child has the ID " + id).toStdString());
}

/** Runs the click handler of the part's button that reads text at once, as the click's own
    message would. */
inline void click (juce::Component& part, const juce::String& text)
{
    auto& button = dynamic_cast<juce::Button&> (findControl (part, text));

    if (button.onClick != nullptr)
        button.onClick();
}

/** One step of the window's timer, called as the timer calls it. */
inline void tick (juce::Timer& window) { window.timerCallback(); }
} // namespace corvane::test
