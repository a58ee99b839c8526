#include "TextPopupMenu.h"

#include <memory>
#include <vector>

#include "DialogPresenter.h"
#include "GuiManager.h"
#include "KxComponent.h"
#include "KxContainer.h"
#include "core/KxCore.h"

namespace
{
struct MenuNode
{
    juce::String title;
    bool isSubmenu = false, isSubmenuTicked = false, isSeparator = false;
    bool isEnabled = true, isTicked = false;
    int itemId = 0;
    std::vector<std::unique_ptr<MenuNode>> children;

    MenuNode& Append()
    {
        children.push_back (std::make_unique<MenuNode>());
        return *children.back();
    }
};

/** Walks the "{{Name}}" prefixes down from parent, making the submenus that are missing; text
    becomes what follows the last prefix. */
MenuNode& FindOrAddSubmenu (juce::String& text, MenuNode& parent, bool ticked)
{
    auto* node = &parent;

    while (text.contains ("{{"))
    {
        const auto afterOpen = text.fromFirstOccurrenceOf ("{{", false, false);
        const auto name = afterOpen.upToFirstOccurrenceOf ("}}", false, false);
        text = afterOpen.fromFirstOccurrenceOf ("}}", false, false);

        MenuNode* found = nullptr;

        for (auto& child : node->children)
            if (child->isSubmenu && child->title == name)
                found = child.get();

        if (found == nullptr)
        {
            // A ticked item ticks every submenu it makes, and the one it lands in.
            found = &node->Append();
            found->title = name;
            found->isSubmenu = true;
            found->isSubmenuTicked = ticked;
        }
        else if (ticked && ! text.contains ("{{"))
        {
            found->isSubmenuTicked = true;
        }

        node = found;
    }

    return *node;
}

juce::PopupMenu BuildMenu (const MenuNode& node)
{
    juce::PopupMenu menu;

    for (const auto& child : node.children)
    {
        if (child->isSubmenu)
            menu.addSubMenu (child->title, BuildMenu (*child), true, nullptr, child->isSubmenuTicked);
        else if (child->isSeparator)
            menu.addSeparator();
        else
            menu.addItem (child->itemId, child->title, child->isEnabled, child->isTicked);
    }

    return menu;
}
}

juce::PopupMenu BuildTextPopupMenu (const juce::StringArray& items, int tickedIndex)
{
    MenuNode root;

    for (int i = 0; i < items.size(); ++i)
    {
        auto text = items[i];

        if (text == "{sep}")
        {
            root.Append().isSeparator = true;
            continue;
        }

        if (text == "{skip}")
            continue;

        const bool ticked = text.contains ("{ticked}") || i == tickedIndex;
        const bool enabled = ! text.contains ("{disabled}");
        text = text.replace ("{ticked}", {}).replace ("{disabled}", {});

        auto& container = text.contains ("{{") ? FindOrAddSubmenu (text, root, ticked) : root;
        auto& node = container.Append();

        if (text == "{sep}")
        {
            node.isSeparator = true;
            continue;
        }

        node.title = text;
        node.itemId = i + 1;
        node.isEnabled = enabled;
        node.isTicked = ticked;
    }

    return BuildMenu (root);
}

int ShowTextPopupMenu (KxContainer& panel, const juce::StringArray& items, int tickedIndex, KxComponent* target)
{
    auto* core = panel.GetCore();
    auto* gui = core != nullptr ? core->guiManager.get() : nullptr;

    if (gui == nullptr)
        return -1;

    auto anchor = juce::Desktop::getMousePosition();

    if (auto* widget = target != nullptr ? target->GetComponent() : nullptr)
    {
        double zoom = 1.0;

        if (gui->isTransformed())
        {
            const auto t = gui->getTransform();
            zoom = (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5;
        }

        const auto corner = widget->localPointToGlobal (juce::Point<int>());
        anchor = { corner.x + (int) (widget->getWidth() * 0.5 * zoom), corner.y + (int) (widget->getHeight() * 0.5 * zoom) };
    }

    const auto menu = BuildTextPopupMenu (items, tickedIndex);
    return gui->GetDialogPresenter().ShowMenu (menu, anchor) - 1;
}
