// The application's toolbar clicked as a user clicks it, in the application window under the
// display: New Preset and Save with and without Ctrl, MIDI Panic, the typing keyboard, MPE and
// update items, the name and arrows after the loaded preset is deleted, where the zoom and
// quality menus open, and the tempo kept between runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include "DemoEngineProbe.h"
#include "KxModuleOpcode.h"
#include "UserInput.h"
#include "core/KxpluginAudioProcessorEditor.h"
#include "gui/DialogPresenter.h"
#include "presets/PresetBrowserRows.h"
#include "presets/PresetDropList.h"
#include "presets/PresetEditorFixture.h"
#include "presets/SavePresetWindow.h"
#include "windows/KxToolbar.h"
#include "windows/ToolbarItems.h"
#include "windows/ToolbarTempoControl.h"

namespace ToolbarClicksTests
{
namespace
{
using Ids = KxToolbarItemFactory;
const juce::ModifierKeys ctrl (juce::ModifierKeys::commandModifier);

class ToolbarClicks : public PresetEditorTest
{
protected:
    ToolbarClicks() : PresetEditorTest ("Toolbar Clicks") {}

    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        PresetEditorTest::SetUp();
        application = std::make_unique<TestSupport::ScopedApplication>();
        StartApplicationInstance();
    }

    void TearDown() override
    {
        CloseWindow();
        PresetEditorTest::TearDown();
        application.reset();
    }

    /** A new instance of the application, shown in its window at x. */
    void StartApplicationInstance (int x = 100)
    {
        CloseWindow();
        RestartInstance();
        presenter = UseRecordingPresenter (*root);
        window = std::make_unique<juce::DocumentWindow> ("Velmar", juce::Colours::black, juce::DocumentWindow::closeButton, false);
        window->setUsingNativeTitleBar (false);
        window->setContentNonOwned (&OpenEditor(), true);
        window->setTopLeftPosition (x, 40);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);

        // Active before the first click, as a window manager makes a new window: else that click
        // asks the display for the focus, and its answer, late on a busy machine, hands the focus
        // back to the field last focused, which selects its text under the keys being typed.
        window->toFront (true);
        EXPECT_TRUE (TestSupport::PumpMessagesUntil ([this]
        {
            auto* peer = window->getPeer();
            return peer != nullptr && peer->isFocused();
        }));
        TestSupport::PumpMessages (200);
    }

    void CloseWindow()
    {
        if (window != nullptr)
        {
            window->clearContentComponent();
            window->removeFromDesktop();
            window.reset();
        }
    }

    KxToolbar& Toolbar() { return root->GetToolbar(); }

    /** A click on the tempo item, the text typed and Return. */
    void TypeTempo (const juce::String& text)
    {
        auto* tempo = dynamic_cast<ToolbarTempoControl*> (&Item (Ids::tempoId));
        ASSERT_NE (tempo, nullptr);
        UserInput::Click (*tempo);
        ASSERT_TRUE (tempo->GetLabel().isBeingEdited());
        UserInput::Type (*tempo, text);
        UserInput::PressKey (*tempo, juce::KeyPress (juce::KeyPress::returnKey));
    }

    juce::Component& Item (int id)
    {
        auto* item = Toolbar().FindItem (id);

        if (item == nullptr || ! item->isShowing())
        {
            ADD_FAILURE() << "item " << id << " is not on screen";
            static juce::Component none;
            return none;
        }

        return *item;
    }

    int Dispatched (KxModuleOpcode opcode) { return EngineCounters().dispatchCounts[(int) opcode]; }

    std::unique_ptr<TestSupport::ScopedApplication> application;
    std::unique_ptr<juce::DocumentWindow> window;
};
}

TEST_F (ToolbarClicks, NewPresetAsksAboutChangesUnlessCtrlIsHeld)
{
    const auto a = SaveAt ("Leads", "Kept", "Kept", 0.4);
    Presets().SetCurrentPreset (a);
    KxPrefs::GetInstance()->bAskToSave = true;

    root->SetDirty (true, false);
    UserInput::Click (Item (Ids::newPresetId));
    ASSERT_NE (presenter->Find ("newDoc"), nullptr) << "modified: the save question first";
    EXPECT_EQ (Presets().GetCurrentPreset().presetID, a.presetID);

    presenter->shown.clear();
    UserInput::Click (Item (Ids::newPresetId), ctrl);
    EXPECT_EQ (presenter->Find ("newDoc"), nullptr) << "Ctrl skips the question";
    EXPECT_TRUE (Presets().GetCurrentPreset().presetID.isEmpty());
    EXPECT_FALSE (root->IsDirty());
}

TEST_F (ToolbarClicks, SaveWithCtrlWritesOverTheFileWithoutTheDialog)
{
    const auto a = SaveAt ("Leads", "Over", "Over", 0.4);
    Presets().LoadPresetFile (a.location, false);
    WaitForLoad();
    const juce::File file (a.location);
    juce::MemoryBlock before, after;
    ASSERT_TRUE (file.loadFileAsData (before));

    TestSupport::SetEngineVolume (*processor, 0.8);
    UserInput::Click (Item (Ids::savePresetId), ctrl);
    EXPECT_FALSE (Presets().GetSavePresetWindow().IsShowing());
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_NE (after, before) << "saved over with the new volume";

    UserInput::Click (Item (Ids::savePresetId));
    EXPECT_TRUE (Presets().GetSavePresetWindow().IsShowing()) << "without Ctrl the dialog asks";
    Presets().GetSavePresetWindow().Hide();
}

TEST_F (ToolbarClicks, PanicQwertyMpeAndUpdateItemsDoTheirThing)
{
    const int panics = Dispatched (KxModuleOpcode::Panic);
    UserInput::Click (Item (Ids::panicId));
    EXPECT_EQ (Dispatched (KxModuleOpcode::Panic), panics + 1);

    ASSERT_FALSE (root->IsQwertyKeyboardShowing());
    UserInput::Click (Item (Ids::qwertyId));
    EXPECT_TRUE (root->IsQwertyKeyboardShowing());
    UserInput::Click (Item (Ids::qwertyId));
    EXPECT_FALSE (root->IsQwertyKeyboardShowing());

    {
        TestSupport::ScopedMPEFeature mpe;
        root->SetMPEMode (true);
        Toolbar().ShowMPEButton (true);
        TestSupport::PumpMessages (50);
        UserInput::Click (Item (Ids::mpeId));
        EXPECT_TRUE (root->IsTabWindowShowing());
        EXPECT_EQ (root->GetCurrentTab(), 1) << "the MPE tab";
        UserInput::Click (Item (Ids::mpeId));
        EXPECT_FALSE (root->IsTabWindowShowing());
        Toolbar().ShowMPEButton (false);
        root->SetMPEMode (false);
    }

    // The update item comes last; the tempo makes room for it in the application's strip.
    KxPrefs::GetInstance()->UpdateMode = 1;
    Toolbar().RemoveItem (Ids::tempoId);
    Toolbar().ShowUpdateButton (true);
    TestSupport::PumpMessages (50);
    UserInput::Click (Item (Ids::updateId));
    ASSERT_NE (presenter->Find ("askToUpdate"), nullptr);
    EXPECT_EQ (presenter->Find ("askToUpdate")->request.title, "Install updates?");
    Toolbar().ShowUpdateButton (false);
}

TEST_F (ToolbarClicks, ABrowserFirstOpenedAfterASaveNamesTheCollectionItLists)
{
    SaveAt ("Leads", "Elsewhere", "Elsewhere", 0.4);
    Presets().RebuildPresetLists (PresetManager::allCollections);
    UserInput::Click (Item (Ids::newPresetId), ctrl);
    ASSERT_EQ (Presets().GetPresetDropList(), nullptr) << "the browser was never opened";

    // Save from the toolbar into "User Presets", the dialog's choice with no preset loaded.
    UserInput::Click (Item (Ids::savePresetId));
    auto& dialog = Presets().GetSavePresetWindow();
    ASSERT_TRUE (dialog.IsShowing());
    ASSERT_EQ (dialog.GetCollectionBox().getText(), "User Presets");
    UserInput::Click (dialog.GetCategoryBox());
    UserInput::Type (dialog, "Keys");
    UserInput::Click (dialog.GetNameEditor());
    UserInput::Type (dialog, "From The Toolbar");
    UserInput::Click (dialog.GetSaveButton());
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! dialog.IsShowing(); }));
    ASSERT_EQ (Presets().GetCurrentPreset().name, "From The Toolbar");

    UserInput::Click (Item (Ids::presetDisplayId));
    auto* browser = Presets().GetPresetDropList();
    ASSERT_TRUE (browser != nullptr && browser->IsOpen());
    auto& box = browser->GetHeader().GetCollectionBox();
    EXPECT_EQ (box.getText(), "User Presets") << "the box names the filter applied";
    EXPECT_EQ (Presets().GetSelectedCollection(), "User Presets");
    EXPECT_EQ (ListedCollections(), "User Presets");

    // Every collection again, picked from the box.
    UserInput::Click (box);
    auto* menu = UserInput::OpenMenu();
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (UserInput::ChooseMenuItem (*menu, PresetManager::allCollections));
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ListedCollections().contains (collection); }));
    EXPECT_EQ (box.getText(), PresetManager::allCollections);
    EXPECT_TRUE (ListedCollections().contains ("User Presets"));
    browser->Hide (false);
    userFolder.getChildFile ("User Presets").getChildFile ("Keys").deleteRecursively();
}

// The loaded preset deleted in the browser, from its menu with a Yes to the question: the toolbar
// names it no more, and its arrows go on from where it stood in the list.
TEST_F (ToolbarClicks, AfterTheLoadedPresetIsDeletedTheToolbarNamesItNoMoreAndStepsOnFromItsPlace)
{
    KxPrefs::GetInstance()->bPinPresetDrop = false;
    root->SetDialogPresenter (std::make_unique<EditorDialogPresenter> (*root));
    auto& question = dynamic_cast<EditorDialogPresenter&> (root->GetDialogPresenter()).GetMessageDialog();
    auto* display = dynamic_cast<ToolbarPresetDisplay*> (&Item (Ids::presetDisplayId));
    ASSERT_NE (display, nullptr);

    struct Case
    {
        const char* deleted;
        int arrow;
        const char* loadedNext;
    };

    const Case cases[] = {
        { "Second", Ids::nextPresetId, "Third" },
        { "Second", Ids::previousPresetId, "First" },
        { "Third", Ids::nextPresetId, "First" },     // it was the last
        { "First", Ids::previousPresetId, "Third" },  // it was the first
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.deleted) + (c.arrow == Ids::nextPresetId ? ", then >" : ", then <"));
        juce::String deletedFile;

        for (const char* name : { "First", "Second", "Third" })
            if (const auto saved = SaveAt ("Steps", name, name, 0.3); saved.name == c.deleted)
                deletedFile = saved.location;

        Presets().RebuildPresetLists (collection);

        // The browser from the toolbar: the category, then the preset.
        UserInput::Click (*display);
        auto* browser = Presets().GetPresetDropList();
        ASSERT_TRUE (browser != nullptr && browser->IsOpen());
        const int category = Presets().GetCategoryNames().indexOf ("Steps");
        ASSERT_GE (category, 0);
        ASSERT_NE (PresetBrowserRows::CategoryRow (*browser, category), nullptr);
        UserInput::Click (*PresetBrowserRows::CategoryRow (*browser, category));
        ASSERT_EQ (Presets().GetNumPresetsInList(), 3);
        const int row = Presets().FindIndexByID (juce::String ("id-") + c.deleted);
        ASSERT_NE (PresetBrowserRows::PresetRow (*browser, row), nullptr);
        UserInput::Click (*PresetBrowserRows::PresetRow (*browser, row));
        WaitForLoad();
        ASSERT_EQ (display->GetText(), juce::String (c.deleted));

        // The browser, unpinned, went with the load: opened again for the preset's menu.
        ASSERT_FALSE (browser->IsOpen());
        UserInput::Click (*display);
        ASSERT_TRUE (browser->IsOpen());
        UserInput::RightClick (*PresetBrowserRows::PresetRow (*browser, row));
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] { return UserInput::OpenMenu() != nullptr; }));
        ASSERT_TRUE (UserInput::ChooseMenuItem (*UserInput::OpenMenu(), "Delete"));
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return question.IsShowing(); }));
        juce::Button* yes = nullptr;

        for (auto* button : question.GetVisibleButtons())
            if (button->getButtonText() == "Yes")
                yes = button;

        ASSERT_NE (yes, nullptr);
        UserInput::Click (*yes);
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! question.IsShowing(); }));
        ASSERT_FALSE (juce::File (deletedFile).exists());

        TestSupport::PumpMessages (20);   // the toolbar hears of it through the message loop
        EXPECT_EQ (display->GetShownText(), "<Select Preset>");
        EXPECT_FALSE (Toolbar().GetFavouriteStar()->isEnabled()) << "no preset to favour";

        browser->Hide (false);
        ASSERT_FALSE (browser->IsOpen());
        UserInput::Click (Item (c.arrow));
        WaitForLoad();
        EXPECT_EQ (Presets().GetCurrentPreset().name, juce::String (c.loadedNext));
        EXPECT_EQ (display->GetText(), juce::String (c.loadedNext));
    }
}

TEST_F (ToolbarClicks, TheZoomAndQualityMenusOpenUnderTheirItems)
{
    // On the right half of the screen, where a menu given only a point opens to its left.
    StartApplicationInstance (700);
    root->SetDialogPresenter (std::make_unique<EditorDialogPresenter> (*root));

    for (const int id : { (int) Ids::zoomId, (int) Ids::qualityId })
    {
        auto& item = Item (id);
        UserInput::Click (item);
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }))
            << "no menu for item " << id;
        const auto menu = juce::Component::getCurrentlyModalComponent()->getScreenBounds();
        const auto under = item.getScreenBounds();
        juce::PopupMenu::dismissAllActiveMenus();
        TestSupport::PumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });

        EXPECT_NEAR (menu.getX(), under.getX(), 6) << "item " << id << " at " << under.toString() << ", menu " << menu.toString();
        EXPECT_GE (menu.getY(), under.getBottom() - 6) << "item " << id << " at " << under.toString() << ", menu " << menu.toString();
    }
}

TEST_F (ToolbarClicks, TheApplicationKeepsItsTempoBetweenRunsAndNewPresetStartsAt120)
{
    ASSERT_NO_FATAL_FAILURE (TypeTempo ("150"));
    ASSERT_EQ (processor->GetCore()->GetTempo(), 150.0);

    // Quit and start again: the settings file carries it.
    StartApplicationInstance();
    EXPECT_EQ (processor->GetCore()->GetTempo(), 150.0);
    auto* shown = dynamic_cast<ToolbarTempoControl*> (&Item (Ids::tempoId));
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->GetTempo(), 150.0f);

    // A new preset begins at the default tempo, and the next start with it.
    UserInput::Click (Item (Ids::newPresetId), ctrl);
    EXPECT_EQ (processor->GetCore()->GetTempo(), 120.0);
    StartApplicationInstance();
    EXPECT_EQ (processor->GetCore()->GetTempo(), 120.0);
}

// The field closes with Return and the keys are the editor's again at once: no click on the
// panel first.
TEST_F (ToolbarClicks, AKeyCommandWorksAtOnceAfterATempoIsTyped)
{
    const auto zoom = root->GetZoom();
    ASSERT_NO_FATAL_FAILURE (TypeTempo ("140"));
    ASSERT_EQ (processor->GetCore()->GetTempo(), 140.0);
    ASSERT_FALSE (dynamic_cast<ToolbarTempoControl&> (Item (Ids::tempoId)).GetLabel().isBeingEdited());

    // The focus the closed field gave to nobody comes back to the editor, without a click.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([this] { return root->hasKeyboardFocus (true); }));
    UserInput::PressKey (*window, juce::KeyPress ('-', ctrl, 0));
    EXPECT_LT (root->GetZoom(), zoom) << "Ctrl+- after the tempo did not zoom out";
}

TEST_F (ToolbarClicks, WithoutTheLastSessionTheNextStartTakesTheTempoFromTheSettings)
{
    // The last session is not reopened, so only the settings file carries the tempo over.
    KxPrefs::GetInstance()->LoadLastPresetStandalone = false;
    ASSERT_NO_FATAL_FAILURE (TypeTempo ("142"));
    ASSERT_EQ (processor->GetCore()->GetTempo(), 142.0);

    // The last instance goes with the settings object: the next start reads the file.
    StartApplicationInstance();
    ASSERT_FALSE (KxPrefs::GetInstance()->LoadLastPresetStandalone);
    EXPECT_EQ (processor->GetCore()->GetTempo(), 142.0);
    auto* shown = dynamic_cast<ToolbarTempoControl*> (&Item (Ids::tempoId));
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->GetTempo(), 142.0f);
}

TEST_F (ToolbarClicks, AZoomChosenFromTheMenuComesBackAtTheSameWindowSize)
{
    for (const int percentage : { 120, 130, 70 })
    {
        presenter->menuAnswer = percentage + 1;
        UserInput::Click (Item (Ids::zoomId));
        TestSupport::PumpMessages (100);
        ASSERT_EQ (Toolbar().GetZoomPercentage(), percentage);
        EXPECT_EQ (KxPrefs::GetInstance()->WindowZoom, percentage / 100.0) << "stored as chosen";
        const auto size = window->getContentComponent()->getBounds().getWidth();

        StartApplicationInstance();
        EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), size) << percentage << " %";
        EXPECT_EQ (KxPrefs::GetInstance()->WindowZoom, percentage / 100.0);
    }

    root->SetZoom (1.0, true);
}
}
