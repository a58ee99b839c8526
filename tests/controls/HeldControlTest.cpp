// Knobs, sliders, buttons and toggles disabled (themselves or through their parent) while the user
// holds them: the release still lets go, so the host's gesture ends, the engine does not keep a
// press nobody holds and host-side values reach the control again.
#include <optional>
#include <gtest/gtest.h>

#include <functional>

#include "ControlFixture.h"
#include "controls/KxButton.h"
#include "controls/KxKnob.h"
#include "controls/KxSlider.h"
#include "controls/KxToggle.h"

using namespace ControlTest;

namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

// Shared by the tests below: each presses a control with direct mouse calls, disables it with
// Disable, sends the release and then checks the control, the engine's record and the host's ear
// against each other.
class HeldControls : public ControlFixture
{
protected:
    HeldControls() { Panel().setSize (600, 400); }
    // A failed ASSERT leaves a test before it reaches Enable, so the panel is enabled again here
    // whatever happened.
    ~HeldControls() override { Panel().setEnabled (true); }

    // The cast is unchecked: it holds only for controls created with a record from Record(), as
    // all controls in these tests are.
    RecordingEngine::RecordingControl& RecordOf (KxComponent& control)
    {
        return *static_cast<RecordingEngine::RecordingControl*> (control.moduleControl);
    }

    /** Disables the control itself or its panel. */
    void Disable (KxComponent& control, bool parent)
    {
        // Disabling the panel leaves the control's own flag alone. JUCE still reports the child as
        // disabled, because a component counts as enabled only when its parents are too.
        if (parent)
            Panel().setEnabled (false);
        else
            Host().SetControlEnabled (control.GetControlId(), false);
    }

    // Undoes both ways of disabling, so a caller need not remember which one it used.
    void Enable (KxComponent& control)
    {
        Panel().setEnabled (true);
        Host().SetControlEnabled (control.GetControlId(), true);
    }
};
}

TEST_F (HeldControls, AKnobOrSliderDisabledWhileDraggedEndsItsGestureAtTheReleaseAndTakesHostValuesAgain)
{
    // Knob and slider, each disabled directly and through the panel: four passes with the same
    // expectations.
    struct Case { bool slider; bool parent; };

    for (const auto& c : { Case { false, false }, Case { false, true }, Case { true, false }, Case { true, true } })
    {
        // Without this, an undo step left by an earlier pass would satisfy the canUndo check
        // below.
        Undo().clearUndoHistory();
        auto& record = Record (c.slider ? "fader" : "cutoff");
        const int id = c.slider ? Host().CreateSlider (&record, 1, 0.0, 1.0, 0.2, 0) : Host().CreateKnob (&record, 0.0, 1.0, 0.2);
        Host().SetControlSize (id, c.slider ? 20 : 40, c.slider ? 200 : 40);
        auto& control = *Find<KxValueControl> (id);
        auto& widget = *dynamic_cast<juce::Slider*> (control.GetComponent());
        control.SetAutomationIndex (0);
        // An optional, so that the ear can be destroyed by hand before the control instead of at
        // the end of the scope.
        std::optional<HostEar> listening;
        auto& ear = listening.emplace (control);

        // A drag 50 pixels upwards. The test needs only that the value leaves 0.2, since knob and
        // slider need not travel equally far.
        const juce::Point<float> press (10.0f, 150.0f), to (10.0f, 100.0f);
        widget.mouseDown (MouseAt (widget, press, left, press));
        widget.mouseDrag (MouseAt (widget, to, left, press));
        const double moved = control.GetValue();
        EXPECT_NE (moved, 0.2) << c.slider << c.parent;
        EXPECT_EQ (ear.begun, 1) << c.slider << c.parent;

        Disable (control, c.parent);
        // The release is at the last drag position, so any change of value would come from the
        // letting go itself.
        widget.mouseUp (MouseAt (widget, to, left, press));

        EXPECT_FALSE (control.IsMouseButtonHeld()) << c.slider << c.parent;
        EXPECT_EQ (ear.ended, 1) << "the host's gesture ends " << c.slider << c.parent;
        EXPECT_EQ (control.GetValue(), moved) << "the release changes nothing";
        EXPECT_TRUE (Undo().canUndo()) << "the drag so far is its undo step " << c.slider << c.parent;

        // 0.9 is neither the starting 0.2 nor expected from the drag, so reading it back shows
        // that the host's value got through.
        Host().SetControlValue (id, 0.9, false);
        EXPECT_EQ (control.GetValue(), 0.9) << "host-side values arrive again " << c.slider << c.parent;

        // Enabled again, the next press is a gesture of its own.
        Enable (control);
        // Press and release at one point, with no drag between: this alone must add one begin and
        // one end, taking both counts from 1 to 2.
        widget.mouseDown (MouseAt (widget, press, left, press));
        widget.mouseUp (MouseAt (widget, press, left, press));
        EXPECT_EQ (ear.begun, 2) << c.slider << c.parent;
        EXPECT_EQ (ear.ended, 2) << c.slider << c.parent;
        listening.reset(); // stops listening before the parameter goes with its control
        Host().DeleteControl (id);
    }
}

TEST_F (HeldControls, AButtonDisabledWhilePressedLetsGoForTheEngineAndTheHost)
{
    for (const bool parent : { false, true })
    {
        auto& record = Record ("play");
        const int id = Host().CreateButton (&record);
        Host().SetControlSize (id, 40, 20);
        auto& button = *Find<KxButton> (id);
        button.SetAutomationIndex (0);
        std::optional<HostEar> listening;
        auto& ear = listening.emplace (button);
        const juce::Point<float> at (10.0f, 10.0f);

        button.mouseDown (MouseAt (button, at, left, at));
        ASSERT_TRUE (button.IsPressed());
        // The list is cumulative: 1.0 for the press now, and 1.0, 0.0 once the release has been
        // reported. A repeated or lost report would change it.
        EXPECT_EQ (record.ReportedValues(), (std::vector<double> { 1.0 }));

        Disable (button, parent);
        button.mouseUp (MouseAt (button, at, left, at));

        EXPECT_FALSE (button.IsPressed()) << parent;
        EXPECT_EQ (button.GetValue(), 0.0) << parent;
        // JUCE keeps its own button state for drawing, so it is checked apart from IsPressed and
        // the value.
        EXPECT_EQ (button.getState(), juce::Button::buttonNormal) << parent;
        EXPECT_EQ (record.ReportedValues(), (std::vector<double> { 1.0, 0.0 })) << "the engine hears the press end " << parent;
        EXPECT_EQ (ear.begun, 1) << parent;
        EXPECT_EQ (ear.ended, 1) << parent;
        // Calling back() on an empty vector is undefined, so the test stops here if the host heard
        // nothing.
        ASSERT_FALSE (ear.values.empty());
        EXPECT_EQ (ear.values.back(), 0.0f) << parent;

        Enable (button);
        listening.reset(); // stops listening before the parameter goes with its control
        Host().DeleteControl (id);
    }
}

// The toggle switches at the press, while it is still enabled; a release after it was disabled
// finishes that press as an enabled release does, so the engine, the host and the preset agree
// with what the toggle shows.
TEST_F (HeldControls, AToggleDisabledWhilePressedKeepsTheSwitchOfItsPressAndTellsTheEngineAndTheHost)
{
    // The rows with disable false are the yardstick: an ordinary release must give the same
    // results as the disabled ones. The gestures column depends on the radio group alone, 0 for
    // group 0 and 1 for group 3.
    struct Case { int radioGroup; bool disable; bool parent; int gestures; };

    for (const auto& c : { Case { 0, false, false, 0 }, Case { 0, true, false, 0 }, Case { 0, true, true, 0 },
                           Case { 3, false, false, 1 }, Case { 3, true, false, 1 }, Case { 3, true, true, 1 } })
    {
        auto& record = Record ("mode");
        const int id = Host().CreateToggle (&record, false, c.radioGroup);
        Host().SetControlSize (id, 40, 20);
        auto& toggle = *Find<KxToggle> (id);
        toggle.SetAutomationIndex (0);
        std::optional<HostEar> listening;
        auto& ear = listening.emplace (toggle);
        const juce::Point<float> at (10.0f, 10.0f);
        // Built once and streamed into each check, so that a failure names its row.
        const auto where = ::testing::Message() << "group " << c.radioGroup << ", disabled " << c.disable << ", parent " << c.parent;

        toggle.mouseDown (MouseAt (toggle, at, left, at));
        // The state is already on before anything is disabled, so the later checks ask whether the
        // release keeps it.
        ASSERT_TRUE (toggle.getToggleState()) << where;

        if (c.disable)
            Disable (toggle, c.parent);

        toggle.mouseUp (MouseAt (toggle, at, left, at));

        EXPECT_FALSE (toggle.IsPressed()) << where;
        EXPECT_TRUE (toggle.getToggleState()) << where;
        EXPECT_EQ (toggle.getState(), juce::Button::buttonNormal) << where;
        EXPECT_EQ (toggle.GetValue(), 1.0) << where;
        // One entry in all: press and release together report the switch once, with no second 1.0
        // and no return to 0.0 as a button would give.
        EXPECT_EQ (record.ReportedValues(), (std::vector<double> { 1.0 })) << "the engine hears the switch once " << where;
        EXPECT_EQ (ear.begun, c.gestures) << where;
        EXPECT_EQ (ear.ended, c.gestures) << where;
        // Group 0 expects no gesture, yet the host must still have received the value.
        ASSERT_FALSE (ear.values.empty()) << where;
        EXPECT_EQ (ear.values.back(), 1.0f) << where;

        juce::ValueTree saved ("state");
        // The state is saved under the control's name, so the preset is checked through the
        // property "mode".
        toggle.SaveState (saved);
        EXPECT_TRUE ((bool) saved.getProperty ("mode")) << where;

        Enable (toggle);
        listening.reset(); // stops listening before the parameter goes with its control
        Host().DeleteControl (id);
    }
}
