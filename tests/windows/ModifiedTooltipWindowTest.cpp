// The process's tooltip window: text tips for ordinary components, value bubbles for the engine's
// value controls as the tooltip settings allow, and one window shared by every instance.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/EditorFixture.h"
#include "gui/TestTooltipClock.h"
#include "core/KxCore.h"
#include "gui/KxContainer.h"
#include "gui/KxToolTip.h"
#include "windows/ModifiedTooltipWindow.h"

namespace
{
/** Puts the component on the screen with the keyboard focus: text tips show only while the
    process is in the foreground. False without a display. */
bool ShowInForeground (juce::Component& component)
{
    // Without an X display no native window can be made, so this returns before touching the
    // desktop, and each caller leaves out its on-screen checks.
    if (std::getenv ("DISPLAY") == nullptr)
        return false;

    component.addToDesktop (0);
    component.setVisible (true);
    component.toFront (true);
    // The window system grants the foreground some time after toFront(), and the news arrives
    // through the message loop, so the state is polled while messages run.
    return TestSupport::PumpMessagesUntil ([] { return juce::Process::isForegroundProcess(); });
}

// Adds a hovered knob, a hand-driven clock and a share in the tooltip window to the open editor.
// Tests move time by advancing the clock, so no hover delay is really waited for.
class TooltipWindowTest : public GuiTest::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // May be null, so each test asserts it before use. Holding the shared pointer also keeps
        // the window alive until TearDown() lets go of it.
        window = ModifiedTooltipWindow::GetSharedIfExists();
        root->setSize (GuiTest::panelW, GuiTest::panelH);
        root->SetTooltipClock (clock);
        knob = root->GetContainer()->FindControlByName ("attack");
        // A fatal failure here ends SetUp() and keeps the test body from running, which matters
        // because the lines below and the tests dereference Knob() unchecked.
        ASSERT_NE (Knob(), nullptr);
        // The knob gets a text of its own so that an empty tip later shows that the window
        // withheld it, not that there was none to show.
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (Knob()))
            client->setTooltip ("the knob's own text");
        clock.mouse = Knob()->getScreenBounds().getCentre();
    }

    void TearDown() override
    {
        // The test clock is a member of this fixture, so root must stop using it before the
        // fixture is destroyed. The check covers a SetUp() that ended before root existed.
        if (root != nullptr)
            root->SetTooltipClock (TooltipClock::GetSystemClock());

        // Gives up the fixture's share first, so that it does not prolong the window's life while
        // the base takes the instance down.
        window.reset();

        EditorTest::TearDown();
    }

    // Null when the control was not found or has since been deleted, because the weak reference
    // then reads as null and the cast passes that on.
    juce::Component* Knob() { return dynamic_cast<juce::Component*> (knob.get()); }
    KxToolTip* Bubble() { return root->GetToolTipManager().FindTooltip (knob.get()); }

    GuiTest::TestClock clock;
    juce::WeakReference<KxComponent> knob;
    std::shared_ptr<ModifiedTooltipWindow> window;
};
}

TEST_F (TooltipWindowTest, AValueControlGetsNoTextAndItsBubbleFollowsTheSettingsAndTheDelay)
{
    ASSERT_NE (window, nullptr) << "the instance holds the process's window";

    struct Case
    {
        const char* name;
        bool onMouseDown, whenAdjusting;
        int delay;      // the saved hover delay
        int shownAt;    // first time the bubble is there; 0: never
    };

    const Case cases[] = {
        { "both settings off: no hover bubble", false, false, 700, 0 },
        { "on mouse down", true, false, 700, 700 },
        { "when adjusting", false, true, 700, 700 },
        { "both on", true, true, 700, 700 },
        { "a shorter saved delay", false, true, 300, 300 },
    };

    auto& prefs = *KxPrefs::GetInstance();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        root->GetToolTipManager().HideAll();
        // Ends the hover left by the previous case. Together with hiding all bubbles and setting
        // the clock to 0, this makes each shownAt count from a fresh start.
        root->TrackControlHover (nullptr);
        prefs.bShowTooltipsOnMouseDown = c.onMouseDown;
        prefs.bShowTooltipsWhenAdjustingAControl = c.whenAdjusting;
        root->SetTooltipDelay (c.delay);
        clock.now = 0;

        // This is the one call after the reset that hands the knob to the window, and the clock
        // still reads 0, so a delay of 700 is measured from 0.
        EXPECT_EQ (window->getTipFor (*Knob()), "") << "whatever the knob's tooltip";

        // Both sides of the threshold are checked: a delay of 700 must give nothing at 699 and a
        // bubble at 700. The case that never shows one is watched until 2000, well past its delay
        // of 700.
        const int last = c.shownAt > 0 ? c.shownAt : 2000;
        clock.AdvanceTo (last - 1);
        EXPECT_EQ (Bubble(), nullptr);
        clock.AdvanceTo (last);
        EXPECT_EQ (Bubble() != nullptr && Bubble()->IsShowing(), c.shownAt > 0);

        // The guard is for the case without a bubble, where there is no mode to ask about.
        if (Bubble() != nullptr)
            EXPECT_TRUE (Bubble()->IsHoverMode());
    }
}

TEST_F (TooltipWindowTest, OrdinaryComponentsGetTheirTextUnlessAButtonIsDownOrAModalBlocksThem)
{
    ASSERT_NE (window, nullptr);

    juce::TextButton button ("Save");
    button.setTooltip ("Save the preset");
    root->addAndMakeVisible (button);

    if (! ShowInForeground (*root))
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    juce::Component notAClient;
    root->addAndMakeVisible (notAClient);

    EXPECT_EQ (window->getTipFor (button), "Save the preset");
    EXPECT_EQ (window->getTipFor (notAClient), "");
    EXPECT_EQ (window->getTipFor (*root->GetContainer()), "") << "the panel itself is no value control";

    // No new tip while a mouse button is held.
    for (const auto flag : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                             juce::ModifierKeys::middleButtonModifier })
    {
        // The modifiers are set directly in JUCE's global state, so no real mouse press is needed.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flag);
        EXPECT_EQ (window->getTipFor (button), "") << flag;
    }

    // The state is shared by the whole process, so a button left down here would suppress the tips
    // checked below and in later tests.
    juce::ModifierKeys::currentModifiers = {};

    // A modal component elsewhere blocks the editor's components.
    juce::Component modal;
    // The modal component gets a desktop window of its own and is no parent or child of the
    // button, so the button counts as blocked by it.
    modal.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    modal.setVisible (true);
    modal.enterModalState (false);
    EXPECT_EQ (window->getTipFor (button), "");
    modal.exitModalState (0);
    EXPECT_EQ (window->getTipFor (button), "Save the preset");
    root->removeFromDesktop();
}

//==============================================================================
TEST (TooltipWindowInstances, TipsAreStillShownAfterTheFirstOfTwoInstancesCloses)
{
    TestSupport::InstallDemoEngine();
    auto first = TestSupport::CreateProcessor();
    auto second = TestSupport::CreateProcessor();

    // Kept as a raw pointer on purpose: a shared one would hold the window alive and the last
    // check, that it goes with the second instance, could not pass.
    auto window = ModifiedTooltipWindow::GetSharedIfExists().get();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (first->GetCore()->tooltipWindow.get(), window);
    EXPECT_EQ (second->GetCore()->tooltipWindow.get(), window) << "one window for the process";

    first.reset();
    ASSERT_EQ (ModifiedTooltipWindow::GetSharedIfExists().get(), window) << "the window outlives the first instance";

    // A tip of the second instance's editor still appears when the mouse rests over it.
    auto& root = *second->GetCore()->guiManager;
    juce::TextButton button ("Save");
    button.setTooltip ("Save the preset");
    root.addAndMakeVisible (button);
    // The centre of these bounds is (80, 40) in root's coordinates. They also serve as window
    // coordinates, because root itself is put on the desktop.
    button.setBounds (20, 20, 120, 40);
    root.setSize (400, 300);

    // Without a display only the tip is left out; the checks on the window's lifetime still run.
    if (ShowInForeground (root))
    {
        EXPECT_EQ (window->getTipFor (button), "Save the preset");
        // The mouse comes to rest over the button, as the window system reports it.
        root.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, button.getBounds().getCentre().toFloat(),
                                          {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                          TestSupport::NextMouseEventTime (TestSupport::MouseEventKind::other));
        EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return window->isVisible(); })) << "the tip appears";
        window->hideTip();
        root.removeFromDesktop();
    }

    // The button lives on the stack and root belongs to the second instance, so the two are parted
    // before that instance is destroyed.
    root.removeChildComponent (&button);
    second.reset();
    EXPECT_EQ (ModifiedTooltipWindow::GetSharedIfExists(), nullptr) << "gone with the last instance";
    TestSupport::RemoveDemoEngine();
}
