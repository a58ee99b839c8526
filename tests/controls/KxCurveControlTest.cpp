// The engine's curve control: evaluation, link modes and dragging, what the queries report, its
// presets and how it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "controls/KxCurveControl.h"
#include "gui/KxToolTip.h"

namespace KxCurveControlTests
{
using namespace ControlTest;
using Target = KxCurveControl::Target;

namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

/** Counts the change messages a control sends. */
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

class Curves : public ControlFixture
{
protected:
    // The default 108 pixels leave an 8-pixel handle 100 pixels of travel, so a fraction of 0.3
    // puts the handle's edge at pixel 30. Each call makes another curve and moves lastId on to it.
    KxCurveControl& MakeCurve (const std::string& name = "curve", int width = 108, int height = 108)
    {
        auto& record = Record (name, name + " shown");
        lastId = Host().CreateCurve (&record);
        Host().SetControlSize (lastId, width, height);
        return *Find<KxCurveControl> (lastId);
    }

    /** Counts the changes the curve announces from now on (the message loop delivers them). */
    int ChangesDuring (KxCurveControl& curve, const std::function<void()>& action)
    {
        ChangeCounter counter;
        curve.addChangeListener (&counter);
        action();
        // Change messages are asynchronous and several may be merged into one, so the result tells
        // whether anything was announced rather than how often. That is why callers compare it
        // with 0 or ask for at least 1.
        TestSupport::PumpMessages (20);
        // The counter is a local variable, so it has to be taken off the curve before it goes out
        // of scope.
        curve.removeChangeListener (&counter);
        return counter.changes;
    }

    // Plays one whole gesture with a single drag step. The argument by is the total distance from
    // the press, and the press position is passed along with every event. No mouseExit follows, so
    // the curve still counts the mouse as over it afterwards.
    static void Drag (KxCurveControl& curve, juce::Point<float> from, juce::Point<float> by, juce::ModifierKeys mods = left)
    {
        curve.mouseEnter (MouseAt (curve, from, {}, from));
        curve.mouseDown (MouseAt (curve, from, mods, from));
        curve.mouseDrag (MouseAt (curve, from + by, mods, from));
        curve.mouseUp (MouseAt (curve, from + by, mods, from));
    }

    static juce::Image Render (KxCurveControl& curve)
    {
        // The image starts out fully transparent, so a pixel with any alpha was drawn by the
        // curve.
        juce::Image image (juce::Image::ARGB, curve.getWidth(), curve.getHeight(), true);
        juce::Graphics g (image);
        curve.paint (g);
        return image;
    }

    int lastId = 0;
};

// The curve runs from (0, start) to (1, end). For the quadratic through (0.2, 0.8) at t = 0.5 the
// weights are 0.25, 0.5 and 0.25, so x = 0.5 * 0.2 + 0.25 = 0.35 and y = 0.5 * 0.8 + 0.25 = 0.65.
// The centred cubic at t = 0.25 gives 0.2109375 + 0.0703125 + 0.015625 = 0.296875.
TEST_F (Curves, GetPointAtFollowsTheModeTheLinkModeAndTheClampedParameter)
{
    struct Case
    {
        const char* name;
        int singlePoint, linkMode;
        juce::Point<float> p1, p2;
        float start, end, t;
        juce::Point<float> expected;
    };

    const Case cases[] = {
        { "centred single point is the straight line", 1, 0, { 0.5f, 0.5f }, { 0.9f, 0.1f }, 0.0f, 1.0f, 0.25f, { 0.25f, 0.25f } },
        { "centred two-point is the cubic", 0, 0, { 0.5f, 0.5f }, { 0.5f, 0.5f }, 0.0f, 1.0f, 0.25f, { 0.296875f, 0.296875f } },
        { "quadratic through point 1", 1, 0, { 0.2f, 0.8f }, { 0.5f, 0.5f }, 0.0f, 1.0f, 0.5f, { 0.35f, 0.65f } },
        { "link mode 1 takes x from y", 1, 1, { 0.9f, 0.8f }, { 0.5f, 0.5f }, 0.0f, 1.0f, 0.5f, { 0.35f, 0.65f } },
        { "link mode 2 takes y from x", 1, 2, { 0.9f, 0.8f }, { 0.5f, 0.5f }, 0.0f, 1.0f, 0.5f, { 0.7f, 0.3f } },
        { "the quadratic uses the point unclamped", 1, 0, { 0.2f, 1.5f }, { 0.5f, 0.5f }, 0.0f, 1.0f, 0.5f, { 0.35f, 1.0f } },
        { "cubic through both points", 0, 0, { 0.0f, 1.0f }, { 1.0f, 0.0f }, 0.0f, 1.0f, 0.25f, { 0.15625f, 0.4375f } },
        { "the cubic ignores the link mode", 0, 1, { 0.0f, 1.0f }, { 1.0f, 0.0f }, 0.0f, 1.0f, 0.25f, { 0.15625f, 0.4375f } },
        { "t below 0 is the start", 1, 0, { 0.2f, 0.8f }, { 0.5f, 0.5f }, 0.2f, 0.9f, -1.0f, { 0.0f, 0.2f } },
        { "t above 1 is the end", 0, 0, { 0.2f, 0.8f }, { 0.3f, 0.1f }, 0.2f, 0.9f, 2.0f, { 1.0f, 0.9f } },
    };

    for (const auto& c : cases)
    {
        MakeCurve();
        Host().SetCurveSinglePoint (lastId, c.singlePoint);
        // The link cases use a point 1 that is off the line x + y = 1, so the result shows which
        // coordinate was derived: (0.9, 0.8) acts as (0.2, 0.8) in mode 1 and as (0.9, 0.1) in
        // mode 2.
        Host().SetCurveLinkMode (lastId, c.linkMode);
        Host().SetCurveControlPoint1 (lastId, c.p1.x, c.p1.y);
        Host().SetCurveControlPoint2 (lastId, c.p2.x, c.p2.y);
        Host().SetCurveStartValue (lastId, c.start);
        Host().SetCurveEndValue (lastId, c.end);

        const auto p = Host().GetCurvePointAt (lastId, c.t);
        EXPECT_NEAR (p.x, c.expected.x, 1.0e-5) << c.name;
        EXPECT_NEAR (p.y, c.expected.y, 1.0e-5) << c.name;
        // Both queries must agree exactly, not just within the tolerance used above.
        EXPECT_EQ (Host().GetCurvePointAt2 (lastId, c.t), p) << c.name;
    }

    // An id that names no curve answers with the origin.
    EXPECT_EQ (Host().GetCurvePointAt (lastId + 1000, 0.5f), juce::Point<float>());
    EXPECT_EQ (Host().GetCurvePointAt2 (lastId + 1000, 0.5f), juce::Point<float>());
}

// The scale does not depend on the control's size. Dragging up by 100 pixels adds 100 / 200 = 0.5,
// so y goes from 0.3 to 0.8 and the linked x becomes 1 - 0.8 = 0.2. Dragging up by 300 would reach
// 1.8, which is clamped to 1 and leaves x at 0.
TEST_F (Curves, DraggingMovesWhatTheModeGrabsTwoHundredPixelsPerUnit)
{
    struct Case
    {
        const char* name;
        int singlePoint, linkMode;
        bool horizontal, editable;
        // In the link 0 and two-point cases the press lands 4 pixels inside the handle's top-left
        // corner, that is at its centre. In pixels from the top, a vertical curve's handle has its
        // corner at (100 * y, 100 * x), so point 2 at (0.8, 0.6) is grabbed at (64, 84).
        juce::Point<float> press, by;
        juce::Point<float> p1, p2;   // after the drag; both start at (0.3, 0.3) and (0.8, 0.6)
        bool announced;
    };

    // A 108-pixel control; point 1 starts on the link's line (x + y = 1): at (0.3, 0.3) in link
    // mode 0 with its handle at (30, 70), at (0.7, 0.3) in link mode 1, at (0.3, 0.7) in link mode
    // 2. Point 2 starts at (0.8, 0.6), its handle at (80, 40).
    const Case cases[] = {
        { "link 1: up raises y, x follows", 1, 1, true, true, { 5, 5 }, { 0, -100 }, { 0.2f, 0.8f }, { 0.8f, 0.6f }, true },
        { "link 1: sideways changes nothing", 1, 1, true, true, { 5, 5 }, { 100, 0 }, { 0.7f, 0.3f }, { 0.8f, 0.6f }, false },
        { "link 1: clamped at the maximum", 1, 1, true, true, { 5, 5 }, { 0, -300 }, { 0.0f, 1.0f }, { 0.8f, 0.6f }, true },
        { "link 1 vertical: rightward raises y", 1, 1, false, true, { 5, 5 }, { 100, 0 }, { 0.2f, 0.8f }, { 0.8f, 0.6f }, true },
        { "link 2: right raises x, y follows", 1, 2, true, true, { 90, 90 }, { 100, 0 }, { 0.8f, 0.2f }, { 0.8f, 0.6f }, true },
        { "link 2: up and down change nothing", 1, 2, true, true, { 90, 90 }, { 0, 100 }, { 0.3f, 0.7f }, { 0.8f, 0.6f }, false },
        { "link 2 vertical: down raises x", 1, 2, false, true, { 90, 90 }, { 0, 100 }, { 0.8f, 0.2f }, { 0.8f, 0.6f }, true },
        { "link 0: point 1's handle", 1, 0, true, true, { 34, 74 }, { 20, -40 }, { 0.4f, 0.5f }, { 0.8f, 0.6f }, true },
        { "link 0: beside the handles nothing", 1, 0, true, true, { 5, 5 }, { 20, -40 }, { 0.3f, 0.3f }, { 0.8f, 0.6f }, false },
        { "two-point: point 2's handle", 0, 0, true, true, { 84, 44 }, { 10, 20 }, { 0.3f, 0.3f }, { 0.85f, 0.5f }, true },
        // Vertical: a handle sits at (y, 1 - x) of its point; down raises x, right raises y.
        { "link 0 vertical: point 1's handle", 1, 0, false, true, { 34, 34 }, { 20, -40 }, { 0.1f, 0.4f }, { 0.8f, 0.6f }, true },
        { "two-point vertical: point 2's handle", 0, 0, false, true, { 64, 84 }, { 10, 20 }, { 0.3f, 0.3f }, { 0.9f, 0.65f }, true },
        { "not editable: nothing", 1, 1, true, false, { 5, 5 }, { 0, -100 }, { 0.7f, 0.3f }, { 0.8f, 0.6f }, false },
    };

    for (const auto& c : cases)
    {
        // A new curve for every case, because each drag moves the points.
        auto& curve = MakeCurve();
        Host().SetCurveSinglePoint (lastId, c.singlePoint);
        Host().SetCurveLinkMode (lastId, c.linkMode);
        Host().SetCurveHorizontal (lastId, c.horizontal);
        Host().SetCurveEditable (lastId, c.editable);
        Host().SetCurveControlPoint1 (lastId, c.linkMode == 1 ? 0.7f : 0.3f, c.linkMode == 2 ? 0.7f : 0.3f);
        Host().SetCurveControlPoint2 (lastId, 0.8f, 0.6f);

        // The setters above run before the counter listens, so only the drag can be counted.
        const int changes = ChangesDuring (curve, [&] { Drag (curve, c.press, c.by); });
        EXPECT_NEAR (curve.GetControlPoint1().x, c.p1.x, 1.0e-6) << c.name;
        EXPECT_NEAR (curve.GetControlPoint1().y, c.p1.y, 1.0e-6) << c.name;
        EXPECT_NEAR (curve.GetControlPoint2().x, c.p2.x, 1.0e-6) << c.name;
        EXPECT_NEAR (curve.GetControlPoint2().y, c.p2.y, 1.0e-6) << c.name;
        EXPECT_EQ (changes > 0, c.announced) << c.name;
        // State 1 holds after every case, the one that is not editable included: the button is up
        // again and the mouse has not left.
        EXPECT_EQ (curve.GetMouseState(), 1) << c.name;
    }
}

// A handle covers 8 x 8 pixels from its top-left corner, with the right and bottom edges excluded.
// Point 1 at (0.3, 0.3) covers 30 to 37 across and 70 to 77 down, so (30, 70) hits and (38, 78)
// misses.
TEST_F (Curves, HandlesAndCursorsFollowTheMode)
{
    auto& curve = MakeCurve();
    Host().SetCurveControlPoint1 (lastId, 0.3f, 0.3f);
    Host().SetCurveControlPoint2 (lastId, 0.8f, 0.6f);

    struct Case { int singlePoint, linkMode; bool horizontal; juce::Point<float> at; Target hit; int curveCursor; };
    const Case cases[] = {
        { 1, 0, true, { 30, 70 }, Target::point1, juce::MouseCursor::DraggingHandCursor },   // top-left corner is inside
        { 1, 0, true, { 38, 78 }, Target::none, juce::MouseCursor::DraggingHandCursor },     // bottom-right is outside
        { 1, 0, true, { 84, 44 }, Target::none, juce::MouseCursor::DraggingHandCursor },     // no point 2 in single-point mode
        { 0, 2, true, { 84, 44 }, Target::point2, juce::MouseCursor::LeftRightResizeCursor },
        { 0, 2, true, { 34, 74 }, Target::point1, juce::MouseCursor::LeftRightResizeCursor },
        { 1, 1, true, { 34, 74 }, Target::none, juce::MouseCursor::UpDownResizeCursor },      // the whole control grabs
        { 1, 1, false, { 34, 74 }, Target::none, juce::MouseCursor::LeftRightResizeCursor },
        { 1, 2, false, { 34, 74 }, Target::none, juce::MouseCursor::UpDownResizeCursor },
        { 0, 0, false, { 33, 33 }, Target::point1, juce::MouseCursor::DraggingHandCursor },  // vertical: (y, 1 - x) of the point
    };

    for (const auto& c : cases)
    {
        // All cases share one curve, so each must set all three modes; one left out would keep the
        // value of the case before. The points stay where they were set above.
        curve.SetSinglePoint (c.singlePoint);
        curve.SetLinkMode (c.linkMode);
        curve.SetHorizontal (c.horizontal);
        EXPECT_EQ (curve.HitTestHandles (c.at), c.hit) << c.singlePoint << c.linkMode << c.horizontal << " " << c.at.toString();
        // The cursor for the curve target depends on the modes alone and is asked for whatever the
        // position hit. In link modes 1 and 2 it shows the axis that has an effect, and the
        // vertical layout swaps that axis.
        EXPECT_EQ (curve.GetCursorTypeForTarget (Target::curve), c.curveCursor);
    }

    EXPECT_EQ (curve.GetCursorTypeForTarget (Target::none), juce::MouseCursor::NormalCursor);
    EXPECT_EQ (curve.GetCursorTypeForTarget (Target::point2), juce::MouseCursor::DraggingHandCursor);
    // Cursor equality in JUCE compares the underlying handle, so two cursors made separately from
    // the same picture would differ here.
    EXPECT_EQ (curve.GetCursorForTarget (Target::point1), curve.GetCursorForTarget (Target::point2)) << "one hand made once";
    EXPECT_NE (curve.GetCursorForTarget (Target::point1), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

// Point 1 is (0.5, 1.5) in the range 0..2, so its fractions are 0.25 and 0.75. In the 100 x 50
// area at (2, 2) that is x = 2 + 0.25 * 100 = 27 and, counted from the bottom, y = 2 + 0.25 * 50 =
// 14.5.
TEST_F (Curves, TheQueriesReportFractionsAndPositionsAndSkipNullOutputs)
{
    struct Case
    {
        const char* name;
        int singlePoint;
        bool horizontal;
        // For a vertical curve the x outputs carry the y fraction, and the y outputs carry the
        // range's maximum less the x fraction: 2 - 0.25 = 1.75 for point 1 and 2 - 0.2 = 1.8 for
        // point 2.
        float x1, y1, x2, y2;                 // fractions (slot 255)
        juce::Point<float> start, end;        // slot 254
        // Horizontally, the x of point 2 is measured from the right edge: 2 + 100 * (1 - 0.2) =
        // 82. Vertically it is measured from the left: 2 + 100 * 0.2 = 22.
        juce::Point<float> first, second;     // slot 253
    };

    // Range 0..2, a 104 x 54 control with a line 2 thick: a 100 x 50 drawing area at (2, 2).
    const Case cases[] = {
        { "horizontal two-point", 0, true, 0.25f, 0.75f, 0.2f, 0.25f, { 2, 52 }, { 102, 2 }, { 27, 14.5f }, { 82, 39.5f } },
        { "vertical two-point", 0, false, 0.75f, 1.75f, 0.25f, 1.8f, { 2, 2 }, { 102, 52 }, { 27, 14.5f }, { 22, 39.5f } },
        { "single point keeps point 2 clamped only", 1, true, 0.25f, 0.75f, 0.4f, 0.5f, { 2, 52 }, { 102, 2 }, { 27, 14.5f }, { -1, -1 } },
    };

    for (const auto& c : cases)
    {
        MakeCurve ("curve", 104, 54);
        // The larger end is passed first, and the range still comes out as 0 to 2.
        Host().SetCurveRange (lastId, 2.0f, 0.0f);
        Host().SetCurveLineThickness (lastId, 2.0f);
        Host().SetCurveSinglePoint (lastId, c.singlePoint);
        Host().SetCurveHorizontal (lastId, c.horizontal);
        Host().SetCurveControlPoint1 (lastId, 0.5f, 1.5f);
        Host().SetCurveControlPoint2 (lastId, 0.4f, 0.5f);
        Host().SetCurveStartValue (lastId, 0.0f);
        Host().SetCurveEndValue (lastId, 2.0f);

        // No expected value is negative, so an output that was never written shows up as -1.
        float x1 = -1, y1 = -1, x2 = -1, y2 = -1;
        Host().GetCurveControlPoints (lastId, &x1, &y1, &x2, &y2);
        EXPECT_NEAR (x1, c.x1, 1.0e-6) << c.name;
        EXPECT_NEAR (y1, c.y1, 1.0e-6) << c.name;
        EXPECT_NEAR (x2, c.x2, 1.0e-6) << c.name;
        EXPECT_NEAR (y2, c.y2, 1.0e-6) << c.name;

        juce::Point<float> start, end;
        Host().GetCurveEndPointPositions (lastId, &start, &end);
        EXPECT_EQ (start, c.start) << c.name;
        EXPECT_EQ (end, c.end) << c.name;

        // The single-point case expects exactly this (-1, -1) back, which proves that the second
        // output was not touched.
        juce::Point<float> first, second (-1, -1);
        Host().GetCurveControlPointPositions (lastId, &first, &second);
        EXPECT_EQ (first, c.first) << c.name;
        EXPECT_EQ (second, c.second) << c.name << " (written in two-point mode only)";

        // Null outputs are skipped, the others still written.
        float onlyY2 = -1;
        Host().GetCurveControlPoints (lastId, nullptr, nullptr, nullptr, &onlyY2);
        EXPECT_NEAR (onlyY2, c.y2, 1.0e-6) << c.name;
        juce::Point<float> onlyEnd;
        Host().GetCurveEndPointPositions (lastId, nullptr, &onlyEnd);
        EXPECT_EQ (onlyEnd, c.end) << c.name;
        // With nothing to write, the call only has to return.
        Host().GetCurveControlPointPositions (lastId, nullptr, nullptr);
    }

    // An id that names no curve leaves every output as it was.
    float untouched = 7.0f;
    juce::Point<float> point (3, 4);
    Host().GetCurveControlPoints (lastId + 1000, &untouched, &untouched, &untouched, &untouched);
    Host().GetCurveEndPointPositions (lastId + 1000, &point, &point);
    Host().GetCurveControlPointPositions (lastId + 1000, &point, &point);
    EXPECT_EQ (untouched, 7.0f);
    EXPECT_EQ (point, juce::Point<float> (3, 4));
}

// Setters store a value as given, even outside the range; clamping happens when the curve is drawn
// or when a new range arrives. A maintainer who clamps in the setters as well would break the
// first checks here.
TEST_F (Curves, SettersKeepTheRangeOrderedAndRefuseUnknownModesAndStates)
{
    auto& curve = MakeCurve();
    Host().SetCurveStartValue (lastId, 5.0f);
    Host().SetCurveControlPoint1 (lastId, -1.0f, 3.0f);
    EXPECT_EQ (curve.GetStartValue(), 5.0f) << "stored unclamped";
    EXPECT_EQ (curve.GetEndPointPositions().first.y, 1.0f) << "drawn at the top edge (the line's inset)";

    // The new range pulls in what was stored: the start value goes from 5 to 1, and point 1 from
    // (-1, 3) to (0, 1).
    Host().SetCurveRange (lastId, 1.0f, 0.0f);
    EXPECT_EQ (curve.GetMinimum(), 0.0f);
    EXPECT_EQ (curve.GetMaximum(), 1.0f);
    EXPECT_EQ (curve.GetStartValue(), 1.0f) << "a new range clamps what is stored";
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.0f, 1.0f));
    // The call is refused as a whole: the valid end, 3, is not taken either.
    Host().SetCurveRange (lastId, std::numeric_limits<float>::quiet_NaN(), 3.0f);
    EXPECT_EQ (curve.GetMaximum(), 1.0f) << "a range end that is no number is refused";

    // A valid value goes in first, so reading it back shows that the refused calls after it left
    // it alone.
    Host().SetCurveSinglePoint (lastId, 0);
    Host().SetCurveSinglePoint (lastId, 7);
    Host().SetCurveLinkMode (lastId, 2);
    Host().SetCurveLinkMode (lastId, 3);
    Host().SetCurveLinkMode (lastId, -1);
    EXPECT_EQ (Host().GetCurveSinglePoint (lastId), 0);
    EXPECT_EQ (Host().GetCurveLinkMode (lastId), 2);

    // The cases run in order on one curve and build on each other, so after lists the four states'
    // colours as accumulated so far. Indices 0 to 3 name one state, 5 sets all four, and the other
    // indices tried change nothing.
    struct ColourCase { int index; std::array<juce::uint32, 4> after; };
    const ColourCase colourCases[] = {
        { 1, { 0, 0xff000001, 0, 0 } },
        { 3, { 0, 0xff000001, 0, 0xff000003 } },   // each case sets the index's own number
        { 4, { 0, 0xff000001, 0, 0xff000003 } },   // ignored
        { -1, { 0, 0xff000001, 0, 0xff000003 } },  // ignored
        { 5, { 0xff000005, 0xff000005, 0xff000005, 0xff000005 } },
        { 6, { 0xff000005, 0xff000005, 0xff000005, 0xff000005 } },
    };

    for (const auto& c : colourCases)
    {
        // The low byte carries the index, so a stored colour tells which call set it. For -1 it is
        // 0xff, which no case expects, so a wrongly accepted call would be noticed.
        const auto argb = 0xff000000u | (juce::uint32) (c.index & 0xff);

        // The four setters share one signature, so one loop of member pointers gives each of them
        // the same index and colour.
        for (auto set : { &KxHost::SetCurveBackgroundColour, &KxHost::SetCurveLineColour, &KxHost::SetCurveBorderColour, &KxHost::SetCurveGuideColour })
            (Host().*set) (lastId, argb, c.index);

        for (int state = 0; state < 4; ++state)
        {
            EXPECT_EQ (curve.GetBackgroundColour (state).getARGB(), c.after[(size_t) state]) << c.index << " " << state;
            EXPECT_EQ (curve.GetLineColour (state).getARGB(), c.after[(size_t) state]) << c.index << " " << state;
            EXPECT_EQ (curve.GetBorderColour (state).getARGB(), c.after[(size_t) state]) << c.index << " " << state;
            EXPECT_EQ (curve.GetGuideColour (state).getARGB(), c.after[(size_t) state]) << c.index << " " << state;
        }
    }

    // Editable also decides whether the control takes clicks.
    bool clicks = true, childClicks = false;
    // Both flags start as the opposite of what is expected, so the checks below cannot pass on
    // their initial values.
    Host().SetCurveEditable (lastId, false);
    curve.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_TRUE (childClicks);
    EXPECT_FALSE (Host().IsCurveEditable (lastId));
    EXPECT_FALSE (Host().IsCurveEditable2 (lastId));

    // The neutral answers for an id that names no curve.
    EXPECT_FALSE (Host().IsCurveEditable (lastId + 1000));
    // The two queries agree for a real curve but differ for an unknown id: the first answers
    // false, this one true. They cannot be swapped for each other.
    EXPECT_TRUE (Host().IsCurveEditable2 (lastId + 1000));
    EXPECT_EQ (Host().GetCurveLinkMode (lastId + 1000), 0);
    EXPECT_EQ (Host().GetCurveSinglePoint (lastId + 1000), 1);
}

TEST_F (Curves, TheValueIsPointOnesYOrItsXInLinkModeTwoAndTellsNobody)
{
    auto& curve = MakeCurve();
    Host().SetCurveControlPoint1 (lastId, 0.2f, 0.7f);
    // The coordinate is kept as a float, so the expected double must be widened from 0.7f; the
    // double 0.7 is a slightly different number.
    EXPECT_DOUBLE_EQ (curve.GetValue(), (double) 0.7f);

    // Only y moves, from 0.7 to 0.4. Even with all three flags set, neither the change listeners
    // nor the record hear of it, unlike a drag that moves a point.
    const int changes = ChangesDuring (curve, [&] { curve.SetValue (0.4, true, true, true); });
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.2f, 0.4f));
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (records.back().ValueCalls().empty());

    // A value that is no number is dropped and the previous 0.4 stays.
    curve.SetValue (std::numeric_limits<double>::quiet_NaN(), true, true, true);
    EXPECT_DOUBLE_EQ (curve.GetValue(), (double) 0.4f);

    // Changing the mode changes which coordinate is read: the value is now the stored x, 0.2, not
    // one derived from y.
    Host().SetCurveLinkMode (lastId, 2);
    EXPECT_DOUBLE_EQ (curve.GetValue(), (double) 0.2f);
    curve.SetNormalizedValue (0.9, true, true, true);
    EXPECT_DOUBLE_EQ (curve.GetValue(), (double) 0.9f) << "a value set in link mode 2 reads back";
}

// The preference DoubleClickToEdit picks one of the two outcomes. Both points start away from the
// default, so a reset can be told from no reset in either half.
TEST_F (Curves, ADoubleClickResetsAllFourCoordinatesOrOpensTheValueEditor)
{
    auto& curve = MakeCurve();
    // The middle level, 0.25, is the default that a reset writes to x and y of both points, point
    // 2 included.
    curve.SetLevels (0.0f, 0.25f, 1.0f);
    Host().SetCurveControlPoint1 (lastId, 0.9f, 0.8f);
    Host().SetCurveControlPoint2 (lastId, 0.1f, 0.2f);
    const juce::Point<float> at (50, 50);

    prefs->DoubleClickToEdit = false;
    const int changes = ChangesDuring (curve, [&] { curve.mouseDoubleClick (MouseAt (curve, at, left, at, 2)); });
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.25f, 0.25f));
    EXPECT_EQ (curve.GetControlPoint2(), juce::Point<float> (0.25f, 0.25f));
    // The reset moves both points without announcing it.
    EXPECT_EQ (changes, 0);

    prefs->DoubleClickToEdit = true;
    // The reset above left point 1 at the default, so it is moved away again; otherwise an
    // unwanted second reset would go unnoticed.
    Host().SetCurveControlPoint1 (lastId, 0.9f, 0.8f);
    curve.mouseDoubleClick (MouseAt (curve, at, left, at, 2));
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.9f, 0.8f));
    EXPECT_NE (core.guiManager->GetToolTipManager().FindTooltip (&curve), nullptr) << "the value editor opened";
    // Closes the editor so that it does not stay open on the curve past the end of the test.
    core.guiManager->GetToolTipManager().HideAll();
}

TEST_F (Curves, PresetsHoldTheFourCoordinatesByTheControlsName)
{
    // This name becomes the prefix of the properties, as in "shape.ctrl1.x". Renaming a control
    // therefore cuts it off from presets saved under its old name.
    auto& curve = MakeCurve ("shape");
    Host().SetCurveControlPoint1 (lastId, 0.1f, 0.2f);
    Host().SetCurveControlPoint2 (lastId, 0.3f, 0.4f);

    juce::ValueTree pd ("pd");
    Panel().SaveState (pd);
    // The curve is the only control on the panel that saves anything here, so the four properties
    // are its coordinates and nothing more.
    EXPECT_EQ (pd.getNumProperties(), 4);
    EXPECT_DOUBLE_EQ ((double) pd["shape.ctrl1.x"], (double) 0.1f);
    EXPECT_DOUBLE_EQ ((double) pd["shape.ctrl2.y"], (double) 0.4f);

    // All four coordinates are overwritten, so each one checked after loading must have come from
    // the tree.
    Host().SetCurveControlPoint1 (lastId, 0.9f, 0.9f);
    Host().SetCurveControlPoint2 (lastId, 0.9f, 0.9f);
    int changes = ChangesDuring (curve, [&] { Panel().LoadState (pd); });
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.1f, 0.2f));
    EXPECT_EQ (curve.GetControlPoint2(), juce::Point<float> (0.3f, 0.4f));
    // Loading may announce several changes that arrive merged into one, so the check asks for at
    // least one.
    EXPECT_GE (changes, 1);

    // Missing properties leave their coordinate; one that is no number is logged and ignored.
    TestSupport::CapturingLogger log;
    juce::ValueTree partial ("pd");
    partial.setProperty ("shape.ctrl1.y", 0.75, nullptr);
    // The only other property given is no number, so point 2 keeps both coordinates, while point 1
    // takes the new y and keeps its x of 0.1.
    partial.setProperty ("shape.ctrl2.x", std::numeric_limits<double>::quiet_NaN(), nullptr);
    curve.LoadState (partial);
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.1f, 0.75f));
    EXPECT_EQ (curve.GetControlPoint2(), juce::Point<float> (0.3f, 0.4f));
    EXPECT_TRUE (log.Contains ("Curve point 'shape.ctrl2.x' is not a number"));

    // Other property names change nothing and announce nothing.
    changes = ChangesDuring (curve, [&] { curve.SetDoublePropertyValue (0.5, "shape", true, true); curve.SetDoublePropertyValue (0.5, "other.ctrl1.x", true, true); });
    // One name lacks the coordinate part and the other has a foreign prefix; both parts must match
    // before a coordinate is set.
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (curve.GetControlPoint1(), juce::Point<float> (0.1f, 0.75f));
}

TEST_F (Curves, ANewCurveIsInvisibleButForItsHandlesWhileTheMouseIsOver)
{
    auto& curve = MakeCurve();
    // The border has a thickness, so it stays unseen only because a new curve's colours are fully
    // transparent.
    Host().SetCurveBorderThickness (lastId, 2.0f);
    Host().SetCurveControlPoint1 (lastId, 0.3f, 0.3f);

    auto opaquePixels = [] (const juce::Image& image)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++count;

        return count;
    };

    EXPECT_EQ (opaquePixels (Render (curve)), 0);

    const juce::Point<float> at (5, 5);
    curve.mouseEnter (MouseAt (curve, at, {}, at));
    const auto hovered = Render (curve);
    // A one-pixel frame around 8 x 8 pixels has 64 - 36 = 28 of them. Point 2 adds none, because a
    // new curve is in single-point mode.
    EXPECT_EQ (opaquePixels (hovered), 28) << "the 8-pixel outline of point 1's handle";
    EXPECT_EQ (hovered.getPixelAt (30, 70), juce::Colour (0xffff3737));

    // Link modes without handles show none.
    Host().SetCurveLinkMode (lastId, 1);
    EXPECT_EQ (opaquePixels (Render (curve)), 0);
}

TEST_F (Curves, TheMouseStatePicksTheColoursAndACentredPointDrawsAStraightLineInEitherMode)
{
    auto& curve = MakeCurve ("curve", 100, 100);
    // Index 5 fills all four states, so it has to come before the single state 1; in the other
    // order it would wipe out the blue.
    Host().SetCurveBackgroundColour (lastId, 0xff000000, 5);
    Host().SetCurveBackgroundColour (lastId, 0xff0000ff, 1);
    Host().SetCurveLineColour (lastId, 0xffffffff, 5);
    // With rounded corners the background might not reach pixel (0, 0), which is read below.
    Host().SetCurveRoundedCorners (lastId, false);
    // Three pixels are wide enough for the line to cover the middle pixel fully and pass the
    // brightness check.
    Host().SetCurveLineThickness (lastId, 3.0f);
    Host().SetCurveStartValue (lastId, 0.0f);
    Host().SetCurveEndValue (lastId, 1.0f);
    Host().SetCurveSinglePoint (lastId, 0);
    Host().SetCurveControlPoint2 (lastId, 0.95f, 0.05f);   // far off the diagonal: a cubic would bend

    auto image = Render (curve);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff000000)) << "state 0's background";
    EXPECT_GT (image.getPixelAt (50, 50).getBrightness(), 0.9f) << "the straight line crosses the middle";
    // At x = 70 the straight line is at about y = 30, so this pixel lies 25 below it and must stay
    // dark.
    EXPECT_LT (image.getPixelAt (70, 55).getBrightness(), 0.1f);

    // Both points are now high up. Halfway along, the cubic is near x = 0.33 and y = 0.84, in the
    // upper left and well clear of the middle.
    Host().SetCurveControlPoint1 (lastId, 0.05f, 0.95f);
    Host().SetCurveControlPoint2 (lastId, 0.5f, 0.95f);
    image = Render (curve);
    EXPECT_LT (image.getPixelAt (50, 50).getBrightness(), 0.1f) << "point 1 off the middle bends the curve away from it";

    const juce::Point<float> at (5, 5);
    curve.mouseEnter (MouseAt (curve, at, {}, at));
    // The line's inset of 3 makes the curve start at (3, 97), so pixel (2, 98) shows bare
    // background.
    EXPECT_EQ (Render (curve).getPixelAt (2, 98), juce::Colour (0xff0000ff)) << "state 1's background while the mouse is over";
}
}
}
