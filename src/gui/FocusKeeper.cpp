#include "FocusKeeper.h"

namespace
{
// The window's return of the focus follows the pop-up's close or the press at once; a focus
// change to the old component after that is the user's own.
constexpr juce::uint32 returnWithinMs = 1000;
}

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
    since = juce::Time::getMillisecondCounter();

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

    if (juce::Time::getMillisecondCounter() - since > returnWithinMs || ! keep->isShowing())
    {
        Forget();
        return;
    }

    // The target's own focus is reported first; the window's return of the old one may follow.
    if (focused == keep)
        return;

    const bool handedBack = focused != nullptr && focused == formerFocus.getComponent();
    Forget();

    if (handedBack)
        keep->grabKeyboardFocus();
}
