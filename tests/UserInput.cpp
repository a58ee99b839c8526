/*
 * Feeds mouse and key input to a component by handing events to the peer of the window it sits in.
 * The clicking functions all go through Press, which converts the point to window coordinates,
 * sends move, press and release, and runs the message loop; HeldButton spreads the same sequence
 * over its lifetime. Both also write juce::ModifierKeys::currentModifiers, which is process-wide,
 * so that code reading it agrees with the events; they must put it back before they finish. Menu
 * items go another way, through accessibility handlers.
 */
#include "UserInput.h"

#include <gtest/gtest.h>

#include <utility>

#include "TestSupport.h"

namespace UserInput
{
namespace
{
// A component outside any window fails the test without stopping it: callers skip the event on
// null.
juce::ComponentPeer* PeerOf (juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        ADD_FAILURE() << "not in a window: " << component.getName();

    return peer;
}

void Send (juce::ComponentPeer& peer, juce::Point<float> at, juce::ModifierKeys mods,
           TestSupport::MouseEventKind kind = TestSupport::MouseEventKind::other)
{
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                           mods.isAnyMouseButtonDown() ? 1.0f : juce::MouseInputSource::defaultPressure, 0.0f,
                           TestSupport::NextMouseEventTime (kind));
}

void Press (juce::Component& target, juce::Point<int> at, juce::ModifierKeys keys, int clicks,
            juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
{
    auto* peer = PeerOf (target);

    if (peer == nullptr)
        return;

    // The peer expects points relative to its own component, while callers give them relative to
    // target.
    const auto inPeer = peer->getComponent().getLocalPoint (&target, at).toFloat();
    const auto held = keys.withoutMouseButtons();
    const auto down = held.withFlags (button);

    // The display's peer takes the keys held from each button event's state; so do we.
    const auto keyFlags = juce::ModifierKeys::allKeyboardModifiers;
    const auto hold = [] (juce::ModifierKeys k)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (keyFlags)
                                                   .withFlags (k.getRawFlags() & keyFlags);
    };
    hold (held);

    // A move without buttons comes first, so the pointer is already over the target when the
    // button goes down.
    Send (*peer, inPeer, held);

    for (int i = 0; i < clicks; ++i)
    {
        // Only the first press is timed as a fresh one; with clicks = 2 the second is marked as
        // quick, which is what makes the pair a double click.
        Send (*peer, inPeer, down, i == 0 ? TestSupport::MouseEventKind::press : TestSupport::MouseEventKind::pressInQuickly);
        Send (*peer, inPeer, held);
    }

    // The keys are let go only once the click has been handled, as a hand does.
    TestSupport::PumpMessages (30);
    hold ({});
    Send (*peer, inPeer, {});
    TestSupport::PumpMessages (10);
}
}

void Click (juce::Component& target, juce::ModifierKeys keys)
{
    Press (target, target.getLocalBounds().getCentre(), keys, 1);
}

void ClickAt (juce::Component& target, juce::Point<int> at, juce::ModifierKeys keys)
{
    Press (target, at, keys, 1);
}

void DoubleClick (juce::Component& target)
{
    Press (target, target.getLocalBounds().getCentre(), {}, 2);
}

void RightClick (juce::Component& target)
{
    Press (target, target.getLocalBounds().getCentre(), {}, 1, juce::ModifierKeys::rightButtonModifier);
}

void PressKey (juce::Component& inWindow, const juce::KeyPress& key)
{
    if (auto* peer = PeerOf (inWindow))
        peer->handleKeyPress (key);

    TestSupport::PumpMessages (10);
}

void Type (juce::Component& inWindow, const juce::String& text)
{
    for (auto c : text)
        PressKey (inWindow, juce::KeyPress ((int) c, 0, c));
}

// The display's peer keeps the buttons it saw pressed in the current modifiers, and lets no
// crossing of its own pointer through while one is down: so do we.
HeldButton::HeldButton (juce::Component& t, juce::Point<int> at) : target (&t), position (at)
{
    Send (at, {});
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    Send (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), TestSupport::MouseEventKind::press);
    held = true;
}

HeldButton::~HeldButton() { Release(); }

void HeldButton::MoveTo (juce::Point<int> at)
{
    if (held)
        Send (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}

void HeldButton::Release()
{
    // Clearing the flag here lets the destructor follow an explicit Release() without sending a
    // second release.
    if (! std::exchange (held, false))
        return;

    // Done before Send, which gives up when target is gone: the button must not stay down in the
    // shared modifiers even then.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    Send (position, {});
}

void HeldButton::Send (juce::Point<int> at, juce::ModifierKeys mods, TestSupport::MouseEventKind kind)
{
    // The SafePointer turns null if an earlier step of the gesture deleted the target.
    auto* peer = target != nullptr ? PeerOf (*target) : nullptr;

    if (peer == nullptr)
        return;

    // Remembered so that Release() lets go where the pointer last was.
    position = at;
    UserInput::Send (*peer, peer->getComponent().getLocalPoint (target.getComponent(), at).toFloat(), mods, kind);
    TestSupport::PumpMessages (10);
}

juce::Component* OpenMenu()
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* c = modal.getModalComponent (i))
            if (auto* handler = c->getAccessibilityHandler(); handler != nullptr && handler->getRole() == juce::AccessibilityRole::popupMenu)
                return c;

    return nullptr;
}

bool ChooseMenuItem (juce::Component& menu, const juce::String& text)
{
    // Looks at direct children only; the first one with a matching title is pressed.
    for (auto* item : menu.getChildren())
        if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            return handler->getActions().invoke (juce::AccessibilityActionType::press);

    return false;
}
}
