#pragma once

// A user's mouse and keys on real widgets: events handed to the widget's window through its peer,
// as the display delivers them, so that JUCE routes them (hit testing, focus on click, the
// focused component for keys, modal blocking) exactly as for a person at the screen. The widget
// must be showing in a window on the desktop.

#include <juce_gui_basics/juce_gui_basics.h>

#include "TestSupport.h"

namespace UserInput
{
/** Moves the mouse onto target at a point of its own (its centre by default), presses the left
    button and lets go, with the given keyboard modifiers held; then runs the message loop
    briefly. Each click is one of its own: it never counts on with the click before as a double
    click, however quickly it follows it (TestSupport::NextMouseEventTime). */
void Click (juce::Component& target, juce::ModifierKeys keys = {});
void ClickAt (juce::Component& target, juce::Point<int> at, juce::ModifierKeys keys = {});
/** Two clicks in quick succession at one point. */
void DoubleClick (juce::Component& target);
/** A click of the right button at target's centre, as for a context menu. */
void RightClick (juce::Component& target);
/** A key pressed in the window of the given component: it reaches the focused component. */
void PressKey (juce::Component& inWindow, const juce::KeyPress& key);
/** Each character of text pressed as a key. */
void Type (juce::Component& inWindow, const juce::String& text);

/** The left button pressed on target at a point of its own, moved while held and let go:
    each step is handed to target's window and the message loop runs briefly after it. Let go
    when it goes, if not before. */
class HeldButton
{
public:
    HeldButton (juce::Component& target, juce::Point<int> at);
    ~HeldButton();

    /** The held mouse moves to that point of target's own. */
    void MoveTo (juce::Point<int> at);
    void Release();

private:
    void Send (juce::Point<int> at, juce::ModifierKeys mods, TestSupport::MouseEventKind kind = TestSupport::MouseEventKind::other);

    juce::Component::SafePointer<juce::Component> target;
    juce::Point<int> position;
    bool held = false;
};

/** The pop-up menu now open (it runs modally), or null. JUCE's menu reads the pointer's buttons
    from the display itself, so its items are chosen through their accessibility press action. */
juce::Component* OpenMenu();
/** Presses the item of that menu that shows text, as an accessibility client does; false when
    the menu has no such item. */
bool ChooseMenuItem (juce::Component& menu, const juce::String& text);
}
