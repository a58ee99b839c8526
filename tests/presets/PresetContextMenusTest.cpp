// The browser's right-click menus on categories and presets: their items for each list and kind
// of preset, the questions with their exact texts, and what each answer and choice does.
#include <gtest/gtest.h>

#include "PresetTestFixture.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/MenuLines.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"
#include "presets/PresetScanner.h"

using namespace GuiTest;

namespace
{
// Stands in for the browser view so a test can read back which rows the manager selected and how
// often it asked to keep the scroll position. Refresh and SelectCategoryRow do nothing because
// these tests check neither.
struct RecordingBrowser : PresetBrowserView
{
    void SelectPresetRow (int row) override { rows.push_back (row); }
    // Counted rather than flagged, so a test can tell one request per action from two or none.
    void KeepScrollPosition() override { ++keeps; }
    void Refresh() override {}
    void SelectCategoryRow (int) override {}

    std::vector<int> rows;
    int keeps = 0;
};

// The parameters run enabled, ticked, but MenuLine is filled ticked first and enabled second. Both
// are bool, so a mix-up would compile and only show as a failing comparison.
MenuLine Line (int id, const juce::String& text, bool enabled = true, bool ticked = false)
{
    return { text, id, ticked, enabled, false, 0 };
}

// Differs from what Line builds in its fifth field, which is true only here. Text and id stay
// empty and 0, so a separator is never something to choose.
const MenuLine separator { {}, 0, false, true, true, 0 };

/** The preset menu as it should read. */
std::vector<MenuLine> PresetMenu (bool originalCategory, bool favourite, bool restorable, const juce::String& collection)
{
    // The ids belong to the items and do not close up when one is left out: Favorite is 3 with or
    // without item 2 before it. 4 and 6 are skipped where the separators stand.
    std::vector<MenuLine> lines { Line (1, "Show File") };

    if (originalCategory)
        lines.push_back (Line (2, "Show In Original Category"));

    for (const auto& l : { Line (3, "Favorite", true, favourite), separator, Line (5, "Delete"), separator,
                           Line (7, "Restore Factory Preset", restorable),
                           Line (8, "Restore All Factory Presets From Collection '" + collection + "'"),
                           Line (9, "Restore All From Factory") })
        lines.push_back (l);

    return lines;
}

/** A factory preset, an edited factory preset (its user copy beside the factory file) and a user
    preset, scanned into a new database, with an editor root whose menus and dialogs are held. */
class PresetMenus : public PresetFixture
{
public:
    // The base fixture goes first because Prepare empties its folders and replaces its database.
    // Prepare is separate from SetUp so that a test whose cases delete files can call it again for
    // each case.
    void SetUp() override
    {
        PresetFixture::SetUp();
        Prepare();
    }

    void TearDown() override
    {
        // Reset here and not left to the destructor: core is declared before browser, so on
        // destruction it would go after the browser whose address its manager was given.
        core.reset();
        PresetFixture::TearDown();
    }

    void Prepare()
    {
        // The old core was built on the folders and database replaced below, so it goes before
        // they do. From here until the new one is made, presenter must not be used.
        core.reset();
        for (const auto& folder : { presets, factory })
        {
            folder.deleteRecursively();
            folder.createDirectory();
        }

        // A new database starts without the entries, marks and favourites of the case before. The
        // files are written next and only then scanned, since it is ScanAll that turns them into
        // entries.
        NewDatabase();
        FactoryPreset ("Pads", "Warm", "Air");
        FactoryPreset ("Pads", "Warm", "Glass");
        // Same collection, category and name as the factory file written just before. That match
        // is what makes Glass an edited factory preset, while Air has only a factory file and Deep
        // only a user file.
        UserPreset ("Pads", "Warm", "Glass");
        UserPreset ("Mine", "Bass", "Deep");
        PresetScanner (Db(), [] { return false; }).ScanAll();

        core = std::make_unique<KxCore> (nullptr);
        // Ownership passes to the GUI manager in the next statement. The raw pointer is kept to
        // read the held menus and dialogs, and is good only as long as this core lives, so each
        // Prepare sets it again.
        presenter = new HeldPresenter();
        core->guiManager->SetDialogPresenter (std::unique_ptr<DialogPresenter> (presenter));
        // Clears the recorded rows and sets keeps back to 0, so a test's counts start at the last
        // Prepare. The new manager then needs the address again.
        browser = RecordingBrowser();
        Presets().SetBrowserView (&browser);
        // Records the path instead of opening a file window. The list is not emptied by Prepare,
        // so it covers the whole test.
        Presets().SetFileRevealer ([this] (const juce::File& f) { revealed.add (f.getFullPathName()); });
        Presets().RebuildPresetLists ({});
        // Read again each time because they describe entries of the database just made. They are
        // copies: a later deletion or restore shows only in a new lookup, not in these members.
        air = Info ("Pads", "Warm", "Air");
        glass = Info ("Pads", "Warm", "Glass");
        deep = Info ("Mine", "Bass", "Deep");
    }

    PresetManager& Presets() { return *core->guiManager->GetPresetManager(); }

    PresetInfo Info (const juce::String& collection, const juce::String& category, const juce::String& name)
    {
        // Finds the entry by index in three steps. The false keeps FindCategory from creating a
        // missing category, so a wrong name fails the expectation below instead of quietly adding
        // an entry.
        const int c = Db().FindCollection (collection);
        const int cat = Db().FindCategory (c, category, false);
        PresetInfo info;
        EXPECT_TRUE (Db().GetPresetInfo (c, cat, Db().FindPresetIndexByName (c, cat, name), info)) << name;
        return info;
    }

    /** The files of both trees with their texts, and every collection tree. */
    juce::StringArray State() const
    {
        juce::StringArray lines;

        // Files enter the snapshot as relative path and size. Both trees are walked, so a change
        // to a factory file's presence shows as well as one to a user copy.
        for (const auto& folder : { presets, factory })
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
                if (f.getFileExtension() == presetFileExtension)
                    lines.add (f.getRelativePathFrom (root) + " = " + juce::String (f.getSize()));

        // The trees as XML catch what the files cannot show, such as a factory preset that was
        // only marked as deleted or an entry whose location changed.
        for (const auto& record : PresetDB::GetInstance()->CopyCollections())
            lines.add (record.presetTree.toXmlString());

        lines.add ("favourites " + juce::String (PresetDB::GetInstance()->GetNumFavorites()));
        return lines;
    }

    std::unique_ptr<KxCore> core;
    HeldPresenter* presenter = nullptr;
    RecordingBrowser browser;
    juce::StringArray revealed;
    PresetInfo air, glass, deep;
};
}

TEST_F (PresetMenus, PresetMenusFollowTheShownListAndTheKindOfPreset)
{
    // The scan must have recognised the user copy, or the rows below that expect "Restore Factory
    // Preset" to be enabled would test nothing.
    ASSERT_TRUE (glass.bIsEditedFactoryPreset);
    // Makes Glass the one favourite, so the tick is expected in both Glass rows and in no other.
    Db().SetFavorite (glass.presetID, true);

    struct Case
    {
        const char* shownList;
        PresetInfo preset;
        std::vector<MenuLine> lines;
    };

    // The arguments of PresetMenu are: item 2 present, favourite ticked, restore enabled,
    // collection. Item 2 depends on the list shown: Air has it under "<Favorites>" but not under
    // "Warm", where it already is in its own category. The collection named in item 8 comes from
    // the preset, so Deep gives "Mine" whichever list is open.
    const std::vector<Case> cases {
        { "<All Presets>", deep, PresetMenu (true, false, false, "Mine") },
        { "<Recent>", glass, PresetMenu (true, true, true, "Pads") },
        { "<Favorites>", air, PresetMenu (true, false, false, "Pads") },
        { "Warm", air, PresetMenu (false, false, false, "Pads") },
        { "Warm", glass, PresetMenu (false, true, true, "Pads") },
        { "Bass", deep, PresetMenu (false, false, false, "Mine") },
    };

    for (const auto& c : cases)
    {
        Presets().SelectCategory (c.shownList);
        Presets().ShowPresetMenu ({ 10, 20 }, c.preset);
        // Stops the test here, since calling back() on an empty container is undefined.
        ASSERT_FALSE (presenter->menus.empty());
        EXPECT_EQ (Flatten (presenter->menus.back().menu), c.lines) << c.shownList << " " << c.preset.name;
        EXPECT_EQ (presenter->menus.back().at, juce::Point<int> (10, 20));
        EXPECT_TRUE (Presets().IsContextMenuShowing()) << "until the menu closes";

        // Taken while the menu is still open, so the comparison covers just the closing. Choice 0
        // is the id no item has, and stands for a menu closed without a choice.
        const auto before = State();
        presenter->Choose (0);
        EXPECT_FALSE (Presets().IsContextMenuShowing());
        EXPECT_EQ (State().joinIntoString ("\n"), before.joinIntoString ("\n")) << "choosing nothing does nothing";
    }

    EXPECT_TRUE (presenter->dialogs.empty());
    EXPECT_TRUE (revealed.isEmpty());
}

TEST_F (PresetMenus, CategoryMenusOfferDeletingOnlyForRealCategories)
{
    for (const juce::String name : { "<All Presets>", "<Recent>", "<Favorites>", "Warm", "Bass" })
    {
        Presets().ShowCategoryMenu ({ 1, 2 }, name);
        // The built-in lists are the names starting with "<". They keep the delete item, but
        // disabled, so the menu has the same three lines for all five names.
        const bool real = ! name.startsWithChar ('<');
        EXPECT_EQ (Flatten (presenter->menus.back().menu),
                   (std::vector<MenuLine> { Line (1, "Delete Category", real), separator, Line (3, "Restore All Factory Presets") }))
            << name;
        EXPECT_TRUE (Presets().IsContextMenuShowing());
        presenter->Choose (0);
        EXPECT_FALSE (Presets().IsContextMenuShowing());
    }

    EXPECT_TRUE (presenter->dialogs.empty());
}

namespace
{
/** One question: how it is opened, what it asks, and what a "Yes" does. */
struct QuestionCase
{
    const char* what;
    std::function<void (PresetMenus&)> open;   // leaves the menu open
    int item;
    juce::String dialogId;
    int icon;
    juce::String title, body;
};
}

TEST_F (PresetMenus, QuestionsAskWithTheirExactTextsAndNoChangesNothing)
{
    // The one difference between the two category questions is the inserted text: " in every
    // collection" with no collection selected, nothing once "Pads" is. The double spaces between
    // sentences belong to the expected text.
    const auto deleteBody = [] (const juce::String& where)
    {
        return "The \"Warm\" category will be deleted" + where + ", including all presets.  This cannot be undone unless the "
               "presets are factory presets!  Are you sure you want to delete this category and its containing presets?";
    };

    // Takes a pointer to member, not a PresetInfo: Prepare reads air, glass and deep anew before
    // each case, and the table is built before that. The opener thus picks up the value current
    // when the menu opens.
    auto presetMenu = [] (PresetInfo PresetMenus::*which)
    {
        return [which] (PresetMenus& t) { t.Presets().ShowPresetMenu ({}, t.*which); };
    };

    auto categoryMenu = [] (PresetMenus& t) { t.Presets().ShowCategoryMenu ({}, "Warm"); };

    const std::vector<QuestionCase> cases {
        { "category, every collection", categoryMenu, 1, "del_category", 2, "Delete \"Warm\" category?",
          deleteBody (" in every collection") },
        { "category, one collection", [categoryMenu] (PresetMenus& t) { t.Presets().SelectCollection ("Pads"); categoryMenu (t); }, 1,
          "del_category", 2, "Delete \"Warm\" category?", deleteBody ("") },
        { "restore from the category menu", categoryMenu, 3, "restore_factory", 1, "Restore factory presets?",
          "All factory presets will be restored. Are you sure you want to proceed?" },
        { "user preset", presetMenu (&PresetMenus::deep), 5, "del_preset", 1, "Delete \"Deep\" ?",
          "The \"Deep\" preset will be deleted and cannot be undone. Are you sure you want to delete it?" },
        { "factory preset", presetMenu (&PresetMenus::air), 5, "del_preset", 1, "Delete \"Air\" ?",
          "The \"Air\" preset will be deleted.  Since this is a factory preset, you can restore it in the future by right "
          "clicking and choosing 'Restore All Factory Presets From Collection Pads'.  Are you sure you want to proceed?" },
        { "edited factory preset", presetMenu (&PresetMenus::glass), 5, "del_preset", 1, "Delete \"Glass\" ?",
          "The \"Glass\" preset will be deleted.  Since this is a factory preset, you can restore it in the future by right "
          "clicking and choosing 'Restore All Factory Presets From Collection Pads'.  Are you sure you want to proceed?" },
        { "restore the collection", presetMenu (&PresetMenus::deep), 8, "restore_factory", 1, "Restore \"Mine\" presets?",
          "\"Mine\" factory presets will be restored. Are you sure you want to proceed?" },
        { "restore everything", presetMenu (&PresetMenus::air), 9, "restore_factory", 1, "Restore all factory presets?",
          "All presets will be factory restored. Are you sure you want to proceed?" },
    };

    for (const auto& c : cases)
    {
        // Builds files, database, core and infos again for each case, so the collection selected
        // in the second row does not narrow the questions that follow through the old manager.
        Prepare();
        // One snapshot serves both answers: after "no" and again after "cancel" the state must
        // still equal it.
        const auto before = State();

        for (const int answer : { DialogPresenter::no, DialogPresenter::cancel })
        {
            // Drops the question of the previous answer, so that the size check and index 0 below
            // speak of this one.
            presenter->dialogs.clear();
            c.open (*this);
            presenter->Choose (c.item);
            EXPECT_FALSE (Presets().IsContextMenuShowing()) << c.what;
            ASSERT_EQ (presenter->dialogs.size(), 1u) << c.what;

            const auto& asked = presenter->dialogs[0];
            EXPECT_EQ (asked.request.dialogId, c.dialogId) << c.what;
            EXPECT_EQ (asked.request.kind, DialogPresenter::Request::Kind::yesNo) << c.what;
            EXPECT_EQ (asked.request.iconKind, c.icon) << c.what;
            EXPECT_EQ (asked.request.title, c.title) << c.what;
            EXPECT_EQ (asked.request.text, c.body) << c.what;

            asked.onClosed (answer, {});
            // Lets work that was posted to the message queue run before the comparison; otherwise
            // a change made a moment later would go unnoticed.
            TestSupport::PumpMessages (5);
            EXPECT_EQ (State().joinIntoString ("\n"), before.joinIntoString ("\n")) << c.what << ", answer " << answer;
            // A refused question must not reach the view either. The test of "Yes" below expects
            // exactly one such request per action.
            EXPECT_EQ (browser.keeps, 0) << c.what;
        }
    }
}

TEST_F (PresetMenus, YesDeletesAndRestoresWhatTheQuestionNamed)
{
    const auto userGlass = presets.getChildFile ("Pads/Warm/Glass.velmarpreset");
    const auto userDeep = presets.getChildFile ("Mine/Bass/Deep.velmarpreset");

    struct Case
    {
        const char* what;
        bool categoryMenu;
        // Null in the category rows, where the branch on categoryMenu keeps it from being
        // dereferenced.
        PresetInfo PresetMenus::*preset;
        int item;
        bool glassCopyStays, deepStays, airMarkedDeleted;
    };

    // The two collection rows use the same item 8 on different presets. On Glass it restores
    // "Pads", so the user copy of Glass goes; on Deep it restores "Mine", so that copy stays. Deep
    // itself survives every restore because it has no factory file, and survives deleting "Warm"
    // because it lies in "Bass".
    const Case cases[] {
        { "delete the category", true, nullptr, 1, false, true, true },
        { "restore everything from the category menu", true, nullptr, 3, false, true, false },
        { "delete a user preset", false, &PresetMenus::deep, 5, true, false, false },
        { "delete a factory preset", false, &PresetMenus::air, 5, true, true, true },
        { "restore the preset's collection", false, &PresetMenus::glass, 8, false, true, false },
        { "restore another collection", false, &PresetMenus::deep, 8, true, true, false },
        { "restore everything", false, &PresetMenus::deep, 9, false, true, false },
    };

    for (const auto& c : cases)
    {
        Prepare();

        if (c.categoryMenu)
            Presets().ShowCategoryMenu ({}, "Warm");
        else
            Presets().ShowPresetMenu ({}, this->*c.preset);

        presenter->Choose (c.item);
        ASSERT_EQ (presenter->dialogs.size(), 1u) << c.what;
        presenter->dialogs[0].onClosed (DialogPresenter::yes, {});
        // Comes before the checks, so that a scan the action may have started does not change
        // entries while they are read.
        Db().StopScanner();

        EXPECT_EQ (userGlass.existsAsFile(), c.glassCopyStays) << c.what;
        EXPECT_EQ (userDeep.existsAsFile(), c.deepStays) << c.what;
        // Holds for all seven rows: deleting a factory preset only marks its entry, and the file
        // in the factory tree is what a later restore relies on.
        EXPECT_TRUE (factory.getChildFile ("Pads/Warm/Glass.velmarpreset").existsAsFile()) << c.what;
        EXPECT_TRUE (factory.getChildFile ("Pads/Warm/Air.velmarpreset").existsAsFile()) << c.what;

        PresetInfo info;
        // Found by id even after a deletion, since a factory preset keeps its entry and just the
        // mark changes.
        EXPECT_TRUE (Db().FindPresetByID (air.presetID, info)) << c.what;
        EXPECT_EQ (info.bIsDeletedFactoryPreset, c.airMarkedDeleted) << c.what;
        EXPECT_EQ (browser.keeps, 1) << c.what << ": the browser keeps its scroll position";
    }
}

TEST_F (PresetMenus, ShowFileOriginalCategoryFavoriteAndRestoreAreCarriedOutAtOnce)
{
    // Show File: the preset's own file.
    Presets().ShowPresetMenu ({}, glass);
    presenter->Choose (1);
    // Compares the whole list, so it also shows that the file was revealed once and nothing else
    // was.
    EXPECT_EQ (revealed, juce::StringArray { glass.location });

    // Show In Original Category: the preset's category, and its row there.
    Presets().SelectCategory ("<All Presets>");
    // The list selected just before matters: item 2 is offered only while a built-in list is
    // shown.
    Presets().ShowPresetMenu ({}, deep);
    presenter->Choose (2);
    EXPECT_EQ (Presets().GetSelectedCategoryName (false), "Bass");
    ASSERT_FALSE (browser.rows.empty());
    EXPECT_EQ (browser.rows.back(), Presets().FindLastIndexByName ("Deep"));
    // Without this, a name that is not found and a view told to select -1 would agree and pass.
    EXPECT_GE (browser.rows.back(), 0);

    // Favorite: ticked after the first choice, which the second takes back.
    for (const bool expected : { true, false })
    {
        Presets().ShowPresetMenu ({}, deep);
        // Index 1 is Favorite because "Bass" is still shown from the step above and item 2 is
        // therefore missing. The tick is read before the choice, so it shows the opposite of what
        // the choice will give: off in the first round, on in the second.
        EXPECT_EQ (Flatten (presenter->menus.back().menu)[1].ticked, ! expected);
        presenter->Choose (3);
        EXPECT_EQ (Db().IsFavorite (deep.presetID), expected);
    }

    // Both come from the two Favorite choices; Show File and Show In Original Category asked for
    // none.
    EXPECT_EQ (browser.keeps, 2);

    // Restore Factory Preset: the user copy goes, the entry names the factory file again.
    Presets().ShowPresetMenu ({}, glass);
    presenter->Choose (7);
    EXPECT_FALSE (presets.getChildFile ("Pads/Warm/Glass.velmarpreset").exists());
    PresetInfo restored;
    // The id is the one from before the restore, so favourites and recents that refer to it still
    // find the preset.
    ASSERT_TRUE (Db().FindPresetByID (glass.presetID, restored));
    EXPECT_EQ (restored.location, factory.getChildFile ("Pads/Warm/Glass.velmarpreset").getFullPathName());
    EXPECT_FALSE (restored.bIsEditedFactoryPreset);
    EXPECT_EQ (browser.keeps, 3);
    EXPECT_TRUE (presenter->dialogs.empty()) << "none of these asks";
}
