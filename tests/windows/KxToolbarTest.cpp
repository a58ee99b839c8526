// The editor's toolbar on a running instance of the demo engine: its default items, what each
// click does, the zoom and quality menus, the items following the instance's state, the engine's
// generic items, and the drawn strip.
#include <gtest/gtest.h>

#include <cstdlib>
#include "DemoEngineProbe.h"
#include "KxModule.h"
#include "controls/ControlFixture.h"
#include "controls/KxLED.h"
#include "core/KxpluginAudioProcessorEditor.h"
#include "core/SharedHelpers.h"
#include "KxHost.h"
#include "gui/KxContainer.h"
#include "gui/WebPage.h"
#include "presets/PresetDropList.h"
#include "presets/PresetEditorFixture.h"
#include "presets/SavePresetWindow.h"
#include "windows/KxToolbar.h"
#include "windows/ToolbarTempoControl.h"

namespace
{
using Ids = KxToolbarItemFactory;

// The tests drive the toolbar through its own calls. Click passes an item to HandleItemClicked
// without a mouse event, and a menu opened by that click is recorded in presenter, which replies
// with menuAnswer. A test therefore sets menuAnswer before the click and reads the outcome from
// the item, the core or root. Tests that need the editor on screen open one of the two windows
// below.
class ToolbarTest : public PresetEditorTest
{
protected:
    ToolbarTest() : PresetEditorTest ("Toolbar Tests") {}

    // Looked up through root on each call, so a call made after RestartInstance uses whatever root
    // points at by then.
    KxToolbar& Toolbar() { return root->GetToolbar(); }

    /** The editor in a window of its own, so that the editor root is showing. */
    void ShowEditorWindow()
    {
        auto& shown = OpenEditor();
        shown.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        shown.setVisible (true);
        // A new window settles through the message loop, so the messages are pumped before a test
        // looks at what is showing.
        TestSupport::PumpMessages (100);
    }

    /** The editor as the content of an application window on the display. */
    std::unique_ptr<juce::DocumentWindow> OpenApplicationWindow()
    {
        // The last argument keeps the constructor from putting the window on the desktop;
        // addToDesktop does that below, with the temporary-window style flag.
        auto window = std::make_unique<juce::DocumentWindow> ("Velmar", juce::Colours::black, juce::DocumentWindow::closeButton, false);
        window->setUsingNativeTitleBar (false);
        // True makes the window take the editor's size. The window does not own the editor, so
        // closing the window must not be relied on to delete it.
        window->setContentNonOwned (&OpenEditor(), true);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        TestSupport::PumpMessages (300);
        return window;
    }

    // Null means either that the strip has no item with this id or that the item is of another
    // type. Tests that go on to use a special item's own methods check the pointer first.
    template <typename Item = CustomToolbarButton>
    Item* Find (int id) { return dynamic_cast<Item*> (Toolbar().FindItem (id)); }

    void Click (int id)
    {
        // A failed ASSERT returns from this helper and not from the calling test, so the null item
        // is never passed on, but the test carries on after the recorded failure.
        ASSERT_NE (Toolbar().FindItem (id), nullptr) << id;
        Toolbar().HandleItemClicked (Toolbar().FindItem (id));
    }

    // The ids are in the strip's own order, so comparing two of these lists checks the positions
    // as well as the presence of the items.
    std::vector<int> ItemIds()
    {
        std::vector<int> ids;

        for (int i = 0; i < Toolbar().getNumItems(); ++i)
            ids.push_back (Toolbar().getItemId (i));

        return ids;
    }

    // An action without effect, for filling the history. perform has to return true, because
    // juce::UndoManager keeps an action only if it succeeded. The name shown in the tooltips comes
    // from the transaction, not from this type.
    struct NamedStep : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };
};

// Builds the shortcut part of a tooltip, with its leading space and brackets. It uses the same
// display text helper on JUCE's description of the key, so the expected text is not tied to one
// spelling of the modifier.
juce::String Key (int keyCode, int modifiers)
{
    return " (" + KeyPressToDisplayText (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0).getTextDescription()) + ")";
}

// JUCE's command modifier is Ctrl on Windows and Linux and Cmd on macOS.
constexpr int ctrl = juce::ModifierKeys::commandModifier;
}

// In the expected list, 10000 is the first generic id and -3 is JUCE's id for a flexible spacer.
// The MPE item (15), the tempo item (16) and the update item (24) are absent, as other tests here
// add them by a call or by running as the application.
TEST_F (ToolbarTest, ShowsTheDefaultItemsWithTheirShortcutsInTheTooltips)
{
    // After Help the demo engine's volume knob, the first generic item.
    EXPECT_EQ (ItemIds(), std::vector<int> ({ 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 21, 20, 13, 23, 10000, -3 }));
    EXPECT_TRUE (Toolbar().isVisible());

    // The expected tooltip is the item's name followed by its shortcut; items 11 and 23 have the
    // bare name.
    const struct { int id; juce::String tooltip; } cases[] = {
        { 3, "New Preset" + Key ('n', ctrl) },
        { 5, "Save Preset" + Key ('s', ctrl) },
        { 7, "Previous Preset" + Key (juce::KeyPress::leftKey, ctrl) },
        { 8, "Next Preset" + Key (juce::KeyPress::rightKey, ctrl) },
        { 14, "MIDI Learn" + Key ('2', ctrl) },
        { 20, "QWERTY Keyboard" + Key ('k', ctrl) },
        { 21, "MIDI Panic!" + Key ('m', ctrl) },
        { 11, "Settings" },                             // no command
        { 23, "Help" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Find (c.id)->getTooltip(), c.tooltip) << c.id;

    EXPECT_EQ (Toolbar().GetShortcutText (0x7FFF), "") << "an unregistered command has no key";
}

TEST_F (ToolbarTest, UndoAndRedoFollowTheHistory)
{
    auto& undo = root->GetUndoManager();
    // Starts from an empty history, whatever the setup left in it, so that both items must be
    // disabled at first.
    undo.clearUndoHistory();
    Toolbar().UpdateItems();
    EXPECT_FALSE (Find (9)->isEnabled());
    // "Undo " keeps its trailing space when there is no action name and Key adds a space of its
    // own, so two spaces come before the bracket here. With "Move Knob" below there is one.
    EXPECT_EQ (Find (9)->getTooltip(), "Undo " + Key ('z', ctrl)) << "a space, an empty name, the shortcut";
    EXPECT_FALSE (Find (10)->isEnabled());

    // The transaction has to be opened before perform, since its name is what the history reports
    // for the step. The undo manager takes ownership of the raw pointer it is given.
    undo.beginNewTransaction ("Move Knob");
    undo.perform (new NamedStep());
    Toolbar().UpdateItems();
    EXPECT_TRUE (Find (9)->isEnabled());
    EXPECT_EQ (Find (9)->getTooltip(), "Undo Move Knob" + Key ('z', ctrl));

    Click (9);
    // The click has moved the step from undo to redo; the items are refreshed explicitly before
    // they are checked.
    Toolbar().UpdateItems();
    EXPECT_FALSE (Find (9)->isEnabled());
    EXPECT_TRUE (Find (10)->isEnabled());
    EXPECT_EQ (Find (10)->getTooltip(), "Redo Move Knob" + Key ('y', ctrl));

    Click (10);
    EXPECT_TRUE (undo.canUndo());
}

TEST_F (ToolbarTest, TheZoomMenuStepsWithinItsLimitsAndTicksOnlyAShownPercentage)
{
    // Each row is the current zoom, the menu's result and the percentage to expect. 1002 and 1003
    // step up and down by 10, so 123 gives 133 or 113, while 150 and 50 are the ends of the range.
    // 1001 goes back to 100. A listed percentage has its value plus one as its id, so 71 means 70.
    // A result of 0 gives 0, which stands for no change.
    const struct { int z, result, percentage; } results[] = {
        { 150, 1002, 150 }, { 50, 1003, 50 },       // at the limits the steps stay
        { 123, 1002, 133 }, { 123, 1003, 113 },
        { 80, 1001, 100 },  { 100, 71, 70 },  { 100, 151, 150 },
        { 100, 0, 0 },                              // dismissed: nothing
    };

    for (const auto& r : results)
        EXPECT_EQ (KxToolbar::ZoomForMenuResult (r.z, r.result), r.percentage) << r.z << " " << r.result;

    // Collects the ids of the ticked entries. The iterator is not recursive, so it sees the menu's
    // top level and does not enter submenus.
    const auto ticked = [] (int z)
    {
        juce::Array<int> ids;
        const auto menu = KxToolbar::BuildZoomMenu (z, {}, {}, {});

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isTicked)
                ids.add (it.getItem().itemID);

        return ids;
    };

    EXPECT_EQ (ticked (123), juce::Array<int>());
    // Array<int> (101) is an array holding the one value 101, not an array of that length. 100% is
    // ticked under id 101, whereas 123 above matches no listed percentage and ticks nothing.
    EXPECT_EQ (ticked (100), juce::Array<int> (101));
    EXPECT_EQ (ticked (150), juce::Array<int> (151));

    // Through the item: the menu lists the current zoom and the answer zooms the open editor.
    OpenEditor();
    // The answer must be in place before the click, which shows the menu and applies the reply:
    // from 100% one step up gives 110%.
    presenter->menuAnswer = 1002;
    Click (12);
    ASSERT_EQ (presenter->menus.size(), 1u);
    juce::PopupMenu::MenuItemIterator first (presenter->menus[0]);
    ASSERT_TRUE (first.next());
    EXPECT_EQ (first.getItem().text, "Current Zoom: 100%");
    EXPECT_EQ (Toolbar().GetZoomPercentage(), 110);
    EXPECT_EQ (Find (12)->getTooltip(), "Zoom (110%)");

    presenter->menuAnswer = 0;
    Click (12);
    EXPECT_EQ (Toolbar().GetZoomPercentage(), 110) << "dismissed";

    // The keyboard's zoom refreshes the tooltip too.
    root->GetCommandManager().invokeDirectly (GuiManager::cmdZoomIn, false);
    // invokeDirectly was told not to run asynchronously, so the command has finished by now and no
    // messages need pumping. One more step takes 110% to 120%.
    EXPECT_EQ (Find (12)->getTooltip(), "Zoom (120%)");
    // Puts the editor back to 100% once the test is done with it.
    root->SetZoom (1.0, false);
}

TEST_F (ToolbarTest, TheQualityMenuSetsTheQualityOnceAndTheApplicationRemembersIt)
{
    TestSupport::ScopedApplication application;
    auto& core = *processor->GetCore();

    // start is the quality before the click, answer the menu's reply, quality the expected result
    // and highlighted whether the item is marked. The rows cover a change up to 4, the same value
    // chosen again, a change back to 1, which is not highlighted, and a dismissed menu.
    const struct Case
    {
        int start, answer, quality;
        bool highlighted;
    } cases[] = {
        { 1, 4, 4, true },
        { 2, 2, 2, true },      // the same quality: nothing happens
        { 4, 1, 1, false },
        { 1, 0, 1, false },     // dismissed
    };

    for (const auto& c : cases)
    {
        core.quality = c.start;
        // -1 is no quality, so it shows whether the setting was written. Going from 1 to 4 must
        // leave 4 here; choosing 2 again, or dismissing the menu, must leave -1.
        KxPrefs::GetInstance()->LastStandaloneQuality = -1;
        presenter->menuAnswer = c.answer;
        // The presenter is shared by the passes of the loop, so its record is emptied for the
        // count below to cover this click alone.
        presenter->menus.clear();
        Click (13);
        ASSERT_EQ (presenter->menus.size(), 1u);

        // Header, separator, then the four qualities with the current one ticked.
        juce::StringArray texts;
        // Stays 0 if no entry is ticked, which fails the check below because the starting
        // qualities are all 1 or more.
        int tickedId = 0;

        for (juce::PopupMenu::MenuItemIterator it (presenter->menus[0]); it.next();)
        {
            // Section headers and separators have the id 0, so this keeps the choices, whose ids
            // are the qualities themselves.
            if (it.getItem().itemID > 0)
                texts.add (it.getItem().text);

            if (it.getItem().isTicked)
                tickedId = it.getItem().itemID;
        }

        EXPECT_EQ (texts, juce::StringArray ({ "1x (Normal Quality)", "2x", "3x", "4x (Highest Quality)" }));
        EXPECT_EQ (tickedId, c.start);

        EXPECT_EQ (core.quality.load(), c.quality) << c.start << " -> " << c.answer;

        // The start value was written straight into the core, without telling the toolbar, so
        // after a click that changes nothing the tooltip may still show the previous pass's
        // quality. It is checked only where the click changed something.
        if (c.quality != c.start)
            EXPECT_EQ (Find (13)->getTooltip(), "Oversampling Quality (" + juce::String (c.quality) + "x)");

        EXPECT_EQ (KxPrefs::GetInstance()->LastStandaloneQuality, c.quality != c.start ? c.quality : -1);
        // Refreshes the item from the core first, which the rows without a change need for the
        // same reason.
        Toolbar().UpdateItems();
        EXPECT_EQ (Find (13)->IsQualityHighlighted(), c.highlighted);
    }
}

TEST_F (ToolbarTest, MidiLearnShowsHidesAndSwitchesToTheMappingTab)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display: tabs are chosen once the editor shows";

    ShowEditorWindow();
    ASSERT_FALSE (root->IsTabWindowShowing());
    // Three clicks in a row: the first shows the tab window, the second hides it and the third
    // shows it again, so the loop ends with it showing.
    const bool shownAfter[] = { true, false, true };

    for (bool shown : shownAfter)
    {
        Click (14);
        EXPECT_EQ (root->IsTabWindowShowing(), shown);
    }

    EXPECT_EQ (root->GetCurrentTab(), 0);
    // Hides the window again so that the second half starts from a known state.
    root->ShowTabWindow (false, 0, true);

    // From the MPE tab, MIDI Learn switches without hiding.
    TestSupport::ScopedMPEFeature mpe;
    // The mode is switched on while mpe is in scope and off again at the end of the test, before
    // mpe is destroyed.
    root->SetMPEMode (true);
    root->ShowTabWindow (true, 1, true);
    TestSupport::PumpMessages (50);
    ASSERT_EQ (root->GetCurrentTab(), 1);
    // The tab window is showing, as it was before the second click in the loop above, but on tab
    // 1. This click must therefore change the tab to 0 instead of hiding the window.
    Click (14);
    TestSupport::PumpMessages (50);
    EXPECT_TRUE (root->IsTabWindowShowing());
    EXPECT_EQ (root->GetCurrentTab(), 0);
    root->ShowTabWindow (false, 0, true);
    root->SetMPEMode (false);
}

TEST_F (ToolbarTest, GenericItemsFollowHelpInOrderAndGoTogether)
{
    Toolbar().setSize (2000, 37);   // room for every item
    // The index stays valid while items are added, because generic items go in after Help.
    const int help = Toolbar().IndexOfItem (Ids::helpId);
    // The components belong to the test. They live on the stack, so the toolbar may hold them but
    // must not delete them.
    juce::Component a, b, c;
    a.setSize (120, 20);
    b.setSize (60, 20);
    c.setSize (30, 20);

    for (auto* component : { &a, &b, &c })
        Toolbar().AddModuleComponent (component);

    // The demo engine's volume knob came first, at its Init.
    EXPECT_EQ (Toolbar().getItemId (help + 1), 10000);

    // The engine's knob already has 10000 and the place after Help, so a, b and c get 10001 to
    // 10003 at the second to fourth places after it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (Toolbar().getItemId (help + 2 + i), 10001 + i);

    auto* first = Find<CustomGenericToolbarItem> (10001);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->GetComponent(), &a);
    // The slot takes its width from the component it holds, here the 120 set above.
    EXPECT_EQ (first->getWidth(), 120);
    EXPECT_EQ (a.getParentComponent(), first);

    Toolbar().RemoveGenericItems();
    EXPECT_EQ (Toolbar().IndexOfItem (10000), -1);
    EXPECT_EQ (Toolbar().IndexOfItem (10003), -1);
    // Numbering starts over once the generic items are gone, so the next one added would get 10000
    // again.
    EXPECT_EQ (Toolbar().GetFactory().GetNextGenericId(), 10000);
    EXPECT_EQ (a.getParentComponent(), nullptr) << "the slot went, the component stays";
    // Removing an id that is no longer in the strip reports false.
    EXPECT_FALSE (Toolbar().RemoveItem (10000));
}

TEST_F (ToolbarTest, TheEngineMovesAControlIntoTheToolbar)
{
    Toolbar().setSize (2000, 37);
    auto about = root->GetContainer()->FindControlByName ("about");
    ASSERT_NE (about.get(), nullptr);
    auto* widget = about->GetComponent();
    auto& host = *processor->GetCore()->host;

    host.AddControlToToolbar (987654);     // no such control: nothing happens
    // 10001 is the id a second generic item would get, 10000 being taken by the knob, so its
    // absence shows that nothing was added.
    EXPECT_EQ (Toolbar().IndexOfItem (10001), -1);

    // After the engine's own volume knob, which took the first generic item at Init.
    host.AddControlToToolbar (about->GetControlId());
    EXPECT_EQ (Toolbar().IndexOfItem (10001), Toolbar().IndexOfItem (Ids::helpId) + 2);
    auto* item = Find<CustomGenericToolbarItem> (10001);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->GetComponent(), widget);
    // The widget itself has moved from the panel into the item; it is not a copy.
    EXPECT_EQ (widget->getParentComponent(), item);

    // The toolbar now decides whether it shows: the engine's requests are ignored.
    about->SetVisible (false);
    EXPECT_TRUE (widget->isVisible());
}

TEST_F (ToolbarTest, TheMpeAndUpdateItemsComeOnceAndGo)
{
    Toolbar().ShowMPEButton (true);
    // A second request with the item already there must not add another, which the count of id 15
    // below confirms.
    Toolbar().ShowMPEButton (true);
    const auto ids = ItemIds();
    EXPECT_EQ (std::count (ids.begin(), ids.end(), 15), 1);
    EXPECT_EQ (Toolbar().IndexOfItem (15), Toolbar().IndexOfItem (14) + 1);
    Toolbar().ShowMPEButton (false);
    EXPECT_EQ (Toolbar().IndexOfItem (15), -1);

    // The whole list is kept for comparison, so an item lost or moved while the update item comes
    // and goes would be noticed too. Hiding an update item that was not there must change nothing.
    const auto before = ItemIds();
    Toolbar().ShowUpdateButton (false);
    EXPECT_EQ (ItemIds(), before);
    Toolbar().ShowUpdateButton (true);
    EXPECT_EQ (ItemIds().back(), 24) << "after the flexible spacer";
    Toolbar().ShowUpdateButton (false);
    EXPECT_EQ (ItemIds(), before);
}

TEST_F (ToolbarTest, ThePresetNameOpensTheBrowserAndFollowsTheCurrentPreset)
{
    const auto a = SaveAt ("Pads", "Alpha", "Alpha", 0.1), b = SaveAt ("Pads", "Beta", "Beta", 0.2);
    // Sets the list that the Previous and Next items step through, Alpha and then Beta.
    Presets().ShowPresetList ({ a, b });
    Presets().LoadPresetFile (a.location, false);
    // A load may finish after the call returns, so each load or step in this test is waited for
    // before the name is read.
    WaitForLoad();
    auto* display = Find<ToolbarPresetDisplay> (6);
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->GetText(), "Alpha");

    // The name opens the browser under itself.
    Click (6);
    auto* browser = Presets().GetPresetDropList();
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->IsOpen());
    // The browser is placed in root's coordinates and the display's bounds are in the toolbar's,
    // so the display's bottom left corner is converted before the two are compared.
    EXPECT_EQ (browser->getPosition(), root->getLocalPoint (&Toolbar(), display->getBounds().getBottomLeft()));
    Toolbar().ShowPresetBrowser (false);
    EXPECT_FALSE (browser->IsOpen());

    // The editor command does the same and gives the list the focus.
    root->GetCommandManager().invokeDirectly (GuiManager::cmdPresetBrowser, false);
    EXPECT_TRUE (browser->IsOpen());
    // The same command closes a browser that is open.
    root->GetCommandManager().invokeDirectly (GuiManager::cmdPresetBrowser, false);
    EXPECT_FALSE (browser->IsOpen());

    Click (8);
    WaitForLoad();
    EXPECT_EQ (display->GetText(), "Beta");
    Click (7);
    WaitForLoad();
    EXPECT_EQ (display->GetText(), "Alpha");
    ASSERT_NE (Toolbar().GetFavouriteStar(), nullptr);
    EXPECT_TRUE (Toolbar().GetFavouriteStar()->isEnabled());
    EXPECT_EQ (Toolbar().GetFavouriteStar()->getParentComponent(), display);
    // These bounds are relative to the display, which is the star's parent, and not to the
    // toolbar.
    EXPECT_EQ (Toolbar().GetFavouriteStar()->getBounds(), juce::Rectangle<int> (2, 11, 13, 13));
    EXPECT_EQ (Toolbar().GetFavouriteStar()->getTooltip(), "Set As Favorite");

    // The star sets the favourite; the refresh that follows shows it.
    Toolbar().GetFavouriteStar()->triggerClick();
    // triggerClick posts the click to the message loop, so the database changes only once messages
    // are pumped. The star's tooltip is read after the explicit refresh below.
    TestSupport::PumpMessagesUntil ([] { return PresetManager::IsPresetFavorite ("id-Alpha"); });
    Toolbar().RefreshFavouriteStar();
    EXPECT_EQ (Toolbar().GetFavouriteStar()->getTooltip(), "Unfavorite");
    // The database is a shared instance, so the favourite is taken off again to keep it from
    // reaching other tests.
    PresetDB::GetInstance()->SetFavorite ("id-Alpha", false);

    // An edited factory preset shows a star after its name; a preset never saved a disabled star.
    auto edited = a;
    edited.bIsEditedFactoryPreset = true;
    Presets().SetCurrentPreset (edited);
    Toolbar().RefreshFavouriteStar();
    EXPECT_EQ (display->GetText(), "Alpha*");
    // An empty record stands for no preset. The placeholder is then read with GetShownText, while
    // the preset names above are read with GetText.
    Presets().SetCurrentPreset ({});
    Toolbar().RefreshFavouriteStar();
    EXPECT_EQ (display->GetShownText(), "<Select Preset>");
    EXPECT_FALSE (Toolbar().GetFavouriteStar()->isEnabled());

    // Modified: the display follows the editor's flag.
    root->SetDirty (true, false);
    Toolbar().UpdateItems();
    EXPECT_TRUE (display->IsModified());
}

TEST_F (ToolbarTest, SaveOpensTheSaveWindowForAPresetNeverSaved)
{
    // With no saved preset to write over, Save has to ask for a name, so the click opens the
    // window instead of saving.
    Presets().SetCurrentPreset ({});
    Click (5);
    EXPECT_TRUE (Presets().GetSavePresetWindow().IsShowing());
    Presets().GetSavePresetWindow().Hide();
}

TEST_F (ToolbarTest, HelpOpensTheDocumentationSiteWhenTheCatalogNamesNone)
{
    juce::StringArray launched;
    // Replaces the launcher with one that records its arguments and reports success, so no browser
    // starts. The earlier launcher is returned and kept for putting back.
    const auto previous = SetWebPageLauncher ([&] (const juce::StringArray& arguments)
    {
        launched = arguments;
        return true;
    });
    KxPrefs::GetInstance()->HelpAddress = "https://docs.example.org/velmar";
    Click (23);
    // The launcher and the address are restored before the ASSERT below, because a failed ASSERT
    // leaves the test at once. The lambda refers to the local launched and must not stay installed
    // after it is gone.
    SetWebPageLauncher (previous);
    KxPrefs::GetInstance()->HelpAddress = KxPrefs::defaultHelpAddress;
    ASSERT_FALSE (launched.isEmpty());
    EXPECT_EQ (launched[launched.size() - 1], "https://docs.example.org/velmar");
}

TEST_F (ToolbarTest, TheApplicationsTempoIsTakenFromTheItemAndShownFromTheCore)
{
    {
        // The instance is restarted while this object is in scope, so that its toolbar is built as
        // the application's and gets the tempo item. The inner block ends the scope before the
        // restart further down, which builds the plug-in's toolbar without it.
        TestSupport::ScopedApplication application;
        RestartInstance();
        // The restart calls for the recording presenter to be set on root again.
        presenter = UseRecordingPresenter (*root);
        auto& core = *processor->GetCore();
        auto* tempo = Find<ToolbarTempoControl> (16);
        ASSERT_NE (tempo, nullptr);
        EXPECT_EQ (Toolbar().IndexOfItem (16), Toolbar().IndexOfItem (21) + 1);

        // Cleared first, so that the dirty flag checked below can only come from the tempo change.
        root->SetDirty (false, false);
        // SetTempo changes the item; the click is what hands its value to the core. 133.5 is exact
        // in both float and double, so the two can be compared with equality.
        tempo->SetTempo (133.5f);
        Click (16);
        EXPECT_EQ (core.GetTempo(), 133.5);
        EXPECT_TRUE (root->IsDirty());

        // A tempo change the audio thread reports reaches the item on the message thread.
        core.StoreHostTempo (99.0);
        root->NotifyTempoChanged();
        // The notice is handled in the message loop, so the item still has to catch up when
        // NotifyTempoChanged returns.
        EXPECT_TRUE (TestSupport::PumpMessagesUntil ([tempo] { return tempo->GetTempo() == 99.0f; }));
        EXPECT_EQ (tempo->GetLabel().getText(), "99.00");
    }

    RestartInstance();
    EXPECT_EQ (Toolbar().IndexOfItem (16), -1) << "a plug-in follows its host's tempo";
}

TEST_F (ToolbarTest, MidiActivityFlashesTheLearnItemsLed)
{
    auto* learn = Find<MIDIButton> (14);
    ASSERT_NE (learn, nullptr);
    EXPECT_EQ (learn->GetLed().getPosition(), juce::Point<int> (5, 26));
    EXPECT_EQ (learn->GetLed().getWidth(), 27);
    Toolbar().FlashMidiLed();
    EXPECT_EQ (learn->GetFlashCount(), 1);
    // The LED lights within the call itself; going dark again needs the message loop to run, hence
    // the pumping below.
    EXPECT_EQ (learn->GetLed().GetShownImage(), 1) << "lit";
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([learn] { return learn->GetLed().GetShownImage() == 0; }))
        << "dark again";
}

//==============================================================================
// The drawn strip, pixel by pixel where the artwork is flat.
namespace
{
// Returns the colour at a point given in the item's own coordinates. The whole strip is drawn into
// an image, so the background behind the item counts, and the point is converted to the strip's
// coordinates. A new image is made on each call, so a call after a state change sees the new
// drawing.
juce::Colour PixelIn (juce::Component& strip, juce::Component& item, juce::Point<int> at)
{
    const auto image = strip.createComponentSnapshot (strip.getLocalBounds());
    const auto p = strip.getLocalPoint (&item, at);
    return image.getPixelAt (p.x, p.y);
}
}

TEST_F (ToolbarTest, TheStripIsDrawnFromTheItemArtwork)
{
    auto& strip = Toolbar();
    strip.setSize (1000, 37);   // every item fits
    ASSERT_EQ (strip.getHeight(), 37);

    // The points are relative to the item, and the colours must match exactly, which works only
    // where the artwork is flat and not at an edge or over text.
    const struct Case
    {
        const char* what;
        int id;
        juce::Point<int> at;
        juce::uint32 argb;
    } cases[] = {
        { "New Preset tile", 3, { 10, 10 }, 0xff2e2438 },
        { "the name's field", 6, { 150, 9 }, 0xffd8d3de },
        { "the quality's plain bar", 13, { 19, 25 }, 0xffc8c2d0 },
        { "Help tile", 23, { 4, 30 }, 0xff2e2438 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PixelIn (strip, *strip.FindItem (c.id), c.at).getARGB(), c.argb) << c.what;

    // Behind the flexible spacer: the look-and-feel's toolbar background, darkening downwards.
    auto* spacer = strip.FindItem (juce::ToolbarItemFactory::flexibleSpacerId);
    ASSERT_NE (spacer, nullptr);
    const auto background = strip.createComponentSnapshot (strip.getLocalBounds());
    // Rows 0 and 36 are the first and last of the 37 pixel strip, taken 5 pixels into the spacer,
    // where no item draws over the background.
    const auto top = background.getPixelAt (spacer->getX() + 5, 0), bottom = background.getPixelAt (spacer->getX() + 5, 36);
    const juce::Colour expected (0xff24192f);
    // The three channel differences may add up to 3, which leaves room for rounding in the
    // gradient; the check below needs only that the last row is darker than the first.
    EXPECT_LE (std::abs (top.getRed() - expected.getRed()) + std::abs (top.getGreen() - expected.getGreen())
                   + std::abs (top.getBlue() - expected.getBlue()), 3);
    EXPECT_LT (bottom.getBrightness(), top.getBrightness());

    // State changes redraw: the modified name field and the highlighted quality bar.
    root->SetDirty (true, false);
    processor->GetCore()->quality = 3;
    // The quality was written straight into the core, so the items are refreshed before drawing.
    // The same two points as in the table above must now have other colours.
    strip.UpdateItems();
    EXPECT_EQ (PixelIn (strip, *strip.FindItem (6), { 150, 9 }).getARGB(), 0xff4a2f2fu);
    EXPECT_EQ (PixelIn (strip, *strip.FindItem (13), { 19, 25 }).getARGB(), 0xfff5c542u);
    processor->GetCore()->quality = 1;
}

//==============================================================================
// The application's window under the display (Xvfb in the test command).
TEST_F (ToolbarTest, TheApplicationWindowShowsTheToolbarOverThePanelAndItsPresetsStep)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    const auto a = SaveAt ("Leads", "First Lead", "First Lead", 0.1), b = SaveAt ("Leads", "Second Lead", "Second Lead", 0.2);
    Presets().ShowPresetList ({ a, b });
    // Starts with no current preset, so that the first step below lands on the first entry of the
    // list.
    Presets().SetCurrentPreset ({});
    Toolbar().RefreshFavouriteStar();

    TestSupport::ScopedApplication application;
    auto window = OpenApplicationWindow();

    auto& content = *window->getContentComponent();
    const auto image = content.createComponentSnapshot (content.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xff2e2438u) << "the toolbar on top";
    // 37 is the toolbar's height and badgeSize the height of the badge under it; 5 pixels more
    // lands on the panel's plain background.
    EXPECT_EQ (image.getPixelAt (5, 37 + DemoEngineProbe::badgeSize + 5).getARGB(), 0xff1c1f22u) << "the demo panel below it, under the badge";

    // MIDI arriving while the editor shows flashes the learn item's LED.
    auto* learn = Find<MIDIButton> (14);
    ASSERT_NE (learn, nullptr);
    root->NotifyMidiReceived();
    // The notice reaches the LED through the message loop, so the flash count is waited for.
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([learn] { return learn->GetFlashCount() == 1; }));

    // A click on the name (a press and a release on it) opens the browser.
    auto* display = Find<ToolbarPresetDisplay> (6);
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->GetShownText(), "<Select Preset>");
    display->triggerClick();
    // triggerClick is delivered as a message, so the browser opens while messages are pumped.
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([this] { return IsPresetBrowserShowing (processor->GetCore()); }));
    Toolbar().ShowPresetBrowser (false);

    // Next goes from no preset to the first, then to the second, and wraps round to the first at
    // the end of the list.
    for (const char* expected : { "First Lead", "Second Lead", "First Lead" })
    {
        Click (8);
        WaitForLoad();
        EXPECT_EQ (display->GetText(), juce::String (expected));
    }

    // Takes the editor out of the window before the window goes, as the fixture still has to close
    // the editor.
    window->clearContentComponent();
    window->removeFromDesktop();
}

//==============================================================================
// The engine's own control in the application's toolbar: the demo engine hands its volume knob
// to the toolbar at Init, before any window is open.
namespace
{
/** The button JUCE shows at the strip's end when its items do not fit: the one child button
    that is no item. */
juce::Component* OverflowButton (juce::Toolbar& strip)
{
    // Toolbar items are juce::Button objects too, so the first cast alone would match them; the
    // second rules them out. Null means that the strip has no such button.
    for (auto* child : strip.getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr && dynamic_cast<juce::ToolbarItemComponent*> (child) == nullptr)
            return child;

    return nullptr;
}
}

TEST_F (ToolbarTest, TheApplicationWindowShowsTheEnginesVolumeKnobAfterHelpAndTheKnobSetsTheVolume)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    // The application's items, the widest default set (the tempo is its own).
    TestSupport::ScopedApplication application;
    RestartInstance();
    presenter = UseRecordingPresenter (*root);
    DemoEngineProbe::PanelIds ids {};
    // The engine fills ids through the last argument and answers 1 when it has done so. The knob
    // is then looked up by the id the engine gave it.
    ASSERT_EQ (processor->GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readPanelIds, 0.0, 0, 0, 0, &ids), 1);
    auto knob = root->GetContainer()->FindControlById (ids.volumeKnob);
    ASSERT_NE (knob.get(), nullptr);
    ASSERT_EQ (knob->GetName(), DemoEngineProbe::volumeKnobName);
    auto* widget = knob->GetComponent();
    ASSERT_NE (widget, nullptr);

    auto window = OpenApplicationWindow();

    // Right after Help, at its full size, with every item in the strip and none in the overflow.
    auto& strip = Toolbar();
    // The strip is not widened here, unlike in the tests above: the items have to fit in the
    // panel's real width.
    EXPECT_EQ (strip.getWidth(), DemoEngineProbe::panelWidth);
    EXPECT_NE (strip.IndexOfItem (Ids::tempoId), -1);
    EXPECT_EQ (strip.IndexOfItem (Ids::firstGenericId), strip.IndexOfItem (Ids::helpId) + 1);
    auto* item = Find<CustomGenericToolbarItem> (Ids::firstGenericId);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->GetComponent(), widget);
    ASSERT_NE (OverflowButton (strip), nullptr);
    EXPECT_FALSE (OverflowButton (strip)->isVisible()) << "every item fits";
    // A strip that is too narrow could squeeze the item, so its full size is checked as well as
    // its place.
    EXPECT_EQ (item->getWidth(), DemoEngineProbe::volumeKnobSize);
    EXPECT_GE (item->getX(), strip.FindItem (Ids::helpId)->getRight());
    EXPECT_LE (item->getRight(), strip.getWidth());
    EXPECT_TRUE (widget->isShowing());

    // Drawn in the window: most of its square differs from the strip's background beside it.
    auto& content = *window->getContentComponent();
    const auto image = content.createComponentSnapshot (content.getLocalBounds());
    const auto area = content.getLocalArea (widget, widget->getLocalBounds());
    // A pixel counts as drawn if it differs from the one 8 pixels to the right of the knob in the
    // same row. The row has to match because the background darkens downwards. The check passes
    // when more than a quarter of the area differs.
    int drawn = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != image.getPixelAt (area.getRight() + 8, y))
                ++drawn;

    EXPECT_GT (drawn, area.getWidth() * area.getHeight() / 4);

    // Turned down, it sets the engine's volume, one undo step of the engine's own.
    auto& undo = root->GetUndoManager();
    // Emptied so that the checks on the history below see the steps of this drag alone.
    undo.clearUndoHistory();
    ASSERT_EQ (EngineCounters().volume, 1.0);
    const auto centre = widget->getLocalBounds().getCentre().toFloat();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    widget->mouseDown (ControlTest::MouseAt (*widget, centre, left, centre));

    // Ten moves of 8 pixels go 80 pixels down in all. The press position stays at the centre
    // throughout, as it does in a real drag.
    for (int step = 1; step <= 10; ++step)
        widget->mouseDrag (ControlTest::MouseAt (*widget, centre + juce::Point<float> (0.0f, 8.0f * (float) step), left, centre));

    // On release no button is held any more, so the modifiers are empty.
    widget->mouseUp (ControlTest::MouseAt (*widget, centre + juce::Point<float> (0.0f, 80.0f), {}, centre));
    const double turned = EngineCounters().volume;
    EXPECT_LT (turned, 1.0);
    // Knob and engine must agree on the new value, whatever it is; the exact amount that 80 pixels
    // turn it is left open.
    EXPECT_DOUBLE_EQ (knob->GetValue(), turned);
    // The step reaches the history through the message loop. The engine's name on it shows that it
    // is the engine's step and not one made by the control.
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&undo] { return undo.canUndo(); }));
    EXPECT_EQ (undo.getUndoDescription(), juce::String (DemoEngineProbe::volumeUndoName));

    // Undone, the volume goes back and the knob follows it.
    undo.undo();
    // One undo has emptied the history, so the ten moves made a single step and the knob added
    // none.
    EXPECT_FALSE (undo.canUndo()) << "no step of the knob's own";
    EXPECT_EQ (EngineCounters().volume, 1.0);
    // The engine's volume is back as soon as undo returns, but the knob hears of it through the
    // message loop.
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&knob] { return knob->GetValue() == 1.0; }));

    window->clearContentComponent();
    window->removeFromDesktop();
}

// The toolbar is built before any engine is bound. When an engine load ends, bound or not, it
// stops waiting and shows what changed meanwhile (here the quality a host restored); later loads
// leave it alone.
TEST (ToolbarEngineReady, AToolbarBuiltBeforeTheEngineIsRefreshedWhenTheFirstLoadEnds)
{
    struct Case
    {
        const char* name;
        bool engineBinds;
    };

    for (const auto& c : { Case { "bound", true }, Case { "not bound", false } })
    {
        SCOPED_TRACE (c.name);
        // The engine has to be gone before the processor is created, so that the toolbar is built
        // with no module bound.
        TestSupport::RemoveDemoEngine();
        auto processor = TestSupport::CreateProcessor();
        auto& core = *processor->GetCore();
        ASSERT_EQ (core.module, nullptr);
        auto& toolbar = core.guiManager->GetToolbar();
        auto* quality = dynamic_cast<CustomToolbarButton*> (toolbar.FindItem (Ids::qualityId));
        ASSERT_NE (quality, nullptr);
        EXPECT_FALSE (toolbar.IsEngineReady());

        // Written straight into the core, as a restored state would be. The tooltip keeps 1x until
        // the load ends, which proves that the refresh comes from the load and not from this
        // write.
        core.quality = 2;
        EXPECT_EQ (quality->GetTooltipText(), "Oversampling Quality (1x)");

        if (c.engineBinds)
            TestSupport::InstallDemoEngine();
        else
            TestSupport::GetPluginDataFile().replaceWithText ("not a product data file");

        // The same call covers both cases: with the demo engine's file it binds a module, and with
        // the unusable file it ends without one. Either way the toolbar must become ready and show
        // 2x.
        core.guiManager->GetContainer()->LoadCodeRezFile (TestSupport::GetPluginDataFile().getFullPathName());
        EXPECT_EQ (core.module != nullptr, c.engineBinds);
        EXPECT_TRUE (toolbar.IsEngineReady());
        EXPECT_EQ (quality->GetTooltipText(), "Oversampling Quality (2x)");

        // A second load, with the quality now 4, must leave the tooltip at 2x, since the toolbar
        // refreshes itself only for the load it was waiting for.
        core.quality = 4;
        core.guiManager->GetContainer()->LoadCodeRezFile (TestSupport::GetPluginDataFile().getFullPathName());
        EXPECT_EQ (quality->GetTooltipText(), "Oversampling Quality (2x)") << "no longer waiting";

        // The processor is destroyed before the engine it may have bound is removed, and the
        // removal leaves the next pass without an engine.
        processor.reset();
        TestSupport::RemoveDemoEngine();
    }
}
