#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KxContainer;
class KxComponent;

/** An engine's menu of texts, with markers in the texts: exactly "{sep}" a separator, exactly
    "{skip}" nothing (the index is used up), "{ticked}" and "{disabled}" anywhere (removed), and
    "{{Name}}" prefixes placing the item in nested submenus ("{{A}}{{B}}Item"; "{sep}" after the
    prefixes a separator there). An item is also ticked when its index is tickedIndex. Item ids
    are index + 1. */
juce::PopupMenu BuildTextPopupMenu (const juce::StringArray& items, int tickedIndex);

/** Message thread. Shows that menu at the centre of the target's widget (scaled by the editor's
    zoom), or at the mouse without one, and waits until it closes: the index of the chosen text,
    or -1. */
int ShowTextPopupMenu (KxContainer& panel, const juce::StringArray& items, int tickedIndex, KxComponent* target);
