#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

#include "TextPopupMenuParser.h"

class KxContainer;
class KxComponent;

/** Message thread. Where an engine's text menu opens: the centre of the target's widget (scaled
    by the editor's zoom), or the mouse without one. */
juce::Point<int> TextPopupMenuAnchor (KxContainer& panel, KxComponent* target);

/** Message thread. Shows the menu of the item texts (see ParseTextPopupMenu) at its anchor and
    returns at once; onChosen gets the index of the chosen text, or -1, on the message thread
    when the menu closes. A list that makes no item shows nothing and answers -1 at once, as
    does a panel without an editor root. */
void ShowTextPopupMenu (KxContainer& panel, const juce::StringArray& items, int tickedIndex, KxComponent* target,
                        std::function<void (int)> onChosen);

/** Message thread. The same menu for a caller that must return the answer: waits in the menu's
    modal loop until it closes. Only the engine's popup-menu slot uses it. */
int ShowTextPopupMenuAndWait (KxContainer& panel, const juce::StringArray& items, int tickedIndex, KxComponent* target);
