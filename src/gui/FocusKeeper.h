#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the keyboard focus on a component that has just been given it. A window that the
    display takes for unfocused (a pop-up had the focus, or the window is activated again as the
    pop-up closes) gets the focus back later, as late as a busy machine makes it, and then puts
    it on the component it had when it lost it, without a word to the one that was given it
    since; the display may do so more than once. The keeper watches for those returns and hands
    the focus on to its component again each time, until the user presses a mouse button (a
    focus change after that is the user's own), the component is no longer showing, or Forget.
    Message thread. */
class FocusKeeper : private juce::FocusChangeListener
{
public:
    FocusKeeper();
    ~FocusKeeper() override;

    /** Call right after target was given the focus (or asked for it). Nothing is kept when its
        window would hand the focus back to target anyway. */
    void Keep (juce::Component& target);
    /** Stops watching. */
    void Forget();

private:
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component::SafePointer<juce::Component> target, formerFocus;
    int pressesSeen = 0;   // the desktop's count of mouse presses when keeping began

    JUCE_DECLARE_NON_COPYABLE (FocusKeeper)
};
