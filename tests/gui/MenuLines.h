#pragma once

// A popup menu written out line by line (submenus indented by depth), so tests compare whole
// menus with one table.

#include <juce_gui_basics/juce_gui_basics.h>
#include <ostream>
#include <vector>

#include "gui/DialogPresenter.h"

namespace GuiTest
{
struct MenuLine
{
    juce::String text;
    int id;
    bool ticked, enabled, separator;
    int depth;
    juce::String shortcut {};

    bool operator== (const MenuLine& o) const
    {
        return text == o.text && id == o.id && ticked == o.ticked && enabled == o.enabled && separator == o.separator
            && depth == o.depth && shortcut == o.shortcut;
    }
};

inline void Flatten (const juce::PopupMenu& menu, int depth, std::vector<MenuLine>& lines)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.text, item.itemID, item.isTicked, item.isEnabled, item.isSeparator, depth,
                           item.shortcutKeyDescription });

        // An item with a submenu keeps its own line, and its children follow directly one level
        // deeper, before the next sibling.
        if (item.subMenu != nullptr)
            Flatten (*item.subMenu, depth + 1, lines);
    }
}

inline std::vector<MenuLine> Flatten (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    Flatten (menu, 0, lines);
    return lines;
}

// For example { "Cut", 3, true, false, false, 1, "Ctrl+X" } prints as "1:Cut#3 ticked disabled
// [Ctrl+X]".
inline std::ostream& operator<< (std::ostream& out, const MenuLine& l)
{
    return out << l.depth << ":" << l.text << "#" << l.id << (l.ticked ? " ticked" : "") << (l.enabled ? "" : " disabled")
               << (l.separator ? " sep" : "") << (l.shortcut.isNotEmpty() ? " [" + l.shortcut + "]" : juce::String());
}

/** Keeps every dialog and menu instead of showing it; the test answers them. */
class HeldPresenter : public DialogPresenter
{
public:
    struct HeldDialog
    {
        Request request;
        Closed onClosed;
    };

    struct HeldMenu
    {
        juce::PopupMenu menu;
        juce::Point<int> at;
        std::function<void (int)> onClosed;
    };

    void Show (const Request& request, Closed onClosed) override { dialogs.push_back ({ request, std::move (onClosed) }); }

    int ShowMenu (const juce::PopupMenu& menu, juce::Point<int> at) override
    {
        // The caller waits for a result, so it gets 0 (dismissed) immediately and no callback is
        // stored.
        modalMenus.push_back ({ menu, at, {} });
        return 0;
    }

    void ShowMenuAsync (const juce::PopupMenu& menu, juce::Point<int> at, std::function<void (int)> onClosed) override
    {
        menus.push_back ({ menu, at, std::move (onClosed) });
    }

    /** Closes the last menu shown with that item id (0 = dismissed). */
    void Choose (int id)
    {
        // Needs at least one entry in menus. The callback is moved out before it runs, because it
        // may show another menu and so reallocate the vector. The entry itself stays in the list,
        // so each shown menu can be answered once.
        auto callback = std::move (menus.back().onClosed);
        callback (id);
    }

    std::vector<HeldDialog> dialogs;
    std::vector<HeldMenu> menus, modalMenus;
};
}
