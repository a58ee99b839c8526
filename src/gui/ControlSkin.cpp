/*
 * Wraps a skin's value tree and answers lookups by name or index, while holding uses of the
 * resources found at load time. Load sets the tree, its sections child and the retained list
 * together; Unload gives the uses back and runs before each load and on destruction. A null skinId
 * marks the unloaded state that Unload and CollectResources test first. Name lookups go through
 * FindSection and FindSectionItem, and a failed one yields an empty result rather than an error.
 */
#include "ControlSkin.h"

#include "ResourceManager.h"

namespace
{
// Accepts a word or a number: "Image" gives 1 and "3" gives 3, while "7" and unknown words end as
// itemNone.
int ItemTypeFromText (const juce::String& text)
{
    const auto lower = text.toLowerCase();

    if (lower.isNotEmpty())
    {
        // The order must follow ItemType, since the index plus one is returned as the type.
        const char* const names[] = { "image", "color", "data", "audio" };

        for (int i = 0; i < 4; ++i)
            if (lower == names[i])
                return i + 1;
    }

    const int value = lower.getIntValue();
    return juce::isPositiveAndNotGreaterThan (value, (int) ControlSkin::itemAudio) ? value : (int) ControlSkin::itemNone;
}

// Signs, spaces and decimal points fail as well: "64" passes, "-64" does not.
bool IsDigitsOnly (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

// The item properties read for every frame of a film strip, pooled once: a name made from text
// asks the process-wide pool, under the one lock every thread shares, each time.
const juce::Identifier& IdProperty() { static const juce::Identifier name ("ID"); return name; }
const juce::Identifier& TypeProperty() { static const juce::Identifier name ("Type"); return name; }
const juce::Identifier& DataProperty() { static const juce::Identifier name ("Data"); return name; }
}

//==============================================================================
ControlSkin::ControlSkin()
    : skinTree ("skin")
{
    skinTree.appendChild (juce::ValueTree (sectionsText), nullptr);
    skinTree.setProperty (idText, juce::String::repeatedString ("0", 32), nullptr);
    // A ValueTree is a handle to a shared node, so sections refers to the child inside skinTree,
    // not to a copy.
    sections = skinTree.getChildWithName (sectionsText);
}

ControlSkin::~ControlSkin()
{
    Unload();
}

// Items whose ID reads as null are skipped. An id used by two items is passed on twice, so Load
// records two uses and Unload gives back two.
template <class Callback>
void ControlSkin::ForEachItemId (Callback&& callback) const
{
    for (int s = 0; s < sections.getNumChildren(); ++s)
    {
        const auto section = sections.getChild (s);

        for (int i = 0; i < section.getNumChildren(); ++i)
        {
            const juce::Uuid itemId (section.getChild (i).getProperty (IdProperty()).toString());

            if (! itemId.isNull())
                callback (itemId);
        }
    }
}

bool ControlSkin::Load (juce::ValueTree tree)
{
    // Must come before the new tree is taken, because Unload empties whatever skinTree refers to.
    // For the same reason the caller must not pass the tree this skin already holds.
    Unload();

    skinTree = tree;
    skinId = juce::Uuid (skinTree.getProperty (idText).toString());
    name = skinTree.getProperty (nameText).toString();
    ReadDefaultSize();
    sections = skinTree.getChildWithName (sectionsText);

    // Without an id the name and sections stay readable, but no use is taken, which is why Unload
    // may return early for a null id.
    if (skinId.isNull())
        return false;

    auto retain = [this] (const juce::Uuid& id)
    {
        // Only ids the store finds are recorded, so each entry in retained stands for one use to
        // give back.
        if (ResourceManager::FindResource (id, true) != nullptr)
            retained.add (id);
    };

    retain (skinId);
    ForEachItemId (retain);
    return true;
}

bool ControlSkin::LoadFromResource (const juce::Uuid& id)
{
    Unload();

    if (auto* resource = ResourceManager::FindResource (id, false))
        if (resource->GetType() == NorvResource::typeSkin)
            resource->LoadSkin (*this);

    // Success is read from skinId, which is null after Unload, so an id here can only have come
    // from this load.
    return HasId();
}

void ControlSkin::Unload()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit Unload: no use is
    // given back twice.
    if (skinId.isNull())
        return;

    // Items first, the skin itself last, as they were taken.
    for (int i = retained.size(); --i >= 0;)
        ResourceManager::ReleaseResource (retained.getReference (i));

    retained.clearQuick();
    skinId = juce::Uuid::null();
    // This empties the shared node itself, so other handles to the same tree lose their content
    // too.
    skinTree.removeAllChildren (nullptr);
    skinTree.removeAllProperties (nullptr);
    sections = {};
}

void ControlSkin::CollectResources (juce::Array<NorvResource*>& list) const
{
    if (skinId.isNull())
        return;

    auto collect = [&list] (const juce::Uuid& id)
    {
        // Looked up with false, unlike in Load: nothing is added to retained, so the list holds
        // borrowed pointers. Resources already in the caller's list are not added again.
        if (auto* resource = ResourceManager::FindResource (id, false))
            list.addIfNotAlreadyThere (resource);
    };

    collect (skinId);
    ForEachItemId (collect);
}

//==============================================================================
void ControlSkin::ReadDefaultSize()
{
    // Property names are case-sensitive, so three spellings are tried in turn and the first
    // non-empty one wins.
    auto text = skinTree.getProperty ("defaultSize").toString();

    if (text.isEmpty())
        text = skinTree.getProperty ("DefaultSize").toString();

    if (text.isEmpty())
        text = skinTree.getProperty ("defaultsize").toString();

    if (text.isNotEmpty())
    {
        // Any non-empty text ends the search, even one that SetDefaultSize rejects: "100" changes
        // nothing, and defaultWidth and defaultHeight are not consulted.
        SetDefaultSize (text);
        return;
    }

    const auto width = skinTree.getProperty ("defaultWidth").toString();
    const auto height = skinTree.getProperty ("defaultHeight").toString();

    // Both must be plain numbers, so a width without a usable height does not leave a half-changed
    // size.
    if (IsDigitsOnly (width) && IsDigitsOnly (height))
    {
        defaultWidth = width.getIntValue();
        defaultHeight = height.getIntValue();
    }
}

void ControlSkin::SetDefaultSize (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",", "\"");

    // "120,40" gives 120 and 40; "120" has one token and "120,40,2" has three, so both are
    // ignored.
    if (tokens.size() == 2)
    {
        defaultWidth = tokens[0].getIntValue();
        defaultHeight = tokens[1].getIntValue();
    }
}

juce::var ControlSkin::GetProperty (const juce::String& propertyName) const
{
    return skinTree.getProperty (propertyName);
}

int ControlSkin::GetSectionCount() const
{
    return sections.getNumChildren();
}

juce::String ControlSkin::GetSectionName (int index) const
{
    if (! juce::isPositiveAndBelow (index, GetSectionCount()))
        return {};

    return sections.getChild (index).getType().toString();
}

int ControlSkin::FindSection (const juce::String& sectionName) const
{
    // Pooled names compare by address: loading a film strip looks up each frame's sections many
    // times over, and comparing the texts made it the slowest part of opening a panel.
    if (sectionName.isEmpty())
        return -1;

    // A missing name gives an invalid tree, for which indexOf returns -1. Of two sections with the
    // same name, the first is found.
    return sections.indexOf (sections.getChildWithName (juce::Identifier (sectionName)));
}

int ControlSkin::GetItemCount (int sectionIndex) const
{
    if (! juce::isPositiveAndBelow (sectionIndex, GetSectionCount()))
        return 0;

    return sections.getChild (sectionIndex).getNumChildren();
}

juce::ValueTree ControlSkin::FindSectionItem (const juce::String& section, const juce::String& item) const
{
    const int index = FindSection (section);

    // The invalid tree returned here yields an empty var from getProperty, so GetItemProperty and
    // GetItemData need no check of their own.
    if (index < 0 || item.isEmpty())
        return {};

    // A handful of items, compared by text: no name is made for the search.
    for (const auto& child : sections.getChild (index))
        if (child.getType().toString() == item)
            return child;

    return {};
}

juce::var ControlSkin::GetItemProperty (const juce::String& section, const juce::String& item, const juce::String& propertyName) const
{
    return FindSectionItem (section, item).getProperty (propertyName);
}

juce::var ControlSkin::GetItemData (const juce::String& section, const juce::String& item) const
{
    return FindSectionItem (section, item).getProperty (DataProperty());
}

// itemNone stands for a missing item as well as an unknown type, so callers cannot tell the two
// apart.
int ControlSkin::GetItemType (const juce::String& section, const juce::String& item) const
{
    const auto itemTree = FindSectionItem (section, item);

    if (! itemTree.isValid())
        return itemNone;

    return ItemTypeFromText (itemTree.getProperty (TypeProperty()).toString());
}

juce::Uuid ControlSkin::GetItemId (const juce::String& section, const juce::String& item) const
{
    const auto itemTree = FindSectionItem (section, item);

    if (! itemTree.isValid())
        return juce::Uuid::null();

    return juce::Uuid (itemTree.getProperty (IdProperty()).toString());
}

// The item's type is not checked: this returns the ID of whatever item stands at that position,
// counted from 0, or null when either index is out of range.
juce::Uuid ControlSkin::GetImageId (int sectionIndex, int itemIndex) const
{
    if (! juce::isPositiveAndBelow (sectionIndex, GetSectionCount()))
        return juce::Uuid::null();

    const auto section = sections.getChild (sectionIndex);

    if (! juce::isPositiveAndBelow (itemIndex, section.getNumChildren()))
        return juce::Uuid::null();

    return juce::Uuid (section.getChild (itemIndex).getProperty (IdProperty()).toString());
}
