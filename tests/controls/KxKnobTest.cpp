// The knob as the engine builds and drives it through the host, and as the user edits it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "controls/KxKnob.h"
#include "gui/GuiTestControls.h"
#include "gui/KxToolTip.h"
#include "gui/ResourceManager.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEAssignmentManager.h"

namespace KxKnobTests
{
using namespace ControlTest;

namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys leftCtrl (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// Converts degrees to radians, so 330 degrees is about 5.7596. The widget stores its angles as
// floats, so comparisons against this factor allow 1e-5 instead of asking for equality.
constexpr double degrees = 6.2831855 / 360.0;

// Fixture that builds each knob through the host, as the engine does, and pairs it with a
// recording control that journals what the engine is told. Tests then either call the host, acting
// as the engine, or pass mouse events straight to the knob, acting as the user, and compare the
// widget, the journal and the undo history.
class Knobs : public ControlFixture
{
protected:
    /** A knob made by the engine, 40 x 40. */
    KxKnob& MakeKnob (double min, double max, double def, const std::string& name = "cutoff")
    {
        // The record has to exist before the knob does, because its address is handed to the host
        // and becomes the knob's moduleControl. RecordOf relies on that link.
        auto& record = Record (name, name + " shown");
        const int id = Host().CreateKnob (&record, min, max, def);
        Host().SetControlSize (id, 40, 40);
        lastRecord = &record;
        // The result is dereferenced unchecked, so a refused creation would end the run here. Call
        // this on the message thread: from another thread CreateKnob returns 0 and no knob is
        // made.
        return *Find<KxKnob> (id);
    }

    // The cast holds for knobs from MakeKnob, whose moduleControl came from Record. Don't use it
    // on a knob constructed directly, which was not given a RecordingControl.
    RecordingEngine::RecordingControl& RecordOf (KxKnob& knob) { return *static_cast<RecordingEngine::RecordingControl*> (knob.moduleControl); }

    /** Press at y = 100, drag through the given heights, release at the last one. */
    static void Drag (KxKnob& knob, std::initializer_list<float> ys, juce::ModifierKeys button = left)
    {
        // The press point goes into every event as the place the button went down, so drag
        // distance is measured from there. Smaller y is higher on screen and raises the value. An
        // empty list gives a press and release in one spot, which is a plain click.
        const juce::Point<float> press (20.0f, 100.0f);
        auto at = press;
        knob.mouseDown (MouseAt (knob, press, button, press));

        for (const float y : ys)
        {
            at = { 20.0f, y };
            knob.mouseDrag (MouseAt (knob, at, button, press));
        }

        knob.mouseUp (MouseAt (knob, at, button, press));
    }

    // Refers to the latest knob's record, since each MakeKnob overwrites it. With several knobs
    // alive, use RecordOf instead.
    RecordingEngine::RecordingControl* lastRecord = nullptr;
};

}

// Adds nothing to the fixture. The separate suite name lets a gtest filter pick or leave out the
// thread tests.
class KnobThreads : public Knobs {};

//==============================================================================
TEST_F (Knobs, CreateRegistersANamedVisibleKnobAtTheRangesDefaultWithoutTellingTheEngine)
{
    // The default 0.25 is neither zero, the middle nor an end of the range, so a knob that fell
    // back to any of those would fail the value checks below.
    auto& knob = MakeKnob (-1.0, 1.0, 0.25, "pan");

    EXPECT_EQ (knob.GetName(), "pan");
    EXPECT_EQ (knob.getName(), "pan");
    EXPECT_EQ (knob.GetDisplayName(), "pan shown");
    EXPECT_EQ (knob.moduleControl, lastRecord);
    EXPECT_EQ (knob.getParentComponent(), &Panel());
    EXPECT_TRUE (knob.isVisible());
    EXPECT_EQ (knob.GetValue(), 0.25);
    EXPECT_EQ (knob.getMinimum(), -1.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.0);
    // The double-click target follows the creation default even though bHasDefaultValue is still
    // false. The two are separate pieces of state.
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 0.25);
    EXPECT_FALSE (knob.bHasDefaultValue) << "only the range operation sets the default";
    EXPECT_TRUE (lastRecord->ReportedValues().empty());
    EXPECT_EQ (knob.GetTypeName(), "knob");
}

TEST_F (Knobs, KnobOperationsOnAnotherKindOfControlOrAnUnknownIdDoNothing)
{
    // This control lives on the test's stack, so the panel must let go of it before the test
    // returns. That is what the UnregisterControl call at the end is for, and no fatal assertion
    // may be put in between.
    GuiTest::TestControl other (&core);
    Panel().RegisterControl (&other);
    auto& knob = MakeKnob (0.0, 10.0, 5.0);

    // Covers the two ways a lookup can miss: an id that belongs to a control of another kind, and
    // an id that belongs to nothing.
    for (const int id : { other.GetControlId(), knob.GetControlId() + 1000 })
    {
        Host().SetKnobRange (id, 0.0, 1.0, 0.5, true, 3);
        Host().SetKnobSkew (id, 3.0, false);
        Host().SetKnobSensitivity (id, 2.0);
        Host().SetKnobDialRing (id, "ring");
        Host().SetKnobDisplayValue (id, 0.5);
        // Zero is the answer for an id that is no knob. The real knob is set so that its own
        // answers, 0.5 and 5.0, can't be mistaken for it.
        EXPECT_EQ (Host().KnobValueToProportion (id, 5.0), 0.0) << id;
        EXPECT_EQ (Host().GetKnobProportion (id), 0.0) << id;
        EXPECT_EQ (Host().KnobProportionToValue (id, 0.5), 0.0) << id;
    }

    EXPECT_TRUE (other.applied.empty());
    EXPECT_EQ (other.getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
    EXPECT_EQ (Host().KnobValueToProportion (knob.GetControlId(), 5.0), 0.5) << "the knob itself answers";
    EXPECT_EQ (Host().GetKnobProportion (knob.GetControlId()), 0.5);
    EXPECT_EQ (Host().KnobProportionToValue (knob.GetControlId(), 0.5), 5.0);
    Panel().UnregisterControl (&other);
}

//==============================================================================
TEST_F (Knobs, RangeStepsGiveTheIntervalAndHostValuesSnapToStepsHalvesToEven)
{
    // With more than one step the interval is the range divided by steps - 1: 11 steps over 0 to
    // 10 give 1, and 3 give 5. A single step gives the whole range, 10, so just the two ends can
    // be reached. Zero or negative counts give 0, meaning no snapping.
    struct Case { int steps; double interval; double set; double expected; double startsAt; };
    // Halves go to the even step: 2.5 becomes 2 while 3.5 becomes 4, and with an interval of 5 the
    // value 7.5 is 1.5 steps, which rounds to 2 and gives 10. Values outside the range are
    // clamped, so -3 ends at 0 and 12 at 10.
    const Case cases[] = {
        { 11, 1.0, 3.6, 4.0, 2.0 },  { 11, 1.0, 2.5, 2.0, 2.0 },  { 11, 1.0, 3.5, 4.0, 2.0 },   { 11, 1.0, -3.0, 0.0, 2.0 },
        { 1, 10.0, 4.0, 0.0, 0.0 },  { 1, 10.0, 6.0, 10.0, 0.0 }, { 0, 0.0, 3.6, 3.6, 2.0 },    { -2, 0.0, 12.0, 10.0, 2.0 },
        { 3, 5.0, 7.5, 10.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        // Created with another maximum and another default, so the expected results can come from
        // nothing but the range operation that follows.
        auto& knob = MakeKnob (0.0, 5.0, 1.0);
        Host().SetKnobRange (knob.GetControlId(), 0.0, 10.0, 2.0, false, c.steps);
        EXPECT_EQ (knob.GetInterval(), c.interval) << c.steps;
        EXPECT_EQ (knob.GetValue(), c.startsAt) << "the range operation sets the default, on a step";
        EXPECT_TRUE (knob.bHasDefaultValue);
        // The default is kept as given, while the starting value is snapped. With 3 steps the
        // default stays 2.0, but the knob starts at 0, the nearest multiple of 5.
        EXPECT_EQ (knob.defaultValue, 2.0);

        Host().SetControlValue (knob.GetControlId(), c.set, false);
        EXPECT_EQ (knob.GetValue(), c.expected) << c.steps << " " << c.set;
        EXPECT_EQ (knob.getValue(), c.expected);
    }
}

TEST_F (Knobs, RotaryRangeAndSensitivityFollowTheEnginesDegreesAndPixels)
{
    auto& knob = MakeKnob (0.0, 1.0, 0.0);
    const int id = knob.GetControlId();

    struct Rotary { float start, end; double startDegrees, endDegrees; };

    // An end angle at or below the start gets a full turn added, so the arc always runs forwards:
    // 330 to 30 becomes 330 to 390, and equal angles of 45 become a complete circle, 45 to 405.
    for (const auto& c : { Rotary { 30, 330, 30, 330 }, Rotary { 330, 30, 330, 390 }, Rotary { 45, 45, 45, 405 } })
    {
        Host().SetKnobRotaryRange (id, c.start, c.end);
        const auto params = knob.getRotaryParameters();
        EXPECT_NEAR (params.startAngleRadians, c.startDegrees * degrees, 1e-5) << c.start << " " << c.end;
        EXPECT_NEAR (params.endAngleRadians, c.endDegrees * degrees, 1e-5) << c.start << " " << c.end;
        EXPECT_TRUE (params.stopAtEnd);
    }

    // One bad angle rejects the whole call. The valid 90 is dropped along with the NaN, so the 405
    // left by the last case above is still in place.
    Host().SetKnobRotaryRange (id, std::numeric_limits<float>::quiet_NaN(), 90.0f);
    EXPECT_NEAR (knob.getRotaryParameters().endAngleRadians, 405.0 * degrees, 1e-5) << "angles that are no number are ignored";

    EXPECT_EQ (knob.getMouseDragSensitivity(), 250) << "until the engine sets it";

    struct Sensitivity { double sensitivity; int pixels; };

    // The drag distance is 250 pixels divided by the sensitivity, held between 25 and 1000: 2.0
    // gives 125, 0.3 gives 833, 0.1 would give 2500 and stops at 1000, and 20 would give 12.5 and
    // stops at 25. Zero, negative and NaN sensitivities give 25. The value 1e-300 makes a quotient
    // far beyond an int, so the limit has to apply before the conversion.
    for (const auto& c : { Sensitivity { 2.0, 125 }, { 0.1, 1000 }, { 20.0, 25 }, { 0.0, 25 }, { -3.0, 25 }, { notANumber, 25 },
                           { 1e-300, 1000 }, { std::numeric_limits<double>::infinity(), 25 }, { 0.3, 833 } })
    {
        Host().SetKnobSensitivity (id, c.sensitivity);
        EXPECT_EQ (knob.getMouseDragSensitivity(), c.pixels) << c.sensitivity;
    }
}

TEST_F (Knobs, SkewChangesTheProportionMappingAndBadSkewsAreIgnored)
{
    auto& knob = MakeKnob (0.0, 100.0, 25.0);
    const int id = knob.GetControlId();

    // A skew of -1 marks a midpoint that must be refused.
    struct Case { double midpoint; double skew; };

    // The skew is log(0.5) / log(p), with p the midpoint's place in the range. For 25 in 0 to 100,
    // p is 0.25 and the skew is 0.5, since 0.25 to the power 0.5 is 0.5. At the ends log(p) is
    // infinite or zero, and beyond them the point is not in the range, so no usable skew exists.
    for (const auto& c : { Case { 50.0, 1.0 }, Case { 25.0, std::log (0.5) / std::log (0.25) }, Case { 0.0, -1.0 },
                           Case { 100.0, -1.0 }, Case { 150.0, -1.0 }, Case { notANumber, -1.0 } })
    {
        // Puts a known skew in place before each case, so a refused midpoint shows up as exactly
        // 0.7 and not as whatever the previous case left.
        Host().SetKnobSkew (id, 0.7, false);
        Host().SetKnobSkewFromMidpoint (id, c.midpoint);
        const double expected = c.skew > 0.0 ? c.skew : 0.7;
        EXPECT_NEAR (knob.getSkewFactor(), expected, 1e-12) << c.midpoint;
        EXPECT_FALSE (knob.isSymmetricSkew());
    }

    Host().SetKnobSkewFromMidpoint (id, 25.0);
    EXPECT_NEAR (Host().KnobValueToProportion (id, 25.0), 0.5, 1e-12);
    EXPECT_NEAR (Host().KnobProportionToValue (id, 0.5), 25.0, 1e-9);
    EXPECT_NEAR (Host().GetKnobProportion (id), 0.5, 1e-12);
    // Two mappings exist side by side. The host's conversions follow the skew and answer 25 for
    // 0.5, while the knob's own ProportionToValue ignores it and answers 50.
    EXPECT_NEAR (knob.ProportionToValue (0.5), 50.0, 1e-12) << "the control's own mapping is linear";

    for (const double bad : { 0.0, -2.0, notANumber, std::numeric_limits<double>::infinity() })
    {
        // The symmetric flag is passed as true together with a bad skew, to show that a refused
        // call takes over neither argument.
        Host().SetKnobSkew (id, bad, true);
        EXPECT_NEAR (Host().KnobValueToProportion (id, 25.0), 0.5, 1e-12) << bad;
        EXPECT_FALSE (knob.isSymmetricSkew()) << bad;
    }

    Host().SetKnobSkew (id, 2.0, true);
    EXPECT_EQ (knob.getSkewFactor(), 2.0);
    EXPECT_TRUE (knob.isSymmetricSkew());
}

TEST_F (Knobs, DegenerateRangesKeepAWorkingWidgetAtTheEnginesMinimum)
{
    struct Case { double min, max; };

    // Equal bounds, reversed bounds and an empty range at zero. None of them spans anything, so
    // the engine's minimum is the one value the knob may hold.
    for (const auto& c : { Case { 5.0, 5.0 }, Case { 5.0, 1.0 }, Case { 0.0, 0.0 } })
    {
        auto& knob = MakeKnob (0.0, 1.0, 0.5);
        const int id = knob.GetControlId();
        Host().SetKnobRange (id, c.min, c.max, 3.0, false, 11);

        // The widget gets a usable range of its own, while the engine's bounds are kept exactly as
        // sent, even when reversed. Code that needs the engine's view must read GetEngineMin and
        // GetEngineMax, not the slider's limits.
        EXPECT_LT (knob.getMinimum(), knob.getMaximum()) << c.min << " " << c.max;
        EXPECT_EQ (knob.GetEngineMin(), c.min);
        EXPECT_EQ (knob.GetEngineMax(), c.max);
        // The default of 3.0 loses to the minimum here, even though for the bounds 5 and 1 it lies
        // between them.
        EXPECT_EQ (knob.GetValue(), c.min);

        for (const double value : { c.min - 1.0, c.min + 0.5, 1e9 })
        {
            Host().SetControlValue (id, value, false);
            EXPECT_EQ (knob.GetValue(), c.min) << value;
        }

        Host().SetKnobSkewFromMidpoint (id, c.min);
        EXPECT_EQ (knob.getSkewFactor(), 1.0);
        EXPECT_EQ (Host().KnobValueToProportion (id, c.min), 0.0);
        // Conversions have to avoid dividing by the empty range. Value to proportion gives 0, and
        // each proportion maps back to the minimum.
        EXPECT_EQ (Host().KnobProportionToValue (id, 0.7), c.min);
        EXPECT_TRUE (std::isfinite (knob.GetNormalizedValue()));

        // The user cannot move it off the minimum, and the engine hears nothing of trying.
        RecordOf (knob).journal.Clear();
        Drag (knob, { 60.0f, 20.0f });
        EXPECT_EQ (knob.GetValue(), c.min);
        EXPECT_EQ (knob.getValue(), c.min);
        EXPECT_TRUE (RecordOf (knob).ReportedValues().empty());
    }

    // A bound that is no number leaves the range as it was.
    auto& knob = MakeKnob (0.0, 1.0, 0.5);
    Host().SetKnobRange (knob.GetControlId(), notANumber, 1.0, 0.0, false, 0);
    Host().SetKnobRange (knob.GetControlId(), 0.0, std::numeric_limits<double>::infinity(), 0.0, false, 0);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    // The default in the refused calls was 0.0, so an unchanged 0.5 shows that the value was left
    // alone as well as the limits.
    EXPECT_EQ (knob.GetValue(), 0.5);
}

TEST_F (Knobs, SettersFromAnotherThreadArriveOnTheMessageThreadWhileConversionsAnswerAtOnce)
{
    auto& knob = MakeKnob (0.0, 10.0, 5.0);
    const int id = knob.GetControlId();
    double proportion = -1.0;

    // The lambda writes to a local by reference and the result is read straight afterwards, so the
    // helper has to finish its thread before it returns.
    GuiTest::OnOtherThread ([&]
    {
        Host().SetKnobSensitivity (id, 2.0);
        Host().SetKnobRange (id, 0.0, 20.0, 4.0, false, 0);
        Host().SetKnobLinearSteps (id, true);
        // This runs after the range call on the same thread, yet still sees the old range, because
        // setters from here are queued while conversions read the current state. 5 in 0 to 10
        // gives 0.5; once the queue has run, 5 in 0 to 20 gives 0.25.
        proportion = Host().KnobValueToProportion (id, 5.0);
    });

    EXPECT_EQ (proportion, 0.5) << "answered from the range the knob has now";
    EXPECT_EQ (knob.getMouseDragSensitivity(), 250);
    EXPECT_EQ (knob.getMaximum(), 10.0);

    // Nothing queued is applied until the message thread gets to run, which is why the checks
    // above this line see the old settings and those below see the new.
    TestSupport::PumpMessages (20);
    EXPECT_EQ (knob.getMouseDragSensitivity(), 125);
    EXPECT_EQ (knob.getMaximum(), 20.0);
    EXPECT_EQ (knob.GetValue(), 4.0);
    EXPECT_TRUE (knob.HasLinearSteps());
    EXPECT_EQ (Host().KnobValueToProportion (id, 5.0), 0.25);
}

//==============================================================================
TEST_F (Knobs, HostSideValuesReachTheEngineAtOnceAndTheWidgetOnTheMessageThreadWithoutAnEcho)
{
    struct Case { bool workerThread; bool notifyEngine; };

    // Crosses the calling thread with whether the engine is told. The first decides when the
    // widget moves, the second how many calls the record sees, and neither may affect the other.
    for (const auto& c : { Case { false, true }, Case { false, false }, Case { true, true }, Case { true, false } })
    {
        auto& knob = MakeKnob (0.0, 1.0, 0.1);
        auto& record = RecordOf (knob);
        const auto set = [&] { knob.SetValueThreadSafe (0.6, true, c.notifyEngine, false); };

        if (c.workerThread)
            GuiTest::OnOtherThread (set);
        else
            set();

        // Read before Tick on purpose: the engine must already have been called by the time
        // SetValueThreadSafe returns, even from a worker thread.
        const auto calls = record.ValueCalls();
        ASSERT_EQ (calls.size(), c.notifyEngine ? 1u : 0u) << c.workerThread;

        if (c.notifyEngine)
        {
            // The first number is the value and the last is the flag that marks the first report
            // of a drag, which stays 0 for a value set from code. The two between match the ends
            // of this knob's range.
            EXPECT_EQ (calls[0].numbers, (std::vector<double> { 0.6, 0.0, 1.0, 0.0 }));
            EXPECT_EQ (calls[0].thread != std::this_thread::get_id(), c.workerThread) << "the engine hears on the caller's thread";
        }

        EXPECT_EQ (knob.getValue(), c.workerThread ? 0.1 : 0.6) << "another thread's value waits for the queue";
        GuiTest::Tick();
        EXPECT_EQ (knob.getValue(), 0.6);
        // Counted again after the widget has caught up. Were the late widget change reported too,
        // the engine would hear one value twice, or hear a value it was meant not to hear.
        EXPECT_EQ (record.ValueCalls().size(), c.notifyEngine ? 1u : 0u) << "the widget's change is not reported again";
    }
}

TEST_F (Knobs, TheEnginesOwnValueOperationMovesTheWidgetAndIsNotToldBack)
{
    auto& knob = MakeKnob (0.0, 10.0, 0.0);
    const int id = knob.GetControlId();

    Host().SetControlValue (id, 7.0, false);
    // Sent from another thread, so the widget stays at 7 until Tick. The earlier call came from
    // the message thread and took effect at once.
    GuiTest::OnOtherThread ([&] { Host().SetControlValue (id, 3.0, true); });
    EXPECT_EQ (knob.getValue(), 7.0);
    GuiTest::Tick();
    EXPECT_EQ (knob.getValue(), 3.0);
    EXPECT_TRUE (RecordOf (knob).ValueCalls().empty());

    // A value that is no number changes nothing.
    Host().SetControlValue (id, notANumber, false);
    knob.SetValue (notANumber, true, true, false);
    knob.SetNormalizedValue (notANumber, true, true, true);
    EXPECT_EQ (knob.getValue(), 3.0);
    EXPECT_TRUE (RecordOf (knob).ValueCalls().empty());

    // Held by the user, the knob drops what the engine sends.
    knob.mouseDown (MouseAt (knob, { 20, 20 }, left, { 20, 20 }));
    Host().SetControlValue (id, 9.0, false);
    EXPECT_EQ (knob.getValue(), 3.0);
    knob.mouseUp (MouseAt (knob, { 20, 20 }, left, { 20, 20 }));
    // Gives anything put aside during the press the chance to arrive. A deferred 9 would show up
    // in the check that follows.
    GuiTest::Tick();
    EXPECT_EQ (knob.getValue(), 3.0) << "dropped, not deferred";
}

TEST_F (Knobs, NormalisedValuesFollowTheSkewAndAnnounceOnlyWhenAsked)
{
    auto& knob = MakeKnob (0.0, 100.0, 0.0);
    // A midpoint of 25 in 0 to 100 gives a skew of 0.5, so the normalised value 0.5 below lands on
    // 25 and not on 50.
    Host().SetKnobSkewFromMidpoint (knob.GetControlId(), 25.0);
    int heard = 0;
    knob.onValueChange = [&] { ++heard; };

    knob.SetNormalizedValue (0.5, true, false, false);
    EXPECT_NEAR (knob.getValue(), 25.0, 1e-9);
    EXPECT_EQ (heard, 0) << "silently";

    knob.SetNormalizedValue (1.0, true, true, true);
    EXPECT_EQ (knob.getValue(), 100.0);
    EXPECT_EQ (heard, 1);
    // The value 25 is missing from the list because the first call didn't ask for the engine to be
    // told. The second call asks for both listener and engine, and still produces one report.
    EXPECT_EQ (RecordOf (knob).ReportedValues(), (std::vector<double> { 100.0 })) << "told once";
}

//==============================================================================
TEST_F (Knobs, ADragIsOneUndoStepThatUndoAndRedoApplyThroughTheEngine)
{
    auto& knob = MakeKnob (0.0, 1.0, 0.2, "drive");
    auto& record = RecordOf (knob);

    // 250 pixels are the full range: 125 up is half of it.
    Drag (knob, { 90.0f, 50.0f, -25.0f });
    EXPECT_DOUBLE_EQ (knob.GetValue(), 0.7);

    const auto calls = record.ValueCalls();
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].numbers[3], 1.0) << "the first report of the gesture says so";
    EXPECT_EQ (calls[1].numbers[3], 0.0);
    EXPECT_DOUBLE_EQ (calls[2].numbers[0], 0.7);

    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ (Undo().getUndoDescription(), "Set drive shown");
    EXPECT_DOUBLE_EQ (knob.GetValue(), 0.7) << "recording changed nothing";

    // Emptied so that the counts below cover nothing but the undo and the redo.
    record.journal.Clear();
    ASSERT_TRUE (Undo().undo());
    EXPECT_DOUBLE_EQ (knob.GetValue(), 0.2);
    ASSERT_EQ (record.ValueCalls().size(), 1u);
    // Undo goes through the same engine call as an edit, but with the gesture flag at 0, so the
    // engine doesn't take it for the start of a drag.
    EXPECT_EQ (record.ValueCalls()[0].numbers, (std::vector<double> { 0.2, 0.0, 1.0, 0.0 }));

    ASSERT_TRUE (Undo().redo());
    EXPECT_DOUBLE_EQ (knob.GetValue(), 0.7);
    EXPECT_EQ (record.ReportedValues().back(), knob.GetValue());
    EXPECT_EQ (record.ValueCalls().size(), 2u);
}

TEST_F (Knobs, GesturesRecordUndoOrMarkThePresetChangedOnlyWhenTheValueChanged)
{
    struct Case { bool addUndo; bool undoEnabled; bool moves; int steps; bool dirty; };
    // A changed value leaves exactly one trace: an undo step when both the preference and the knob
    // allow it, and otherwise the preset's dirty mark. A gesture that changes nothing leaves
    // neither.
    const Case cases[] = {
        { true, true, true, 1, false },
        { false, true, true, 0, true },
        { true, false, true, 0, true },
        { true, true, false, 0, false },
        { false, true, false, 0, false },
    };

    for (const auto& c : cases)
    {
        prefs->AddUndoForControls = c.addUndo;
        // The history and the dirty mark outlive a case, so both are reset before each one. The
        // knob is made afresh because undo may have been disabled on the previous one.
        Undo().clearUndoHistory();
        core.guiManager->SetDirty (false, false);

        auto& knob = MakeKnob (0.0, 1.0, 0.2);

        if (! c.undoEnabled)
            Host().DisableControlUndo (knob.GetControlId());

        // Dragging to 100 sends a move event at the press height: a complete gesture with no
        // travel. Dragging to 50 takes the value from 0.2 to 0.4.
        Drag (knob, { c.moves ? 50.0f : 100.0f });
        EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), c.steps) << c.addUndo << c.undoEnabled << c.moves;
        EXPECT_EQ (core.guiManager->IsDirty(), c.dirty) << c.addUndo << c.undoEnabled << c.moves;
    }
}

TEST_F (Knobs, GesturesNeverMergeAndAHeldKnobKeepsItsValueAgainstTheEngine)
{
    auto& knob = MakeKnob (0.0, 1.0, 0.0);
    Drag (knob, { 75.0f });
    Drag (knob, { 75.0f });
    EXPECT_DOUBLE_EQ (knob.GetValue(), 0.2);

    // Each drag of 25 pixels adds 0.1. The first undo has to stop at 0.1; if the two gestures had
    // been merged it would go straight back to 0.
    ASSERT_TRUE (Undo().undo());
    EXPECT_DOUBLE_EQ (knob.GetValue(), 0.1);
    ASSERT_TRUE (Undo().undo());
    EXPECT_DOUBLE_EQ (knob.GetValue(), 0.0);
}

TEST_F (Knobs, LinearStepsDragByTheKnobsOwnMappingAndWrapOneStepPastTheEnd)
{
    struct Case { double from; float up; double expected; };
    // Eleven steps over 250 pixels make one step 25 pixels. From 10, going 25 up is one full step
    // past the end and wraps to 0, while 24 up is 10.96 steps and stays at 10. Going 60 up is 12.4
    // steps; the two whole steps past the end land on 1. From 0 the same holds downwards, so 25
    // down wraps to 10 and 24 down stays at 0.
    const Case cases[] = {
        { 10.0, 25.0f, 0.0 }, { 10.0, 24.0f, 10.0 }, { 10.0, 60.0f, 1.0 }, { 0.0, -25.0f, 10.0 },
        { 0.0, -24.0f, 0.0 }, { 5.0, 50.0f, 7.0 },   { 5.0, -50.0f, 3.0 },
    };

    for (const auto& c : cases)
    {
        auto& knob = MakeKnob (0.0, 10.0, 0.0);
        // The range operation also sets the value to its default, so passing c.from there is what
        // places the knob at the start of the case.
        Host().SetKnobRange (knob.GetControlId(), 0.0, 10.0, c.from, false, 11);
        Host().SetKnobLinearSteps (knob.GetControlId(), true);

        Drag (knob, { 100.0f - c.up });
        EXPECT_EQ (knob.GetValue(), c.expected) << c.from << " up " << c.up;
    }
}

TEST_F (Knobs, ACtrlDragOfALinearSteppedKnobMovesTheWayThePointerGoes)
{
    // A 20-pixel move with ctrl held moves the position by about 0.106 (250 / 20 = 12 steps of
    // the velocity curve), from the value the previous move left.
    struct Case { std::vector<float> ys; double expected; };
    // From 5 the position is 0.5. One move up makes it about 0.606, which snaps to 6, and one move
    // down about 0.394, which snaps to 4. The second move starts from the snapped value: 0.6 +
    // 0.106 gives 7, and 0.4 - 0.106 gives 3.
    const Case cases[] = { { { 80.0f }, 6.0 }, { { 120.0f }, 4.0 }, { { 80.0f, 60.0f }, 7.0 }, { { 120.0f, 140.0f }, 3.0 } };

    for (const auto& c : cases)
    {
        auto& knob = MakeKnob (0.0, 10.0, 0.0);
        Host().SetKnobRange (knob.GetControlId(), 0.0, 10.0, 5.0, false, 11);
        Host().SetKnobLinearSteps (knob.GetControlId(), true);

        const juce::Point<float> press (20.0f, 100.0f);
        // The gesture is spelled out because the heights are held in a vector, which Drag's
        // initializer_list parameter can't take.
        knob.mouseDown (MouseAt (knob, press, leftCtrl, press));

        for (const float y : c.ys)
            knob.mouseDrag (MouseAt (knob, { 20.0f, y }, leftCtrl, press));

        knob.mouseUp (MouseAt (knob, { 20.0f, c.ys.back() }, leftCtrl, press));
        EXPECT_EQ (knob.GetValue(), c.expected) << c.ys.front() << " in " << c.ys.size() << " moves";
    }
}

TEST_F (Knobs, ASkewedSteppedKnobDraggedBelowItsBottomStaysANumberForTheEngineAndTheHost)
{
    // Below the bottom the position carries on unskewed, so one full step down still wraps.
    struct Case { double skew; bool symmetric; double from; float up; double expected; };
    // A negative position raised to a fractional power is NaN, so the skew can't be applied below
    // the bottom. Unskewed, 10 pixels down is 0.4 of a step and stays at 0, 25 is one step and
    // wraps to 10, and 60 is 2.4 steps and gives 9.
    const Case cases[] = {
        { 0.5, false, 0.0, -10.0f, 0.0 }, { 0.5, false, 0.0, -25.0f, 10.0 }, { 0.5, false, 0.0, -60.0f, 9.0 },
        { 2.5, false, 0.0, -10.0f, 0.0 }, { 0.5, false, 0.0, 10.0f, 2.0 },   { 0.5, true, 0.0, -60.0f, 10.0 },
    };

    for (const auto& c : cases)
    {
        auto& knob = MakeKnob (0.0, 10.0, 0.0);
        const int id = knob.GetControlId();
        Host().SetKnobRange (id, 0.0, 10.0, c.from, false, 11);
        Host().SetKnobSkew (id, c.skew, c.symmetric);
        Host().SetKnobLinearSteps (id, true);
        // The automation index is what gives the knob a parameter. Without one there would be no
        // host-side value to check during the drag.
        knob.SetAutomationIndex (0);
        ASSERT_NE (knob.GetAutoParameter(), nullptr);

        knob.mouseDown (MouseAt (knob, { 20.0f, 100.0f }, left, { 20.0f, 100.0f }));

        // Moves one pixel at a time so that each position on the way is tested, not just the last.
        // y counts down from 100, and for a downward case it is mirrored around 100: with up at
        // -10 the pointer visits 100 to 110.
        for (float y = 100.0f; y >= 100.0f - std::abs (c.up); y -= 1.0f)
        {
            const float at = c.up < 0.0f ? 200.0f - y : y;
            knob.mouseDrag (MouseAt (knob, { 20.0f, at }, left, { 20.0f, 100.0f }));
            ASSERT_TRUE (std::isfinite (knob.GetValue())) << c.skew << " up " << c.up << " at " << at;
            ASSERT_TRUE (std::isfinite (knob.GetAutoParameter()->getValue())) << c.skew << " up " << c.up << " at " << at;
        }

        knob.mouseUp (MouseAt (knob, { 20.0f, 100.0f - c.up }, left, { 20.0f, 100.0f }));
        EXPECT_EQ (knob.GetValue(), c.expected) << c.skew << (c.symmetric ? " symmetric" : "") << " up " << c.up;

        // Looks at the whole history of reports, since a NaN sent for a moment in mid-drag would
        // no longer be visible in the final value.
        for (const double heard : RecordOf (knob).ReportedValues())
            EXPECT_TRUE (std::isfinite (heard)) << c.skew << " up " << c.up;
    }
}

//==============================================================================
TEST_F (Knobs, TheWheelMovesTheKnobOnlyWhileTheSettingAllowsIt)
{
    struct Case { bool allowed; bool ctrl; bool moves; };

    for (const auto& c : { Case { false, false, false }, Case { true, false, true }, Case { true, true, true } })
    {
        prefs->bMouseWheelingOverControlsAdjustsValue = c.allowed;
        // The action count below is taken from the current transaction, so steps left by an
        // earlier case would be counted too.
        Undo().clearUndoHistory();
        auto& knob = MakeKnob (0.0, 1.0, 0.5);

        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 0.5f;
        const auto mods = c.ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();
        knob.mouseWheelMove (MouseAt (knob, { 20, 20 }, mods, { 20, 20 }), wheel);

        EXPECT_EQ (knob.GetValue() > 0.5, c.moves) << c.allowed << c.ctrl;
        EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), c.moves ? 1 : 0) << "each wheel step is a gesture";
    }

    // With ctrl the step is divided by the drag distance: finer than without.
    prefs->bMouseWheelingOverControlsAdjustsValue = true;
    auto& coarse = MakeKnob (0.0, 1.0, 0.5);
    auto& fine = MakeKnob (0.0, 1.0, 0.5);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    coarse.mouseWheelMove (MouseAt (coarse, { 20, 20 }, {}, { 20, 20 }), wheel);
    fine.mouseWheelMove (MouseAt (fine, { 20, 20 }, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), { 20, 20 }), wheel);
    // Both knobs start alike and get the same wheel movement. The ctrl step is divided by a drag
    // distance of 250, so a factor of 100 leaves room while still ruling out an ordinary step.
    EXPECT_LT (fine.GetValue() - 0.5, (coarse.GetValue() - 0.5) / 100.0);
}

TEST_F (Knobs, DoubleClickEditsTheValueOrResetsToTheDefaultAsAGesture)
{
    for (const bool edit : { true, false })
    {
        prefs->DoubleClickToEdit = edit;
        Undo().clearUndoHistory();
        auto& knob = MakeKnob (0.0, 1.0, 0.25);
        // Moves the knob off its default first, or a reset couldn't be told from doing nothing. A
        // host value isn't reported to the engine, so the list checked below holds just the reset.
        Host().SetControlValue (knob.GetControlId(), 0.75, false);

        // The last argument is the click count.
        knob.mouseDoubleClick (MouseAt (knob, { 20, 20 }, left, { 20, 20 }, 2));
        EXPECT_EQ (knob.GetValue(), edit ? 0.75 : 0.25) << edit;
        EXPECT_EQ (core.guiManager->GetToolTipManager().IsValueEditorOpen(), edit);
        EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), edit ? 0 : 1);
        EXPECT_EQ (RecordOf (knob).ReportedValues(), edit ? std::vector<double>() : std::vector<double> { 0.25 });
        // Closes the editor that the first pass opened. The second pass expects none to be open
        // and would otherwise fail on this one.
        core.guiManager->GetToolTipManager().HideAll();
    }
}

TEST_F (Knobs, ARightClickOpensTheMenuOnReleaseAndARightDragMovesTheKnob)
{
    // Built directly because the test needs a subclass that counts menus, which CreateKnob would
    // not make. Registration, parent, size and range, otherwise handled through the host, are
    // therefore set by hand.
    auto* knob = new MenuCounting<KxKnob> (&core);
    Panel().RegisterControl (knob);
    Panel().addAndMakeVisible (knob);
    knob->setSize (40, 40);
    knob->SetRange (0.0, 1.0, 0.5, false, 0);

    // No heights means press and release without a move. The menu waits for the release because
    // until then the press could still become a drag.
    Drag (*knob, {}, right);
    EXPECT_EQ (knob->menus, 1);
    EXPECT_EQ (knob->GetValue(), 0.5);
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 0);
    EXPECT_FALSE (Undo().canUndo());

    Drag (*knob, { 50.0f }, right);
    EXPECT_EQ (knob->menus, 1) << "a drag opens no menu";
    EXPECT_DOUBLE_EQ (knob->GetValue(), 0.7);
    EXPECT_TRUE (Undo().canUndo());
}

TEST_F (Knobs, AClickInLearnModeSelectsALearnableKnobInsteadOfMovingIt)
{
    auto& knob = MakeKnob (0.0, 1.0, 0.5, "learnable");
    auto& unindexed = MakeKnob (0.0, 1.0, 0.5, "unindexed");
    // Having an automation index is what makes a knob learnable. The second knob is deliberately
    // left without one.
    knob.SetAutomationIndex (0);
    core.mappingManager->SetLearnMode (true);

    Drag (knob, { 50.0f });
    EXPECT_EQ (knob.GetValue(), 0.5);
    // The click was spent on choosing the target, so the drag that came with it left no value
    // change and no undo step.
    EXPECT_EQ (core.mappingManager->GetLearnTargetName(), "learnable");
    EXPECT_EQ (RecordOf (knob).journal.Count ("MouseDown"), 0u) << "the engine did not ask for presses";
    EXPECT_FALSE (Undo().canUndo());

    Drag (unindexed, { 50.0f });
    EXPECT_DOUBLE_EQ (unindexed.GetValue(), 0.7) << "no automation index: not learnable, an ordinary edit";
    EXPECT_EQ (core.mappingManager->GetLearnTargetName(), "learnable");

    core.mappingManager->SetLearnMode (false);
    // The same knob and the same drag as before: once learn mode is off, the 50 pixels add 0.2
    // again.
    Drag (knob, { 50.0f });
    EXPECT_DOUBLE_EQ (knob.GetValue(), 0.7);
}

TEST_F (Knobs, MouseEventsReachTheEngineOnlyWhenItAskedAndAfterTheKnob)
{
    auto& knob = MakeKnob (0.0, 1.0, 0.5);
    auto& record = RecordOf (knob);
    Drag (knob, { 90.0f });
    EXPECT_TRUE (record.journal.Of ("MouseDown").empty());

    Host().SetControlInterceptsMouse (knob.GetControlId(), true);
    Drag (knob, { 90.0f });
    // Drag sends no exit, so one is passed by hand, at a point outside the 40 by 40 knob.
    knob.mouseExit (MouseAt (knob, { 50, 50 }, {}, { 50, 50 }));

    std::vector<std::string> mouse;

    for (const auto& call : record.journal.All())
        if (call.what.rfind ("Mouse", 0) == 0)
            mouse.push_back (call.what);

    EXPECT_EQ (mouse, (std::vector<std::string> { "MouseDown", "MouseMove", "MouseUp", "MouseExit" }));
    const auto all = record.journal.All();
    const auto drag = std::find_if (all.begin(), all.end(), [] (auto& c) { return c.what == "MouseMove"; });
    const auto value = std::find_if (all.begin(), all.end(), [] (auto& c) { return c.what == "SetValue"; });
    ASSERT_NE (value, all.end());
    EXPECT_LT (value, drag) << "the knob handles the drag before the engine hears of it";
}

//==============================================================================
TEST_F (Knobs, SavedStateIsTheValueUnderTheNameAndLoadingTellsTheEngine)
{
    auto& knob = MakeKnob (0.0, 10.0, 3.0, "res");
    juce::ValueTree pd ("pd");
    knob.SaveState (pd);
    EXPECT_EQ ((double) pd.getProperty ("res"), 3.0);

    pd.setProperty ("res", 8.0, nullptr);
    knob.LoadState (pd);
    EXPECT_EQ (knob.GetValue(), 8.0);
    // Loading tells the engine, unlike a value set through the host, so the engine ends up with
    // the restored value as well.
    EXPECT_EQ (RecordOf (knob).ReportedValues(), (std::vector<double> { 8.0 }));

    // With no property under the knob's name, LoadState leaves the value alone and doesn't fall
    // back to the default.
    knob.LoadState (juce::ValueTree ("pd"));
    EXPECT_EQ (knob.GetValue(), 8.0) << "a missing key is the panel's to fill";
}

TEST_F (Knobs, TheFrameCarriesAnglesProportionsAndTheImageState)
{
    auto& knob = MakeKnob (-1.0, 1.0, 0.5);
    const int id = knob.GetControlId();
    Host().SetKnobRotaryRange (id, 30.0f, 330.0f);
    Host().SetKnobDisplayValue (id, 5.0);
    EXPECT_EQ (knob.GetDisplayValue(), 1.0) << "kept inside the range";
    Host().SetKnobDisplayValue (id, -0.5);
    Host().SetKnobShowsOwnValue (id, false);
    Host().SetKnobLayerRotation (id, true, false, true);

    auto frame = knob.MakeFrame();
    EXPECT_NEAR (frame.startAngle, 30.0 * degrees, 1e-5);
    EXPECT_NEAR (frame.endAngle, 330.0 * degrees, 1e-5);
    // In the range -1 to 1 the value 0.5 lies at 1.5 / 2 = 0.75, and the display value -0.5 at 0.5
    // / 2 = 0.25. The two differ, so a frame that mixed them up would be caught.
    EXPECT_DOUBLE_EQ (frame.proportion, 0.75);
    EXPECT_DOUBLE_EQ (frame.displayProportion, 0.25);
    EXPECT_DOUBLE_EQ (frame.normalisedValue, 0.75);
    EXPECT_EQ (frame.imageState, 0);
    EXPECT_FALSE (knob.GetDrawing().showsOwnValue);
    EXPECT_TRUE (knob.GetDrawing().rotateBack);
    EXPECT_FALSE (knob.GetDrawing().rotateTop);

    Host().SetKnobRange (id, -1.0, 1.0, 0.0, true, 0);
    EXPECT_TRUE (knob.GetDrawing().panLike);

    Host().SetControlEnabled (id, false);
    EXPECT_EQ (knob.MakeFrame().imageState, 3);
}

TEST_F (Knobs, LearnAndMpeOverlaysPaintOverTheKnob)
{
    // No skin: the knob itself draws nothing, so the centre pixel is the overlays' alone.
    struct Case { bool learning; bool target; bool mpe; bool assigned; juce::uint32 colour; float alpha; };
    const Case cases[] = {
        { false, false, false, false, 0x00000000u, 0.0f },
        { true, true, false, false, 0xff0000ffu, 0.3f },
        { true, false, false, false, 0xff800080u, 0.3f },
        { false, false, true, false, 0xff33559du, 0.5f },
        { false, false, true, true, 0xffffe600u, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto& knob = MakeKnob (0.0, 1.0, 0.5, "painted");
        // The second knob serves as the learn target in the case where this knob is learnable but
        // not selected, which has its own colour.
        auto& other = MakeKnob (0.0, 1.0, 0.5, "other");
        knob.SetAutomationIndex (0);
        other.SetAutomationIndex (1);
        RecordOf (knob).mpeCapable = true;
        core.mappingManager->SetLearnMode (c.learning);

        if (c.learning)
            core.mappingManager->SetLearnTarget (c.target ? &knob : &other, false);

        // MPE mode needs the feature this product ships without; the MPE tab turns highlighting on.
        std::optional<TestSupport::ScopedMPEFeature> mpeOn;

        if (c.mpe)
            mpeOn.emplace();

        core.mpeManager->SetShowControls (c.mpe);

        if (c.assigned)
            core.mpeManager->AssignControl (knob, 1, 0, 0);

        // The image starts out fully transparent, so the alpha read back is the overlay's own. For
        // an opacity of 0.3 that is about 77 of 255.
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (image);
            knob.paint (g);
        }

        const auto pixel = image.getPixelAt (20, 12);
        const auto expected = juce::Colour (c.colour).withMultipliedAlpha (c.alpha);
        EXPECT_NEAR (pixel.getAlpha(), expected.getAlpha(), 2) << c.learning << c.target << c.mpe << c.assigned;

        // A pixel that nothing was painted on has no meaningful colour, so blue is compared just
        // where an overlay is expected.
        if (c.alpha > 0.0f)
            EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 3) << c.learning << c.target << c.mpe << c.assigned;

        // The managers are shared by all the cases. An assignment or mode left on would paint over
        // the next case's knob.
        core.mpeManager->RemoveAssignment (knob, false);
        core.mpeManager->SetShowControls (false);
        core.mappingManager->SetLearnMode (false);
    }
}

//==============================================================================
class KnobSkins : public Knobs
{
protected:
    void SetUp() override
    {
        // Registers this test as a user of the shared resource manager before anything is added.
        // TearDown releases the two resources first and then gives up the user, the reverse order.
        ResourceManager::AddUser();
        juce::ValueTree resources ("resources");
        resources.appendChild (GuiTest::ResourceChild (image, 1, GuiTest::PngBytes (4, 4)), nullptr);
        resources.appendChild (GuiTest::SkinResource (skin, { image }), nullptr);
        ResourceManager::AddModuleResources (resources);
        // Ties the name the engine uses to the skin's id for controls of type "knob", the same
        // word that GetTypeName returns.
        Panel().AddSkinLookup ("steel", skin.toString(), "knob");
    }

    void TearDown() override
    {
        for (const auto& id : { image, skin })
            ResourceManager::ReleaseResource (id);

        ResourceManager::RemoveUser();
    }

    // A default-constructed juce::Uuid is a new random id, so each test gets its own pair and
    // can't meet another's resources in the shared manager.
    const juce::Uuid image, skin;
};

TEST_F (KnobSkins, AHiddenKnobUnloadsItsSkinAndGetsItBackByNameWhenShown)
{
    for (const bool unloadWhenHidden : { true, false })
    {
        prefs->bUnloadSkinsWhenControlsAreHidden = unloadWhenHidden;
        auto& knob = MakeKnob (0.0, 1.0, 0.0);
        const int id = knob.GetControlId();

        Host().SetControlSkin (id, "steel");
        ASSERT_TRUE (knob.HasSkin());
        EXPECT_EQ (knob.GetSkin().GetId(), skin);

        Host().SetControlVisible (id, false);
        // Visibility decides whether the skin is loaded just when the preference is on. With it
        // off, the skin stays through hiding.
        EXPECT_EQ (knob.HasSkin(), ! unloadWhenHidden) << unloadWhenHidden;

        Host().SetControlVisible (id, true);
        EXPECT_TRUE (knob.HasSkin());
        EXPECT_EQ (knob.GetSkin().GetId(), skin);
        // The name outlives the unloading. It is what the knob uses to find the skin again when it
        // is shown.
        EXPECT_EQ (knob.GetCurrentSkinName(), "steel");

        // After this the reference made at the top of the pass must not be used.
        Host().DeleteControl (id);
    }
}

//==============================================================================
TEST_F (KnobThreads, AnEngineThreadDrivesKnobsWhileTheMessageThreadCreatesAndDeletesThem)
{
    // Starts at 0, the id CreateKnob returns when it makes nothing, so the engine thread's first
    // calls simply find no control.
    std::atomic<int> currentId { 0 };
    std::atomic<bool> running { true };
    std::atomic<long> answered { 0 };

    // The lambda holds references to the atomics above, so the thread must be joined before the
    // test returns. Keep fatal assertions out of the stretch up to the join: an early return would
    // destroy a joinable std::thread, which terminates the program.
    std::thread engine ([&]
    {
        while (running)
        {
            const int id = currentId.load();
            Host().SetKnobRange (id, 0.0, 10.0, 5.0, false, 11);
            Host().SetKnobSkew (id, 0.5, false);
            Host().SetKnobDisplayValue (id, 3.0);
            Host().SetKnobSensitivity (id, 2.0);
            Host().SetControlValue (id, 4.0, false);
            // The results don't matter, as the id may be stale or its range half-way through
            // changing. What counts is that each call returns.
            juce::ignoreUnused (Host().KnobValueToProportion (id, 7.0) + Host().GetKnobProportion (id)
                                + Host().KnobProportionToValue (id, 0.3));
            ++answered;
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        auto& record = Record ("k" + std::to_string (round));
        const int id = Host().CreateKnob (&record, 0.0, 1.0, 0.5);
        // Published right after creation, so the engine thread starts on the new knob while the
        // message thread is still pumping and ticking.
        currentId = id;
        TestSupport::PumpMessages (1);
        GuiTest::Tick();

        if (auto* knob = Find<KxKnob> (id))
        {
            knob->SetValueThreadSafe (0.25, true, true, false);
            juce::ignoreUnused (knob->GetNormalizedValue());
        }

        // currentId still holds this id, so the engine thread goes on calling a knob that is gone,
        // and setters queued earlier reach the message thread after the deletion.
        Host().DeleteControl (id);
        TestSupport::PumpMessages (1);
    }

    running = false;
    engine.join();
    // Runs what the engine thread queued before it stopped. These late messages must neither fail
    // nor bring a control back into the table checked below.
    TestSupport::PumpMessages (5);
    GuiTest::Tick();
    EXPECT_GT (answered.load(), 0);
    EXPECT_TRUE (Panel().CopyControlTable().isEmpty());
}

TEST_F (KnobThreads, AKnobIsCreatedOnTheMessageThreadOrUnderItsLockOnly)
{
    const auto before = Panel().CopyControlTable().size();
    // Starts at -1 so that a 0 afterwards shows the call was made and refused.
    int id = -1;
    GuiTest::OnOtherThread ([&] { id = Host().CreateKnob (&Record(), 0.0, 1.0, 0.5); });
    EXPECT_EQ (id, 0);
    EXPECT_EQ (Panel().CopyControlTable().size(), before);

    // Plug-in wrappers open instances on threads holding the message manager's lock; an engine
    // bound there builds its panel at once, settings included.
    auto& record = Record ("locked");
    std::atomic<bool> done { false };
    std::thread opener ([&]
    {
        // The lock is granted when the message thread gives way. While it is held, this thread
        // counts as the message thread, so the knob is created and its settings are applied
        // directly.
        const juce::MessageManagerLock lock;
        id = Host().CreateKnob (&record, 0.0, 10.0, 2.0);
        Host().SetControlAutomationIndex (id, 7);
        done = true;
    });

    // The dispatch loop has to keep running for the opener to get its lock. Joining first would
    // leave each thread waiting for the other.
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    opener.join();
    auto* knob = Find<KxKnob> (id);
    ASSERT_NE (knob, nullptr);
    EXPECT_DOUBLE_EQ (knob->getValue(), 2.0);
    EXPECT_EQ (knob->GetAutomationIndex(), 7) << "applied at once, not carried to the message thread";
}
}
