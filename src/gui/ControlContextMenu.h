#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class KxComponent;

/** A control's right-click menu, apart from showing it: which entries, enabled and ticked, and
    what a chosen id does. Message thread. */
namespace ControlContextMenu
{
enum ItemIds
{
    editValue = 1,
    returnToDefault = 2,
    midiLearn = 5,
    unlearn = 6,
    unlearnAll = 8,
    mpeNone = 1000,
    mpeFirstDimension = 1002,   // 1002..1004: X, Y, Z
    mpeAbsolute = 1006,
    mpeBipolar = 1007,
    firstEngineItem = 10000
};

struct Entry
{
    enum class Kind { item, separator, submenu };

    Kind kind = Kind::item;
    int id = 0;
    juce::String text;
    juce::String besideText;        // shown in the shortcut column
    bool enabled = true;
    bool ticked = false;
    std::vector<Entry> submenu;

    bool operator== (const Entry& other) const;
};

/** An item entry, and a separator. */
Entry Item (int id, const juce::String& text, bool enabled, const juce::String& beside = {}, bool ticked = false);
Entry Separator();

/** The menu's entries; empty when the control opens no menu (no widget, not a standard value
    control, or no host-automation slot). learnItemsOnly leaves the value and MPE items out.
    The engine is asked for its own items here; their texts are copied. */
std::vector<Entry> Build (KxComponent& control, bool learnItemsOnly);

juce::PopupMenu ToPopupMenu (const std::vector<Entry>& entries);

/** Carries out a chosen id; 0 (dismissed) and unknown ids do nothing. */
void Act (KxComponent& control, int chosenId);
}
