// The preset manager's lists: categories of one collection or all, the special lists, search
// words, type filter, natural order, counts and the current preset's place after each rebuild.
#include "PresetTestFixture.h"

#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"

namespace
{
// Counts deliveries, not causes. A ChangeBroadcaster merges the change messages sent before the
// next delivery into one callback, so the count tells whether something changed since the last
// delivery, not how many times.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

juce::StringArray Names (const juce::Array<PresetInfo>& presets)
{
    juce::StringArray names;

    for (const auto& p : presets)
        names.add (p.displayName);

    return names;
}

juce::StringArray CategoryEntries (const PresetManager& presets)
{
    juce::StringArray names;

    for (const auto& c : presets.GetCategories())
        names.add (c.name);

    return names;
}

// Reads the rows through the positional interface, from 0 up to the reported count, so the result
// has the order a list box would show. Comparing it with an expected array checks order and length
// together.
juce::Array<PresetInfo> Shown (const PresetManager& presets)
{
    juce::Array<PresetInfo> shown;

    for (int i = 0; i < presets.GetNumPresetsInList(); ++i)
    {
        PresetInfo info;
        presets.GetPresetInfoAt (i, info);
        shown.add (info);
    }

    return shown;
}

/** A small library with the edge cases of the lists: a category that sorts before "<", names
    that need natural order, names equal but for case, a category whose presets a type filter
    removes, the same category in two collections, keywords for the search. */
class PresetLists : public PresetFixture
{
protected:
    // The entries are in the database before the core and its preset manager exist. The base comes
    // first because Add() relies on the fixture's folders and database. The result is seven
    // presets in two collections: two of type 1 (Sub, Hidden) and five of type 2.
    void SetUp() override
    {
        PresetFixture::SetUp();
        Add ("User Presets", "Pads", "Pad 10", "warm soft", 2);
        Add ("User Presets", "Pads", "Pad 2", "bright", 2);
        Add ("User Presets", "Leads", "lead", "", 2);
        Add ("User Presets", "Leads", "Lead", "", 2);
        Add ("User Presets", "1 Bass", "Sub", "deep", 1);
        Add ("User Presets", "Effects", "Hidden", "", 1);
        Add ("Second", "Pads", "Pad 1", "", 2);

        core = std::make_unique<KxCore> (nullptr);
        core->guiManager->GetPresetManager()->addChangeListener (&changes);
    }

    // The core goes here, before the base tears down and before the fixture's members are
    // destroyed. A test may have reset it already; resetting an empty unique_ptr does nothing.
    void TearDown() override
    {
        core.reset();
        PresetFixture::TearDown();
    }

    PresetManager& Presets() { return *core->guiManager->GetPresetManager(); }

    // Puts an entry straight into the database without going through the preset manager. The id
    // comes from the name alone, so "Pad 2" becomes "id-Pad 2", and "lead" and "Lead" get ids that
    // differ only in case. Names must therefore stay unique across collections, or two entries
    // would share an id.
    void Add (const juce::String& collection, const juce::String& category, const juce::String& name,
              const juce::String& keywords, int type)
    {
        const auto file = UserPreset (collection, category, name);
        PresetInfo info;
        info.collection = collection;
        info.category = category;
        info.name = info.displayName = name;
        info.location = file.getFullPathName();
        info.keywords = keywords;
        info.presetType = type;
        info.presetID = "id-" + name;
        Db().UpdatePresetEntry (info);
    }

    // Delivers what is already queued before taking the count, so a change left over from earlier
    // code is not charged to the action. The second dispatch makes the callback happen at once,
    // without running a message loop. Changes sent asynchronously within one action arrive as a
    // single callback.
    int ChangesAfter (const std::function<void()>& action)
    {
        Presets().dispatchPendingMessages();
        const int before = changes.count;
        action();
        Presets().dispatchPendingMessages();
        return changes.count - before;
    }

    // Declared before the listener below it, so by member order alone it would outlive the
    // listener registered on its manager. TearDown() resets it explicitly for that reason.
    std::unique_ptr<KxCore> core;
    ChangeCounter changes;
};
}

// One manager runs through the whole table. Each case therefore sets search, type and collection
// anew, and nothing carries over from the case before.
TEST_F (PresetLists, SearchTypeAndCollectionChooseWhatEachListHolds)
{
    struct Case
    {
        const char* what;
        const char* collection;     // "" for all
        const char* search;
        // 0 lets both types through; 1 leaves Sub and Hidden, and 2 leaves the other five.
        int type;
        juce::StringArray allPresets;
        juce::StringArray categories;   // the entries, sorted by name ignoring case
        juce::StringArray names;        // the category names, natural order
    };

    // Natural order puts "<" before digits; the entries, compared ignoring case, do not.
    const juce::StringArray every { "<All Presets>", "<Favorites>", "<Recent>" };
    // Natural order compares the numbers as values: "Pad 2" comes before "Pad 10", where plain
    // text order would reverse them. "SOFT warm" finds Pad 10 through its keywords "warm soft", so
    // neither case nor word order counts. "pads warm" finds nothing, because "pads" is in the
    // category and "warm" in the keywords. With type 1, Leads and Pads keep their entries but drop
    // out of the category names.
    const Case cases[] = {
        { "everything, natural order, equal names in database order", "", "", 0,
          { "Hidden", "lead", "Lead", "Pad 1", "Pad 2", "Pad 10", "Sub" },
          { "1 Bass", "<All Presets>", "<Favorites>", "<Recent>", "Effects", "Leads", "Pads" },
          { "<All Presets>", "<Favorites>", "<Recent>", "1 Bass", "Effects", "Leads", "Pads" } },
        { "two words in one field", "", "SOFT warm", 0, { "Pad 10" },
          { "1 Bass", "<All Presets>", "<Favorites>", "<Recent>", "Effects", "Leads", "Pads" },
          { "<All Presets>", "<Favorites>", "<Recent>", "Pads" } },
        { "words in different fields do not match", "", "pads warm", 0, {},
          { "1 Bass", "<All Presets>", "<Favorites>", "<Recent>", "Effects", "Leads", "Pads" }, every },
        { "the category field matches", "", "lead", 0, { "lead", "Lead" },
          { "1 Bass", "<All Presets>", "<Favorites>", "<Recent>", "Effects", "Leads", "Pads" },
          { "<All Presets>", "<Favorites>", "<Recent>", "Leads" } },
        { "only spaces: no words", "", "   ", 0, { "Hidden", "lead", "Lead", "Pad 1", "Pad 2", "Pad 10", "Sub" },
          { "1 Bass", "<All Presets>", "<Favorites>", "<Recent>", "Effects", "Leads", "Pads" },
          { "<All Presets>", "<Favorites>", "<Recent>", "1 Bass", "Effects", "Leads", "Pads" } },
        { "effects only: filtered categories keep their entries", "", "", 1, { "Hidden", "Sub" },
          { "1 Bass", "<All Presets>", "<Favorites>", "<Recent>", "Effects", "Leads", "Pads" },
          { "<All Presets>", "<Favorites>", "<Recent>", "1 Bass", "Effects" } },
        { "one collection", "Second", "", 0, { "Pad 1" }, { "<All Presets>", "<Favorites>", "<Recent>", "Pads" },
          { "<All Presets>", "<Favorites>", "<Recent>", "Pads" } },
        { "a collection the database does not know: all of them", "Nowhere", "", 2,
          { "lead", "Lead", "Pad 1", "Pad 2", "Pad 10" },
          { "1 Bass", "<All Presets>", "<Favorites>", "<Recent>", "Effects", "Leads", "Pads" },
          { "<All Presets>", "<Favorites>", "<Recent>", "Leads", "Pads" } },
    };

    for (const auto& c : cases)
    {
        Presets().SetSearchText (c.search);
        Presets().SetTypeFilter (c.type);
        Presets().RebuildPresetLists (c.collection);
        // Selected after the rebuild, since the manager would otherwise show whichever category it
        // remembered, and the rows could not be compared with the full list.
        Presets().SelectCategory ("<All Presets>");

        EXPECT_EQ (Names (Shown (Presets())), c.allPresets) << c.what;
        EXPECT_EQ (CategoryEntries (Presets()), c.categories) << c.what;
        EXPECT_EQ (Presets().GetCategoryNames().joinIntoString ("|"), c.names.joinIntoString ("|")) << c.what;
        // The count has to follow the same filters as the rows: 7 for the first case, 2 with type
        // 1, 0 for "pads warm".
        EXPECT_EQ (Presets().GetCategoryPresetCount ("<All Presets>"), c.allPresets.size()) << c.what;
    }
}

TEST_F (PresetLists, AnEmptyDatabaseHasTheThreeSpecialListsAndShowsAllPresets)
{
    for (const auto& name : { "User Presets", "Second" })
        Db().RemoveCollection (name);

    // An empty collection name stands for all collections. With no category left, "<All Presets>"
    // is the first entry, so it becomes the shown one.
    Presets().RebuildPresetLists ({});
    EXPECT_EQ (CategoryEntries (Presets()), juce::StringArray ({ "<All Presets>", "<Favorites>", "<Recent>" }));
    EXPECT_EQ (Presets().GetSelectedCategoryName (false), "<All Presets>");
    EXPECT_EQ (Presets().GetNumPresetsInList(), 0);
}

TEST_F (PresetLists, CountsAddUpOverCollectionsAndTheShownCategoryStaysWhileItHasPresets)
{
    Presets().RebuildPresetLists ({});
    // The entries are compared as text, where the digit 1 sorts before "<". That puts "1 Bass"
    // ahead of the special lists, so it is the one shown here and not "<All Presets>".
    EXPECT_EQ (Presets().GetSelectedCategoryName (false), "1 Bass") << "nothing remembered: the first entry";
    // Pad 10 and Pad 2 from "User Presets" plus Pad 1 from "Second": a category of the same name
    // is counted across both collections.
    EXPECT_EQ (Presets().GetCategoryPresetCount ("Pads"), 3);
    EXPECT_EQ (Presets().GetCategoryPresetCount ("Leads"), 2);
    EXPECT_EQ (Presets().GetCategoryPresetCount ("Nothing"), 0);

    Presets().SelectCategory ("Pads");
    EXPECT_EQ (Names (Shown (Presets())), juce::StringArray ({ "Pad 1", "Pad 2", "Pad 10" }));

    // Setting the search text rebuilds the lists by itself; no explicit rebuild follows. Pads
    // stays selected because Pad 2 has the keyword "bright".
    Presets().SetSearchText ("bright");
    EXPECT_EQ (Presets().GetSelectedCategoryName (false), "Pads");
    EXPECT_EQ (Names (Shown (Presets())), juce::StringArray ({ "Pad 2" }));

    // The remembered category has no preset left: the first entry is shown.
    Presets().SetSearchText ("deep");
    EXPECT_EQ (Presets().GetSelectedCategoryName (false), "1 Bass");
}

TEST_F (PresetLists, RecentsAndFavouritesFollowTheDatabaseAndTheSearch)
{
    // Pad 2 is added to the recents before Lead, so newest first gives Lead, Pad 2. Sorting by
    // name would give the same order, which is why the later step adds Pad 10 after Pad 2 as well.
    Db().SetFavorite ("id-Sub", true);
    Db().AddRecent ("id-Pad 2", false);
    Db().AddRecent ("id-Lead", false);
    Presets().RebuildPresetLists ({});

    Presets().SelectCategory ("<Recent>");
    EXPECT_EQ (Names (Shown (Presets())), juce::StringArray ({ "Lead", "Pad 2" })) << "newest first, not sorted";
    EXPECT_EQ (Presets().GetCategoryPresetCount ("<Recent>"), 2);
    Presets().SelectCategory ("<Favorites>");
    EXPECT_EQ (Names (Shown (Presets())), juce::StringArray ({ "Sub" }));

    // The search also narrows the special lists: Lead is still a recent in the database but does
    // not contain "pad", so it leaves the shown rows.
    Presets().SetSearchText ("pad");
    Presets().SelectCategory ("<Recent>");
    EXPECT_EQ (Names (Shown (Presets())), juce::StringArray ({ "Pad 2" }));

    // "pdb_update_recent" refills the recents alone.
    Db().AddRecent ("id-Pad 10", false);
    // The callback is called directly, so the refill happens before the next line and no message
    // needs pumping. The search "pad" still applies to the refilled list and keeps Lead out.
    Presets().actionListenerCallback (PresetDB::updateRecentMessage);
    EXPECT_EQ (Names (Shown (Presets())), juce::StringArray ({ "Pad 10", "Pad 2" }));
}

TEST_F (PresetLists, TheCurrentPresetIsLocatedAfterEveryRebuildAndKeepsItsIndexWhenItGoes)
{
    Presets().RebuildPresetLists ({});
    Presets().SelectCategory ("Pads");

    // The descriptor carries the right id and a wrong name. Finding it at row 2 of Pad 1, Pad 2,
    // Pad 10 shows that the id decides.
    PresetInfo current;
    current.presetID = "id-Pad 10";
    current.name = "stale name";
    EXPECT_TRUE (Presets().SetCurrentPreset (current));
    EXPECT_EQ (Presets().GetCurrentPresetIndex(), 2);

    // A rebuild copies the listed entry over the current descriptor.
    Presets().RebuildPresetLists ({});
    EXPECT_EQ (Presets().GetCurrentPresetIndex(), 2);
    EXPECT_EQ (Presets().GetCurrentPreset().name, "Pad 10");

    // The words are "pad" and "1", and a word may match inside a longer one: "Pad 10" contains
    // "1", "Pad 2" does not. Two rows remain, and the current preset moves from row 2 to row 1.
    Presets().SetSearchText ("Pad 1");
    EXPECT_EQ (Presets().GetCurrentPresetIndex(), 1) << "Pad 1, Pad 10";

    Presets().SetSearchText ("bright");
    EXPECT_EQ (Presets().GetCurrentPresetIndex(), -1) << "the shown category no longer lists it";

    // Found by location (ignoring case) when the id is not listed.
    Presets().SetSearchText ({});
    // Only the location is filled in, in capitals, so the id cannot help. After the rebuild the
    // whole listed entry is copied over it, which is how the id "id-Pad 2" gets there.
    PresetInfo byPath;
    byPath.location = presets.getChildFile ("User Presets/Pads/Pad 2.velmarpreset").getFullPathName().toUpperCase();
    Presets().SetCurrentPresetInfo (byPath);
    Presets().RebuildPresetLists ({});
    EXPECT_EQ (Presets().GetCurrentPresetIndex(), 1);
    EXPECT_EQ (Presets().GetCurrentPreset().presetID, "id-Pad 2");
}

// The lines build on one another: each starts from the state the line before left. "Nowhere" is
// unknown and falls back to all collections, which are already selected, so it causes no change.
// Reordering the calls would alter the expected counts.
TEST_F (PresetLists, OnlyChangesRebuild)
{
    Presets().RebuildPresetLists ({});
    EXPECT_EQ (ChangesAfter ([&] { Presets().SetTypeFilter (0); }), 0);
    EXPECT_EQ (ChangesAfter ([&] { Presets().SetSearchText (""); }), 0);
    EXPECT_EQ (ChangesAfter ([&] { Presets().SelectCollection ("<All Collections>"); }), 0);
    EXPECT_EQ (ChangesAfter ([&] { Presets().SelectCollection ("Nowhere"); }), 0);
    EXPECT_EQ (ChangesAfter ([&] { Presets().SetTypeFilter (1); }), 1);
    EXPECT_EQ (ChangesAfter ([&] { Presets().SelectCollection ("Second"); }), 1);
    EXPECT_EQ (Presets().GetSelectedCollection(), "Second");
    EXPECT_EQ (ChangesAfter ([&] { Presets().SelectCollection ("Second"); }), 0);
}

TEST_F (PresetLists, LookupsByPositionNameAndIdStayInsideTheShownList)
{
    Presets().RebuildPresetLists ({});
    Presets().SelectCategory ("Leads");

    // Filled beforehand so that the check proves the out-of-range read clears the descriptor
    // instead of leaving the caller's old values in it.
    PresetInfo outside;
    outside.name = "x";
    Presets().GetPresetInfoAt (5, outside);
    EXPECT_TRUE (outside.name.isEmpty() && outside.location.isEmpty() && outside.presetType == 0);
    EXPECT_EQ (Presets().GetPresetNameAt (-1), "");
    // Leads has two rows, "lead" at 0 and "Lead" at 1. The two lookups tell them apart by case: a
    // search ignoring case would find "lead" last at row 1, not 0.
    EXPECT_EQ (Presets().FindIndexByDisplayName ("Lead"), 1);
    EXPECT_EQ (Presets().FindLastIndexByName ("lead"), 0);
    // Pad 2 exists in the library but not in the shown category, and the lookup covers just the
    // shown rows.
    EXPECT_EQ (Presets().FindIndexByID ("id-Pad 2"), -1);
    EXPECT_EQ (Presets().FindIndexByID (""), -1) << "an empty id names no preset";
    // The result is true although nothing is selected by 99, so a caller cannot read it as proof
    // that the category changed.
    EXPECT_TRUE (Presets().SelectCategoryByIndex (99));
    EXPECT_EQ (Presets().GetSelectedCategoryName (false), "Leads") << "an index out of range shows nothing new";
}

TEST_F (PresetLists, CollectionChoosersOfferFactoryCollectionsOnlyWithPresets)
{
    // "Second" already has a preset in the database from SetUp(). "Empty Factory" gets both a
    // folder and a database entry but no preset, so the missing preset is what keeps it out of the
    // names.
    ASSERT_TRUE (factory.getChildFile ("Second").createDirectory().wasOk());
    Db().AddCollection ("Empty Factory");
    ASSERT_TRUE (factory.getChildFile ("Empty Factory").createDirectory().wasOk());

    juce::StringArray names;
    PresetManager::GetCollectionNames (names);
    EXPECT_TRUE (names.contains ("User Presets"));
    EXPECT_TRUE (names.contains ("Second")) << "a factory collection with presets";
    EXPECT_FALSE (names.contains ("Empty Factory"));
}

TEST_F (PresetLists, TwoManagersInOneProcessShareTheDatabaseAndHearEachOthersSaves)
{
    // The second manager of a database that is not scanning hears "pdb_update_everything" as it
    // starts, and fills its lists from it.
    KxCore second { nullptr };
    // A reference into the local core, which is destroyed when the test body ends. The fixture's
    // core is then again the one user of the database when TearDown() runs.
    auto& other = *second.guiManager->GetPresetManager();
    EXPECT_EQ (Db().GetUserCount(), 2);
    // The lists fill when a message is delivered, not in the constructor, so the messages have to
    // run first. The check after it reports the failure if the wait ends without reaching 7.
    TestSupport::PumpMessagesUntil ([&] { return other.GetCategoryPresetCount ("<All Presets>") == 7; });
    EXPECT_EQ (other.GetCategoryPresetCount ("<All Presets>"), 7);

    // A preset saved by the first appears in the second's lists.
    PresetInfo info;
    info.collection = "User Presets";
    info.category = "Pads";
    info.name = info.displayName = "Saved Here";
    info.presetID = "id-saved-here";
    info.location = GetUserPresetFilePath (info.collection, info.category, info.name, false);
    // Saving makes the preset current and shows its category in the saving manager at once. The
    // other manager learns of it by message, so its Pads count goes from 3 to 4 only after
    // pumping.
    ASSERT_TRUE (Presets().SavePreset (info, true, true));
    EXPECT_EQ (Presets().GetCurrentPreset().presetID, "id-saved-here");
    EXPECT_EQ (Presets().GetSelectedCategoryName (false), "Pads");
    EXPECT_GE (Presets().FindIndexByID ("id-saved-here"), 0);

    TestSupport::PumpMessagesUntil ([&] { return other.GetCategoryPresetCount ("Pads") == 4; });
    EXPECT_EQ (other.GetCategoryPresetCount ("Pads"), 4);
    other.SelectCategory ("<Recent>");
    EXPECT_EQ (Names (Shown (other)), juce::StringArray ({ "Saved Here" }));
}

TEST_F (PresetLists, TheLastManagerSavesTheDatabase)
{
    Presets().RebuildPresetLists ({});
    Db().Load();
    Db().SetFavorite ("id-Sub", true);
    const auto favourites = presets.getChildFile (PresetDB::favoritesFileName);
    // Removed so that the file found later can only have been written by the core's destruction.
    // The favourite set above gives the database something to save.
    favourites.deleteFile();

    // Destroys the only manager, which takes the user count to 0 and triggers the save. The reset
    // in TearDown() then finds the pointer empty.
    core.reset();
    EXPECT_EQ (Db().GetUserCount(), 0);
    EXPECT_TRUE (favourites.existsAsFile()) << "saved when the last user went";
}
