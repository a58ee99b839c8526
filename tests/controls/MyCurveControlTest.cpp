// The curve cell of the mapping tables: its text and typed-text forms (including hostile text),
// its amount conversions and its right-click menu.
#include <gtest/gtest.h>

#include <limits>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "controls/MyCurveControl.h"
#include "core/SharedHelpers.h"
#include "gui/KxToolTip.h"
#include "gui/RecordingPresenter.h"

using namespace ControlTest;

namespace
{
// Used both as a control value and as the number read from typed text.
const double nan = std::numeric_limits<double>::quiet_NaN();

// The percentage is (0.5 - value) * 200, so values below the middle are positive and marked Exp,
// and values above it are negative and marked Log.
TEST (MyCurveControlText, ValuesShowAsLinearOrAPercentageTowardExpOrLog)
{
    struct Case { double value; const char* text; };
    // 0.25 gives 0.25 * 200 = +50.0. 0.49995 gives 0.01, which prints as +0.0% but is still not
    // called Linear. 1.5 is not limited and prints -200.0, while a value that is not a number
    // gives empty text.
    const Case cases[] = {
        { 0.5, "Linear" },
        { 0.25, "+50.0% (Exp)" },
        { 0.75, "-50.0% (Log)" },
        { (double) 0.4f, "+20.0% (Exp)" },   // as the control stores it
        { 0.0, "+100.0% (Exp)" },
        { 1.0, "-100.0% (Log)" },
        { 0.49995, "+0.0% (Exp)" },
        { 1.5, "-200.0% (Log)" },            // an engine may store beyond the range
        { nan, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MyCurveControl::TextForValue (c.value), juce::String (c.text)) << c.value;
}

TEST (MyCurveControlText, TypedTextGivesAValueWithinZeroAndOne)
{
    // The text is a juce::String rather than a plain literal, because some rows are built at run
    // time from repeated text or raw bytes. An empty value means the text is refused.
    struct Case { juce::String text; std::optional<double> value; };
    // The amount moves the value by its size / 200 from 0.5: down for exp, up for log. With a
    // lower-case word the sign is ignored, so "-20 log" is 0.5 + 0.1 = 0.6. Without one the sign
    // decides, so "20 LOG" is 0.4. "50,5 log" gives 0.5 + 0.2525 = 0.7525. Finite results are
    // limited to 0 to 1, whereas a number too large for a double is refused.
    const Case cases[] = {
        { "20 log", 0.6 },
        { "20 LOG", 0.4 },                   // the words are lower case: no word here
        { "30 LOG", 0.35 },
        { "-30 EXP", 0.65 },
        { "80 LINEAR", 0.1 },
        { "-20 log", 0.6 },                  // the word decides the direction
        { "20% (Exp)", 0.4 },
        { "-20% exp", 0.4 },
        { "20", 0.4 },                       // no word: positive is exponential
        { "-20", 0.6 },
        { "+50.0% (Exp)", 0.25 },
        { "-50.0% (Log)", 0.75 },
        { "Linear", 0.5 },
        { "linear 80", 0.5 },
        { "0", 0.5 },
        { "0 log", 0.5 },
        { "", 0.5 },                         // no number reads as 0
        { "exp", 0.5 },
        { "abc", 0.5 },
        { "50,5 log", 0.7525 },              // a decimal comma
        { "1e9", 0.0 },                      // limited to the range
        { "-1e9 exp", 0.0 },
        { "1e9 log", 1.0 },
        { "1e400", std::nullopt },           // not finite: nothing
        { "nan", std::nullopt },
        { "-inf log", std::nullopt },
        { "nan linear", 0.5 },
        { "0x10", 0.42 },                    // what the value editor's reading makes of it
        { juce::String::repeatedString ("9", 5000), std::nullopt },
        { juce::String::repeatedString ("log ", 20000), 0.5 },
        { TextFromOutsideBytes ("\xff\xfe" "30 \xc3\x28 log", 12), 0.5 },   // starts with no number
        { TextFromOutsideBytes ("30 \xc3\x28 log\x80", 12), 0.65 },
        { TextFromOutsideBytes ("30 \xc3\x28 LoG\x80", 12), 0.35 },
    };

    for (const auto& c : cases)
    {
        const auto value = MyCurveControl::ParseValueText (c.text);
        // Has to stop the test on a mismatch, since the comparison below dereferences both values.
        // The message is cut to 40 characters because some texts are thousands of characters long.
        ASSERT_EQ (value.has_value(), c.value.has_value()) << c.text.substring (0, 40);

        if (value)
            EXPECT_NEAR (*value, *c.value, 1.0e-12) << c.text.substring (0, 40);
    }
}

// Tests the step after the number has been read, so number and text can be combined freely here.
TEST (MyCurveControlText, ANumberThatIsNotFiniteGivesNothingUnlessTheTextAsksForLinear)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double number; const char* text; std::optional<double> value; };
    // The word for linear is looked for before the number is checked, so "lin" gives 0.5 even for
    // a number that is not finite. "LINEAR" is not recognised and falls through to the refusal.
    // 1.0e300 is finite, so it is limited to 1.0 instead of being refused.
    const Case cases[] = {
        { nan, "20", std::nullopt }, { inf, "log", std::nullopt }, { -inf, "exp", std::nullopt },
        { nan, "lin", 0.5 }, { inf, "linear", 0.5 }, { inf, "LINEAR", std::nullopt }, { 1.0e300, "log", 1.0 },
        { 30.0, "Log", 0.35 }, { 30.0, "log", 0.65 }, { -30.0, "Exp", 0.65 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MyCurveControl::ValueForText (c.number, c.text), c.value) << c.number << " " << c.text;
}

// The shown words are capitalised and therefore not recognised as words when read back. It is the
// sign that carries the direction, so the text must keep its plus or minus.
TEST (MyCurveControlText, EveryShownTextReadsBackAsItsValue)
{
    for (int i = 0; i <= 1000; ++i)
    {
        const double value = i / 1000.0;
        const auto text = MyCurveControl::TextForValue (value);
        const auto back = MyCurveControl::ParseValueText (text);
        ASSERT_TRUE (back.has_value()) << text;
        // Texts have one decimal, and 0.1 percent is 0.0005 of the value. Rounding can therefore
        // cost up to 0.00025, just inside this tolerance.
        EXPECT_NEAR (*back, value, 0.00026) << text;
    }
}

TEST (MyCurveControlText, CurveAmountsMapOntoTheValueAndBack)
{
    struct Case { double amount, value, amountBack; };
    // The value is (amount + 1) / 2, so -0.5 becomes 0.25. An amount of 2 passes through as 1.5
    // and is limited only on the way back, to 1, which is why the last column is separate.
    const Case cases[] = { { -1, 0, -1 }, { 0, 0.5, 0 }, { 1, 1, 1 }, { -0.5, 0.25, -0.5 }, { 2, 1.5, 1 } };

    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (MyCurveControl::ValueFromCurveAmount (c.amount), c.value) << c.amount;
        EXPECT_DOUBLE_EQ (MyCurveControl::CurveAmountFromValue (c.value), c.amountBack) << c.amount;
    }
}

// Holds one cell outside any panel and a listener that counts its change messages.
class CurveCells : public ControlFixture
{
protected:
    CurveCells()
    {
        // An odd size, so that point (20, 14) used by the click test is the middle pixel.
        cell.setSize (41, 29);
        cell.SetLevels (0.0f, 0.5f, 1.0f);
        cell.addChangeListener (&counter);
    }

    // The broadcaster keeps a plain pointer to the listener, so it is taken off while both still
    // exist.
    ~CurveCells() override { cell.removeChangeListener (&counter); }

    // Returns the callbacks since the last call and sets the count back to 0. Change messages
    // arrive asynchronously, so nothing would be counted without pumping, and several changes made
    // before a delivery can merge into one callback.
    int Changes()
    {
        TestSupport::PumpMessages (20);
        return std::exchange (counter.changes, 0);
    }

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;

    // Declared after the counter, so it is destroyed first and the listener outlives it.
    MyCurveControl cell { &core };
};

TEST_F (CurveCells, ACellLinksXToYAndTakesTypedTextAsTheTablesRead)
{
    EXPECT_EQ (cell.GetLinkMode(), 1);
    EXPECT_FALSE (cell.HasContextMenu());
    EXPECT_EQ (cell.GetTypeName(), "curveControl");

    // Amount 0.4 becomes value 0.7, which lies on the log side and shows as (0.5 - 0.7) * 200 =
    // -40.0.
    cell.SetCurve ((float) MyCurveControl::ValueFromCurveAmount (0.4));
    EXPECT_EQ (cell.GetValueText(), "-40.0% (Log)");

    // 20 towards exp is 0.5 - 0.1 = 0.4, which as an amount is 2 * 0.4 - 1 = -0.2. The amount's
    // sign is thus the opposite of the typed direction.
    cell.OnValueTextEntered (20.0, "20 exp");
    EXPECT_NEAR (cell.GetValue(), 0.4, 1.0e-6);
    EXPECT_NEAR (MyCurveControl::CurveAmountFromValue (cell.GetValue()), -0.2, 1.0e-6);
    EXPECT_EQ (Changes(), 1);

    cell.OnValueTextEntered (nan, "nan");
    EXPECT_NEAR (cell.GetValue(), 0.4, 1.0e-6) << "unreadable text changes nothing";
    EXPECT_EQ (Changes(), 0);

    // The drawn curve follows the typed value through the link.
    const auto f = cell.GetControlPointFractions();
    // The link mirrors x against y: y1 is the value 0.4 and x1 is 1 - 0.4 = 0.6.
    EXPECT_NEAR (f.x1, 0.6f, 1.0e-6);
    EXPECT_NEAR (f.y1, 0.4f, 1.0e-6);
}

TEST_F (CurveCells, ARightClickThatDidNotMoveOffersTheMenuAndItsReturnToDefault)
{
    // Keeps each menu that would open and answers it with menuAnswer, so no real popup waits for a
    // user.
    auto* presenter = UseRecordingPresenter (*core.guiManager);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::Point<float> at (20, 14);
    // Presses at the fixed point and lets go at the given one; the distance between them decides
    // whether it was a click or a drag.
    auto rightClick = [&] (juce::Point<float> release)
    {
        cell.mouseDown (MouseAt (cell, at, right, at));
        cell.mouseUp (MouseAt (cell, release, right, at));
    };

    rightClick (at);
    ASSERT_EQ (presenter->menus.size(), 1u);
    {
        // The iterator refers to the stored menu, so this block closes before later clicks add
        // more menus.
        juce::PopupMenu::MenuItemIterator items (presenter->menus[0]);
        ASSERT_TRUE (items.next());
        EXPECT_EQ (items.getItem().itemID, 1);
        EXPECT_EQ (items.getItem().text, "Edit Value");
        ASSERT_TRUE (items.next());
        EXPECT_EQ (items.getItem().itemID, 2);
        EXPECT_EQ (items.getItem().text, "Return To Default Value");
        EXPECT_FALSE (items.getItem().isEnabled) << "the value is at its default";
        EXPECT_FALSE (items.next());
    }

    // Moves the value off its default, so that returning to it is a real change.
    cell.SetValue (0.8, true, true, true);
    presenter->menuAnswer = MyCurveControl::returnToDefaultItem;
    // Discards the message from SetValue above. The count of 1 below then belongs to the menu item
    // alone.
    Changes();
    rightClick (at);
    EXPECT_EQ (presenter->menus.size(), 2u);
    EXPECT_DOUBLE_EQ (cell.GetValue(), 0.5);
    EXPECT_EQ (Changes(), 1);

    cell.SetValue (0.8, true, true, true);
    // Released 12 pixels below the press, so this is a drag and the number of menus stays at 2.
    rightClick (at + juce::Point<float> (0, 12));
    EXPECT_EQ (presenter->menus.size(), 2u) << "a right drag opens no menu";

    presenter->menuAnswer = MyCurveControl::editValueItem;
    rightClick (at);
    EXPECT_TRUE (core.guiManager->GetToolTipManager().IsValueEditorOpen());
    // Closes the value editor that the menu item opened, so it is not left open when the test
    // ends.
    core.guiManager->GetToolTipManager().HideAll();
}
}
