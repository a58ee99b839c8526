#pragma once

// Skins for the display controls' tests: sections of solid-colour images and property items,
// stored as an engine's resources and applied to a control by name.

#include <vector>

#include "ControlFixture.h"
#include "gui/GuiTestControls.h"
#include "gui/ResourceManager.h"

namespace DisplaySkin
{
/** One item of a section: an image of one colour and size (when the colour is not transparent)
    or an item carrying only properties. */
struct Item
{
    juce::String name;
    juce::Colour colour;
    int width = 0, height = 0;
    juce::NamedValueSet properties;
};

struct Section
{
    juce::String name;
    std::vector<Item> items;
};

/** A section with one "normal" image. */
inline Section Picture (const juce::String& name, juce::Colour colour, int width, int height)
{
    return { name, { { "normal", colour, width, height, {} } } };
}

/** Stores the skin and applies it to the control under the control's type. */
inline void Apply (KxContainer& panel, KxHost& host, KxComponent& control, const std::vector<Section>& sections)
{
    const juce::Uuid id;
    juce::ValueTree skin ("skin", { { "ID", id.toString() }, { "Name", "display skin" } });
    juce::ValueTree list ("Sections");

    for (const auto& section : sections)
    {
        juce::ValueTree tree (section.name);

        for (const auto& item : section.items)
        {
            juce::ValueTree child (item.name);

            if (! item.colour.isTransparent())
            {
                const auto image = GuiTest::AddStoredResource (NorvResource::typeImage, GuiTest::SolidPng (item.width, item.height, item.colour));
                child.setProperty ("ID", image.toString(), nullptr);
                child.setProperty ("Type", "image", nullptr);
            }

            for (const auto& property : item.properties)
                child.setProperty (property.name, property.value, nullptr);

            tree.appendChild (child, nullptr);
        }

        list.appendChild (tree, nullptr);
    }

    skin.appendChild (list, nullptr);
    juce::ValueTree resources ("resources");
    resources.appendChild (GuiTest::ResourceChild (id, NorvResource::typeSkin, GuiTest::ToBinary (skin)), nullptr);
    ResourceManager::AddModuleResources (resources);

    const auto name = "skin " + id.toString().substring (0, 8);
    panel.AddSkinLookup (name, id.toString(), control.GetTypeName());
    host.SetControlSkin (control.GetControlId(), name.toRawUTF8());
}

/** The control's widget drawn into an image of its size. */
inline juce::Image Render (juce::Component& widget)
{
    juce::Image image (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
    juce::Graphics g (image);
    widget.paintEntireComponent (g, true);
    return image;
}
}
