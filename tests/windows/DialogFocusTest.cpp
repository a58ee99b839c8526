// The keyboard focus inside the editor's dialogs, clicked and typed as a user does in the editor's
// window: a press on something that takes no focus takes it from the control pressed before, so
// Return never toggles a check box that is not focused, and a name typed after choosing from a
// combo box is the name saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include "UserInput.h"
#include "windows/SettingsPage.h"
#include "presets/PresetEditorFixture.h"
#include "presets/SavePresetWindow.h"
#include "windows/prefs/KxPreferencePanel.h"

namespace
{
using UserInput::OpenMenu;

class DialogFocus : public PresetEditorTest
{
protected:
    DialogFocus() : PresetEditorTest ("Focus Tests") {}

    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        PresetEditorTest::SetUp();
        auto& shell = OpenEditor();
        shell.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        shell.setVisible (true);
        TestSupport::PumpMessages (200);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();

        PresetEditorTest::TearDown();
    }

    template <typename Type = juce::Component>
    static Type& Named (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == name)
                if (auto* typed = dynamic_cast<Type*> (child))
                    return *typed;

        ADD_FAILURE() << "no " << name;
        static juce::TextButton noButton;
        static juce::Slider noSlider;

        if constexpr (std::is_base_of_v<juce::Slider, Type>)
            return noSlider;
        else
            return noButton;
    }
};
}

TEST_F (DialogFocus, ReturnAfterAPressOnTheValueBoxLeavesTheCheckBoxClickedBefore)
{
    KxPrefs::GetInstance()->bMouseWheelingOverControlsAdjustsValue = true;
    auto& panel = *root->GetPreferencePanel();
    auto* page = TestSupport::ShowSettingsPage (*root, "Interface");
    ASSERT_NE (page, nullptr);

    auto& wheel = Named<juce::Button> (*page, "Mouse Wheeel Moves Control Option");
    UserInput::Click (wheel);
    ASSERT_FALSE (wheel.getToggleState());
    UserInput::Click (wheel);
    ASSERT_TRUE (wheel.getToggleState());
    ASSERT_TRUE (KxPrefs::GetInstance()->bMouseWheelingOverControlsAdjustsValue);

    // The tooltip delay's value box (read-only) and the page's caption take no focus of their own.
    auto& delay = Named<juce::Slider> (*page, "Tooltip delay time");
    juce::Component* valueBox = nullptr;

    for (auto* child : delay.getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            valueBox = child;

    ASSERT_NE (valueBox, nullptr);

    for (auto* pressed : { valueBox, &Named (*page, "Tooltip Delay Label") })
    {
        UserInput::Click (*pressed);
        EXPECT_FALSE (wheel.hasKeyboardFocus (false)) << pressed->getName();
        UserInput::PressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (wheel.getToggleState()) << "Return after a press on " << pressed->getName();
        EXPECT_TRUE (KxPrefs::GetInstance()->bMouseWheelingOverControlsAdjustsValue);
    }

    panel.GetDialog()->buttonClicked (panel.GetDialog()->GetCloseButton());
}

TEST_F (DialogFocus, ANameTypedAfterChoosingACollectionIsTheNameSaved)
{
    SaveAt ("Keys", "Existing", "Existing", 0.3);

    // A window manager that activates the window again as the pop-up closes may take its focus
    // and hand it back only after the click into Name: the window then gives the focus back to
    // the control it had when it lost it, the combo box.
    for (const bool focusComesBackLate : { false, true })
    {
        SCOPED_TRACE (focusComesBackLate ? "the focus comes back after the click" : "the window keeps the focus");
        Presets().SetCurrentPreset ({});
        auto& window = Presets().GetSavePresetWindow();
        window.Show();
        TestSupport::PumpMessages (100);
        ASSERT_TRUE (window.IsShowing());

        // A press on the collection box's arrow opens its pop-up; then an item is chosen.
        auto& box = window.GetCollectionBox();
        UserInput::ClickAt (box, { box.getWidth() - 6, box.getHeight() / 2 });
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] { return OpenMenu() != nullptr; }));
        ASSERT_TRUE (UserInput::ChooseMenuItem (*OpenMenu(), collection));
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return OpenMenu() == nullptr && box.getText() == collection; }));
        TestSupport::PumpMessages (50);

        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);

        if (focusComesBackLate)
            peer->handleFocusLoss();

        auto& name = window.GetNameEditor();
        UserInput::Click (name);

        if (focusComesBackLate)
            peer->handleFocusGain();

        TestSupport::PumpMessages (20);
        EXPECT_TRUE (name.hasKeyboardFocus (true));
        UserInput::PressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        UserInput::Type (*editor, "Typed Name");
        EXPECT_EQ (name.getText(), "Typed Name");

        auto& category = window.GetCategoryBox();
        category.setText ("Keys", juce::dontSendNotification);
        UserInput::Click (window.GetSaveButton());
        EXPECT_FALSE (window.IsShowing());
        EXPECT_EQ (window.GetRecord().name, "Typed Name");
        EXPECT_EQ (Presets().GetCurrentPreset().name, "Typed Name");
        EXPECT_TRUE (juce::File (window.GetRecord().location).isAChildOf (userFolder.getChildFile (collection)));
        juce::File (window.GetRecord().location).deleteFile();
        TestSupport::PumpMessages (50);
    }
}
