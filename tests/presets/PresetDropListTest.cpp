// The preset browser on a running instance of the demo engine: where it opens and how it follows
// its parent's size, closing after a load unless pinned, a category click reselecting the current
// preset, how the rows look, and the whole path from the editor's command through a typed search
// and a clicked row to a loaded preset.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PresetEditorFixture.h"
#include "KxHost.h"
#include "presets/PresetDropList.h"
#include "windows/KxToolbar.h"

using namespace GuiTest;

namespace
{
// Builds a press by hand, so a test can pass it straight to mouseDown or listBoxItemClicked
// without a real mouse. The position is the component's origin; a test that needs another point
// moves the event with withNewPosition. It counts as one click and not as a drag.
juce::MouseEvent LeftClick (juce::Component& on)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on, &on, now, {}, now, 1, false };
}

// Differs from LeftClick in its button, which is what a row handler looks at to choose between
// loading and a menu. The current and the mouse-down position are both (5, 5), so the event shows
// no movement.
juce::MouseEvent RightClick (juce::Component& on)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on, &on, now, { 5.0f, 5.0f }, now, 1, false };
}

class PresetBrowser : public PresetEditorTest
{
protected:
    PresetBrowser() : PresetEditorTest ("Browser Tests") {}

    void SetUp() override
    {
        PresetEditorTest::SetUp();
        // The preference belongs to a shared instance, and the load test ends its loop with the
        // pin set to true. Without this reset, a later test in the same process could find a
        // browser that stays open after a load.
        KxPrefs::GetInstance()->bPinPresetDrop = false;
    }

    void TearDown() override
    {
        // The parent goes before the base class tears down, while the browser still exists. A JUCE
        // component detaches its children when it is destroyed and does not delete them, so the
        // browser is left to its own owner.
        parent.reset();
        PresetEditorTest::TearDown();
    }

    /** Pads: "Pad One" 0.1, "Pad Two" 0.2; Leads: "Lead" 0.3; shown: Pads. */
    void Library()
    {
        SaveAt ("Pads", "Pad One", "Pad One", 0.1);
        SaveAt ("Pads", "Pad Two", "Pad Two", 0.2);
        SaveAt ("Leads", "Lead", "Lead", 0.3);
        // Messages the three saves may have posted are delivered first, so they do not arrive
        // after the lists have been rebuilt and the category chosen.
        TestSupport::PumpMessages (20);
        Presets().RebuildPresetLists ("Browser Tests");
        Presets().SelectCategory ("Pads");
        // SaveAt leaves the engine at the volume of the last preset, here 0.3. Moving it to 0.9,
        // which none of the three presets holds, makes a later reading of 0.2 proof that "Pad Two"
        // was really loaded.
        TestSupport::SetEngineVolume (*processor, 0.9);
    }

    // The point is in the coordinates of the given parent. The returned reference stays usable
    // after a hide: tests close the browser, open it again and go on with the first reference.
    PresetDropList& OpenIn (juce::Component& where, juce::Point<int> at)
    {
        Presets().ShowPresetDropList (where, at);
        return *Presets().GetPresetDropList();
    }

    // The size has to be set before the browser is opened, because the browser clamps its own size
    // to it. A second call would destroy the first parent and leave a browser inside it without
    // one.
    juce::Component& Parent (int w, int h)
    {
        parent = std::make_unique<juce::Component>();
        parent->setSize (w, h);
        return *parent;
    }

    std::unique_ptr<juce::Component> parent;
};
}

TEST_F (PresetBrowser, OpensAtItsPreferredSizeClampedToTheParentAndFollowsItsSize)
{
    auto& area = Parent (1200, 800);
    auto& browser = OpenIn (area, { 0, 37 });
    // The preferred size is 900 x 600, and it fits here: at (0, 37) a parent of 1200 x 800 leaves
    // room for 1199 x 743.
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 37, 900, 600));
    EXPECT_EQ (browser.getParentComponent(), &area);

    // Open already: a second call does nothing.
    Presets().ShowPresetDropList (area, { 300, 300 });
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 37, 900, 600));

    area.setSize (500, 400);
    // One pixel stays free at the right and 20 at the bottom. For a parent of 500 x 400 this gives
    // a width of 500 - 0 - 1 = 499 and a height of 400 - 20 - 37 = 343.
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 37, 499, 400 - 20 - 37));
    area.setSize (1200, 800);
    // Growing the parent brings back the full 900 x 600, so the clamped size must not replace the
    // preferred one.
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 37, 900, 600));

    // Header, category column below it, preset list on the right. The product hides the type
    // buttons at start-up, so the header is 43 high.
    Presets().HidePresetTypeControls();
    // Hiding the type buttons leaves the browser's own bounds as they were, and JUCE calls resized
    // by itself only when a size changes. The layout is therefore asked for here.
    browser.resized();
    EXPECT_EQ (browser.GetHeader().getBounds(), juce::Rectangle<int> (0, 0, 160, 43));
    // The column takes what the header leaves, 600 - 43 = 557. The preset list starts at the right
    // of both and gets the full height and 900 - 160 = 740 of the width.
    EXPECT_EQ (browser.GetCategoryList().getBounds(), juce::Rectangle<int> (0, 43, 160, 557));
    EXPECT_EQ (browser.GetPresetList().getBounds(), juce::Rectangle<int> (160, 0, 740, 600));

    // The browser has to be hidden before the next OpenIn, since a call on an open browser would
    // leave it where it is and the width below would still be 900.
    Presets().HidePresetDropList();
    EXPECT_FALSE (browser.IsOpen());

    // 100 pixels from the right edge: 99 wide.
    OpenIn (area, { 1100, 37 });
    EXPECT_EQ (browser.getWidth(), 99);
}

TEST_F (PresetBrowser, ALoadClosesItUnlessPinnedAndClearsTheSearch)
{
    Library();
    auto& area = Parent (1200, 800);

    for (const bool pinned : { false, true })
    {
        KxPrefs::GetInstance()->bPinPresetDrop = pinned;
        auto& browser = OpenIn (area, { 0, 0 });
        Presets().SetSearchText ("pad");
        // The message is handed over directly, as if a load had just finished. No preset is loaded
        // and no message loop has to run, so the result can be checked on the next line.
        browser.actionListenerCallback (PresetManager::presetLoadedMessage);
        EXPECT_EQ (browser.IsOpen(), pinned);
        // The search goes together with the closing: the unpinned round ends with an empty text,
        // and the pinned round keeps "pad" because its browser is still open.
        EXPECT_EQ (Presets().GetSearchText(), pinned ? "pad" : "") << (int) pinned;
        Presets().HidePresetDropList();
    }
}

TEST_F (PresetBrowser, AnOutsideLeftClickClosesItButNotWhileAMenuIsOpen)
{
    Library();
    auto& area = Parent (1200, 800);
    auto& browser = OpenIn (area, { 0, 0 });

    // The browser covers (0, 0) to (900, 600) of the parent, so (1000, 700) lies beside it. The
    // event is expressed in the parent's coordinates, and the browser has to work out for itself
    // whether the point is its own.
    auto outside = LeftClick (area).withNewPosition (juce::Point<float> (1000.0f, 700.0f));
    browser.mouseDown (outside.getEventRelativeTo (&area));
    EXPECT_FALSE (browser.IsOpen());

    OpenIn (area, { 0, 0 });
    // The counterpart at (10, 10) lies within the browser's bounds, so the same handler must leave
    // it open.
    auto inside = LeftClick (area).withNewPosition (juce::Point<float> (10.0f, 10.0f));
    browser.mouseDown (inside);
    EXPECT_TRUE (browser.IsOpen());
}

TEST_F (PresetBrowser, ACategoryClickReselectsTheCurrentPresetWhenItIsListed)
{
    Library();
    auto& area = Parent (1200, 800);
    auto& browser = OpenIn (area, { 0, 0 });
    ASSERT_TRUE (Presets().LoadPresetByIndex (1));
    WaitForLoad();
    // The browser is not pinned, so the load may have closed it. The call opens it again, and does
    // nothing if it is still open.
    Presets().ShowPresetDropList (area, { 0, 0 });

    auto& categories = browser.GetCategoryList();
    const auto names = Presets().GetCategoryNames();
    const int leads = names.indexOf ("Leads"), pads = names.indexOf ("Pads");
    ASSERT_GE (leads, 0);

    auto* categoryModel = dynamic_cast<CategoryListBoxModel*> (categories.getModel());
    categoryModel->listBoxItemClicked (leads, LeftClick (categories));
    // The click leaves a change message pending. Sending it now lets the browser react before the
    // next line, without running the message loop.
    categoryModel->dispatchPendingMessages();
    EXPECT_EQ (Presets().GetSelectedCategoryName (false), "Leads");
    // "Leads" does not contain the loaded preset, so no row may be marked. A row number kept from
    // "Pads" would point at a different preset here.
    EXPECT_EQ (browser.GetPresetList().selectedRow, -1);

    categoryModel->listBoxItemClicked (pads, LeftClick (categories));
    categoryModel->dispatchPendingMessages();
    // Back in "Pads" the row is found again through the preset's id. The list and its model each
    // hold a selected row, and both have to agree, hence the two checks.
    EXPECT_EQ (browser.GetPresetList().selectedRow, Presets().FindIndexByID ("id-Pad Two"));
    EXPECT_EQ (browser.GetPresetModel().selectedRow, Presets().FindIndexByID ("id-Pad Two"));
}

TEST_F (PresetBrowser, RowsShowSelectionHoverFavouritesEditedMarksAndHitCounts)
{
    Library();
    PresetInfo padOne;
    Presets().GetPresetInfoAt (0, padOne);
    PresetManager::SetPresetFavorite (padOne, true);
    // Marking the preset a second time must leave it a favourite. If the call switched the mark
    // over instead, the star checked below would be gone.
    PresetManager::SetPresetFavorite (padOne, true);
    auto& area = Parent (1200, 800);
    auto& browser = OpenIn (area, { 0, 0 });
    browser.SelectPresetRow (1);
    // Clears the hover mark, so that the position of the real mouse pointer cannot colour a row in
    // the snapshot.
    browser.GetPresetList().hoverRow = -1;

    const auto image = browser.createComponentSnapshot (browser.getLocalBounds(), true, 1.0f);
    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    // A selected row is filled with the colour that otherwise serves as the list's text colour, so
    // both expected fills come from the look and feel and follow it when it changes.
    const auto selectedFill = laf.findColour (juce::ListBox::textColourId);
    const auto background = laf.findColour (juce::ListBox::backgroundColourId);
    // The list begins after the 160 pixel category column and has a border of one pixel. The star
    // of row 0 is thus read at x = 161 + 6 = 167 and y = 1 + 12 = 13, and the fill of row 1 at y =
    // 1 + 24 + 2 = 27.
    const int listX = 160 + 1, rowH = 24;

    // Row 0: the favourite's light star on the plain background; row 1 selected.
    EXPECT_EQ (image.getPixelAt (listX + 6, 1 + rowH / 2).getRed(), 0xff);
    EXPECT_EQ (image.getPixelAt (listX + 6, 1 + rowH / 2).getGreen(), 0xde);
    EXPECT_EQ (image.getPixelAt (listX + 200, 1 + 2), background);
    EXPECT_EQ (image.getPixelAt (listX + 200, 1 + rowH + 2), selectedFill);

    // Hovered and selected: the dark star.
    browser.SelectPresetRow (0);
    const auto selectedImage = browser.createComponentSnapshot (browser.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (selectedImage.getPixelAt (listX + 200, 1 + 2), selectedFill);
    EXPECT_EQ (selectedImage.getPixelAt (listX + 6, 1 + rowH / 2), juce::Colour (0xff191121));

    // Without a selection, the fill of row 1 can only come from the hover mark set on the next
    // line.
    browser.SelectPresetRow (-1);
    browser.GetPresetList().hoverRow = 1;
    const auto hoverImage = browser.createComponentSnapshot (browser.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (hoverImage.getPixelAt (listX + 200, 1 + rowH + 2), juce::Colour (0xffe4d3ff));

    // Category column: the shown category filled; with a search every row has its count.
    auto* categoryModel = dynamic_cast<CategoryListBoxModel*> (browser.GetCategoryList().getModel());
    ASSERT_NE (categoryModel, nullptr);
    // Of the three saved presets only "Pad Two" matches. "Pads" therefore counts 1, while the
    // favourites, which hold "Pad One", count 0.
    Presets().SetSearchText ("two");
    auto found = Presets().GetCategoryNames();
    EXPECT_EQ (categoryModel->RowText (found.indexOf ("Pads")), "Pads (1)");
    EXPECT_EQ (categoryModel->RowText (found.indexOf ("<Favorites>")), "<Favorites> (0)");
    Presets().SetSearchText ({});
    // The names are fetched again after the search changes, so the test does not rely on a
    // category keeping its row.
    const auto names = Presets().GetCategoryNames();
    EXPECT_EQ (categoryModel->RowText (names.indexOf ("Pads")), "Pads");
    const auto categoryImage = browser.createComponentSnapshot (browser.getLocalBounds(), true, 1.0f);
    const int padsRow = names.indexOf ("Pads");
    const int categoryRowHeight = browser.GetCategoryList().getRowHeight();
    // The sample lies two pixels inside the row: the list's top, its one pixel border, the rows
    // above and then 2. With "Pads" in row 3 and rows of 24, that would be 1 + 72 + 2 = 75 below
    // the top.
    EXPECT_EQ (categoryImage.getPixelAt (120, browser.GetCategoryList().getY() + 1 + padsRow * categoryRowHeight + 2), selectedFill);
}

TEST_F (PresetBrowser, EditedFactoryPresetsCarryAStar)
{
    Library();
    PresetInfo record;
    Presets().GetPresetInfoAt (0, record);
    // The flag is set on a copy of the record, and ShowPresetList puts that copy in the list. No
    // real factory preset has to be edited for this.
    record.bIsEditedFactoryPreset = true;
    PresetInfo plain;
    Presets().GetPresetInfoAt (1, plain);
    Presets().ShowPresetList ({ record, plain });

    auto& area = Parent (1200, 800);
    auto& browser = OpenIn (area, { 0, 0 });
    EXPECT_EQ (browser.GetPresetModel().RowText (0), "Pad One*");
    EXPECT_EQ (browser.GetPresetModel().RowText (1), "Pad Two");
    // The list has two rows, so row 7 is past its end. The model must answer with an empty text
    // and not read beyond its presets.
    EXPECT_EQ (browser.GetPresetModel().RowText (7), "");
}

TEST_F (PresetBrowser, TheEditorCommandOpensItAndATypedSearchAndAClickLoadAPreset)
{
    Library();
    OpenEditor();
    auto& commands = root->GetCommandManager();
    // With false the command runs at once and not through the message queue, so the browser
    // already exists when the call returns.
    ASSERT_TRUE (commands.invokeDirectly (GuiManager::cmdPresetBrowser, false));
    auto* browser = Presets().GetPresetDropList();
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->IsOpen());
    EXPECT_EQ (browser->getParentComponent(), root);
    EXPECT_EQ (browser->getY(), GuiManager::toolbarHeight);

    // With "<All Presets>" shown, the search result does not depend on the category that Library
    // selected.
    Presets().SelectCategory ("<All Presets>");
    browser->Refresh();
    auto& search = browser->GetHeader().GetSearchBox().GetEditor();
    // The second argument makes the text editor tell its listeners, as typing would. The search
    // reaches the preset manager some time later, so the test waits for the text there before it
    // counts rows.
    search.setText ("two", true);
    TestSupport::PumpMessagesUntil ([this] { return Presets().GetSearchText() == "two"; });
    ASSERT_EQ (Presets().GetNumPresetsInList(), 1);

    auto& list = browser->GetPresetList();
    ASSERT_GE (list.GetNumColumns(), 1);
    // The list is made of columns that are list boxes with models of their own. The single match
    // is therefore row 0 of column 0.
    auto* column = list.GetColumn (0);
    ASSERT_EQ (column->getModel()->getNumRows(), 1);
    column->getModel()->listBoxItemClicked (0, LeftClick (*column));
    WaitForLoad();

    EXPECT_EQ (EngineCounters().volume, 0.2);
    EXPECT_EQ (Presets().GetCurrentPreset().displayName, "Pad Two");
    TestSupport::PumpMessagesUntil ([browser] { return ! browser->IsOpen(); });
    EXPECT_FALSE (browser->IsOpen()) << "not pinned: the load closes it";
    EXPECT_EQ (Presets().GetSearchText(), "");
}

// The browser is laid out again over the zoomed view: closed while the zoom changes, then opened
// under the preset name with its search kept. A browser that was closed stays closed.
TEST_F (PresetBrowser, AnEngineZoomReopensItKeepingTheSearch)
{
    Library();
    // A point away from the preset name. If the browser merely stayed open, it would still be here
    // after the zoom; the later ASSERT_NE makes sure the two places differ.
    const juce::Point<int> elsewhere { 5, 300 };
    auto& browser = OpenIn (*root, elsewhere);
    Presets().SetSearchText ("pad");

    auto& toolbar = root->GetToolbar();
    auto* display = toolbar.FindItem (KxToolbarItemFactory::presetDisplayId);
    ASSERT_NE (display, nullptr);
    // The item's bounds are relative to the toolbar, while the browser's position is relative to
    // the root, so the corner has to be converted before the two can be compared.
    const auto underTheName = root->getLocalPoint (&toolbar, display->getBounds().getBottomLeft());
    ASSERT_NE (underTheName, elsewhere);

    processor->GetCore()->host->ZoomToControl (0, 1.0);
    EXPECT_TRUE (browser.IsOpen()) << "open again";
    EXPECT_EQ (browser.getPosition(), underTheName) << "opened anew, under the preset name";
    EXPECT_EQ (Presets().GetSearchText(), "pad");

    browser.Hide (false);
    processor->GetCore()->host->ZoomToControl (0, 1.0);
    EXPECT_FALSE (browser.IsOpen()) << "a closed browser stays closed";
}

TEST_F (PresetBrowser, KeepingTheScrollPositionHoldsForOneReselectionOnly)
{
    juce::Array<PresetInfo> many;

    // At most 25 rows of 24 pixels fit into a height of 600, so row 250 is in column 10 or later,
    // counted from 0. The list has to scroll sideways to show it.
    for (int i = 0; i < 300; ++i)
    {
        PresetInfo info;
        info.name = info.displayName = "P" + juce::String (i);
        info.presetID = "p" + juce::String (i);
        many.add (info);
    }

    Presets().ShowPresetList (many);
    auto& area = Parent (1200, 800);
    auto& browser = OpenIn (area, { 0, 0 });
    auto& viewport = browser.GetPresetList().GetViewport();
    browser.SelectPresetRow (0);
    ASSERT_EQ (viewport.getViewPositionX(), 0);

    browser.KeepScrollPosition();
    browser.SelectPresetRow (250);
    EXPECT_EQ (viewport.getViewPositionX(), 0);
    EXPECT_EQ (browser.GetPresetList().selectedRow, 250);

    // The same row is selected again. The request to keep the position was used up by the
    // selection before, so this one scrolls to the row although the selection does not change.
    browser.SelectPresetRow (250);
    EXPECT_GT (viewport.getViewPositionX(), 0);
}

TEST_F (PresetBrowser, ARightClickMarksTheRowAndOpensItsMenu)
{
    Library();
    auto& area = Parent (1200, 800);
    auto& browser = OpenIn (area, { 0, 0 });
    auto& list = browser.GetPresetList();
    auto* column = list.GetColumn (0);

    // Unlike a left click, a right click marks the row through hoverRow and leaves the selection
    // at -1. The menu goes to the recording presenter, so nothing waits on the screen for an
    // answer.
    column->getModel()->listBoxItemClicked (1, RightClick (*column));
    EXPECT_EQ (list.hoverRow, 1);
    EXPECT_EQ (browser.GetPresetModel().selectedRow, -1) << "nothing loads";
    EXPECT_FALSE (presenter->menus.empty());

    const auto menusBefore = presenter->menus.size();
    auto& categories = browser.GetCategoryList();
    categories.getModel()->listBoxItemClicked (2, RightClick (categories));
    EXPECT_EQ (categories.hoverRow, 2);
    EXPECT_EQ (presenter->menus.size(), menusBefore + 1);
}

TEST_F (PresetBrowser, ShowingAndHidingAreToldThroughThePresetManager)
{
    struct Heard : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override
        {
            // The preset manager broadcasts other messages as well. Only those with this prefix
            // are kept, so the counts waited for below are not disturbed.
            if (message.startsWith ("preset-drop"))
                messages.add (message);
        }

        juce::StringArray messages;
    } heard;

    Presets().addActionListener (&heard);
    auto& area = Parent (1200, 800);
    auto& browser = OpenIn (area, { 0, 0 });
    // JUCE delivers action messages through the message loop. Waiting for the first one before
    // hiding keeps the two apart and their order certain.
    TestSupport::PumpMessagesUntil ([&heard] { return heard.messages.size() == 1; });
    browser.Hide (false);
    TestSupport::PumpMessagesUntil ([&heard] { return heard.messages.size() == 2; });
    // The listener is a local variable and must be taken off the manager before it goes out of
    // scope.
    Presets().removeActionListener (&heard);

    EXPECT_EQ (heard.messages, juce::StringArray ({ "preset-drop-showing", "preset-drop-hiding" }));
}

// There is no expectation in this test. It passes when the press at the end reaches no deleted
// browser, which would otherwise show up as a crash or a memory error.
TEST_F (PresetBrowser, ABrowserWhoseParentWentFirstLeavesNoDesktopListenerBehind)
{
    Library();
    OpenIn (Parent (1200, 800), { 0, 0 });
    parent.reset();     // the browser loses its parent without being hidden
    RestartInstance();  // and goes with its instance

    // A press on any window reaches the desktop's mouse listeners: a browser still among them
    // would be called after its deletion.
    TestSupport::PressInAnotherWindow();
}
