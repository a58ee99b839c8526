#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include "core/PresetInfo.h"

class PresetDB;

/** What the preset manager's lists are built from: one read of every database entry (each read
    checks its file on disk) and, per choice of collection, the entries sorted by display name.
    A search keystroke or a type change then only filters sorted entries; the manager reads the
    database again whenever the database may have changed. Message thread; no lock of its own. */
class PresetListCache
{
public:
    /** One category name of the collections scanned, with its presets in list order: not
        deleted, with a location, sorted by display name in natural order, equal names in
        database order. */
    struct SortedCategory
    {
        juce::String name;
        std::vector<const PresetInfo*> presets;
    };

    /** Reads every collection, its categories and entries, and the favourites. */
    void Fill (const PresetDB& db);
    bool IsFilled() const noexcept { return filled; }
    void Clear();

    /** Category names in database order (first appearance) and "<All Presets>" for one
        collection, or for all when the collection is not known. */
    const std::vector<SortedCategory>& GetCategories (const juce::String& collectionName);
    const std::vector<const PresetInfo*>& GetAllPresets (const juce::String& collectionName);

    /** The first entry with that id in database order, deleted ones too; null when none. */
    const PresetInfo* FindByID (const juce::String& presetID) const;
    const juce::Array<PresetInfo>& GetFavorites() const noexcept { return favorites; }

private:
    struct Category
    {
        juce::String name;
        juce::Array<PresetInfo> presets;
    };

    struct Collection
    {
        juce::String name;
        std::vector<Category> categories;
    };

    void Sort (const juce::String& collectionName);

    bool filled = false;
    std::vector<Collection> collections;
    juce::Array<PresetInfo> favorites;
    juce::HashMap<juce::String, const PresetInfo*> byId { 1031 };

    bool sorted = false;
    juce::String sortedFor;
    std::vector<SortedCategory> sortedCategories;
    std::vector<const PresetInfo*> sortedAll;
};
