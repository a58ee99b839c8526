#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows a small popup (a colour palette, a slider) inside the editor rather than in a window of
    its own: the popup becomes the front-most child of the nearest GuiManager among the anchor and
    its ancestors (else of the anchor's top-level component), with its top-left corner at position,
    given in anchor coordinates; its size stays. It is also made a global mouse listener of the
    desktop, so that it sees the next press anywhere and can close itself; it must remove itself
    from those listeners when it closes or dies. Message thread only. */
void ShowPopupInEditor (juce::Component& popup, juce::Component& anchor, juce::Point<int> position);
