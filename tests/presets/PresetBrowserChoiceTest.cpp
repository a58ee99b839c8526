// What the browser shows chosen and what the preset manager acts on stay the same: the collection
// chosen in the header's box, the category shown, the row of the current preset, on a running
// demo engine with the real browser driven by clicks and keys.
#include <gtest/gtest.h>

#include "PresetBrowserRows.h"
#include "PresetEditorFixture.h"
#include "presets/PresetDropList.h"

using namespace GuiTest;

namespace
{
// Builds a single click at (5, 5) without a drag: the press has the same position and time as the
// event, and the component is both receiver and originator. The event is handed straight to the
// component's handlers, so it needs no window.
juce::MouseEvent ClickOn (juce::Component& on, juce::ModifierKeys::Flags button)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, juce::ModifierKeys (button),
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on, &on, now, { 5.0f, 5.0f }, now, 1, false };
}

/** Press and release; what the press rebuilt gets no release. */
void Click (juce::Component& rowComponent, bool right)
{
    const auto e = ClickOn (rowComponent, right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    // A press can rebuild the list and delete this row, so the release goes through a pointer that
    // turns null with the component. A plain reference would dangle.
    juce::Component::SafePointer<juce::Component> row (&rowComponent);
    row->mouseDown (e);

    if (row != nullptr)
        row->mouseUp (e);
}

/** The row the user sees highlighted in the preset columns, -1 none. */
int Highlighted (PresetDropList& browser)
{
    auto& list = browser.GetPresetList();

    // Each column counts its rows from 0, so the column's first row is added: row 3 of a column
    // that begins at 10 is 13. The first column with a selection decides.
    for (int c = 0; c < list.GetNumColumns(); ++c)
        if (const int r = list.GetColumn (c)->getSelectedRow(); r >= 0)
            return list.GetColumnModel (c)->firstRow + r;

    return -1;
}

int RowsShown (PresetDropList& browser)
{
    auto& list = browser.GetPresetList();
    int rows = 0;

    for (int c = 0; c < list.GetNumColumns(); ++c)
        rows += list.GetColumn (c)->getModel()->getNumRows();

    return rows;
}

/** A left or right click on a row of the preset columns, as the mouse gives it. */
void ClickPresetRow (PresetDropList& browser, int row, bool right = false)
{
    auto* rowComponent = PresetBrowserRows::PresetRow (browser, row);
    ASSERT_NE (rowComponent, nullptr);
    Click (*rowComponent, right);
}

void ClickCategoryRow (PresetDropList& browser, int row, bool right = false)
{
    auto* rowComponent = PresetBrowserRows::CategoryRow (browser, row);
    ASSERT_NE (rowComponent, nullptr);
    Click (*rowComponent, right);
}

class BrowserChoice : public PresetEditorTest
{
protected:
    BrowserChoice() : PresetEditorTest ("Choice A") {}

    void SetUp() override
    {
        PresetEditorTest::SetUp();
        // The preferences are a singleton that outlives a single test, so each test starts from a
        // known unpinned state.
        KxPrefs::GetInstance()->bPinPresetDrop = false;
    }

    void TearDown() override
    {
        // The browser was shown in area, so it is hidden before area is destroyed. The pointer is
        // tested because there may be no browser.
        if (auto* browser = Presets().GetPresetDropList())
            browser->Hide (false);

        area.reset();
        userFolder.getChildFile (other).deleteRecursively();
        PresetEditorTest::TearDown();
    }

    /** A user preset of any collection; id "id-" + collection + name. */
    PresetInfo SaveIn (const juce::String& in, const juce::String& category, const juce::String& name, double volume)
    {
        // The save takes the engine's present state, so the volume is set first and each preset
        // gets a value of its own.
        TestSupport::SetEngineVolume (*processor, volume);
        PresetInfo info;
        info.collection = in;
        info.category = category;
        info.name = info.displayName = name;
        info.presetID = "id-" + in + "-" + name;
        info.location = GetUserPresetFilePath (in, category, name, false);
        EXPECT_TRUE (Presets().SavePreset (info, true, false)) << name;
        return info;
    }

    /** "Choice A": Pads "Pad A1", "Pad A2", Leads "Lead A"; "Choice B": Pads "Pad B1". */
    void TwoCollections()
    {
        SaveIn (collection, "Pads", "Pad A1", 0.1);
        SaveIn (collection, "Pads", "Pad A2", 0.2);
        SaveIn (collection, "Leads", "Lead A", 0.3);
        SaveIn (other, "Pads", "Pad B1", 0.4);
        TestSupport::PumpMessages (20);
        Presets().RebuildPresetLists (PresetManager::allCollections);
    }

    PresetDropList& Open()
    {
        // Each call makes a new parent component and destroys the one before. The tests that call
        // this more than once hide the browser in between.
        area = std::make_unique<juce::Component>();
        area->setSize (1200, 800);
        area->addToDesktop (0);
        area->setVisible (true);
        Presets().ShowPresetDropList (*area, { 0, 0 });
        return *Presets().GetPresetDropList();
    }

    /** The user picks an entry of the header's collection box. */
    void ChooseCollection (PresetDropList& browser, const juce::String& name)
    {
        auto& box = browser.GetHeader().GetCollectionBox();

        // The entry is found by its text and the box notifies at once, as for a pick by the user.
        // A name that is not in the box leaves the selection alone, which the assertion below then
        // catches.
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);

        ASSERT_EQ (box.getText(), name);
        TestSupport::PumpMessages (30);
    }

    void Type (PresetDropList& browser, const juce::String& text)
    {
        auto& search = browser.GetHeader().GetSearchBox().GetEditor();
        search.setText (text, true);
        // The manager may take over the text some time after the editor changes, so the wait is on
        // the manager's own search text.
        TestSupport::PumpMessagesUntil ([&] { return Presets().GetSearchText() == text; });
    }

    const juce::String other { "Choice B" };
    std::unique_ptr<juce::Component> area;
};
}

TEST_F (BrowserChoice, TheCollectionChosenInTheBoxStaysListedThroughSearchTypeAndBroadcasts)
{
    TwoCollections();
    auto& browser = Open();
    ChooseCollection (browser, collection);
    EXPECT_EQ (Presets().GetSelectedCollection(), collection);
    EXPECT_EQ (ListedCollections(), collection);

    // The word "pad" is found in both collections, so a filter that fell back to all collections
    // would add Choice B to the list and fail here.
    Type (browser, "pad");
    EXPECT_EQ (ListedCollections(), collection) << "a search keystroke";
    Type (browser, "");

    browser.GetHeader().GetEffectsButton().triggerClick();
    // The click is delivered later through the message loop, so the wait is on the filter value: 1
    // after Effects, 0 after All.
    TestSupport::PumpMessagesUntil ([this] { return Presets().GetTypeFilter() == 1; });
    browser.GetHeader().GetAllButton().triggerClick();
    TestSupport::PumpMessagesUntil ([this] { return Presets().GetTypeFilter() == 0; });
    EXPECT_EQ (ListedCollections(), collection) << "a type change";

    PresetDB::GetInstance()->sendActionMessage (PresetDB::updateEverythingMessage);
    TestSupport::PumpMessages (30);
    EXPECT_EQ (ListedCollections(), collection) << "a database broadcast";
    EXPECT_EQ (browser.GetHeader().GetCollectionBox().getText(), collection);

    // Back to every collection.
    ChooseCollection (browser, "<All Collections>");
    Type (browser, "pad");
    EXPECT_EQ (ListedCollections(), collection + "," + other);
}

TEST_F (BrowserChoice, DeleteCategoryActsInTheChosenCollectionOnlyAndInEveryOneUnderAllCollections)
{
    // The first collection of the box's list is the database's first too: an index of 0 is a
    // choice like any other, not "none".
    juce::StringArray names;
    PresetManager::GetCollectionNames (names);
    ASSERT_FALSE (names.isEmpty());
    const auto first = names[0];
    ASSERT_EQ (PresetDB::GetInstance()->FindCollection (first), 0);
    ASSERT_NE (first, collection);
    ASSERT_NE (first, other);

    // Three collections each have a Pads category, and the flags say whose preset survives. With
    // Choice A chosen only its own goes, which gives false, true, true; under all collections all
    // three go.
    struct Case
    {
        juce::String chosen;
        bool padAStays, padBStays, firstPadStays;
    };

    const Case cases[] = {
        { collection, false, true, true },
        { "<All Collections>", false, false, false },
        { first, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        // Saved anew in each round, since an earlier round deleted some of these files. The
        // assertions below make sure they exist before the delete is tried.
        const auto firstPad = juce::File (SaveIn (first, "Pads", "Pad First", 0.5).location);
        TwoCollections();
        const auto padA = juce::File (GetUserPresetFilePath (collection, "Pads", "Pad A1", false));
        const auto padB = juce::File (GetUserPresetFilePath (other, "Pads", "Pad B1", false));
        const auto lead = juce::File (GetUserPresetFilePath (collection, "Leads", "Lead A", false));
        ASSERT_TRUE (padB.existsAsFile());
        ASSERT_TRUE (firstPad.existsAsFile());

        auto& browser = Open();
        ChooseCollection (browser, c.chosen);

        // Right-click on "Pads", "Delete Category", "Yes".
        const int pads = Presets().GetCategoryNames().indexOf ("Pads");
        ASSERT_GE (pads, 0);
        // The menu is answered while the click runs, so the answer is set before it and put back
        // to 0 afterwards, where no later menu can take it up.
        presenter->menuAnswer = 1;
        ClickCategoryRow (browser, pads, true);
        presenter->menuAnswer = 0;
        const auto* asked = presenter->Find ("del_category");
        ASSERT_NE (asked, nullptr);
        asked->onClosed (DialogPresenter::yes, {});
        TestSupport::PumpMessagesUntil ([] { return ! PresetDB::GetInstance()->IsScanning(); });

        EXPECT_EQ (padA.existsAsFile(), c.padAStays);
        EXPECT_EQ (padB.existsAsFile(), c.padBStays);
        EXPECT_EQ (firstPad.existsAsFile(), c.firstPadStays);
        // Lead A shares its collection with Pad A1 but not its category, so it must survive each
        // round, also those that delete Pad A1.
        EXPECT_TRUE (lead.existsAsFile());

        browser.Hide (false);
        // Cleared so that the next round's search for "del_category" cannot find this round's
        // dialog.
        presenter->shown.clear();
    }

    // The TearDown above removes the folder of Choice B only, so what this test saved in the first
    // collection is deleted here.
    userFolder.getChildFile (first).getChildFile ("Pads").deleteRecursively();
}

TEST_F (BrowserChoice, ASaveIntoAnotherCollectionShowsThatCollectionInTheHeader)
{
    TwoCollections();

    // Both rounds begin with all collections chosen, so a later "Choice B" has to come from the
    // save. In the closed round the browser is hidden during the save and shown again before the
    // checks, still through the first reference, so the manager must keep one browser object
    // throughout.
    for (const bool open : { true, false })
    {
        auto& browser = Open();
        ChooseCollection (browser, "<All Collections>");

        if (! open)
            browser.Hide (false);

        // What the save dialog does: save and show the saved preset's collection and category.
        TestSupport::SetEngineVolume (*processor, 0.6);
        PresetInfo info;
        info.collection = other;
        info.category = "Keys";
        info.name = info.displayName = open ? "Keys Open" : "Keys Closed";
        info.location = GetUserPresetFilePath (other, "Keys", info.name, false);
        ASSERT_TRUE (Presets().SavePreset (info, true, true));
        TestSupport::PumpMessages (30);

        if (! open)
            Open();

        EXPECT_EQ (browser.GetHeader().GetCollectionBox().getText(), other) << (int) open;
        EXPECT_EQ (Presets().GetSelectedCollection(), other) << (int) open;
        EXPECT_EQ (ListedCollections(), other) << (int) open;
        EXPECT_EQ (Presets().GetSelectedCategoryName (false), "Keys") << (int) open;
        browser.Hide (false);
    }
}

TEST_F (BrowserChoice, TheBrowserHighlightsTheShownCategoryAndTheLoadedPreset)
{
    TwoCollections();
    KxPrefs::GetInstance()->bPinPresetDrop = true;
    auto& browser = Open();
    ChooseCollection (browser, collection);
    PresetInfo padA2;
    ASSERT_TRUE (PresetDB::GetInstance()->FindPresetByID ("id-Choice A-Pad A2", padA2));
    PresetManager::SetPresetFavorite (padA2, true);
    TestSupport::PumpMessages (30);

    // From the one-row favourites to the preset's own category: both rows, the preset's marked.
    ClickCategoryRow (browser, Presets().GetCategoryNames().indexOf ("<Favorites>"));
    TestSupport::PumpMessages (20);
    ASSERT_EQ (RowsShown (browser), 1);
    presenter->menuAnswer = 2;   // "Show In Original Category"
    ClickPresetRow (browser, 0, true);
    presenter->menuAnswer = 0;
    EXPECT_EQ (Presets().GetSelectedCategoryName (false), "Pads");
    EXPECT_EQ (RowsShown (browser), 2);
    EXPECT_EQ (browser.GetCategoryList().getSelectedRow(), Presets().GetCategoryNames().indexOf ("Pads"));
    // Pad A2 was row 0 as the only favourite, but in Pads it comes after Pad A1 and is row 1. The
    // mark must therefore follow the preset and not the old row number.
    EXPECT_EQ (Highlighted (browser), 1);

    // A click loads and marks its row; stepping moves the mark with the preset.
    ClickPresetRow (browser, 0);
    WaitForLoad();
    ASSERT_EQ (Presets().GetCurrentPreset().name, "Pad A1");
    EXPECT_EQ (Highlighted (browser), 0);
    ASSERT_TRUE (root->GetCommandManager().invokeDirectly (GuiManager::cmdNextPreset, false));
    WaitForLoad();
    ASSERT_EQ (Presets().GetCurrentPreset().name, "Pad A2");
    EXPECT_EQ (Highlighted (browser), 1) << "stepping with the browser pinned";
    ASSERT_TRUE (root->GetCommandManager().invokeDirectly (GuiManager::cmdPreviousPreset, false));
    WaitForLoad();
    EXPECT_EQ (Highlighted (browser), 0);

    // A file loaded from elsewhere marks its row.
    ASSERT_TRUE (Presets().LoadPresetFile (padA2.location, true));
    WaitForLoad();
    EXPECT_EQ (Highlighted (browser), 1) << "a preset file loaded";

    // "Save Changes?" answered Cancel: the mark goes back to the current preset.
    KxPrefs::GetInstance()->bAskToSave = true;
    // Now the click has something to ask about: with the preference on and the preset marked
    // changed, the load waits for the dialog's answer.
    root->SetDirty (true, false);
    ClickPresetRow (browser, 0);
    const auto* asked = presenter->Find ("load");
    ASSERT_NE (asked, nullptr);
    // Pad A2 stays current at row 1 although row 0 was clicked, so the mark must not stay on the
    // clicked row.
    asked->onClosed (DialogPresenter::cancel, {});
    EXPECT_EQ (Presets().GetCurrentPreset().name, "Pad A2");
    EXPECT_EQ (Highlighted (browser), 1) << "cancel";

    // Cancel left the preset changed, so the same click asks again. The answer "no" gives up the
    // changes and loads Pad A1.
    ClickPresetRow (browser, 0);
    presenter->Find ("load")->onClosed (DialogPresenter::no, {});
    WaitForLoad();
    EXPECT_EQ (Presets().GetCurrentPreset().name, "Pad A1");
    EXPECT_EQ (Highlighted (browser), 0) << "no";
    // Put back because the preference is shared, and later tests expect to load without a
    // question.
    KxPrefs::GetInstance()->bAskToSave = false;
}

//==============================================================================
namespace
{
/** The colour inside a header button's frame as it draws itself now. */
juce::Colour Face (juce::Component& button)
{
    return button.createComponentSnapshot (button.getLocalBounds(), false, 1.0f).getPixelAt (3, 3);
}
}

TEST_F (BrowserChoice, ThePinAndTheRefreshButtonDrawTheirImagesAndTouchNeitherPresetNorUndoNorMenu)
{
    auto& browser = Open();
    auto& header = browser.GetHeader();
    auto& pin = header.GetPin();
    auto& refresh = header.GetRefreshButton();
    TestSupport::HeardMessages heard;
    header.addActionListener (&heard);

    // The mouse helpers take positions relative to area, so a button's centre is converted from
    // the button's own coordinates.
    const auto centreOf = [&] (juce::Component& c) { return area->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); };
    // A pointer resting on a button could change its face, so it is parked near the far corner of
    // the 1200 by 800 area before a resting face is read.
    const auto moveAway = [&] { TestSupport::SendMouse (*area, { 1150.0f, 750.0f }, {}); TestSupport::PumpMessages (20); };
    const juce::Colour grey (0xff79797a), violet (0xffa188b9), yellow (0xffffe600);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier), right (juce::ModifierKeys::rightButtonModifier);

    for (const bool undoSteps : { true, false })
    {
        SCOPED_TRACE (undoSteps ? "controls add undo steps" : "controls mark the preset changed");
        KxPrefs::GetInstance()->AddUndoForControls = undoSteps;
        // The order matters: the history is cleared, its message is delivered, and only then is
        // the changed mark reset. A message arriving later would set the mark again and fail the
        // IsDirty check below.
        root->GetUndoManager().clearUndoHistory();
        TestSupport::PumpMessages (20);   // the history's change message marks the preset changed
        root->SetDirty (false, false);
        KxPrefs::GetInstance()->bPinPresetDrop = false;
        // The second round starts with the pin still on from the first, so the preference is
        // cleared and the header laid out again before the faces are read.
        header.resized();
        moveAway();
        EXPECT_EQ (Face (pin), grey);
        EXPECT_EQ (Face (refresh), grey);

        TestSupport::ClickInWindow (*area, centreOf (pin), left);
        moveAway();
        EXPECT_TRUE (KxPrefs::GetInstance()->bPinPresetDrop);
        EXPECT_EQ (Face (pin), violet);

        // The header's own buttons are not the engine's panel: no undo step, no changed preset,
        // no value or learn menu.
        const auto menus = presenter->menus.size();
        TestSupport::ClickInWindow (*area, centreOf (pin), right);
        TestSupport::ClickInWindow (*area, centreOf (refresh), right);
        TestSupport::PumpMessages (20);
        EXPECT_EQ (presenter->menus.size(), menus);
        EXPECT_TRUE (pin.getToggleState());
        EXPECT_FALSE (root->GetUndoManager().canUndo());
        EXPECT_FALSE (root->IsDirty());

        // Drops what was heard from the earlier clicks, so the list compared below must hold
        // exactly one refresh message, from this left click.
        heard.messages.clear();
        TestSupport::SendMouse (*area, centreOf (refresh), {});
        TestSupport::SendMouse (*area, centreOf (refresh), left);
        // Read between press and release, because yellow is the face of the pressed button.
        EXPECT_EQ (Face (refresh), yellow);
        TestSupport::SendMouse (*area, centreOf (refresh), {});
        TestSupport::PumpMessages (20);
        EXPECT_EQ (heard.messages, juce::StringArray ({ PresetSearchHeader::refreshPresets }));
        TestSupport::PumpMessagesUntil ([] { return ! PresetDB::GetInstance()->IsScanning(); });
    }

    KxPrefs::GetInstance()->AddUndoForControls = true;
    // The listener is a local object and the header outlives it, so it is taken off before it goes
    // out of scope.
    header.removeActionListener (&heard);
}
