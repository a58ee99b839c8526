// The MPE tab's table: cells per assignment mode, edits with one undo step per drag, the
// modulation meters, sorting and the row menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "TestSupport.h"
#include "controls/ControlFixture.h"
#include "controls/MyCurveControl.h"
#include "gui/GuiTestControls.h"
#include "gui/RecordingPresenter.h"
#include "midi/ControllerMinMaxKnob.h"
#include "midi/MPEAssignmentManager.h"
#include "midi/MPETable.h"
#include "midi/TableCells.h"

using namespace ControlTest;

namespace
{
/** An engine record that reports a modulation. */
struct ModulatedRecord : public GuiTest::FakeModuleControl
{
    // Returns what the test has put into the field; the meters read the modulation through this
    // call.
    double GetMpeModulation() override { return modulation; }
    double modulation = 0.0;
};

class MpeTable : public ControlFixture
{
protected:
    // Box and model need each other: the box asks the model for rows and cells, and the model is
    // told which box it serves. The size gives the rows room to be laid out.
    MpeTable()
    {
        box.setModel (&model);
        model.SetListBox (&box);
        box.setSize (400, 300);
        box.setVisible (true);   // a hidden list box leaves its rows alone
    }

    // Taking the model away first stops the box from asking for rows during teardown. The
    // assignments are cleared while the controls and records still exist, because these members
    // die before the core in the base class does.
    ~MpeTable() override
    {
        box.setModel (nullptr);
        Manager().ClearAll (false);
    }

    // The display name differs from the name, so a test can tell which of the two a piece of code
    // uses. The record is attached before the control is registered.
    GuiTest::TestControl& AddControl (const juce::String& name)
    {
        auto& control = *controls.emplace_back (std::make_unique<GuiTest::TestControl> (&core));
        control.moduleControl = &records.emplace_back();
        control.SetName (name);
        control.SetDisplayName (name + " shown");
        Panel().RegisterControl (&control);
        return control;
    }

    MPEAssignmentManager& Manager() { return *core.mpeManager; }

    // Returns a copy, so a value kept from before an edit does not follow it. Without an
    // assignment the check fails but the test goes on with default values.
    MPEAssignment Of (KxComponent& control)
    {
        MPEAssignment a;
        EXPECT_TRUE (Manager().GetAssignmentForControl (control, a));
        return a;
    }

    // Puts the control into the list with paramType left at its default and then refreshes the
    // box, so that the row's cells can be fetched right after the call. A relativeMode of 1 makes
    // an absolute row, 0 a relative one.
    void Assign (KxComponent& control, int relativeMode, int polarity = 0, double min = 0.0, double max = 1.0,
                 double amount = 1.0, float curve = 0.0f)
    {
        MPEAssignment a;
        a.relativeMode = relativeMode;
        a.polarity = polarity;
        a.min = min;
        a.max = max;
        a.amount = amount;
        a.curve = curve;
        Manager().SetAssignment (control, a, false);
        box.updateContent();
    }

    // Finds the component in a cell whether it is the cell itself or sits inside a CellContainer.
    // The result is null when the cell is empty or holds another kind, which tests also use to
    // show that a cell has no switch.
    template <class Kind>
    Kind* Cell (int column, int row)
    {
        auto* cell = box.getCellComponent (column, row);

        if (auto* holder = dynamic_cast<CellContainer*> (cell))
            return dynamic_cast<Kind*> (holder->GetHeldComponent());

        return dynamic_cast<Kind*> (cell);
    }

    // Gives an empty list when the range cell has no knob container, so a comparison fails instead
    // of crashing.
    std::vector<juce::String> KnobNames (int row)
    {
        std::vector<juce::String> names;

        if (auto* knobs = Cell<MPEKnobContainer> (MPETableListBox::rangeColumn, row))
            for (int i = 0; i < knobs->GetNumKnobs(); ++i)
                names.push_back (knobs->GetKnob (i).GetName());

        return names;
    }

    // The row must exist and be showing knobs, as nothing is checked here. Fetch the knob anew
    // after the mode has changed: index 0 is "Min" in an absolute row and "Amount" in a relative
    // one.
    ControllerMinMaxKnob& Knob (int row, int index)
    {
        return Cell<MPEKnobContainer> (MPETableListBox::rangeColumn, row)->GetKnob (index);
    }

    /** A knob drag as the slider reports it. */
    void Drag (ControllerMinMaxKnob& knob, std::initializer_list<double> values)
    {
        // The start and end of the drag are reported straight to the model, and the values in
        // between are sent synchronously, so the list is up to date when this returns.
        model.sliderDragStarted (&knob);

        for (const double v : values)
            knob.setValue (v, juce::sendNotificationSync);

        model.sliderDragEnded (&knob);
    }

    // Counts undo transactions, one description for each, so "before + 1" means that an edit made
    // a single step.
    int Steps() { return Undo().getUndoDescriptions().size(); }

    // A deque, because controls keep pointers to these records and growing a deque at its end does
    // not move the elements. The members are declared so that the box is destroyed first, then the
    // model, the controls and at last the records.
    std::deque<ModulatedRecord> records;
    std::vector<std::unique_ptr<GuiTest::TestControl>> controls;
    MPETableModel model { core };
    MPETableListBox box { core };
};
}

TEST_F (MpeTable, AbsoluteRowsHaveARangeAndRelativeRowsAnAmountAndABipolarSwitch)
{
    auto& control = AddControl ("lfo");
    // The amount is set although an absolute row does not show it; it turns up again once the row
    // is switched to relative.
    Assign (control, 1, 0, 0.2, 0.9, 0.4);

    EXPECT_EQ (model.getNumRows(), 1);
    EXPECT_EQ (KnobNames (0), (std::vector<juce::String> { "Min", "Max" }));
    EXPECT_EQ (Cell<juce::ToggleButton> (MPETableListBox::bipolarColumn, 0), nullptr);
    EXPECT_TRUE (Cell<juce::ToggleButton> (MPETableListBox::absoluteColumn, 0)->getToggleState());
    EXPECT_DOUBLE_EQ (Knob (0, 0).getValue(), 0.2);
    EXPECT_DOUBLE_EQ (Knob (0, 1).getValue(), 0.9);
    EXPECT_EQ (Knob (0, 0).GetValueText(), "Min: 20.0%");
    EXPECT_EQ (Cell<MyComboBox> (MPETableListBox::paramColumn, 0)->getText(), "X (Pitch)");

    const int before = Steps();
    Cell<juce::ToggleButton> (MPETableListBox::absoluteColumn, 0)->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (Of (control).relativeMode, 0);
    EXPECT_EQ (Steps(), before + 1);
    EXPECT_EQ (Undo().getUndoDescription(), "Change MPE");

    // The new mode calls for other cells, so the box is refreshed before they are fetched.
    box.updateContent();
    EXPECT_NE (Cell<juce::ToggleButton> (MPETableListBox::bipolarColumn, 0), nullptr);
    EXPECT_EQ (KnobNames (0), (std::vector<juce::String> { "Amount" }));
    // The 0.4 given at the start has survived the time in absolute mode: switching the mode leaves
    // the fields of the other mode alone.
    EXPECT_DOUBLE_EQ (Knob (0, 0).getValue(), 0.4);
    EXPECT_DOUBLE_EQ (Of (control).amount, 0.4) << "setting the cell's value is no edit";

    Cell<juce::ToggleButton> (MPETableListBox::bipolarColumn, 0)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (Of (control).polarity, 1);

    // Item ids are one above paramType, since a combo box uses id 0 for "nothing selected". Id 3
    // therefore stores 2.
    Cell<MyComboBox> (MPETableListBox::paramColumn, 0)->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (Of (control).paramType, 2);
}

TEST_F (MpeTable, EachKnobEditsItsFieldAndADragIsOneUndoStep)
{
    auto& absolute = AddControl ("a");
    auto& relative = AddControl ("r");
    Assign (absolute, 1, 0, 0.2, 0.9);
    Assign (relative, 0, 0, 0.0, 1.0, 0.5);

    // The member pointer names the field a knob should write, so one loop can check min, max and
    // amount.
    struct Case { int row, knob; double to; double MPEAssignment::*field; };
    const Case cases[] = {
        { 0, 0, 0.8, &MPEAssignment::min }, { 0, 1, 0.3, &MPEAssignment::max }, { 1, 0, -0.6, &MPEAssignment::amount },
    };

    for (const auto& c : cases)
    {
        auto& control = c.row == 0 ? absolute : relative;
        const auto start = Of (control);
        const int before = Steps();

        model.sliderDragStarted (&Knob (c.row, c.knob));
        // Two changes within one drag, the first halfway: min goes from 0.2 over 0.5 to 0.8. The
        // undo below must return to 0.2 and not stop at 0.5. In the second case max ends at 0.3
        // while min stays at 0.8, so the two knobs do not hold each other back.
        Knob (c.row, c.knob).setValue ((start.*c.field + c.to) / 2, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (Of (control).*c.field, (start.*c.field + c.to) / 2) << "changes while dragging";
        Knob (c.row, c.knob).setValue (c.to, juce::sendNotificationSync);
        model.sliderDragEnded (&Knob (c.row, c.knob));

        EXPECT_DOUBLE_EQ (Of (control).*c.field, c.to);
        EXPECT_EQ (Steps(), before + 1);
        EXPECT_EQ (Undo().getUndoDescription(), "Change MPE");

        Undo().undo();
        EXPECT_DOUBLE_EQ (Of (control).*c.field, start.*c.field);
        Undo().redo();
        EXPECT_DOUBLE_EQ (Of (control).*c.field, c.to);
    }

    // A drag that ends where it began leaves no step.
    const int before = Steps();
    // The first case left min at 0.8, so this drag moves away to 0.5 and comes back to its
    // starting value.
    Drag (Knob (0, 0), { 0.5, 0.8 });
    EXPECT_EQ (Steps(), before);
}

TEST_F (MpeTable, ARefreshThatSetsTheSameValueDoesNotSwallowTheNextEdit)
{
    auto& control = AddControl ("r");
    Assign (control, 0, 0, 0.0, 1.0, 0.3);
    // A slider that is given the value it already has sends no change. If a refresh protected
    // itself by ignoring the next change, that protection would still be waiting after these two
    // calls and would eat the edit below.
    box.updateContent();
    box.updateContent();

    Knob (0, 0).setValue (0.6, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (Of (control).amount, 0.6);
}

TEST_F (MpeTable, ACurveDragIsOneUndoStep)
{
    auto& control = AddControl ("lfo");
    Assign (control, 0);
    auto* curve = Cell<MyCurveControl> (MPETableListBox::curveColumn, 0);
    ASSERT_NE (curve, nullptr);
    // The cell gets a fixed size so that the mouse positions below do not depend on the column
    // layout.
    curve->setBounds (0, 0, 41, 29);

    const int before = Steps();
    const juce::Point<float> from (20.0f, 14.0f), to (20.0f, 24.0f);
    curve->mouseDown (MouseAt (*curve, from, juce::ModifierKeys::leftButtonModifier, from));
    curve->mouseDrag (MouseAt (*curve, { 20.0f, 18.0f }, juce::ModifierKeys::leftButtonModifier, from));
    // The curve control reports its changes asynchronously; dispatching delivers them now, without
    // a running message loop.
    curve->dispatchPendingMessages();
    EXPECT_EQ (Of (control).curve, (float) MyCurveControl::CurveAmountFromValue (curve->GetValue())) << "follows the drag";
    curve->mouseDrag (MouseAt (*curve, to, juce::ModifierKeys::leftButtonModifier, from));
    curve->mouseUp (MouseAt (*curve, to, juce::ModifierKeys(), from));
    // The last change is delivered after the mouse button has come up and still has to belong to
    // the same undo step.
    curve->dispatchPendingMessages();

    const float expected = (float) (2.0 * curve->GetValue() - 1.0);
    EXPECT_NE (expected, 0.0f);
    EXPECT_EQ (Of (control).curve, expected);
    EXPECT_EQ (Steps(), before + 1);

    Undo().undo();
    EXPECT_EQ (Of (control).curve, 0.0f);
}

TEST_F (MpeTable, MetersShowTheModulationUpFromTheBottomOrFromTheMiddle)
{
    auto& unipolar = AddControl ("u");
    auto& bipolar = AddControl ("b");
    Assign (unipolar, 0, 0);
    Assign (bipolar, 0, 1);

    struct Case { double modulation; int unipolar, bipolar; };
    // Full modulation fills 35 for a unipolar row. Half of that is 17.5 and is cut to 17; -0.5
    // gives -17, so the cut goes towards zero. A bipolar row has half the travel on either side,
    // which makes 17 at full and 8 at half modulation.
    for (const auto& c : { Case { 0.5, 17, 8 }, Case { -0.5, -17, -8 }, Case { 1.0, 35, 17 }, Case { 0.0, 0, 0 } })
    {
        records[0].modulation = records[1].modulation = c.modulation;
        model.UpdateMeters();
        EXPECT_EQ (model.GetMeter (0), c.unipolar) << c.modulation;
        EXPECT_EQ (model.GetMeter (1), c.bipolar) << c.modulation;
    }

    // A control without an engine record shows nothing.
    unipolar.moduleControl = nullptr;
    records[0].modulation = 0.7;
    model.UpdateMeters();
    EXPECT_EQ (model.GetMeter (0), 0);
    // Put back before the fixture's destructor clears the assignments.
    unipolar.moduleControl = &records[0];
}

TEST_F (MpeTable, SortingIsStable)
{
    auto& a = AddControl ("a");
    auto& b = AddControl ("b");
    auto& c = AddControl ("c");
    // Assigned in the order b, a, c, with b and a sharing the curve 0.1, so there is a tie for the
    // curve column to keep.
    Assign (b, 0, 0, 0.0, 1.0, 0.5, 0.1f);
    Assign (a, 1, 0, 0.0, 1.0, 0.5, 0.1f);
    Assign (c, 0, 0, 0.0, 1.0, 0.5, -0.3f);

    auto order = [this]
    {
        juce::String names;
        MPEAssignment x;

        for (int i = 0; Manager().GetAssignmentAt (i, x); ++i)
            names << x.mpeControlName;

        return names;
    };

    struct Case { int column; bool forwards; const char* order; };
    // Each sort starts from the order the one before it left. By curve, c with -0.3 comes first
    // forwards and last backwards, while b stays before a in both: "cba", then "bac".
    const Case cases[] = {
        { MPETableListBox::nameColumn, false, "abc" }, { MPETableListBox::nameColumn, true, "cba" },
        { MPETableListBox::absoluteColumn, true, "cba" }, { MPETableListBox::absoluteColumn, true, "cba" },
        { MPETableListBox::curveColumn, true, "cba" }, { MPETableListBox::curveColumn, false, "bac" },
    };

    for (const auto& k : cases)
    {
        model.sortOrderChanged (k.column, k.forwards);
        EXPECT_EQ (order(), k.order) << k.column << " " << k.forwards;
    }
}

TEST_F (MpeTable, TheRowMenuRemovesOneOrEverythingInOneStep)
{
    auto* presenter = UseRecordingPresenter (*core.guiManager);
    auto& a = AddControl ("a");
    auto& b = AddControl ("b");
    Assign (a, 0);
    Assign (b, 0);
    Manager().SetPitchBendRange (12, false, false);

    // The answer is set beforehand, because the recording presenter replies to the menu without a
    // user. Row 1 is b, so a is what remains.
    presenter->menuAnswer = MPETableModel::removeItem;
    model.ShowRowMenu (1, { 10, 10 });
    ASSERT_EQ (presenter->menus.size(), 1u);
    EXPECT_EQ (Manager().GetAssignmentCount(), 1);
    EXPECT_EQ (Undo().getUndoDescription(), "Remove MPE");

    const int before = Steps();
    presenter->menuAnswer = MPETableModel::removeAllItem;
    model.ShowRowMenu (0, { 10, 10 });
    EXPECT_EQ (Manager().GetAssignmentCount(), 0);
    // Removing everything resets the pitch bend range as well, from 12 to 48. Both belong to the
    // one step, and the undo below brings both back.
    EXPECT_EQ (Manager().GetPitchBendRange(), 48);
    EXPECT_EQ (Steps(), before + 1);
    EXPECT_EQ (Undo().getUndoDescription(), "Clear MPE");

    Undo().undo();
    EXPECT_EQ (Manager().GetAssignmentCount(), 1);
    EXPECT_EQ (Manager().GetPitchBendRange(), 12);

    presenter->menuAnswer = MPETableModel::removeAllItem;
    // One row is left, so row 5 does not exist. The prepared answer would clear the list if a menu
    // did open; the count of two comes from the menus shown earlier.
    model.ShowRowMenu (5, { 10, 10 });
    EXPECT_EQ (presenter->menus.size(), 2u) << "no row, no menu";
}

namespace
{
/** The MPE table in a window of its own, clicked through the window's peer. */
class MpeTableOnScreen : public MpeTable
{
protected:
    // The box belongs to the base class and outlives the window, which is why the destructor takes
    // it out of the window again.
    MpeTableOnScreen()
    {
        window.setSize (420, 320);
        window.addAndMakeVisible (box);
        box.setBounds (0, 0, 400, 300);
    }

    ~MpeTableOnScreen() override
    {
        window.removeFromDesktop();
        window.removeChildComponent (&box);
    }

    // A window gets a peer when it is added to the desktop, and the clicks go through that peer,
    // so a test must call this before Click. Returns false if the window has not shown up by the
    // time the pumping gives up.
    bool Show()
    {
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        return TestSupport::PumpMessagesUntil ([this] { return window.isShowing(); });
    }

    void Click (juce::Point<float> at, juce::ModifierKeys button) { TestSupport::ClickInWindow (window, at, button); }

    /** The centre of a cell in the window. */
    juce::Point<float> CellCentre (int column, int row)
    {
        // The cell's position is taken relative to the box and then converted to the window, which
        // is where the click is sent.
        return window.getLocalPoint (&box, box.getCellPosition (column, row, true).getCentre()).toFloat();
    }

    juce::Component window;
};

/** Counts the clicks the list hears from its cells' own components. */
struct ListeningBox : public MPETableListBox
{
    using MPETableListBox::MPETableListBox;

    // When a list hears its children's mouse events as a listener, eventComponent is the child
    // that was clicked. Anything but the list itself is therefore counted, and the event is passed
    // on so that the normal handling still takes place.
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (e.eventComponent != this)
            ++fromCells;

        MPETableListBox::mouseUp (e);
    }

    int fromCells = 0;
};
}

TEST_F (MpeTableOnScreen, AClickOnARowFlashesItsControlAndARightClickOpensTheRowMenu)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    auto* presenter = UseRecordingPresenter (*core.guiManager);
    auto& a = AddControl ("a");
    Assign (a, 0);
    ASSERT_TRUE (Show());

    Click (CellCentre (MPETableListBox::nameColumn, 0), juce::ModifierKeys::leftButtonModifier);
    // Checked right after the click, before messages are pumped: the control goes to 0 at once,
    // and the way back to 1 takes time and a running message loop.
    EXPECT_EQ (a.getAlpha(), 0.0f) << "made transparent";
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return a.getAlpha() == 1.0f; })) << "and faded in again";
    EXPECT_TRUE (presenter->menus.empty());

    // The answer 0 means that the menu was closed without a choice.
    presenter->menuAnswer = 0;
    Click (CellCentre (MPETableListBox::nameColumn, 0), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (presenter->menus.size(), 1u);
    EXPECT_EQ (Manager().GetAssignmentCount(), 1) << "dismissed: nothing removed";
    // The right click opens the menu without flashing the control.
    EXPECT_EQ (a.getAlpha(), 1.0f);

    // Below the rows nothing happens.
    Click ({ 50.0f, 290.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (presenter->menus.size(), 1u);
}

TEST_F (MpeTableOnScreen, TheListHearsClicksOnItsCellsOwnComponents)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    // Takes the place of the fixture's box in the window and at the model, so that the clicks land
    // on the class that counts them.
    ListeningBox listening (core);
    window.removeChildComponent (&box);
    window.addAndMakeVisible (listening);
    listening.setBounds (0, 0, 400, 300);
    listening.setModel (&model);
    model.SetListBox (&listening);

    auto& a = AddControl ("a");
    Assign (a, 0);
    // Assign refreshes the fixture's own box, so this one needs a refresh of its own before it has
    // cells for the new row.
    listening.updateContent();
    ASSERT_TRUE (Show());

    auto* toggle = listening.getCellComponent (MPETableListBox::absoluteColumn, 0);
    ASSERT_NE (toggle, nullptr);
    // Aims at the middle of the switch, so the click reaches the cell's component and not the row
    // behind it.
    Click (window.getLocalPoint (toggle, toggle->getLocalBounds().getCentre()).toFloat(), juce::ModifierKeys::leftButtonModifier);
    EXPECT_GT (listening.fromCells, 0);
    EXPECT_EQ (Of (a).relativeMode, 1) << "the cell still did its own work";

    // This box is a local and dies before the model and the window do, so the model gets the
    // fixture's box back and the window lets go of this one.
    listening.setModel (nullptr);
    model.SetListBox (&box);
    window.removeChildComponent (&listening);
}
