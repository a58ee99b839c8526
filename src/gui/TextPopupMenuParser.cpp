#include "TextPopupMenuParser.h"

TextMenuNode& TextMenuNode::Append()
{
    children.push_back (std::make_unique<TextMenuNode>());
    return *children.back();
}

namespace
{
/** Where the next "{{Name}}" prefix of text lies: the name, and the text after its "}}".
    False when text holds no "{{" that a "}}" closes. */
bool NextSubmenuPrefix (const juce::String& text, juce::String& name, juce::String& rest)
{
    const int open = text.indexOf ("{{");

    if (open < 0)
        return false;

    const int close = text.indexOf (open + 2, "}}");

    if (close < 0)
        return false;

    name = text.substring (open + 2, close);
    rest = text.substring (close + 2);
    return true;
}

/** Walks the "{{Name}}" prefixes down from parent, making the submenus that are missing; text
    becomes what follows the last prefix. Each step consumes a prefix, so the walk ends. */
TextMenuNode& FindOrAddSubmenu (juce::String& text, TextMenuNode& parent, bool ticked)
{
    auto* node = &parent;
    juce::String name, rest;

    while (NextSubmenuPrefix (text, name, rest))
    {
        TextMenuNode* found = nullptr;

        for (auto& child : node->children)
        {
            if (child->isSubmenu && child->title == name)
            {
                found = child.get();
                break;
            }
        }

        juce::String nextName, nextRest;
        const bool deeper = NextSubmenuPrefix (rest, nextName, nextRest);

        if (found == nullptr)
        {
            // A ticked item ticks every submenu it makes, and the one it lands in.
            found = &node->Append();
            found->title = name;
            found->isSubmenu = true;
            found->isSubmenuTicked = ticked;
        }
        else if (ticked && ! deeper)
        {
            found->isSubmenuTicked = true;
        }

        text = rest;
        node = found;
    }

    return *node;
}
}

TextMenuNode ParseTextPopupMenu (const juce::StringArray& items, int tickedIndex)
{
    TextMenuNode root;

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

        auto& node = FindOrAddSubmenu (text, root, ticked).Append();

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

    return root;
}

juce::PopupMenu BuildPopupMenu (const TextMenuNode& node)
{
    juce::PopupMenu menu;

    for (const auto& child : node.children)
    {
        if (child->isSubmenu)
            menu.addSubMenu (child->title, BuildPopupMenu (*child), true, nullptr, child->isSubmenuTicked);
        else if (child->isSeparator)
            menu.addSeparator();
        else
            menu.addItem (child->itemId, child->title, child->isEnabled, child->isTicked);
    }

    return menu;
}

juce::PopupMenu BuildTextPopupMenu (const juce::StringArray& items, int tickedIndex)
{
    return BuildPopupMenu (ParseTextPopupMenu (items, tickedIndex));
}
