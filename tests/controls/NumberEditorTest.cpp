// The integer field behind numeric labels: reading typed text, the range, vertical drags and the
// wheel, each as a table of cases.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "controls/NumberEditor.h"

namespace
{
/** A number editor without an owner that notes every announced number. */
class Noting : public CNumberEditor
{
public:
    // Drags are ignored outside numeric mode, so it is switched on for each editor made here.
    Noting() : CNumberEditor (nullptr) { SetNumericMode (true); }
    // Keeps repeated numbers too, so a test can see an announcement even when the value did not
    // change.
    void ValueChanged (int v) override { announced.push_back (v); }

    /** Starts at that value without announcing it. */
    void Start (int min, int max, int value)
    {
        // The range has to come first: a value outside the current range would be refused. A new
        // editor holds -1, so setting 0 to 127 already clamps and announces, which is why the list
        // is emptied at the end.
        SetRange (min, max);
        SetValueFromText (juce::String (value));
        announced.clear();
    }

    std::vector<int> announced;
};

// A lone "-" is accepted because it is the state in the middle of typing a negative number. A plus
// sign, spaces, a decimal point and a minus anywhere but in front are refused.
TEST (NumberEditor, TextIsANumberOnlyWithDigitsAndOneLeadingMinus)
{
    const struct { const char* text; bool valid; } cases[] = {
        { "0", true }, { "127", true }, { "-5", true }, { "-", true }, { "007", true },
        { "", false }, { "--3", false }, { "3-", false }, { "1-2", false }, { "+3", false },
        { " 3", false }, { "3.5", false }, { "abc", false }, { "\xd9\xa3", false },
    };

    // The UTF-8 wrapper is needed for the last row, since a juce::String made from a plain char
    // pointer expects ASCII.
    for (const auto& c : cases)
        EXPECT_EQ (CNumberEditor::IsValidNumberText (juce::CharPointer_UTF8 (c.text)), c.valid) << c.text;
}

// ReadNumber works in 64 bits and stops at the ends instead of wrapping round. A wrapped number
// could land inside the editor's range by chance and be taken as valid.
TEST (NumberEditor, NumbersBeyondSixtyFourBitsSaturate)
{
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    // The rows sit on both sides of each limit: the largest value is still exact and one more
    // saturates to it, and the same holds at the negative end. A lone "-" reads as 0.
    const struct { const char* text; std::int64_t number; } cases[] = {
        { "-", 0 }, { "42", 42 }, { "-42", -42 },
        { "9223372036854775807", most }, { "9223372036854775808", most }, { "99999999999999999999999", most },
        { "-9223372036854775808", least }, { "-9223372036854775809", least }, { "-99999999999999999999999", least },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CNumberEditor::ReadNumber (c.text), c.number) << c.text;
}

// Accepted text changes the number without an announcement. Refused text keeps the number and
// announces it again, so a listener can put the old value back on display.
TEST (NumberEditor, TextWithinTheRangeIsTakenAsTypedAndAnythingElseBringsTheValueBack)
{
    const struct
    {
        int min, max, start;
        const char* text;
        int value;
        // An empty list therefore marks a row whose text was accepted. The lone "-" is one of
        // these: it reads as 0, which lies within -10 to 10. The very long number saturates, falls
        // outside the range and is refused.
        std::vector<int> announced;
    } cases[] = {
        { 0, 127, 64, "100", 100, {} },
        { 0, 127, 64, "200", 64, { 64 } },
        { 0, 127, 64, "-1", 64, { 64 } },
        { -10, 10, 3, "--3", 3, { 3 } },
        { -10, 10, 3, "3-", 3, { 3 } },
        { -10, 10, 3, "-", 0, {} },
        { -10, 10, 3, "", 3, { 3 } },
        { -10, 10, 3, "x", 3, { 3 } },
        { -10, 10, 3, "99999999999999999999999", 3, { 3 } },
        { 100, 0, 50, "70", 70, {} },
        // Reversed: a bad entry keeps the current value, which lies inside the range.
        { 100, 0, 50, "150", 50, { 50 } },
        { 100, 0, 50, "-5", 50, { 50 } },
        { 100, 0, 50, "x", 50, { 50 } },
        { 100, 0, 50, "", 50, { 50 } },
        { 10, -10, -3, "11", -3, { -3 } },
    };

    for (const auto& c : cases)
    {
        Noting editor;
        editor.Start (c.min, c.max, c.start);
        editor.SetValueFromText (c.text);
        EXPECT_EQ (editor.GetNumber(), c.value) << c.text;
        EXPECT_EQ (editor.announced, c.announced) << c.text;
    }
}

// Narrowing the range moves an outside value to the nearest end and announces it, while a value
// still inside causes no announcement.
TEST (NumberEditor, ARangeThatLeavesTheValueOutsideClampsAndAnnouncesIt)
{
    // The first row has its ends reversed: 20 and 10 allow 10 to 20, so 5 moves up to 10, not to
    // the first argument.
    const struct { int min, max, start; int value; std::vector<int> announced; } cases[] = {
        { 20, 10, 5, 10, { 10 } },
        { 0, 127, 64, 64, {} },
        { 0, 50, 64, 50, { 50 } },
        { 70, 100, 64, 70, { 70 } },
    };

    for (const auto& c : cases)
    {
        Noting editor;
        // Wide enough to hold each start value, so the next SetRange alone causes what is checked.
        editor.Start (-1000, 1000, c.start);
        editor.SetRange (c.min, c.max);
        EXPECT_EQ (editor.GetNumber(), c.value);
        EXPECT_EQ (editor.announced, c.announced);
    }

    Noting fresh;
    EXPECT_EQ (fresh.GetNumber(), -1);
    EXPECT_EQ (fresh.GetMinimum(), -999999999);
    EXPECT_EQ (fresh.GetMaximum(), 999999999);
}

// 200 pixels cover the whole range whatever its size, and the change is cut down to whole steps.
TEST (NumberEditor, DragsCoverTheRangeOverTwoHundredPixelsSnapToTheStepAndFollowAReversedRange)
{
    const struct
    {
        int min, max, step, start;
        bool fine;
        float up;   // pixels dragged upwards (negative: down)
        int value;
    } cases[] = {
        { -999999999, 999999999, 1, 0, false, 2.0f, 19999999 },
        { 0, 1000, 10, 500, false, 3.0f, 510 },
        { 0, 1000, 10, 500, false, -3.0f, 490 },
        { 0, 1000, 10, 500, false, 250.0f, 1000 },
        { 0, 1000, 1, 500, true, 10.0f, 510 },
        { 0, 1000, 1, 500, false, 0.4f, 500 },
        { 100, 0, 1, 50, false, 10.0f, 45 },
        { 100, 0, 1, 50, false, -400.0f, 100 },
        { 0, 10, 1, 5, false, 1.0e12f, 10 },
    };

    for (const auto& c : cases)
    {
        Noting editor;
        editor.Start (c.min, c.max, c.start);
        editor.SetStep (c.step);
        editor.BeginDrag (300.0f, c.fine);
        // Screen positions grow downwards, so an upward drag is subtracted from the start at 300.
        editor.DragTo (300.0f - c.up);
        EXPECT_EQ (editor.GetNumber(), c.value) << c.min << ".." << c.max << " up " << c.up;
        // A drag that ends on the start value must not announce anything.
        EXPECT_EQ (editor.announced.empty(), c.value == c.start);
    }
}

// Takes away one condition after another on the same editor; the value has to stay 500 throughout.
TEST (NumberEditor, DragsNeedNumericModeAPressAndARange)
{
    Noting editor;
    editor.Start (0, 1000, 500);
    editor.DragTo (100.0f);   // no press
    EXPECT_EQ (editor.GetNumber(), 500);

    editor.BeginDrag (300.0f, false);
    editor.EndDrag();
    editor.DragTo (200.0f);
    EXPECT_EQ (editor.GetNumber(), 500);

    // The press is made while numeric mode is still on, so the mode is checked again at each move
    // and not just at the press.
    editor.BeginDrag (300.0f, false);
    editor.SetNumericMode (false);
    editor.DragTo (200.0f);
    EXPECT_EQ (editor.GetNumber(), 500);

    editor.SetNumericMode (true);
    // With equal ends there is no distance to spread over the pixels. 500 lies inside, so setting
    // this range announces nothing either.
    editor.SetRange (500, 500);
    editor.DragTo (200.0f);
    EXPECT_EQ (editor.GetNumber(), 500);
    EXPECT_TRUE (editor.announced.empty());
}

TEST (NumberEditor, TheWheelStepsDownForNegativeDeltasAndReversedWheelsAndStopsAtTheEnds)
{
    // With a step of 5, a delta of 0 counts as upwards and gives 55. A reversed wheel steps down
    // for either sign. From 98 a step up would reach 103 and is held at 100.
    const struct { int start; float dy; bool reversed; int value; } cases[] = {
        { 50, -1.0f, false, 45 }, { 50, 1.0f, false, 55 }, { 50, 1.0f, true, 45 }, { 50, 0.0f, false, 55 },
        { 50, -1.0f, true, 45 }, { 98, 1.0f, false, 100 }, { 100, 1.0f, false, 100 }, { 0, -1.0f, false, 0 },
    };

    for (const auto& c : cases)
    {
        Noting editor;
        editor.Start (0, 100, c.start);
        editor.SetStep (5);
        editor.SetWheelEnabled (true);
        editor.Wheel (c.dy, c.reversed);
        EXPECT_EQ (editor.GetNumber(), c.value) << c.start << " " << c.dy;
        // At an end the value cannot move, so nothing is announced.
        EXPECT_EQ (editor.announced.size(), c.value == c.start ? 0u : 1u);
    }

    Noting off;
    off.Start (0, 100, 50);
    off.Wheel (1.0f, false);   // the wheel flag is off
    // Switched on before the drag begins, so the second wheel move is held back by the drag alone.
    off.SetWheelEnabled (true);
    off.BeginDrag (0.0f, false);
    off.Wheel (1.0f, false);   // during a drag
    EXPECT_EQ (off.GetNumber(), 50);
}

// A step that is zero or negative is dropped and the last valid one stays, here 4, which keeps the
// rounding to whole steps from dividing by zero.
TEST (NumberEditor, StepsOfZeroOrLessAreIgnoredAndMinusIsTypableOnlyWithANegativeEnd)
{
    Noting editor;
    editor.SetStep (4);
    editor.SetStep (0);
    editor.SetStep (-3);
    EXPECT_EQ (editor.GetStep(), 4);

    // Whether minus can be typed depends on the lower of the two ends, in whichever order they are
    // given: 5 to -1 allows it, 100 to 0 does not.
    const struct { int min, max; const char* allowed; } cases[] = {
        { 0, 127, "0123456789" }, { 100, 0, "0123456789" }, { -10, 10, "0123456789-" }, { 5, -1, "0123456789-" },
    };

    for (const auto& c : cases)
    {
        editor.SetRange (c.min, c.max);
        EXPECT_EQ (editor.AllowedCharacters(), c.allowed);
    }
}
}
