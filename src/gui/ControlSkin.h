#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class NorvResource;

/** The loaded form of one skin resource: sections of items (images, colours, numbers, texts)
    that a control draws from, its name and default size. While loaded it keeps a use of the
    skin resource and of every image resource it names. */
class ControlSkin
{
public:
    /** Item types, numbered as the resource kinds. */
    enum ItemType { itemNone = 0, itemImage = 1, itemColour = 2, itemData = 3, itemAudio = 4 };

    ControlSkin();
    ~ControlSkin();

    /** Unloads, then takes the tree (shared, not copied): id, name, default size, sections; takes
        a use of the skin and of each item's resource. True when the tree names a skin id. */
    bool Load (juce::ValueTree tree);
    /** Unloads, then loads the skin resource with that id when the store has it; true when a
        skin is loaded. */
    bool LoadFromResource (const juce::Uuid& id);
    /** Gives back exactly the uses the load took and empties the tree. */
    void Unload();
    /** Appends the skin resource and each item's resource the store has, each once. */
    void CollectResources (juce::Array<NorvResource*>& list) const;

    juce::Uuid GetId() const { return skinId; }
    bool HasId() const { return ! skinId.isNull(); }
    juce::String GetName() const { return name; }
    int GetDefaultWidth() const noexcept { return defaultWidth; }
    int GetDefaultHeight() const noexcept { return defaultHeight; }

    juce::var GetProperty (const juce::String& propertyName) const;
    int GetSectionCount() const;
    juce::String GetSectionName (int index) const;
    /** Exact, case-sensitive match; -1 when none. */
    int FindSection (const juce::String& sectionName) const;
    int GetItemCount (int sectionIndex) const;
    juce::ValueTree FindSectionItem (const juce::String& section, const juce::String& item) const;
    juce::var GetItemProperty (const juce::String& section, const juce::String& item, const juce::String& propertyName) const;
    juce::var GetItemData (const juce::String& section, const juce::String& item) const;
    int GetItemType (const juce::String& section, const juce::String& item) const;
    juce::Uuid GetItemId (const juce::String& section, const juce::String& item) const;
    juce::Uuid GetImageId (int sectionIndex, int itemIndex) const;

    /** Width and height from a text "w,h"; anything but exactly two tokens changes nothing. */
    void SetDefaultSize (const juce::String& text);

private:
    void ReadDefaultSize();
    template <class Callback>
    void ForEachItemId (Callback&& callback) const;

    const juce::String idText { "ID" }, nameText { "Name" }, sectionsText { "Sections" }, typeText { "Type" }, dataText { "Data" };

    juce::ValueTree skinTree;
    juce::Uuid skinId = juce::Uuid::null();
    juce::String name;
    int defaultWidth = 0, defaultHeight = 0;
    juce::ValueTree sections;

    // The ids whose use this load took: an item whose resource arrives later (an image file
    // loaded under the item's id) was not retained here and must not be released here.
    juce::Array<juce::Uuid> retained;

    JUCE_DECLARE_NON_COPYABLE (ControlSkin)
};
