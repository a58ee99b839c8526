/*
 * Copies the database's entries into memory once and hands out sorted views of them. Fill builds
 * the nested arrays, then the id map; Sort builds the lists for one collection name when a getter
 * asks for it and keeps them until another name comes. Map and lists hold pointers into the
 * arrays, so what the getters return is void after the next Fill or Clear.
 */
#include "PresetListCache.h"

#include "PresetDB.h"

#include <algorithm>

// Everything goes together: the id map and the sorted lists would otherwise point at freed
// entries.
void PresetListCache::Clear()
{
    filled = sorted = false;
    collections.clear();
    favorites.clear();
    byId.clear();
    sortedCategories.clear();
    sortedAll.clear();
    sortedFor.clear();
}

void PresetListCache::Fill (const PresetDB& db)
{
    Clear();

    for (int c = 0; c < db.GetNumCollections(); ++c)
    {
        Collection collection;
        collection.name = db.GetCollectionName (c);

        for (int k = 0; k < db.GetNumCategories (c); ++k)
        {
            Category category;
            category.name = db.GetCategoryName (c, k);
            const int count = db.GetNumPresetsInCategory (c, k);
            category.presets.ensureStorageAllocated (count);

            for (int p = 0; p < count; ++p)
            {
                PresetInfo info;

                // An entry the database cannot give is left out, so positions here may differ from
                // the database's.
                if (db.GetPresetInfo (c, k, p, info))
                    category.presets.add (std::move (info));
            }

            collection.categories.push_back (std::move (category));
        }

        collections.push_back (std::move (collection));
    }

    // Pointers into the arrays are taken once everything is in place.
    for (const auto& collection : collections)
        for (const auto& category : collection.categories)
            for (const auto& info : category.presets)
                if (info.presetID.isNotEmpty() && ! byId.contains (info.presetID))
                    byId.set (info.presetID, &info);

    for (int i = 0; i < db.GetNumFavorites(); ++i)
    {
        PresetInfo info;

        // Favourites are copies of their own, not pointers into the collections.
        if (db.GetFavorite (i, info))
            favorites.add (info);
    }

    filled = true;
}

const PresetInfo* PresetListCache::FindByID (const juce::String& presetID) const
{
    return presetID.isNotEmpty() && byId.contains (presetID) ? byId[presetID] : nullptr;
}

// The returned list is shared: asking either getter for another collection name refills it in
// place.
const std::vector<PresetListCache::SortedCategory>& PresetListCache::GetCategories (const juce::String& collectionName)
{
    Sort (collectionName);
    return sortedCategories;
}

const std::vector<const PresetInfo*>& PresetListCache::GetAllPresets (const juce::String& collectionName)
{
    Sort (collectionName);
    return sortedAll;
}

void PresetListCache::Sort (const juce::String& collectionName)
{
    if (sorted && sortedFor == collectionName)
        return;

    sortedCategories.clear();
    sortedAll.clear();

    bool known = false;

    // A name that no collection bears, such as one standing for all of them, leaves known false
    // and lets every collection through.
    for (const auto& collection : collections)
        known = known || collection.name == collectionName;

    // Natural order compares numbers by value: "Pad 2" comes before "Pad 10".
    auto byName = [] (const PresetInfo* a, const PresetInfo* b) { return a->displayName.compareNatural (b->displayName) < 0; };

    for (const auto& collection : collections)
    {
        if (known && collection.name != collectionName)
            continue;

        for (const auto& category : collection.categories)
        {
            // Categories of the same name merge across collections: two collections with a "Bass"
            // category give one list holding the presets of both.
            auto found = std::find_if (sortedCategories.begin(), sortedCategories.end(),
                                       [&] (const SortedCategory& s) { return s.name == category.name; });

            if (found == sortedCategories.end())
            {
                sortedCategories.push_back ({ category.name, {} });
                // push_back may have moved the storage, so the iterator is taken afresh.
                found = sortedCategories.end() - 1;
            }

            for (const auto& info : category.presets)
            {
                // Left out of the lists, while the id map still finds them. A category whose
                // entries are all skipped stays, with an empty list.
                if (info.bIsDeletedFactoryPreset || info.location.isEmpty())
                    continue;

                found->presets.push_back (&info);
                sortedAll.push_back (&info);
            }
        }
    }

    // Stable: equal names keep database order, as inserting each after its equals would.
    for (auto& category : sortedCategories)
        std::stable_sort (category.presets.begin(), category.presets.end(), byName);

    std::stable_sort (sortedAll.begin(), sortedAll.end(), byName);
    sorted = true;
    sortedFor = collectionName;
}
