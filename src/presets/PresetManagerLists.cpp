// The preset manager's lists: categories of one collection or all, the special lists, search,
// type filter and the current preset's place in the shown list.
#include "PresetManager.h"

#include "PresetDB.h"
#include "PresetDropList.h"
#include "PresetListCache.h"

namespace
{
/** Every word inside one text, ignoring case. */
bool ContainsEveryWord (const juce::String& text, const juce::StringArray& words)
{
    // Each word matches anywhere in the text, also inside a longer word: "ad" is found in "Pad".
    // An empty word list gives true.
    for (const auto& word : words)
        if (text.indexOfIgnoreCase (word) < 0)
            return false;

    return true;
}
}

// Applies the words that SetSearchText split off. For a preset with category "Bass" and display
// name "Deep Sub", "deep sub" matches but "bass deep" does not, since neither field holds both
// words. Empty fields are passed over.
bool PresetManager::MatchesSearch (const PresetInfo& info) const
{
    if (searchWords.isEmpty())
        return true;

    // Words are not matched across fields: one field must hold them all.
    for (const auto* field : { &info.category, &info.keywords, &info.displayName })
        if (field->isNotEmpty() && ContainsEveryWord (*field, searchWords))
            return true;

    return false;
}

// Compares names exactly, case included, and returns the first match or -1. With add, a missing
// category is appended empty and its index returned. The index holds only until categories is
// sorted, swapped or cleared, so callers use it at once.
int PresetManager::FindOrAddCategory (const juce::String& name, bool add, bool addName)
{
    for (int i = 0; i < categories.size(); ++i)
        if (categories.getReference (i).name == name)
            return i;

    if (! add)
        return -1;

    const juce::ScopedLock sl (listLock);
    categories.add ({ name, {} });

    // addName counts only for a category created here; one that already exists never gets its name
    // added to categoryNames by this call.
    if (addName)
        categoryNames.add (name);

    return categories.size() - 1;
}

// Passing true refills the cache from the database. Search, type and collection changes call
// RebuildLists with false and filter what the cache already holds.
void PresetManager::RebuildPresetLists (const juce::String& collectionName)
{
    RebuildLists (collectionName, true);
}

// Builds the filtered lists from the cache, swaps them in, adds the recent and favourites lists,
// sorts, then finds the shown category and the current preset again. The order matters, because
// each step works on the indexes or lists the previous one left.
void PresetManager::RebuildLists (const juce::String& collectionName, bool readDatabase)
{
    auto* db = PresetDB::GetInstance();

    if (listCache == nullptr)
        listCache = std::make_unique<PresetListCache>();

    if (readDatabase || ! listCache->IsFilled())
        listCache->Fill (*db);

    // Taken before the swap, which resets shownCategory to 0 and would lose the name that is shown
    // again further down.
    const auto shownBefore = GetSelectedCategoryName (false);
    const bool oneCollection = collectionName != allCollections && db->FindCollection (collectionName) >= 0;
    // A copy, because callers pass selectedCollection itself by reference and the assignment below
    // can change collectionName. A name the database does not find becomes an empty string, as
    // allCollections does.
    const auto scanned = oneCollection ? collectionName : juce::String();

    // What is listed is what searches, type changes and broadcasts list again.
    selectedCollection = scanned;

    // The new lists are made aside and swapped in, so a host thread reading program names
    // never sees half a list.
    juce::Array<PresetCategory> built;
    juce::StringArray names;
    categoryCounts.clear();

    // A typeFilter of 0 lets every type through; any other value must equal the preset's type.
    auto passes = [this] (const PresetInfo& info)
    {
        return (typeFilter == 0 || typeFilter == info.presetType) && MatchesSearch (info);
    };

    PresetCategory all { allPresetsList, {} };
    names.add (allPresetsList);

    for (const auto* info : listCache->GetAllPresets (scanned))
        if (passes (*info))
            all.presets.add (*info);

    // Goes in first, so it stands at index 0 until the sort. The count further down is read from
    // that place, as the local entry has been moved from here.
    built.add (std::move (all));

    for (const auto& category : listCache->GetCategories (scanned))
    {
        PresetCategory entry { category.name, {} };

        for (const auto* info : category.presets)
            if (passes (*info))
                entry.presets.add (*info);

        // A category with nothing left after filtering gets no name and no count, but is still
        // added to the built lists. The categories array can therefore be longer than
        // categoryNames.
        if (! entry.presets.isEmpty())
        {
            names.addIfNotAlreadyThere (category.name);
            categoryCounts.set (category.name, entry.presets.size());
        }

        built.add (std::move (entry));
    }

    categoryCounts.set (allPresetsList, built.getReference (0).presets.size());

    {
        // The lock is held only for the swaps, and the old lists are freed later, when built and
        // names go out of scope. Index 0 is in range for any new list, since the list of all
        // presets is always there.
        const juce::ScopedLock sl (listLock);
        categories.swapWith (built);
        categoryNames.swapWith (names);
        shownCategory = 0;
    }

    // These two write into the live categories, so they must come after the swap, which would
    // otherwise throw their lists away, and before the sort, which gives them their place.
    RebuildRecentList();
    RebuildFavoritesList();

    {
        const juce::ScopedLock sl (listLock);

        // Stable, so equal names keep their order; the special lists sort like any name.
        std::stable_sort (categories.begin(), categories.end(),
                          [] (const PresetCategory& a, const PresetCategory& b) { return a.name.compareIgnoreCase (b.name) < 0; });
        // Natural order differs from the plain comparison above: here "Bass 2" comes before "Bass
        // 10", in categories after it. An index into one array is therefore not an index into the
        // other.
        categoryNames.sortNatural();
    }

    // The sort has moved the indexes, so the shown category is set again by name. One whose
    // presets were all filtered out is missing from categoryNames, and the first category after
    // sorting is shown instead.
    if (categoryNames.contains (shownBefore) && shownBefore.isNotEmpty())
        ShowCategory (shownBefore);
    else
        ShowCategory (categories.isEmpty() ? juce::String() : categories.getReference (0).name);

    // The current preset keeps its index when it is no longer shown.
    int found = -1;

    // The id is tried first, the location only when the id finds nothing. Both look in the shown
    // category alone.
    if (currentPreset.presetID.isNotEmpty())
        found = FindIndexByID (currentPreset.presetID);

    if (found < 0 && currentPreset.location.isNotEmpty())
        found = FindIndexByLocation (currentPreset.location);

    if (found >= 0)
    {
        // The listed record replaces currentPreset, so a preset found by its location takes over
        // the id and other details the cache now holds.
        PresetInfo listed;
        GetPresetInfoAt (found, listed);
        const juce::ScopedLock sl (listLock);
        currentPresetIndex = found;
        currentPreset = listed;
    }

    ShowSelectionInBrowser();
    sendChangeMessage();
}

// Fills a named list outside the normal categories, creating it when needed. Search applies and
// deleted factory presets are left out, but typeFilter is not tested. The name stays listed even
// when no preset passes, unlike that of an ordinary category.
void PresetManager::FillSpecialList (const char* listName, const juce::Array<PresetInfo>& source)
{
    const int index = FindOrAddCategory (listName, true, true);
    juce::Array<PresetInfo> presets;

    for (const auto& info : source)
        if (! info.bIsDeletedFactoryPreset && MatchesSearch (info))
            presets.add (info);

    categoryCounts.set (listName, presets.size());
    const juce::ScopedLock sl (listLock);
    categories.getReference (index).presets.swapWith (presets);
}

// Keeps the order in which the database returns the recent presets, but takes each record from the
// cache by id. An id the cache does not know is dropped.
void PresetManager::RebuildRecentList()
{
    // Without a filled cache there is nothing to look up, so a full rebuild is made; it calls this
    // method again itself once the lists are swapped in.
    if (listCache == nullptr || ! listCache->IsFilled())
        return RebuildPresetLists (selectedCollection);

    juce::Array<PresetInfo> recents;

    for (const auto& recent : PresetDB::GetInstance()->GetRecentPresets())
        if (const auto* info = listCache->FindByID (recent.presetID))
            recents.add (*info);

    FillSpecialList (recentList, recents);
}

void PresetManager::RebuildFavoritesList()
{
    if (listCache == nullptr || ! listCache->IsFilled())
        return RebuildPresetLists (selectedCollection);

    FillSpecialList (favoritesList, listCache->GetFavorites());
}

// Returns true in every case, so the result does not tell whether the category existed. An empty
// name changes nothing.
bool PresetManager::SelectCategory (const juce::String& name)
{
    if (name.isEmpty())
        return true;

    ShowCategory (name);
    ShowSelectionInBrowser();
    return true;
}

// Makes a category the shown one without telling the browser; SelectCategory and RebuildLists do
// that afterwards. An unknown name is added as an empty category. currentPresetIndex becomes -1
// when the category does not hold the current preset.
void PresetManager::ShowCategory (const juce::String& name)
{
    if (name.isEmpty())
        return;

    const int index = FindOrAddCategory (name, true, true);
    // FindIndexByID takes the same lock again below, which works because juce::CriticalSection is
    // re-entrant.
    const juce::ScopedLock sl (listLock);
    shownCategory = index;
    currentPresetIndex = FindIndexByID (currentPreset.presetID);
}

void PresetManager::ShowSelectionInBrowser()
{
    if (browserView == nullptr)
        return;

    // The refresh comes first, so that the rows are selected in the new lists and not the old
    // ones.
    browserView->Refresh();
    browserView->SelectCategoryRow (shownCategory);
    browserView->SelectPresetRow (GetCurrentPresetIndex());
}

// The index counts in categories, not in categoryNames. One out of range turns into an empty name,
// which SelectCategory ignores.
bool PresetManager::SelectCategoryByIndex (int index)
{
    return SelectCategory (juce::isPositiveAndBelow (index, categories.size()) ? categories.getReference (index).name
                                                                                : juce::String());
}

// Lists another collection from the cached data. allCollections, the collection already selected
// and names the database does not know are ignored.
void PresetManager::SelectCollection (const juce::String& collectionName)
{
    if (collectionName == allCollections || collectionName == selectedCollection)
        return;

    if (PresetDB::GetInstance()->FindCollection (collectionName) < 0)
        return;

    selectedCollection = collectionName;

    // The header names what is listed, now or when the browser next opens.
    if (dropList != nullptr)
        dropList->GetHeader().SetCollection (collectionName);

    RebuildLists (collectionName, false);
}

void PresetManager::SetSearchText (const juce::String& text)
{
    // Compares the raw text, so "pad" followed by "pad " rebuilds the lists although the words
    // stay the same.
    if (text == searchText)
        return;

    searchWords.clear();

    // Splits at spaces and drops empty pieces: "  warm  pad " gives "warm" and "pad". Text of
    // spaces alone leaves no words, and MatchesSearch then accepts every preset.
    for (const auto& word : juce::StringArray::fromTokens (text, " ", {}))
        if (const auto trimmed = word.trim(); trimmed.isNotEmpty())
            searchWords.add (trimmed);

    searchText = text;
    RebuildLists (selectedCollection, false);
}

void PresetManager::SetTypeFilter (int type)
{
    if (type == typeFilter)
        return;

    typeFilter = type;
    RebuildLists (selectedCollection, false);
}

int PresetManager::GetNumPresetsInList() const
{
    const juce::ScopedLock sl (listLock);
    return juce::isPositiveAndBelow (shownCategory, categories.size()) ? categories.getReference (shownCategory).presets.size() : 0;
}

// Copies the record out under the lock, so the caller holds no reference into a list that a
// rebuild may swap away. A bad index resets out to a default record instead of leaving the old one
// in it.
void PresetManager::GetPresetInfoAt (int index, PresetInfo& out) const
{
    const juce::ScopedLock sl (listLock);

    if (juce::isPositiveAndBelow (shownCategory, categories.size())
        && juce::isPositiveAndBelow (index, categories.getReference (shownCategory).presets.size()))
        out = categories.getReference (shownCategory).presets.getReference (index);
    else
        out = {};
}

juce::String PresetManager::GetPresetNameAt (int index) const
{
    PresetInfo info;
    GetPresetInfoAt (index, info);
    return info.name;
}

juce::String PresetManager::GetPresetDisplayNameAt (int index) const
{
    PresetInfo info;
    GetPresetInfoAt (index, info);
    return info.displayName;
}

namespace
{
// Takes no lock itself: callers hold listLock while it runs. The result is a position within the
// shown category, or -1 when there is no match or no shown category.
template <typename Test>
int FindFirst (const juce::Array<PresetCategory>& categories, int shown, Test&& test)
{
    if (! juce::isPositiveAndBelow (shown, categories.size()))
        return -1;

    const auto& presets = categories.getReference (shown).presets;

    for (int i = 0; i < presets.size(); ++i)
        if (test (presets.getReference (i)))
            return i;

    return -1;
}
}

int PresetManager::FindIndexByID (const juce::String& presetID) const
{
    // An empty id names no preset (a new, unsaved state has none).
    if (presetID.isEmpty())
        return -1;

    const juce::ScopedLock sl (listLock);
    return FindFirst (categories, shownCategory, [&] (const PresetInfo& i) { return i.presetID == presetID; });
}

// The comparison is exact, and where several presets share a display name the first one is
// returned.
int PresetManager::FindIndexByDisplayName (const juce::String& displayName) const
{
    const juce::ScopedLock sl (listLock);
    return FindFirst (categories, shownCategory, [&] (const PresetInfo& i) { return i.displayName == displayName; });
}

// Ignores case, so paths that differ only in upper and lower case count as the same file.
int PresetManager::FindIndexByLocation (const juce::String& path) const
{
    const juce::ScopedLock sl (listLock);
    return FindFirst (categories, shownCategory, [&] (const PresetInfo& i) { return i.location.equalsIgnoreCase (path); });
}

// Searches from the end: with the same name at 2 and 5 it returns 5, where FindFirst would give 2.
int PresetManager::FindLastIndexByName (const juce::String& name) const
{
    const juce::ScopedLock sl (listLock);

    if (! juce::isPositiveAndBelow (shownCategory, categories.size()))
        return -1;

    const auto& presets = categories.getReference (shownCategory).presets;

    for (int i = presets.size(); --i >= 0;)
        if (presets.getReference (i).name == name)
            return i;

    return -1;
}

// The two answers differ when the current preset is shown in a special list: with true it is the
// preset's own category, with false the name of that list.
juce::String PresetManager::GetSelectedCategoryName (bool ofCurrentPreset) const
{
    const juce::ScopedLock sl (listLock);

    if (ofCurrentPreset)
        return currentPreset.category;

    return juce::isPositiveAndBelow (shownCategory, categories.size()) ? categories.getReference (shownCategory).name : juce::String();
}

juce::StringArray PresetManager::GetCategoryNames() const
{
    const juce::ScopedLock sl (listLock);
    return categoryNames;
}

// Replaces the names only. The categories and counts stay as they are, and the next RebuildLists
// overwrites what was set here.
void PresetManager::SetCategoryNames (const juce::StringArray& names)
{
    const juce::ScopedLock sl (listLock);
    categoryNames = names;
}

// Gives the count after filtering. A category emptied by the search or type filter has no entry
// and counts as 0.
int PresetManager::GetCategoryPresetCount (const juce::String& categoryName) const
{
    return categoryCounts.contains (categoryName) ? categoryCounts[categoryName] : 0;
}

juce::Array<PresetCategory> PresetManager::GetCategories() const
{
    const juce::ScopedLock sl (listLock);
    return categories;
}

// Replaces every category with this one list, without filtering it. categoryNames and
// categoryCounts are left alone, no preset is current in the list, and the next rebuild replaces
// it.
void PresetManager::ShowPresetList (const juce::Array<PresetInfo>& presets)
{
    const juce::ScopedLock sl (listLock);
    categories.clear();
    categories.add ({ allPresetsList, presets });
    shownCategory = 0;
    currentPresetIndex = -1;
}

// User collections are offered even when empty; only factory collections need at least one preset.
void PresetManager::GetCollectionNames (juce::StringArray& out)
{
    out.clear();
    auto* db = PresetDB::GetInstance();

    for (int c = 0; c < db->GetNumCollections(); ++c)
    {
        const auto name = db->GetCollectionName (c);

        // A factory collection whose presets are all gone is not offered.
        if (! db->IsFactoryCollection (name) || db->GetNumPresetsInCollection (c) > 0)
            out.add (name);
    }
}
