// The editor's key commands in a real window under Xvfb: a key that a dialog, a settings page or a
// field leaves unused never runs one, while the same key typed on the panel still does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include "controls/DemoEditor.h"
#include "UserInput.h"
#include "core/KxPrefs.h"
#include "gui/DialogPresenter.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "windows/SafeDialog.h"
#include "windows/SafeMsgDialog.h"
#include "windows/SettingsPage.h"
#include "windows/prefs/KxPreferencePanel.h"

namespace
{
class EditorKeyCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        demo.emplace();
        ASSERT_TRUE (demo->IsOpen());
        editor = demo->editor.get();
        root = demo->Core().guiManager.get();
        root->SetZoom (1.2, true);
        TestSupport::PumpMessages (50);
        zoomed = root->GetZoom();
        ASSERT_NE (zoomed, 1.0);
    }

    void TearDown() override
    {
        if (! demo.has_value())
            return;

        // The zoom stored here must not reach the next test.
        const auto settingsFile = KxPrefs::GetInstance()->GetSettingsFile()->getFile();
        demo.reset();
        settingsFile.deleteFile();
    }

    static juce::Component* FindNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == name)
                return child;

        return nullptr;
    }

    /** A point of the panel where no control lies: a press there only gives the panel the keys. */
    juce::Point<int> EmptySpotOfThePanel() const
    {
        auto& panel = *root->GetContainer();

        for (int y = 2; y < panel.getHeight(); y += 10)
            for (int x = 2; x < panel.getWidth(); x += 10)
                if (panel.getComponentAt (x, y) == &panel)
                    return { x, y };

        ADD_FAILURE() << "the panel has no empty spot";
        return {};
    }

    std::optional<ControlTest::DemoEditor> demo;
    juce::Component* editor = nullptr;
    GuiManager* root = nullptr;
    double zoomed = 0.0;
};
}

TEST_F (EditorKeyCommands, DigitsTypedOnTheTooltipDelayBoxLeaveTheZoom)
{
    auto& panel = *root->GetPreferencePanel();
    auto* page = TestSupport::ShowSettingsPage (*root, "Interface");
    ASSERT_NE (page, nullptr);

    auto* delay = dynamic_cast<juce::Slider*> (FindNamed (*page, "Tooltip delay time"));
    ASSERT_NE (delay, nullptr);
    juce::Component* valueBox = nullptr;

    for (auto* child : delay->getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            valueBox = child;

    ASSERT_NE (valueBox, nullptr);
    UserInput::Click (*valueBox);
    UserInput::Type (*editor, "0");
    EXPECT_EQ (root->GetZoom(), zoomed) << "\"0\" typed into the settings page zoomed the editor";
    EXPECT_TRUE (panel.GetDialog()->IsOpen());

    // Ctrl+2 rises from the page too: no mapping table opens behind the settings.
    UserInput::PressKey (*editor, juce::KeyPress ('2', juce::ModifierKeys::commandModifier, 0));
    EXPECT_FALSE (root->IsTabWindowShowing());

    // Once the settings have closed, the same key zooms as it always did, at once: no click on
    // the panel first.
    UserInput::PressKey (*editor, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_FALSE (panel.GetDialog()->IsOpen());
    UserInput::Type (*editor, "0");
    EXPECT_DOUBLE_EQ (root->GetZoom(), 1.0);

    // And after a click on the panel.
    UserInput::ClickAt (*root->GetContainer(), EmptySpotOfThePanel());
    UserInput::PressKey (*editor, juce::KeyPress ('=', juce::ModifierKeys::commandModifier, 0));
    EXPECT_GT (root->GetZoom(), 1.0);
}

TEST_F (EditorKeyCommands, AQuestionOrAFieldKeepsTheKeysItDoesNotTake)
{
    auto& message = dynamic_cast<EditorDialogPresenter&> (root->GetDialogPresenter()).GetMessageDialog();

    const struct
    {
        const char* name;
        std::function<void()> show;
    } cases[] = {
        { "a question with its button focused", [&] { message.ShowYesNo ("q", 1, "Ask", "Sure?", {}, {}, {}); } },
        // The text field leaves Ctrl+digits and its own Return and Escape unused.
        { "a text field in a question", [&] { message.ShowTextInput ("t", 1, "Name", "Name it:", "Pads", {}, {}); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.show();
        TestSupport::PumpMessages (100);
        ASSERT_TRUE (message.IsShowing());
        ASSERT_NE (juce::Component::getCurrentlyFocusedComponent(), nullptr);

        UserInput::Type (*editor, "0");
        EXPECT_EQ (root->GetZoom(), zoomed);
        UserInput::PressKey (*editor, juce::KeyPress ('1', juce::ModifierKeys::commandModifier, 0));
        EXPECT_FALSE (root->IsTabWindowShowing()) << "the MPE table opened behind the question";

        message.GetDialog()->buttonClicked (message.GetDialog()->GetCloseButton());
        TestSupport::PumpMessages (50);
        ASSERT_FALSE (message.IsShowing());
    }
}
