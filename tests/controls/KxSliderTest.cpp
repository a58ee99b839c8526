// The slider as the engine builds and drives it through the host, and as the user edits it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "controls/ControlOperations.h"
#include "controls/KxSlider.h"
#include "gui/GuiTestControls.h"
#include "gui/KxToolTip.h"

namespace KxSliderTests
{
using namespace ControlTest;

namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
// NaN fails every ordered comparison, so a check such as value <= 0 lets it pass. The tables below
// feed it in beside zero, negative and infinite numbers for that reason.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Sliders here are made and changed through Host() by control id, while user input is played by
// calling the mouse handlers directly. A RecordingControl stands behind each slider from
// MakeSlider, so a test can compare what the widget shows with what the engine was told.
class Sliders : public ControlFixture
{
protected:
    /** A slider made by the engine: vertical 20 x 200 or horizontal 200 x 20. */
    KxSlider& MakeSlider (int style, double min, double max, double def, int steps = 0, const std::string& name = "level")
    {
        // The display name differs from the name, which lets a test tell the two apart: the saved
        // state is found under "mix", while the undo description reads "Set volume shown".
        auto& record = Record (name, name + " shown");
        const int id = Host().CreateSlider (&record, (juce::uint8) style, min, max, def, steps);
        // Style 0 gets the wide shape and other numbers the tall one, so the unknown style 7 is
        // sized like the vertical slider it turns into.
        Host().SetControlSize (id, style == 0 ? 200 : 20, style == 0 ? 20 : 200);
        return *Find<KxSlider> (id);
    }

    static RecordingEngine::RecordingControl& RecordOf (KxSlider& slider)
    {
        // The cast holds because MakeSlider passes a RecordingControl to CreateSlider. A slider
        // constructed directly, as in the right-click test, is given no such record and must not
        // be passed here.
        return *static_cast<RecordingEngine::RecordingControl*> (slider.moduleControl);
    }

    /** Press at one point, drag through the others, release at the last one. */
    static void Drag (KxSlider& slider, juce::Point<float> press, std::initializer_list<juce::Point<float>> through,
                      juce::ModifierKeys button = left)
    {
        // The press point goes into every event as the place where the button went down, so the
        // distance dragged is measured from there. With an empty list the release happens at the
        // press point too, which makes a plain click.
        auto at = press;
        slider.mouseDown (MouseAt (slider, press, button, press));

        for (const auto point : through)
        {
            at = point;
            slider.mouseDrag (MouseAt (slider, at, button, press));
        }

        slider.mouseUp (MouseAt (slider, at, button, press));
    }
};

}

// The empty subclass gives the threading test a suite name of its own, so a gtest filter can run
// it or leave it out separately. The fixture behaves the same.
class SliderThreads : public Sliders {};

//==============================================================================
TEST_F (Sliders, CreateGivesANamedSliderOfTheStyleAtItsDefault)
{
    // Style 0 gives the horizontal slider, while 1 and 7 both give the vertical one: a number
    // outside the two known styles is accepted, not refused.
    struct Case { int style; const char* typeName; bool vertical; };

    for (const auto& c : { Case { 1, "vert-slider", true }, Case { 0, "horiz-slider", false }, Case { 7, "vert-slider", true } })
    {
        auto& slider = MakeSlider (c.style, 0.0, 1.0, 0.5, 0, "fader");

        EXPECT_EQ (slider.GetTypeName(), c.typeName) << c.style;
        EXPECT_EQ (slider.IsVertical(), c.vertical);
        EXPECT_EQ (slider.getSliderStyle(), c.vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
        EXPECT_EQ (slider.GetValue(), 0.5);
        EXPECT_EQ (slider.getInterval(), 0.0) << "continuous";
        EXPECT_EQ (slider.GetName(), "fader");
        EXPECT_EQ (slider.GetDisplayName(), "fader shown");
        EXPECT_EQ (slider.getParentComponent(), &Panel());
        EXPECT_TRUE (slider.isVisible());
        EXPECT_TRUE (slider.bHasDefaultValue);
        EXPECT_EQ (slider.defaultValue, 0.5);
        EXPECT_EQ (slider.getDoubleClickReturnValue(), 0.5);
        EXPECT_TRUE (slider.bMappable);
        // The slider already stands at 0.5 here, yet nothing was reported: the engine does not
        // hear back the default that it passed in itself.
        EXPECT_TRUE (RecordOf (slider).ReportedValues().empty());
    }
}

TEST_F (Sliders, SliderOperationsOnAnotherKindOfControlOrAnUnknownIdDoNothing)
{
    // This control lives on the stack and is registered by address, so it has to be unregistered
    // at the end of the test, before it goes out of scope.
    GuiTest::TestControl other (&core);
    Panel().RegisterControl (&other);
    auto& slider = MakeSlider (1, 0.0, 10.0, 5.0);

    // The first id names a real control of the wrong kind, the second one that was not handed out.
    // Both must end in the same way: setters change nothing and queries answer 0.
    for (const int id : { other.GetControlId(), slider.GetControlId() + 1000 })
    {
        Host().SetSliderRange (id, 0.0, 1.0, 0.5, 3);
        Host().SetSliderSkew (id, 3.0, false);
        Host().SetSliderSensitivity (id, 2.0);
        Host().SetSliderHandleSize (id, 5, 5);
        Host().SetSliderHitPathEnabled (id, true);
        EXPECT_EQ (Host().SliderValueToProportion (id, 5.0), 0.0) << id;
        EXPECT_EQ (Host().GetSliderProportion (id), 0.0) << id;
        EXPECT_EQ (Host().SliderProportionToValue (id, 0.5), 0.0) << id;
    }

    EXPECT_TRUE (other.applied.empty());
    // 5 lies halfway in 0 to 10. The answer 0.5 also shows that the range of 0 to 1 and the skew
    // of 3 sent to the other ids did not land on this slider.
    EXPECT_EQ (Host().SliderValueToProportion (slider.GetControlId(), 5.0), 0.5) << "the slider itself answers";
    EXPECT_EQ (Host().GetSliderProportion (slider.GetControlId()), 0.5);
    EXPECT_EQ (Host().SliderProportionToValue (slider.GetControlId(), 0.5), 5.0);
    Panel().UnregisterControl (&other);
}

//==============================================================================
TEST_F (Sliders, StepsGiveTheIntervalAndTheEngineHearsValuesOnTheStepGrid)
{
    // Steps count positions, not gaps: 5 positions over 0 to 100 lie 100 / 4 = 25 apart, and 3 lie
    // 50 apart. A single step gives the whole range as interval instead of dividing by zero, and 0
    // or a negative count means continuous.
    struct Case { int steps; double interval; double set; double shown; double sent; };
    // Values halfway between two positions go up, so 62.5 becomes 75 and 37.5 becomes 50, while 60
    // falls back to 50. Values outside the range are brought to its ends: 140 gives 100 and,
    // without steps, -5 gives 0.
    const Case cases[] = {
        { 5, 25.0, 60.0, 50.0, 50.0 },  { 5, 25.0, 62.5, 75.0, 75.0 },   { 5, 25.0, 37.5, 50.0, 50.0 },
        { 5, 25.0, 140.0, 100.0, 100.0 }, { 1, 100.0, 49.0, 0.0, 0.0 },  { 1, 100.0, 50.0, 100.0, 100.0 },
        { 0, 0.0, 33.3, 33.3, 33.3 },   { -4, 0.0, -5.0, 0.0, 0.0 },     { 3, 50.0, 74.0, 50.0, 50.0 },
    };

    for (const auto& c : cases)
    {
        auto& slider = MakeSlider (1, 0.0, 1.0, 0.0);
        Host().SetSliderRange (slider.GetControlId(), 0.0, 100.0, 0.0, c.steps);
        EXPECT_EQ (slider.GetEngineInterval(), c.interval) << c.steps;
        EXPECT_EQ (slider.getInterval(), c.interval) << c.steps;

        // The value goes in off the grid. The single entry expected in the record shows that
        // snapping comes before the report: a raw 60 followed by a corrected 50 would fail.
        slider.SetValue (c.set, true, true, false);
        EXPECT_DOUBLE_EQ (slider.getValue(), c.shown) << c.steps << " " << c.set;
        EXPECT_EQ (RecordOf (slider).ReportedValues(), (std::vector<double> { c.sent })) << c.steps << " " << c.set
                                                                                         << ": told once, on the grid";
    }
}

TEST_F (Sliders, TheDragDistanceForTheFullRangeFollowsTheSlidersLengthWithinLimits)
{
    struct Case { int style; int width, height; double factor; int pixels; };
    // The distance is length times factor, held between 25 and 1000 pixels. The length is the
    // height for a vertical slider and the width for a horizontal one: 120 * 2 = 240, 120 * 0.1 =
    // 12 becomes 25, and 800 * 2 = 1600 becomes 1000. Zero, negative and NaN factors end at the
    // lower limit.
    const Case cases[] = {
        { 1, 20, 120, 2.0, 240 }, { 1, 20, 120, 0.1, 25 },  { 0, 800, 20, 2.0, 1000 }, { 0, 300, 20, 0.5, 150 },
        { 1, 300, 120, 1.0, 120 }, { 0, 100, 20, 0.0, 25 }, { 0, 100, 20, -2.0, 25 },   { 0, 100, 20, notANumber, 25 },
        { 0, 100, 20, 1e300, 1000 },
    };

    for (const auto& c : cases)
    {
        auto& slider = MakeSlider (c.style, 0.0, 1.0, 0.0);
        EXPECT_EQ (slider.getMouseDragSensitivity(), 250) << "until the engine sets it";
        // The row's size is set before the factor, so the expected pixels follow from that size
        // and not from the 200 pixels that MakeSlider gave.
        Host().SetControlSize (slider.GetControlId(), c.width, c.height);
        Host().SetSliderSensitivity (slider.GetControlId(), c.factor);
        EXPECT_EQ (slider.getMouseDragSensitivity(), c.pixels) << c.style << " " << c.factor;
    }
}

TEST_F (Sliders, ARelativeDragCoversTheFullRangeOverTheDragDistance)
{
    // The change is the pixels moved divided by the drag distance, cut to the range. 60 / 240 and
    // 30 / 120 both give 0.25, 5 / 25 gives 0.2, 30 / 25 = 1.2 stops at 1, and moving 24 pixels
    // down from the minimum stays at 0.
    struct Case { double factor; float up; double expected; };
    // A vertical slider 120 pixels high: factor 2 gives 240 pixels, 0.1 the floor of 25.
    const Case cases[] = { { 2.0, 60.0f, 0.25 }, { 2.0, -24.0f, 0.0 }, { 0.1, 5.0f, 0.2 }, { 0.1, 30.0f, 1.0 }, { 1.0, 30.0f, 0.25 } };

    for (const auto& c : cases)
    {
        auto& slider = MakeSlider (1, 0.0, 1.0, 0.0);
        const int id = slider.GetControlId();
        Host().SetControlSize (id, 20, 120);
        Host().SetSliderSensitivity (id, c.factor);
        // With a relative drag the press itself does not pull the value to the mouse. The slider
        // starts from 0, so the expected results depend on the distance alone and not on where the
        // press lands.
        Host().SetSliderRelativeDrag (id, true);

        // Screen y grows downwards, so moving up means subtracting from the y of the press.
        Drag (slider, { 10.0f, 100.0f }, { { 10.0f, 100.0f - c.up } });
        EXPECT_NEAR (slider.GetValue(), c.expected, 1e-9) << c.factor << " up " << c.up;
    }
}

TEST_F (Sliders, SkewChangesTheConversionsAndBadSkewsAreIgnored)
{
    auto& slider = MakeSlider (0, 0.0, 100.0, 25.0);
    const int id = slider.GetControlId();

    // A skew of -1 marks a midpoint that must be refused, namely one on an end of the range,
    // outside it, or NaN. Accepted midpoints give log(0.5) / log(proportion), so 50 gives 1 and 25
    // gives 0.5.
    struct Case { double midpoint; double skew; };

    for (const auto& c : { Case { 50.0, 1.0 }, Case { 25.0, std::log (0.5) / std::log (0.25) }, Case { 0.0, -1.0 },
                           Case { 100.0, -1.0 }, Case { -5.0, -1.0 }, Case { notANumber, -1.0 } })
    {
        // Each row starts again from a symmetric skew of 0.7. A refused midpoint must leave both
        // the factor and the symmetric flag alone, while an accepted one replaces the factor and
        // clears the flag.
        Host().SetSliderSkew (id, 0.7, true);
        Host().SetSliderSkewFromMidpoint (id, c.midpoint);
        EXPECT_NEAR (slider.getSkewFactor(), c.skew > 0.0 ? c.skew : 0.7, 1e-12) << c.midpoint;
        EXPECT_EQ (slider.isSymmetricSkew(), c.skew < 0.0) << c.midpoint;
    }

    Host().SetSliderSkewFromMidpoint (id, 25.0);
    // With a skew of 0.5 the value 25 maps to 0.25 ^ 0.5 = 0.5, and the way back squares 0.5 to
    // reach 25 again. The slider also stands at 25 by default, hence the same 0.5 from
    // GetSliderProportion.
    EXPECT_NEAR (Host().SliderValueToProportion (id, 25.0), 0.5, 1e-12);
    EXPECT_NEAR (Host().SliderProportionToValue (id, 0.5), 25.0, 1e-9);
    EXPECT_NEAR (Host().GetSliderProportion (id), 0.5, 1e-12);
    EXPECT_NEAR (slider.ProportionToValue (0.5), 50.0, 1e-12) << "the control's own mapping is linear";

    for (const double bad : { 0.0, -2.0, notANumber, std::numeric_limits<double>::infinity() })
    {
        // The call asks for a symmetric skew as well. If the flag were taken while the factor was
        // refused, 25 would map to about 0.146 by JUCE's symmetric formula, so the 0.5 below
        // covers both arguments.
        Host().SetSliderSkew (id, bad, true);
        EXPECT_NEAR (Host().SliderValueToProportion (id, 25.0), 0.5, 1e-12) << bad;
    }
}

TEST_F (Sliders, DegenerateRangesKeepAWorkingWidgetAtTheEnginesMinimum)
{
    // Equal bounds, a maximum below the minimum, and a range that sits at zero. Each leaves the
    // engine with one possible value, the minimum, although the widget needs a range with some
    // length.
    struct Case { double min, max; };

    for (const auto& c : { Case { 5.0, 5.0 }, Case { 5.0, 1.0 }, Case { 0.0, 0.0 } })
    {
        auto& slider = MakeSlider (1, 0.0, 1.0, 0.5);
        const int id = slider.GetControlId();
        Host().SetSliderRange (id, c.min, c.max, 3.0, 11);

        // Two ranges are kept apart here: the widget's own has a real length, and the engine's has
        // shrunk to one point. Code that reads getMaximum() therefore does not get the engine's
        // limit for such a slider.
        EXPECT_LT (slider.getMinimum(), slider.getMaximum()) << c.min << " " << c.max;
        EXPECT_EQ (slider.GetEngineMin(), c.min);
        EXPECT_EQ (slider.GetEngineMax(), c.min) << "the maximum is at least the minimum";
        EXPECT_EQ (slider.GetValue(), c.min);

        // The middle value tests a number just above the minimum, where the widget has room
        // although the engine has none. It must be brought back to the minimum like the ones far
        // outside.
        for (const double value : { c.min - 1.0, c.min + 0.5, 1e9 })
        {
            slider.SetValue (value, true, false, false);
            EXPECT_EQ (slider.GetValue(), c.min) << value;
        }

        Host().SetSliderSkewFromMidpoint (id, c.min);
        EXPECT_EQ (slider.getSkewFactor(), 1.0);
        EXPECT_EQ (Host().SliderValueToProportion (id, c.min), 0.0);
        EXPECT_EQ (Host().SliderProportionToValue (id, 0.7), c.min);
        // Dividing by the engine's range of zero length would give NaN or infinity.
        EXPECT_TRUE (std::isfinite (slider.GetNormalizedValue()));

        // The user cannot move it off the minimum, and the engine hears nothing of trying.
        RecordOf (slider).journal.Clear();
        Drag (slider, { 10.0f, 150.0f }, { { 10.0f, 100.0f }, { 10.0f, 10.0f } });
        EXPECT_EQ (slider.getValue(), c.min);
        EXPECT_TRUE (RecordOf (slider).ReportedValues().empty());
    }

    auto& slider = MakeSlider (1, 0.0, 1.0, 0.5);
    // Both calls also carry a default of 0. The value staying at 0.5 shows that a refused range
    // drops the whole call and not just the bad bound.
    Host().SetSliderRange (slider.GetControlId(), notANumber, 1.0, 0.0, 0);
    Host().SetSliderRange (slider.GetControlId(), 0.0, std::numeric_limits<double>::infinity(), 0.0, 0);
    EXPECT_EQ (slider.getMaximum(), 1.0) << "a bound that is no number leaves the range as it was";
    EXPECT_EQ (slider.GetValue(), 0.5);
}

//==============================================================================
TEST_F (Sliders, ADragIsOneUndoStepNamedAfterTheSliderThatUndoAppliesThroughTheEngine)
{
    auto& slider = MakeSlider (1, 0.0, 1.0, 0.2, 0, "volume");
    auto& record = RecordOf (slider);

    // The y values fall from 150 to 60, so the drag goes upwards and must raise the value.
    Drag (slider, { 10.0f, 150.0f }, { { 10.0f, 120.0f }, { 10.0f, 60.0f } });
    const double moved = slider.GetValue();
    EXPECT_GT (moved, 0.2) << "up is more";

    const auto calls = record.ValueCalls();
    ASSERT_GE (calls.size(), 2u);
    // Entry 0 of a recorded call is the value, and entry 3 is 1 for the first report of a gesture
    // and 0 for the next. That is how the engine tells a new gesture from more of the same one.
    EXPECT_EQ (calls[0].numbers[3], 1.0) << "the first report of the gesture says so";
    EXPECT_EQ (calls[1].numbers[3], 0.0);
    EXPECT_EQ (calls.back().numbers[0], moved);
    // Several reports went out during the drag, but they must join into one undo action, or the
    // user would have to step back through each mouse move.
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ (Undo().getUndoDescription(), "Set volume shown");

    // The journal is emptied so that the count after undo() holds just the call made by undo,
    // which must reach the engine and not merely move the widget.
    record.journal.Clear();
    ASSERT_TRUE (Undo().undo());
    EXPECT_DOUBLE_EQ (slider.GetValue(), 0.2);
    EXPECT_EQ (record.ValueCalls().size(), 1u);
    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (slider.GetValue(), moved);
    EXPECT_EQ (record.ReportedValues().back(), moved);
}

TEST_F (Sliders, ARightClickNeitherMovesNorRecordsAndItsReleaseOpensTheMenu)
{
    // Built by hand because the test needs the subclass that counts menus. Registering, showing,
    // sizing, style and range are therefore done here one by one instead of through MakeSlider.
    auto* slider = new MenuCounting<KxSlider> (&core);
    Panel().RegisterControl (slider);
    Panel().addAndMakeVisible (slider);
    slider->setSize (20, 200);
    slider->SetStyle (1);
    slider->SetRange (0.0, 1.0, 0.5, 0);

    // No points to drag through, so this is a press and release in one place: the value must stay
    // although the press is far from the handle.
    Drag (*slider, { 10.0f, 10.0f }, {}, right);
    EXPECT_EQ (slider->menus, 1);
    EXPECT_EQ (slider->GetValue(), 0.5);
    EXPECT_FALSE (Undo().canUndo());

    Drag (*slider, { 10.0f, 150.0f }, { { 10.0f, 20.0f } }, right);
    EXPECT_EQ (slider->GetValue(), 0.5) << "only the left button moves the slider";
    EXPECT_FALSE (Undo().canUndo());
    EXPECT_FALSE (slider->IsMouseButtonHeld());
}

TEST_F (Sliders, DoubleClickOpensTheEditorOnlyForAnAutomatedSliderAndElseResets)
{
    // An index of 0 counts as automated and -1 does not. The editor needs both the preference and
    // an index of at least 0; if either is lacking, the double click goes back to the default.
    struct Case { bool editPref; int automationIndex; bool editor; };

    for (const auto& c : { Case { true, -1, false }, Case { true, 0, true }, Case { true, 4, true }, Case { false, 0, false } })
    {
        prefs->DoubleClickToEdit = c.editPref;
        Undo().clearUndoHistory();
        auto& slider = MakeSlider (1, 0.0, 1.0, 0.25);
        slider.SetAutomationIndex (c.automationIndex);
        // This moves the slider off its default without telling the engine, so a reset to 0.25 can
        // be seen and is the one value expected in the record.
        slider.SetValue (0.75, true, false, false);

        slider.mouseDoubleClick (MouseAt (slider, { 10, 10 }, left, { 10, 10 }, 2));
        EXPECT_EQ (core.guiManager->GetToolTipManager().IsValueEditorOpen(), c.editor) << c.editPref << " " << c.automationIndex;
        EXPECT_EQ (slider.GetValue(), c.editor ? 0.75 : 0.25);
        EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), c.editor ? 0 : 1) << "the reset is a gesture of its own";
        EXPECT_EQ (RecordOf (slider).ReportedValues(), c.editor ? std::vector<double>() : std::vector<double> { 0.25 });
        // The tooltip manager is shared between the rows, so an editor left open would be counted
        // for the next one.
        core.guiManager->GetToolTipManager().HideAll();
    }
}

TEST_F (Sliders, TheWheelMovesTheSliderOnlyWhileTheSettingAllowsIt)
{
    for (const bool allowed : { false, true })
    {
        prefs->bMouseWheelingOverControlsAdjustsValue = allowed;
        Undo().clearUndoHistory();
        auto& slider = MakeSlider (1, 0.0, 1.0, 0.5);
        // The braces zero every field, so the wheel is neither reversed nor inertial and the
        // vertical delta alone decides the direction.
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 0.5f;
        slider.mouseWheelMove (MouseAt (slider, { 10, 10 }, {}, { 10, 10 }), wheel);
        EXPECT_EQ (slider.GetValue() > 0.5, allowed) << allowed;
        EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), allowed ? 1 : 0);
        EXPECT_EQ (RecordOf (slider).ReportedValues().empty(), ! allowed);
    }
}

TEST_F (Sliders, ADisabledSliderIgnoresTheMouseAndNormalisedValuesFromTheHost)
{
    auto& slider = MakeSlider (1, 0.0, 1.0, 0.5);
    const int id = slider.GetControlId();
    Host().SetControlEnabled (id, false);

    slider.SetNormalizedValue (0.9, true, true, true);
    // The call comes from another thread, and Tick follows before the checks, so a value that was
    // merely queued would have had its chance to land on the disabled slider.
    GuiTest::OnOtherThread ([&] { slider.SetNormalizedValueThreadSafe (0.1, true, true, true); });
    GuiTest::Tick();
    Drag (slider, { 10.0f, 150.0f }, { { 10.0f, 20.0f } });
    EXPECT_EQ (slider.GetValue(), 0.5);
    EXPECT_TRUE (RecordOf (slider).ReportedValues().empty());
    EXPECT_EQ (slider.MakeFrame().imageState, 3);

    // A disabled parent counts as well; enabled again, the same calls land.
    Host().SetControlEnabled (id, true);
    // JUCE reports a component as enabled only if its parents are too. The slider's own flag is on
    // at this point, so the refusal comes from the panel.
    Panel().setEnabled (false);
    slider.SetNormalizedValue (0.9, true, true, true);
    EXPECT_EQ (slider.GetValue(), 0.5);
    Panel().setEnabled (true);
    slider.SetNormalizedValue (0.9, true, true, true);
    EXPECT_DOUBLE_EQ (slider.GetValue(), 0.9);
    // Four attempts to set a value and one drag came before, yet the record holds one entry: those
    // made while disabled were dropped, not kept for later.
    EXPECT_EQ (RecordOf (slider).ReportedValues(), (std::vector<double> { 0.9 }));
}

TEST_F (Sliders, AHeldSliderDropsHostValuesAndHostValuesAreNotEchoed)
{
    auto& slider = MakeSlider (1, 0.0, 10.0, 2.0);
    auto& record = RecordOf (slider);

    slider.mouseDown (MouseAt (slider, { 10, 100 }, left, { 10, 100 }));
    // Read after the press, since a slider that snaps to the mouse may move on the press itself.
    // What counts is that host values do not change it from here on.
    const double held = slider.GetValue();
    record.journal.Clear();
    slider.SetValue (9.0, true, true, false);
    slider.SetNormalizedValue (0.1, true, true, true);
    EXPECT_EQ (slider.GetValue(), held);
    EXPECT_TRUE (record.ValueCalls().empty());
    slider.mouseUp (MouseAt (slider, { 10, 100 }, left, { 10, 100 }));

    Host().SetControlValue (slider.GetControlId(), 7.0, false);
    EXPECT_EQ (slider.GetValue(), 7.0);
    EXPECT_TRUE (record.ValueCalls().empty()) << "the engine's own value is not told back";

    int heard = 0;
    slider.onValueChange = [&] { ++heard; };
    slider.SetNormalizedValue (0.5, true, false, false);
    EXPECT_EQ (slider.GetValue(), 5.0);
    EXPECT_EQ (heard, 0) << "silently";
    slider.SetNormalizedValue (1.0, true, true, true);
    EXPECT_EQ (heard, 1);
    // The engine heard neither its own 7 nor the silent 5, and the release without movement added
    // nothing.
    EXPECT_EQ (record.ReportedValues(), (std::vector<double> { 10.0 })) << "told once";
}

TEST_F (Sliders, HoverPicksTheHoverImagesAndLeavingReachesTheEngineWhenItAsked)
{
    auto& slider = MakeSlider (1, 0.0, 1.0, 0.5);
    const int id = slider.GetControlId();
    auto& record = RecordOf (slider);
    const auto at = MouseAt (slider, { 10, 10 }, {}, { 10, 10 });

    slider.mouseEnter (at);
    EXPECT_TRUE (slider.IsHovered());
    EXPECT_EQ (slider.MakeFrame().imageState, 1);
    slider.mouseExit (at);
    EXPECT_FALSE (slider.IsHovered());
    EXPECT_EQ (slider.MakeFrame().imageState, 0);
    EXPECT_EQ (record.journal.Count ("MouseExit"), 0u) << "the engine did not ask for mouse events";

    Host().SetControlInterceptsMouse (id, true);
    slider.mouseEnter (at);
    slider.mouseExit (at);
    EXPECT_EQ (record.journal.Count ("MouseExit"), 1u);

    // While disabled, entering and leaving change nothing.
    Host().SetControlEnabled (id, false);
    slider.mouseEnter (at);
    EXPECT_FALSE (slider.IsHovered());
    Host().SetControlEnabled (id, true);
    // The slider is entered while enabled and left while disabled. The exit is ignored, so the
    // hover flag stays set, and the frame has to put the disabled state 3 before the hover state
    // 1.
    slider.mouseEnter (at);
    Host().SetControlEnabled (id, false);
    slider.mouseExit (at);
    EXPECT_TRUE (slider.IsHovered());
    EXPECT_EQ (slider.MakeFrame().imageState, 3) << "disabled wins over hover";
    EXPECT_EQ (record.journal.Count ("MouseExit"), 1u);
}

//==============================================================================
TEST_F (Sliders, TheHitPathIsTheSlantedLaneAndTheHandle)
{
    auto& slider = MakeSlider (1, 0.0, 1.0, 0.0);
    const int id = slider.GetControlId();
    Host().SetControlSize (id, 100, 200);

    EXPECT_TRUE (slider.hitTest (2, 2)) << "without a hit path the whole bounds";
    Host().SetSliderHitPathEnabled (id, true);
    // No handle size has been set yet. The minimum width keeps the path from having no area, in
    // which case no point could hit it.
    EXPECT_TRUE (slider.GetHitPath().getBounds().getWidth() == 2.0f) << "a handle width of 0 still gives a lane 2 pixels wide";

    Host().SetSliderHandleSize (id, 30, 10);
    Host().SetSliderHandleOffsets (id, -20, 20);
    Host().SetSliderHitPathInsets (id, 0, 10, 5, 5);
    // half = (30 - 0 - 10) / 2 = 10, cx = (100 - 10) / 2 = 45: the lane runs from 55..75 at the
    // top (y 5) to 15..35 at the bottom (y 195).
    const auto bounds = slider.GetHitPath().getBounds();
    EXPECT_EQ (bounds, juce::Rectangle<float> (15.0f, 5.0f, 60.0f, 190.0f));

    // The points at y 6 and y 194 swap sides: x 20 misses at the top but would hit at the bottom,
    // and x 70 the reverse, so a straight box would fail. Halfway down the lane is centred on 45
    // and spans about 35 to 55.
    struct Case { int x, y; bool hit; };

    for (const auto& c : { Case { 65, 6, true }, Case { 20, 6, false }, Case { 25, 194, true }, Case { 70, 194, false },
                           Case { 45, 100, true }, Case { 5, 100, false }, Case { 65, 2, false }, Case { 90, 100, false } })
        EXPECT_EQ (slider.hitTest (c.x, c.y), c.hit) << c.x << ", " << c.y;

    // The handle drawn last hits as well, outside the lane: at the minimum, shifted by the offset
    // at the minimum, it spans 15..45 x 190..200.
    EXPECT_FALSE (slider.hitTest (40, 198));
    {
        // Painting is what makes the handle's rectangle known to hitTest: the same point, below
        // the end of the lane at 195, misses before it and hits after it.
        juce::Image image (juce::Image::ARGB, 100, 200, true);
        juce::Graphics g (image);
        slider.paint (g);
    }
    EXPECT_TRUE (slider.hitTest (40, 198));
    // At y 190 the lane begins near x 16, so this point hits through the handle alone. The handle
    // is 30 wide from 15, which puts its excluded right edge at 45.
    EXPECT_TRUE (slider.hitTest (15, 190)) << "left and top edges included";
    EXPECT_FALSE (slider.hitTest (45, 199)) << "the right edge excluded";

    // -1 is neither of the two answers: 1 means that the path was filled in, 0 that the rectangle
    // was.
    int shape = -1;
    juce::Path path;
    juce::Rectangle<int> rect;
    shape = slider.GetHighlightShape (&rect, &path);
    EXPECT_EQ (shape, 1);
    EXPECT_EQ (path.getBounds(), bounds);

    Host().SetSliderHitPathEnabled (id, false);
    EXPECT_TRUE (slider.GetHitPath().isEmpty());
    EXPECT_TRUE (slider.hitTest (5, 100));
    EXPECT_EQ (slider.GetHighlightShape (&rect, &path), 0);
    EXPECT_EQ (rect, juce::Rectangle<int> (0, 0, 100, 200));
}

TEST_F (Sliders, OptionsFromTheEngineReachTheDrawing)
{
    auto& slider = MakeSlider (0, 0.0, 1.0, 0.0);
    const int id = slider.GetControlId();
    // A reference to the slider's own drawing options, so the checks below see each change made
    // through the host without fetching it again.
    const auto& drawing = slider.GetDrawing();

    Host().SetSliderTrackStartInset (id, 4);
    Host().SetSliderTrackEndInset (id, -3);
    Host().SetSliderTravelMargins (id, 6, 7);
    Host().SetSliderHandleOffsets (id, 1, 2);
    Host().SetSliderTrackWidth (id, 20);
    Host().SetSliderHandleSize (id, 12, 14);
    EXPECT_EQ (drawing.trackStartInset, 4);
    EXPECT_EQ (drawing.trackEndInset, 0) << "negative insets give 0";
    EXPECT_EQ (drawing.topMargin, 6);
    EXPECT_EQ (drawing.bottomMargin, 7);
    EXPECT_EQ (drawing.offsetAtMin, 1);
    EXPECT_EQ (drawing.offsetAtMax, 2);
    EXPECT_TRUE (drawing.customTrackWidth) << "without a track image any width is custom";
    EXPECT_EQ (drawing.trackWidth, 20);
    EXPECT_TRUE (drawing.customHandleSize) << "without a handle image any size is custom";
    EXPECT_EQ (drawing.handleWidth, 12);
    EXPECT_EQ (drawing.handleHeight, 14);

    // Snapping to the mouse and relative dragging are opposites, so switching one on must switch
    // the other off.
    EXPECT_TRUE (slider.getSliderSnapsToMousePosition());
    Host().SetSliderRelativeDrag (id, true);
    EXPECT_FALSE (slider.getSliderSnapsToMousePosition());
}

TEST_F (Sliders, SavedStateIsTheValueUnderTheNameAndLoadingTellsTheEngine)
{
    auto& slider = MakeSlider (1, 0.0, 10.0, 3.0, 0, "mix");
    juce::ValueTree pd ("pd");
    slider.SaveState (pd);
    EXPECT_EQ ((double) pd.getProperty ("mix"), 3.0);

    pd.setProperty ("mix", 8.0, nullptr);
    slider.LoadState (pd);
    EXPECT_EQ (slider.GetValue(), 8.0);
    // Loading reports the value, unlike SetControlValue from the host: the engine did not choose
    // this value and would otherwise go on with the old one.
    EXPECT_EQ (RecordOf (slider).ReportedValues(), (std::vector<double> { 8.0 }));
}

//==============================================================================
TEST_F (SliderThreads, AnEngineThreadDrivesSlidersWhileTheMessageThreadEnablesAndDeletesThem)
{
    // The message thread hands each new slider to the engine thread through this id. It is 0 until
    // the first exists, and it often names a slider that is already deleted, so the host
    // operations must cope with both.
    std::atomic<int> currentId { 0 };
    std::atomic<bool> running { true };
    std::atomic<long> answered { 0 };

    std::thread engine ([&]
    {
        while (running)
        {
            const int id = currentId.load();
            Host().SetSliderRange (id, 0.0, 10.0, 5.0, 11);
            Host().SetSliderSkew (id, 0.5, false);
            Host().SetSliderHitPathEnabled (id, true);
            Host().SetControlValue (id, 4.0, false);

            // The result is checked before use, since the slider may have gone between reading the
            // id and looking it up.
            if (auto slider = ControlOperations::UseControlOfKind<KxSlider> (&core, id))
                slider->SetNormalizedValueThreadSafe (0.3, true, true, true);

            juce::ignoreUnused (Host().SliderValueToProportion (id, 7.0) + Host().GetSliderProportion (id)
                                + Host().SliderProportionToValue (id, 0.3));
            ++answered;
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    // Sliders are enabled in even rounds and the panel is disabled in every third one, so six
    // rounds go through the four combinations of the two flags while the engine thread keeps
    // calling.
    for (int round = 0; round < 200; ++round)
    {
        auto& record = Record ("s" + std::to_string (round));
        const int id = Host().CreateSlider (&record, 1, 0.0, 1.0, 0.5, 0);
        currentId = id;
        Host().SetControlEnabled (id, round % 2 == 0);
        TestSupport::PumpMessages (1);
        GuiTest::Tick();
        Panel().setEnabled (round % 3 != 0);
        Host().DeleteControl (id);
        TestSupport::PumpMessages (1);
    }

    running = false;
    // The thread uses the locals above by reference, so it must end before they do, and before the
    // table is checked.
    engine.join();
    Panel().setEnabled (true);
    TestSupport::PumpMessages (5);
    GuiTest::Tick();
    EXPECT_GT (answered.load(), 0);
    // An empty table means that each of the 200 sliders was really removed, even when the engine
    // thread was using it at the time.
    EXPECT_TRUE (Panel().CopyControlTable().isEmpty());
}
}
