#include "FocusKeeper.h"

FocusKeeper::FocusKeeper()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusKeeper::~FocusKeeper()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusKeeper::Keep (juce::Component& component)
{
    auto* peer = component.getPeer();
    target = &component;
    formerFocus = peer != nullptr ? peer->getLastFocusedSubcomponent() : nullptr;
    pressesSeen = juce::Desktop::getInstance().getMouseButtonClickCounter();

    // Nothing to keep when the window would hand the focus back to the target anyway. The old
    // one may also be the window itself: it takes the focus too.
    if (formerFocus == nullptr || formerFocus == target)
        Forget();
}

void FocusKeeper::Forget()
{
    target = formerFocus = nullptr;
}

void FocusKeeper::globalFocusChanged (juce::Component* focused)
{
    auto* keep = target.getComponent();

    if (keep == nullptr)
        return;

    if (juce::Desktop::getInstance().getMouseButtonClickCounter() != pressesSeen || ! keep->isShowing())
    {
        Forget();
        return;
    }

    // The target's own focus is reported first; the window's return of the old one may follow.
    if (focused == keep)
        return;

    if (focused != nullptr && focused == formerFocus.getComponent())
        keep->grabKeyboardFocus();
    else if (focused != nullptr)
        Forget();   // handed on by a key (Tab) or by code: no return of the window's
}
