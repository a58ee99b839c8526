// The value controls of the demo engine's panel in a real editor window (under Xvfb in the test
// command): a right-click from the window system opens the control's menu, its "MIDI Learn"
// arms learning, and the mouse resting on a knob brings up the knob's value bubble.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DemoEngineProbe.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "TestSupport.h"
#include "UserInput.h"
#include "controls/DemoEditor.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"
#include "gui/KxToolTip.h"
#include "midi/ControlMappingManager.h"

namespace
{
using UserInput::OpenMenu;

/** The texts of the open menu's items, top to bottom, separators left out. */
juce::StringArray ItemTexts (juce::Component& menu)
{
    juce::StringArray texts;

    for (auto* item : menu.getChildren())
        if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
            texts.add (handler->getTitle());

    return texts;
}

class DemoControlMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        ASSERT_TRUE (demo.IsOpen());
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([this] { return demo.editor->isShowing(); }, 5000));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        TestSupport::PumpMessages (50);
    }

    KxComponent& Control (const char* name)
    {
        auto control = demo.Core().guiManager->GetContainer()->FindControlByName (name);
        EXPECT_NE (control, nullptr) << name;
        return *control;
    }

    /** The window system reports the mouse at the middle of the control with these buttons. */
    void SendAt (KxComponent& control, juce::ModifierKeys buttons)
    {
        auto& widget = *control.GetComponent();
        const auto at = demo.editor->getLocalPoint (&widget, widget.getLocalBounds().getCentre()).toFloat();
        demo.editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                                  buttons.isAnyMouseButtonDown() ? 1.0f : 0.0f,
                                                  juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    juce::Component* RightClick (KxComponent& control)
    {
        SendAt (control, {});
        SendAt (control, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        SendAt (control, {});
        TestSupport::PumpMessagesUntil ([] { return OpenMenu() != nullptr; }, 5000);
        return OpenMenu();
    }

    int MenuItemRequests()
    {
        DemoEngineProbe::Counters counters {};
        demo.Core().module->Dispatch (nullptr, DemoEngineProbe::readCounters, 0.0, 0, 0, 0, &counters);
        return counters.dispatchCounts[(int) KxModuleOpcode::GetContextMenuItems];
    }

    ControlTest::DemoEditor demo;
};
}

TEST_F (DemoControlMenu, ARightClickOnEachKindOfValueControlOpensItsMenu)
{
    const juce::StringArray valueItems { "Edit Value", "Return To Default Value", "MIDI Learn", "Unlearn", "Unlearn All" };
    const juce::StringArray learnItems { "MIDI Learn", "Unlearn", "Unlearn All" };

    struct Case
    {
        const char* name;
        bool continuous;   // only continuous controls offer value entry
    };

    for (const auto& c : { Case { "attack", true }, Case { "level", true }, Case { "wave", false }, Case { "panic", false },
                          Case { "octave down", false } })
    {
        SCOPED_TRACE (c.name);
        auto& control = Control (c.name);
        const int asked = MenuItemRequests();

        auto* menu = RightClick (control);
        ASSERT_NE (menu, nullptr) << "a right-click opens the control's menu";
        EXPECT_EQ (ItemTexts (*menu), c.continuous ? valueItems : learnItems);
        EXPECT_EQ (MenuItemRequests(), asked + 1) << "the engine is asked for its own items";

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] { return OpenMenu() == nullptr; }, 5000));
        EXPECT_FALSE (demo.Core().mappingManager->IsLearnMode()) << "dismissing the menu does nothing";
    }
}

TEST_F (DemoControlMenu, MidiLearnFromAKnobsMenuArmsLearningForThatKnob)
{
    auto& knob = Control ("cutoff");
    auto& mappings = *demo.Core().mappingManager;
    auto* menu = RightClick (knob);
    ASSERT_NE (menu, nullptr);

    ASSERT_TRUE (UserInput::ChooseMenuItem (*menu, "MIDI Learn"));
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&mappings] { return mappings.IsLearnMode(); }, 5000));
    EXPECT_EQ (mappings.GetLearnTargetId(), knob.GetControlId());

    // In learn mode the menu offers to stop.
    menu = RightClick (knob);
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (ItemTexts (*menu).contains ("Stop Learning"));
    ASSERT_TRUE (UserInput::ChooseMenuItem (*menu, "Stop Learning"));
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&mappings] { return ! mappings.IsLearnMode(); }, 5000));
}

TEST_F (DemoControlMenu, TheMouseRestingOnAKnobShowsItsValueBubbleAfterTheDelay)
{
    auto& knob = Control ("tune");
    auto& tooltips = demo.Core().guiManager->GetToolTipManager();
    const auto shown = [&] { auto* tip = tooltips.FindTooltip (&knob); return tip != nullptr && tip->IsShowing(); };

    SendAt (knob, {});
    TestSupport::PumpMessages (tooltips.GetHoverDelay() / 2);
    EXPECT_FALSE (shown()) << "not before the delay";

    ASSERT_TRUE (TestSupport::PumpMessagesUntil (shown, 10000));
    EXPECT_TRUE (tooltips.FindTooltip (&knob)->IsHoverMode());
    // The knob's name and the engine's text for its value.
    auto* tip = tooltips.FindTooltip (&knob);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return tip->GetBubbleText() == "tune \n0.0 ct"; }, 5000))
        << "[" << tip->GetBubbleText() << "]";
}
