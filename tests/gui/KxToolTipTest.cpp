// Value bubbles on a clock the tests drive: hover waits, hiding, fading, tracking and editing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "EditorFixture.h"
#include "GuiTestControls.h"
#include "TestTooltipClock.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/KxToolTip.h"
#include "windows/ModifiedTooltipWindow.h"

namespace
{
using GuiTest::TestClock;

/** A knob-like control with a value tooltip; its value text is the value with two decimals. */
class ValueControl : public GuiTest::TestControl
{
public:
    // The flag tells a bubble that it can spot changes by reading the number, without building the
    // text. RestingStandardControlsReadTheirValueOnlyOtherControlsTheirText turns it off to see
    // the difference.
    explicit ValueControl (KxCore* core = nullptr) : GuiTest::TestControl (core) { bStandardValueControl = true; }

    bool HasValueTooltip() const override { return hasValueTooltip; }

    // Counts reads so a test can tell how often a tick asks for the value. The counters are
    // mutable because the overridden getters are const.
    double GetNormalizedValue() const override
    {
        ++valueReads;
        return widgetValue;
    }

    juce::String GetValueText() const override
    {
        ++textReads;
        return juce::String (widgetValue, 2);
    }

    // Keeps both what was parsed and the text handed on, then stores the value with no range
    // check, so tests see exactly what the bubble delivered.
    void OnValueTextEntered (double value, const juce::String& text) override
    {
        entered.push_back ({ value, text });
        widgetValue = value;
    }

    bool hasValueTooltip = true;
    mutable int valueReads = 0, textReads = 0;
    std::vector<std::pair<double, juce::String>> entered;
};

// Builds an event by hand, to be passed straight to a listener method. The bubble listens to
// itself and to the control, so the source component is the part that matters; the position is
// left at zero.
juce::MouseEvent EventFrom (juce::Component& source)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &source,
                             &source, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
}

class TooltipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.setSize (400, 300);
        root.addAndMakeVisible (control);
        control.setBounds (100, 100, 40, 30);
        control.widgetValue = 0.25;
    }

    // Null until a bubble has been made for the control, and again after the cleanup has deleted
    // it.
    KxToolTip* Bubble() { return manager->FindTooltip (&control); }
    // Showing and Visible differ during a fade: the bubble still counts as showing, but its
    // component is already invisible while a proxy fades out.
    bool Showing() { return Bubble() != nullptr && Bubble()->IsShowing(); }
    bool Visible() { return Showing() && Bubble()->isVisible(); }

    // The order matters. The manager holds references to root and clock and its bubbles follow the
    // control, so it is declared last and destroyed first.
    TestClock clock;
    juce::Component root;
    ValueControl control;
    std::unique_ptr<KxToolTipManager> manager = std::make_unique<KxToolTipManager> (root, clock);
};
}

//==============================================================================
TEST_F (TooltipTest, HoverShowsAfterTheDelayAndSmallMovesDoNotRestartTheWait)
{
    struct Case
    {
        const char* name;
        int moveAt, dx;          // a mouse move (and the tracking call it causes) at that time
        int shownBy;             // first time the bubble is there; 0: never within 2 s
    };

    // The delay is 700 ms. A move of one pixel leaves the running wait alone, so the bubble still
    // comes at 700. Two pixels at 400 restart it: 400 + 700 = 1100.
    const Case cases[] = {
        { "resting", 0, 0, 700 },
        { "one pixel at 400 ms", 400, 1, 700 },
        { "two pixels at 400 ms restart the wait", 400, 2, 1100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new manager for each case drops the bubble and any wait left from the case before, so
        // the clock can go back to 0.
        manager = std::make_unique<KxToolTipManager> (root, clock);
        clock.now = 0;
        clock.mouse = { 120, 115 };
        manager->TrackHover (&control);

        if (c.moveAt > 0)
        {
            clock.AdvanceTo (c.moveAt);
            clock.mouse += juce::Point<int> (c.dx, 0);
            manager->TrackHover (&control);
        }

        // The checks stand one millisecond apart, which pins the exact moment and not just the
        // order of events.
        clock.AdvanceTo (c.shownBy - 1);
        EXPECT_EQ (Bubble(), nullptr) << "nothing before " << c.shownBy;
        clock.AdvanceTo (c.shownBy);
        ASSERT_TRUE (Showing());
        EXPECT_TRUE (Bubble()->IsHoverMode());
        EXPECT_FALSE (Bubble()->IsMouseDownMode());
    }
}

TEST_F (TooltipTest, HoverShowsNothingWhenTheMouseLeftBeforeTheDelayOrTheControlHasNoBubble)
{
    // The pointer is compared again when the wait ends. It is two pixels away from where tracking
    // began, so nothing is shown although no call reported the move.
    manager->TrackHover (&control);
    clock.mouse += juce::Point<int> (0, 2);   // moved without a new tracking call
    clock.Advance (2000);
    EXPECT_EQ (Bubble(), nullptr);

    manager->TrackHover (&control);
    manager->TrackHover (nullptr);             // the mouse left every control
    clock.Advance (2000);
    EXPECT_EQ (Bubble(), nullptr);

    // The editor still had the pointer on the control when the display's pointer was elsewhere
    // already, and it rests there.
    clock.mouse = control.getScreenBounds().getBottomRight() + juce::Point<int> (5, 5);
    // The pointer has not moved since this call, so the distance check passes. What stops the
    // bubble is that the pointer lies outside the control's screen bounds.
    manager->TrackHover (&control);
    clock.Advance (2000);
    EXPECT_EQ (Bubble(), nullptr);
    // Put back over the control so that the missing value tooltip is the only reason left for
    // showing nothing.
    clock.mouse = control.getScreenBounds().getCentre();

    control.hasValueTooltip = false;
    manager->TrackHover (&control);
    clock.Advance (2000);
    EXPECT_EQ (Bubble(), nullptr);
}

TEST_F (TooltipTest, HoverBubbleFadesAndHidesOnceTheMouseMovesTwoPixels)
{
    // The two flags are mouse-down mode and hover mode, in that order. Calling this directly skips
    // the hover delay.
    manager->ShowTooltip (&control, false, true);
    clock.Advance (100);   // first tick: arms at the mouse and shows the text
    ASSERT_TRUE (Visible());
    EXPECT_EQ (Bubble()->GetBubbleText(), "0.25");
    EXPECT_EQ (Bubble()->getParentComponent(), &root);

    clock.mouse += juce::Point<int> (1, 1);
    clock.Advance (3000);
    EXPECT_TRUE (Visible()) << "one pixel (1.4 truncated) is still resting; hover bubbles have no idle end";

    // Distance is measured from where the bubble was armed, not from the last tick. The pointer is
    // now at (2, 1) from there, 2.2 truncated to 2, although this step alone was one pixel.
    clock.mouse += juce::Point<int> (1, 0);
    clock.Advance (100);   // tick at 3200 sees 2 pixels: fade, hide 250 ms later
    EXPECT_TRUE (Showing());
    EXPECT_FALSE (Bubble()->isVisible()) << "invisible at once, the animator fades a proxy";
    // The fade began at 3200, so the bubble must last through 3449 and be gone at 3450.
    clock.Advance (249);
    EXPECT_TRUE (Showing());
    clock.Advance (1);
    EXPECT_FALSE (Showing());
    EXPECT_EQ (Bubble()->getParentComponent(), nullptr);
}

TEST_F (TooltipTest, LeavingTheWidgetHidesTheBubbleButLeavingTheBubbleDoesNot)
{
    manager->ShowTooltip (&control, false, true);
    clock.Advance (100);
    auto& listener = static_cast<juce::MouseListener&> (*Bubble());

    // The bubble hears exits from two components. One from the bubble itself must be ignored, or
    // moving the pointer off the bubble would close it while the control is still in use.
    listener.mouseExit (EventFrom (*Bubble()));
    clock.Advance (1000);
    EXPECT_TRUE (Visible());

    listener.mouseExit (EventFrom (control));
    EXPECT_FALSE (Bubble()->isVisible());
    clock.Advance (250);
    EXPECT_FALSE (Showing());
}

TEST_F (TooltipTest, TurningAKnobKeepsTheBubbleUntilReleaseThenIdleFadeAndHide)
{
    manager->ShowTooltip (&control, true, false);
    clock.Advance (100);
    EXPECT_EQ (Bubble()->GetBubbleText(), "0.25");

    // Changes fall halfway between ticks, at 150, 250 and so on, so each tick from 200 to 3000
    // finds a new value. The last one is 2950 / 10000 = 0.295.
    for (int t = 150; t <= 2950; t += 100)   // turned between ticks for almost 3 s
    {
        clock.AdvanceTo (t);
        control.widgetValue = t / 10000.0;
    }

    clock.AdvanceTo (3000);   // the last tick that sees a change
    // The expected text goes through the same two-decimal conversion as the control's, because
    // 0.295 has no exact double and its rounding should not be assumed.
    EXPECT_EQ (Bubble()->GetBubbleText(), juce::String (0.295, 2));

    // Two seconds without a change would end a bubble that is not held, so this shows that
    // mouse-down mode switches the idle end off.
    clock.AdvanceTo (5000);
    EXPECT_TRUE (Visible()) << "held: no idle end";

    auto& listener = static_cast<juce::MouseListener&> (*Bubble());
    // The release arrives as an event from the control, not from the bubble. It clears mouse-down
    // mode, and only then can the idle wait begin.
    listener.mouseUp (EventFrom (control));
    EXPECT_FALSE (Bubble()->IsMouseDownMode());

    // Released at 5000; the tick at 5100 starts the idle wait of 250 ms, then 250 ms of fade.
    clock.AdvanceTo (5349);
    EXPECT_TRUE (Visible());
    clock.AdvanceTo (5350);
    EXPECT_FALSE (Bubble()->isVisible());
    EXPECT_TRUE (Showing());
    clock.AdvanceTo (5600);
    EXPECT_FALSE (Showing());
}

TEST_F (TooltipTest, AdjustingWithoutTheButtonFadesThreeHundredFiftyMillisecondsAfterTheLastChange)
{
    // With both flags false the bubble is neither held nor hovering, so only changes of the value
    // keep it up.
    manager->ShowTooltip (&control, false, false);
    clock.AdvanceTo (250);
    control.widgetValue = 0.5;
    clock.AdvanceTo (300);   // tick 300: change seen
    EXPECT_EQ (Bubble()->GetBubbleText(), "0.50");

    // The tick at 300 saw the change. The next one at 400 finds none, and 250 ms of idle wait lead
    // to 650. The fade takes 250 more, so the bubble is gone at 900.
    clock.AdvanceTo (649);
    EXPECT_TRUE (Visible());
    clock.AdvanceTo (650);
    EXPECT_FALSE (Bubble()->isVisible());
    clock.AdvanceTo (900);
    EXPECT_FALSE (Showing());
}

TEST_F (TooltipTest, RestingStandardControlsReadTheirValueOnlyOtherControlsTheirText)
{
    manager->ShowTooltip (&control, true, false);
    clock.Advance (100);
    // Cleared after the first tick, because building the first text also reads the control.
    control.valueReads = control.textReads = 0;
    clock.Advance (1000);
    EXPECT_EQ (control.valueReads, 10);
    EXPECT_EQ (control.textReads, 0);

    // Without the flag the text is the only sign of a change, so it is fetched at each of the ten
    // ticks in 1000 ms.
    control.bStandardValueControl = false;
    clock.Advance (1000);
    EXPECT_EQ (control.textReads, 10);
}

TEST_F (TooltipTest, ShowingAgainWithTheSameModesChangesNothingOtherModesRestart)
{
    manager->ShowTooltip (&control, true, false);
    clock.Advance (100);
    auto* bubble = Bubble();
    ASSERT_EQ (bubble->GetLastText(), "0.25");

    // Controls may ask for a bubble over and over while they are turned. A repeat with equal modes
    // must keep the text, or each call would restart the timing and rebuild the bubble.
    manager->ShowTooltip (&control, true, false);
    EXPECT_EQ (Bubble(), bubble);
    EXPECT_EQ (bubble->GetLastText(), "0.25") << "left alone";
    EXPECT_EQ (manager->GetNumTooltips(), 1);

    // New modes reuse the same object. The last text is emptied so that the next tick counts as a
    // change and lays the bubble out again.
    manager->ShowTooltip (&control, false, true);
    EXPECT_EQ (Bubble(), bubble);
    EXPECT_TRUE (bubble->IsHoverMode());
    EXPECT_FALSE (bubble->IsMouseDownMode());
    EXPECT_EQ (bubble->GetLastText(), "") << "restarted: rebuilt at the next tick";
    EXPECT_TRUE (bubble->IsShowing());
}

TEST_F (TooltipTest, SuppressionAndCleanup)
{
    ValueControl other;
    root.addAndMakeVisible (other);

    manager->ShowTooltip (&control, false, false);
    manager->ShowTooltip (&other, false, false);
    EXPECT_EQ (manager->GetNumTooltips(), 2);
    // Hiding and deleting are separate steps: both bubbles have faded by now but still count until
    // the cleanup runs.
    clock.Advance (1000);   // both idle out and hide
    EXPECT_FALSE (Showing());
    EXPECT_EQ (manager->GetNumTooltips(), 2) << "hidden bubbles wait for the cleanup";

    // Suppression blocks new bubbles and also stops the cleanup, so 10 seconds pass without the
    // count changing. Once it is lifted, 5 seconds are enough to remove both.
    manager->SetSuppressed (true);
    manager->ShowTooltip (&control, true, false);
    EXPECT_FALSE (Showing()) << "suppressed";
    clock.Advance (10000);
    EXPECT_EQ (manager->GetNumTooltips(), 2) << "the cleanup stands still while suppressed";

    manager->SetSuppressed (false);
    clock.Advance (5000);
    EXPECT_EQ (manager->GetNumTooltips(), 0);

    // A control deleted while its bubble shows: hidden and deleted at the cleanup, never read.
    auto doomed = std::make_unique<ValueControl>();
    root.addAndMakeVisible (*doomed);
    manager->ShowTooltip (doomed.get(), true, false);
    clock.Advance (100);
    // The bubble is in mouse-down mode, so nothing would end it on its own. The ticks after this
    // point must notice that the control is gone before they read its value.
    doomed.reset();
    clock.Advance (5000);
    EXPECT_EQ (manager->GetNumTooltips(), 0);

    manager->ShowTooltip (&control, true, false);
    // Unlike an ordinary hide, this deletes at once, with no fade and no wait for the cleanup. The
    // two children left in root are control and other.
    manager->HideAll();
    EXPECT_EQ (manager->GetNumTooltips(), 0);
    EXPECT_EQ (root.getNumChildComponents(), 2);
}

//==============================================================================
// The value editor needs keyboard focus, so these run in a window (under Xvfb).
class TooltipEditTest : public TooltipTest
{
protected:
    void SetUp() override
    {
        // Skipping inside SetUp keeps the test body from running, but TearDown still runs. It
        // copes with that: the manager exists already and root was simply never put on the
        // desktop.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        TooltipTest::SetUp();
        root.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        root.setVisible (true);
        // The user types with the pointer resting on the control.
        clock.mouse = control.getScreenBounds().getCentre();
    }

    void TearDown() override
    {
        // The manager goes before the window does, so no bubble or open editor is left in root
        // when its window is removed.
        manager.reset();
        root.removeFromDesktop();
    }

    // Acts as the user would: fills the open editor, then closes it. hideEditor takes a discard
    // flag, hence the negation: commit false stands for Escape. A failed ASSERT leaves only this
    // helper, not the calling test.
    void Type (const juce::String& text, bool commit = true)
    {
        auto* label = Bubble()->GetLabel();
        ASSERT_NE (label, nullptr);
        ASSERT_NE (label->getCurrentTextEditor(), nullptr);
        label->getCurrentTextEditor()->setText (text, false);
        label->hideEditor (! commit);
    }
};

TEST_F (TooltipEditTest, TypedValuesReachTheControlWithCommasAsPoints)
{
    manager->EditValue (&control);
    ASSERT_NE (Bubble(), nullptr);
    EXPECT_TRUE (Bubble()->IsEditing());
    EXPECT_TRUE (manager->IsValueEditorOpen());
    EXPECT_EQ (Bubble()->GetLabel()->getName(), "Edit Value");
    EXPECT_EQ (Bubble()->GetLabel()->getText(), "0.25");

    // The comma becomes a point before parsing, and the control receives the changed text too: 0.5
    // with "0.5".
    Type ("0,5");
    ASSERT_EQ (control.entered.size(), 1u);
    EXPECT_EQ (control.entered[0].first, 0.5);
    EXPECT_EQ (control.entered[0].second, "0.5");
    EXPECT_FALSE (manager->IsValueEditorOpen());
    EXPECT_TRUE (Showing());
    EXPECT_TRUE (Bubble()->IsHoverMode()) << "shown again in hover mode";

    // The cases run in order on the same control, so enteredAfter is a running total that starts
    // at the one entry made above.
    struct Case
    {
        const char* typed;
        bool commit;
        size_t enteredAfter;
        bool showingAfter;
    };

    // The control now shows 0.5 as "0.50", so "0,50" equals the shown text once its comma is
    // replaced. "1e999" is too large for a double and becomes infinity, so it is refused just like
    // "nan".
    const Case cases[] = {
        { "0,50", true, 1, true },     // the text already shown: nothing entered, shown again
        { "nan", true, 1, false },     // not finite: nothing, the bubble stays hidden
        { "1e999", true, 1, false },
        { "0.75", false, 1, false },   // Escape discards
        { "abc", true, 2, true },      // no leading number: 0, with the text handed on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        manager->EditValue (&control);
        Type (c.typed, c.commit);
        EXPECT_EQ (control.entered.size(), c.enteredAfter);
        EXPECT_EQ (Showing(), c.showingAfter);
        EXPECT_FALSE (manager->IsValueEditorOpen());
    }

    EXPECT_EQ (control.entered.back().first, 0.0);
    EXPECT_EQ (control.entered.back().second, "abc");
}

// While the editor is open the bubble hears no exit of the control's widget: a pointer found
// elsewhere when the value is taken has left it, and no bubble comes back to stay.
TEST_F (TooltipEditTest, AValueTakenWhileThePointerIsOffTheControlBringsNoBubbleBack)
{
    // The pointer leaves while the editor is open. Typing still works, since that depends on
    // keyboard focus and not on where the mouse is.
    manager->EditValue (&control);
    clock.mouse = control.getScreenBounds().getBottomRight() + juce::Point<int> (5, 5);
    Type ("0.5");
    ASSERT_EQ (control.entered.size(), 1u) << "the value is taken all the same";
    EXPECT_FALSE (Showing());

    clock.Advance (1000);
    EXPECT_FALSE (Showing());
}

TEST_F (TooltipEditTest, AnOpenEditorBlocksNewBubblesButNotEditing)
{
    ValueControl other;
    root.addAndMakeVisible (other);

    manager->EditValue (&control);
    manager->ShowTooltip (&other, true, false);
    // The request is dropped outright: no bubble object is made for the other control.
    EXPECT_EQ (manager->FindTooltip (&other), nullptr);

    // This asks for other modes, which would normally restart the bubble. Restarting would close
    // the editor and lose what the user has typed.
    manager->ShowTooltip (&control, false, true);
    EXPECT_TRUE (Bubble()->IsEditing()) << "an editing bubble is not restarted";

    // EditValue is exempt from the block, since the user asks for that editor directly.
    manager->EditValue (&other);
    ASSERT_NE (manager->FindTooltip (&other), nullptr);
    EXPECT_TRUE (manager->FindTooltip (&other)->IsEditing());
}

TEST_F (TooltipEditTest, TheEditorCoversTheContentOrSitsUnderTheName)
{
    manager->EditValue (&control);
    auto bounds = Bubble()->GetLabel()->getBounds();
    // Inside the bubble, which is as wide as the field with its whole text needs.
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (10, 16)) << "one line: the whole content";
    EXPECT_LE (bounds.getRight(), Bubble()->getWidth());
    EXPECT_EQ (Bubble()->GetBubbleText(), "0.25");
    // Closed without committing, so the value stays the same and the next EditValue lays the
    // bubble out afresh, now with a name.
    Type ("0.25", false);

    control.SetDisplayName ("Cutoff");
    manager->EditValue (&control);
    bounds = Bubble()->GetLabel()->getBounds();
    // The name takes a first line of its own, ending in a space and a line break. With two lines
    // the editor starts at half the bubble's height and leaves the name readable.
    EXPECT_EQ (Bubble()->GetBubbleText(), "Cutoff \n0.25");
    EXPECT_EQ (bounds.getY(), Bubble()->getHeight() / 2) << "under the name line";
    EXPECT_EQ (bounds.getX(), 10);
    EXPECT_LE (bounds.getRight(), Bubble()->getWidth());
}

//==============================================================================
// The editor root's rules and an instance's undo history.
namespace
{
// Here bubbles are asked for through the editor root, which applies the user's settings first,
// whereas the tests above call the manager directly.
class TooltipEditorTest : public GuiTest::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        control = std::make_unique<ValueControl> (processor->GetCore());
        // Registered as the engine's controls are: undo steps find their control by name, so
        // it takes a name no control of the demo engine has.
        control->SetName ("bubble test control");
        root->GetContainer()->RegisterControl (control.get());
        root->addAndMakeVisible (*control);
        control->setBounds (50, 60, 40, 30);
        control->widgetValue = 0.25;
    }

    void TearDown() override
    {
        // Bubbles go first, then the control, and the processor that owns its core last.
        root->GetToolTipManager().HideAll();
        control.reset();
        EditorTest::TearDown();
    }

    KxToolTip* Bubble() { return root->GetToolTipManager().FindTooltip (control.get()); }

    std::unique_ptr<ValueControl> control;
};
}

TEST_F (TooltipEditorTest, ControlTooltipsFollowTheTwoSettings)
{
    struct Case
    {
        bool onMouseDown, showOnMouseDown, showWhenAdjusting, shown;
    };

    // Each setting governs one kind of request. With the mouse down only the first setting counts,
    // otherwise only the second: { true, false, true } shows nothing although the adjusting
    // setting is on.
    const Case cases[] = {
        { true, true, false, true },  { true, false, true, false }, { false, true, false, false },
        { false, false, true, true }, { false, true, true, true },  { true, false, false, false },
    };

    auto& prefs = *KxPrefs::GetInstance();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("mouse down ") + (c.onMouseDown ? "yes" : "no") + ", settings " + juce::String ((int) c.showOnMouseDown)
                      + juce::String ((int) c.showWhenAdjusting));
        // Without this a bubble left over from the case before would make the check pass or fail
        // for the wrong reason.
        root->GetToolTipManager().HideAll();
        prefs.bShowTooltipsOnMouseDown = c.showOnMouseDown;
        prefs.bShowTooltipsWhenAdjustingAControl = c.showWhenAdjusting;

        root->ShowControlTooltip (control.get(), c.onMouseDown, 0);
        EXPECT_EQ (Bubble() != nullptr, c.shown);

        // Hovering is tracked while either setting is on; the window gives such controls no text.
        ModifiedTooltipWindow window;
        // Asking for the tip does two things: it returns no text, since the value bubble takes
        // that place, and it starts the hover wait that the next check looks for.
        EXPECT_EQ (window.getTipFor (*control), "");
        EXPECT_EQ (root->GetToolTipManager().GetClock().IsTimerRunning (root->GetToolTipManager(), KxToolTipManager::hoverTimer),
                   c.showOnMouseDown || c.showWhenAdjusting);
        // Ends the tracking, so the timer seen in the next case was started by that case.
        root->TrackControlHover (nullptr);
    }
}

TEST_F (TooltipEditorTest, TheSavedDelayIsInForceAtStartAndSetTooltipDelayStoresIt)
{
    root->SetTooltipDelay (300);
    EXPECT_EQ (KxPrefs::GetInstance()->tooltipDelayMils, 300);
    EXPECT_EQ (root->GetToolTipManager().GetHoverDelay(), 300);

    // The control was built on the core of the instance about to be replaced, so it is deleted
    // before the restart and made again on the new core.
    control.reset();
    RestartInstance();
    // The root is a new object, so 300 can only have come from the saved preference.
    EXPECT_EQ (root->GetToolTipManager().GetHoverDelay(), 300);
    control = std::make_unique<ValueControl> (processor->GetCore());
}

TEST_F (TooltipEditorTest, ShutDownSuppressesAndRemovesEveryBubble)
{
    root->ShowControlTooltip (control.get(), true, 0);
    ASSERT_NE (Bubble(), nullptr);

    // Removing the bubbles is not enough: suppression also stays on, so a control that still
    // reports changes during shutdown cannot bring one back.
    root->OnShutDown();
    EXPECT_EQ (root->GetToolTipManager().GetNumTooltips(), 0);
    root->ShowControlTooltip (control.get(), true, 0);
    EXPECT_EQ (Bubble(), nullptr) << "suppressed";
}

TEST_F (TooltipEditorTest, AnEditIsOneUndoStepOrMarksTheEditorModified)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    // Typing needs keyboard focus, which a component gets only in a window on the desktop.
    auto& editorWindow = OpenEditor();
    editorWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editorWindow.setVisible (true);
    control->SetDisplayName ("Cutoff");
    auto& undo = root->GetUndoManager();
    auto& prefs = *KxPrefs::GetInstance();

    // The same steps as Type in TooltipEditTest, but started through the root, which is where the
    // undo step or the modified mark is made.
    const auto edit = [this] (const juce::String& text)
    {
        root->EditControlValue (control.get());
        auto* label = Bubble()->GetLabel();
        ASSERT_NE (label->getCurrentTextEditor(), nullptr);
        label->getCurrentTextEditor()->setText (text, false);
        label->hideEditor (false);
    };

    prefs.AddUndoForControls = true;
    // Emptied first so that the description and the single undo below can only belong to this
    // edit.
    undo.clearUndoHistory();
    edit ("0.75");
    EXPECT_EQ (control->widgetValue, 0.75);
    // The description shows the display name to the user, while the step itself finds the control
    // by the name set in SetUp.
    EXPECT_EQ (undo.getUndoDescription(), "Edit Cutoff");
    undo.undo();
    EXPECT_EQ (control->widgetValue, 0.25);
    undo.redo();
    EXPECT_EQ (control->widgetValue, 0.75);

    // With the setting off an edit leaves no undo step and marks the editor as modified. The mark
    // is cleared beforehand because the first edit may have set it. The typed 0.5 differs from the
    // current 0.75, so it does count as an entry.
    prefs.AddUndoForControls = false;
    undo.clearUndoHistory();
    root->SetDirty (false, false);
    edit ("0.5");
    EXPECT_FALSE (undo.canUndo());
    EXPECT_TRUE (root->IsDirty());

    editorWindow.removeFromDesktop();
}
