#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

/** One node of an engine's text menu: an item, a separator or a submenu with its children. */
struct TextMenuNode
{
    juce::String title;          // item text or submenu name
    bool isSubmenu = false;
    bool isSubmenuTicked = false;
    bool isSeparator = false;
    bool isEnabled = true;
    bool isTicked = false;
    int itemId = 0;              // index in the engine's list + 1
    std::vector<std::unique_ptr<TextMenuNode>> children;

    TextMenuNode& Append();
};

/** Reads an engine's list of item texts into a menu tree. Markers: exactly "{sep}" a
    separator, exactly "{skip}" nothing (the index is used up), "{ticked}" and "{disabled}"
    anywhere (removed), and "{{Name}}" prefixes placing the item in nested submenus
    ("{{A}}{{B}}Item"; "{sep}" after the prefixes is a separator there). A "{{" with no "}}"
    after it is plain text. An item is also ticked when its index is tickedIndex. Any thread;
    every text is read once, front to back. */
TextMenuNode ParseTextPopupMenu (const juce::StringArray& items, int tickedIndex);

/** The JUCE menu of a parsed tree; item ids are the nodes' itemIds. */
juce::PopupMenu BuildPopupMenu (const TextMenuNode& node);

/** Both steps: the menu of an engine's item texts. */
juce::PopupMenu BuildTextPopupMenu (const juce::StringArray& items, int tickedIndex);
