// The settings pages' action buttons clicked in the settings window over a running instance:
// "Reset To Default Window Size" in the plug-in's editor and in the application's window, and the
// General page's "Set Default" for the preset folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include "UserInput.h"
#include "core/KxCore.h"
#include "gui/EditorFixture.h"
#include "gui/KxContainer.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"
#include "windows/SafeDialog.h"
#include "windows/prefs/KxPreferencePanel.h"

namespace
{
// Shows the editor either directly on the desktop, as a plug-in's, or inside a document window, as
// the application's. TearDown() tells the two apart by whether window is set.
class PrefPageButtons : public GuiTest::EditorTest
{
protected:
    void SetUp() override
    {
        // The skip comes before the base is set up, yet googletest still calls TearDown(), which
        // is why that checks both pointers.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        EditorTest::SetUp();
    }

    void TearDown() override
    {
        if (window != nullptr)
        {
            // The window does not own the editor, so it is detached first and outlives the window.
            window->clearContentComponent();
            window->removeFromDesktop();
        }
        else if (editor != nullptr)
        {
            editor->removeFromDesktop();
        }

        // The window goes before the base takes the instance down, so that no window is left over
        // an editor that is gone.
        window.reset();
        EditorTest::TearDown();
    }

    void ShowInPluginWindow()
    {
        auto& shell = OpenEditor();
        shell.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        shell.setVisible (true);
        TestSupport::PumpMessages (200);
    }

    void ShowInApplicationWindow()
    {
        // The last argument keeps the window off the desktop at construction; it is added below,
        // once it has its title bar and content.
        window = std::make_unique<juce::DocumentWindow> ("Velmar", juce::Colours::black, juce::DocumentWindow::closeButton, false);
        window->setUsingNativeTitleBar (false);
        // The true makes the window take its size from the editor and follow it later, which the
        // application's test relies on.
        window->setContentNonOwned (&OpenEditor(), true);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        TestSupport::PumpMessages (200);
    }

    /** The settings window on that page; the page, or null. */
    juce::Component* OpenPage (const juce::String& name)
    {
        // The panel opens on the page remembered in the preferences, so the name has to be stored
        // before Show().
        KxPrefs::GetInstance()->lastPrefPage = name;
        root->GetPreferencePanel()->Show();
        TestSupport::PumpMessages (100);
        auto* page = root->GetPreferencePanel()->GetCurrentPage();
        // A panel that opened on some other page gives null as well, so a misspelt name stops at
        // the caller's assertion.
        return page != nullptr && page->getName() == name ? page : nullptr;
    }

    void ClosePanel()
    {
        // Closes through the dialog's own button handler, as a user's click would, and does
        // nothing when no dialog is open.
        if (auto* dialog = root->GetPreferencePanel()->GetDialog())
            dialog->buttonClicked (dialog->GetCloseButton());
    }

    // Looks at direct children only and returns the first match. When there is none the test is
    // marked as failed, and the page itself is returned because a reference needs something to
    // refer to.
    static juce::Component& Named (juce::Component& page, const juce::String& name)
    {
        for (auto* child : page.getChildren())
            if (child->getName() == name)
                return *child;

        ADD_FAILURE() << "no " << name;
        return page;
    }

    juce::Rectangle<int> DefaultSize()
    {
        // The width comes from root, while the height is the container's content plus the toolbar
        // above it.
        return { root->GetDefaultWidth(), root->GetContainer()->contentSize.getHeight() + GuiManager::toolbarHeight };
    }

    /** Zoomed to 130 %, the Interface page's button brings the editor back to its default size. */
    void ExpectResetUndoesTheZoom()
    {
        root->SetZoom (1.3, true);
        TestSupport::PumpMessages (100);
        // Proves that the zoom really widened the editor; otherwise the size checks after the
        // click could pass with a button that does nothing.
        ASSERT_GT (editor->getWidth(), DefaultSize().getWidth());

        auto* page = OpenPage ("Interface");
        ASSERT_NE (page, nullptr);
        UserInput::Click (Named (*page, "SetDefaultWindowSize"));
        // Gives the resize time to pass through the message loop before the sizes are read.
        TestSupport::PumpMessages (100);
        EXPECT_EQ (editor->getWidth(), DefaultSize().getWidth());
        EXPECT_EQ (editor->getHeight(), DefaultSize().getHeight());
        ClosePanel();
    }

    std::unique_ptr<juce::DocumentWindow> window;
};
}

TEST_F (PrefPageButtons, ResetToDefaultWindowSizeUndoesTheZoomInThePluginsEditor)
{
    ShowInPluginWindow();
    ExpectResetUndoesTheZoom();
}

TEST_F (PrefPageButtons, ResetToDefaultWindowSizeUndoesTheZoomInTheApplicationsWindow)
{
    // Declared first, so that it is in place before the window is made and stays for the whole
    // test body.
    TestSupport::ScopedApplication application;
    ShowInApplicationWindow();
    ExpectResetUndoesTheZoom();
    EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), DefaultSize().getWidth()) << "the window follows";
}

TEST_F (PrefPageButtons, SetDefaultGivesThePresetFolderBackToTheRoot)
{
    ShowInPluginWindow();
    auto& db = *PresetDB::GetInstance();
    const auto elsewhere = TestSupport::GetTestRoot().getChildFile ("presets elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    // Moves the folder away from the root first, and the next line confirms it, so that the click
    // has something to undo.
    db.SetUserPresetFolder (elsewhere.getFullPathName());
    ASSERT_EQ (db.GetUserPresetFolder(), elsewhere);

    auto* page = OpenPage ("General");
    ASSERT_NE (page, nullptr);
    UserInput::Click (Named (*page, "Set Default Preset Folder"));
    EXPECT_EQ (db.GetUserPresetFolder(), GetPresetRootFolder());
    // The page's text field must follow the database too. Casting to a reference throws if the
    // child found is no label, so a wrong control cannot pass unnoticed.
    EXPECT_EQ (dynamic_cast<juce::Label&> (Named (*page, "Preset Folder Edit")).getText(), GetPresetRootFolder().getFullPathName());
    ClosePanel();
}
