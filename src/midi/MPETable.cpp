/*
 * Shows the MPE assignments as table rows whose cells can be edited in place, and passes each edit
 * on to the assignment manager. The manager owns the list: painting, cell refreshes and edits
 * fetch a fresh copy of a row's assignment from it. A cell's control carries the assignment's
 * control name as a property, and the listener callbacks use that name to find the control again,
 * change a field of the copy and store it. Drags store their values as they go with the last
 * argument false, then put the start value back and store the result with true, so a drag ends as
 * one undo step.
 */
#include "MPETable.h"

#include "ControllerMinMaxKnob.h"
#include "MPEAssignmentManager.h"
#include "TableCells.h"
#include "controls/MyCurveControl.h"
#include "core/KxCore.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"
#include "KxModule.h"

namespace
{
// The name property ties a cell's widget to its assignment. The type property tells the two kinds
// of toggle apart, since both report to the same buttonClicked.
const juce::Identifier nameProperty ("name"), typeProperty ("type");


// Joins the knob's name and the control id, so "Min" for control 12 gives "Min12". The Min and Max
// knobs of one assignment thus get separate entries in pendingKnobUpdates.
juce::String KnobKey (const juce::Slider& knob, int controlId)
{
    return knob.getName() + juce::String (controlId);
}
}

//==============================================================================
MPETableListBox::MPETableListBox (KxCore& owner) : juce::TableListBox ("mpeTable"), core (owner)
{
    auto& header = getHeader();
    // The table passes these ids, not column positions, to paintCell, refreshComponentForCell and
    // sortOrderChanged, so they must stay in step with the enum.
    header.addColumn (TRANS ("Name"), nameColumn, 105);
    header.addColumn (TRANS ("Param"), paramColumn, 75);
    header.addColumn (TRANS ("Abs."), absoluteColumn, 35);
    header.addColumn (TRANS ("Bipolar"), bipolarColumn, 50);
    header.addColumn (TRANS ("Amt/Range"), rangeColumn, 71);
    header.addColumn (TRANS ("Curve"), curveColumn, 40);

    setAutoSizeMenuOptionShown (false);
    // No scroll bars are drawn, but the last two arguments still allow scrolling by wheel in both
    // directions.
    getViewport()->setScrollBarsShown (false, false, true, true);
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff24192fu));
    setRowHeight (36);
    // The vertical step of 36 matches the row height set above, so change the two together.
    getViewport()->setSingleStepSizes (20, 36);
    // Clicks on the cells' own components reach the list too.
    addMouseListener (this, true);
}

//==============================================================================
MPEKnobContainer::MPEKnobContainer (KxCore& core, int numKnobs, juce::Slider::Listener* listener)
{
    // The knob count alone decides the kind of cell: two knobs mean an absolute assignment, and
    // another count gives "Amount" knobs.
    const bool absolute = numKnobs == 2;

    for (int i = 0; i < numKnobs; ++i)
    {
        auto knob = std::make_unique<ControllerMinMaxKnob> (core, true, 0.0);

        if (absolute)
        {
            // These names are more than labels. refreshComponentForCell and CopyKnobValue compare
            // them to choose between min, max and amount, so a renamed knob would read and write
            // amount instead.
            knob->SetName (i == 0 ? "Min" : "Max");
            knob->SetRange (0.0, 1.0, 0.5, false, 0);
            knob->SetReturnValue (0.5);
        }
        else
        {
            knob->SetName ("Amount");
            knob->SetRange (-1.0, 1.0, 0.0, true, 0);
            knob->SetReturnValue (0.0);
        }

        if (listener != nullptr)
            knob->addListener (listener);

        // The component tree does not own the knob. The vector does, which is why the destructor
        // empties it itself.
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
    }
}

MPEKnobContainer::~MPEKnobContainer()
{
    // The knobs' destructors run while the container still holds them as children.
    knobs.clear();
}

void MPEKnobContainer::resized()
{
    // Square knobs are centred as a group, without counting the 2 pixel gap. In a cell 71 wide and
    // 36 high the size is 27: two knobs start at 35 - 27 = 8 and 37, and a single one starts at 35
    // - 13 = 22.
    const int n = (int) knobs.size();
    const int size = getHeight() - 9;
    int x = getWidth() / 2 - (n * size) / 2;

    for (auto& knob : knobs)
    {
        knob->setBounds (x, 5, size, size);
        x += size + 2;
    }
}

//==============================================================================
MPETableModel::MPETableModel (KxCore& owner) : core (owner)
{
    // The timer starts before SetListBox has been called. Until then UpdateMeters can store values
    // but has no row to repaint.
    startTimer (20);
}

MPETableModel::~MPETableModel()
{
    stopTimer();
}

// Fetched anew on each use, and may be null. The edit callbacks use it unchecked only after
// FindCellControl has returned a control, which it cannot do without a manager.
MPEAssignmentManager* MPETableModel::Manager() const
{
    return core.mpeManager.get();
}

// Compares the editable settings only, not the control, its name or its id. Equal results
// therefore don't mean that both records belong to the same control, and sliderDragEnded checks
// the name separately.
bool MPETableModel::SameSettings (const MPEAssignment& a, const MPEAssignment& b)
{
    return a.paramType == b.paramType && a.polarity == b.polarity && a.relativeMode == b.relativeMode && a.min == b.min
        && a.max == b.max && a.amount == b.amount && a.curve == b.curve;
}

// Works from the name stored in the cell, not from a row number, so an edit still reaches the
// right control after the list was sorted or shortened. Use the assignment in "out" only when the
// result is not null.
KxComponent* MPETableModel::FindCellControl (const juce::Component& cell, MPEAssignment& out) const
{
    auto* gui = core.guiManager.get();
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;
    auto* manager = Manager();
    const auto name = cell.getProperties()[nameProperty].toString();

    if (panel == nullptr || manager == nullptr || name.isEmpty())
        return nullptr;

    auto* control = panel->FindControlByName (name).get();
    return control != nullptr && manager->GetAssignmentForControl (*control, out) ? control : nullptr;
}

//==============================================================================
int MPETableModel::getNumRows()
{
    auto* manager = Manager();
    return manager != nullptr ? manager->GetAssignmentCount() : 0;
}

int MPETableModel::GetMeter (int row) const
{
    return juce::isPositiveAndBelow (row, (int) modulationMeters.size()) ? modulationMeters[(size_t) row] : 0;
}

void MPETableModel::UpdateMeters()
{
    auto* manager = Manager();

    if (manager == nullptr)
        return;

    const int count = manager->GetAssignmentCount();
    // Meters belong to row positions, not to assignments. Added rows start at 0, and after a sort
    // the next tick corrects the rows whose value differs. The jmax keeps a negative count from
    // turning into a huge unsigned size.
    modulationMeters.resize ((size_t) juce::jmax (0, count), 0);

    for (int row = 0; row < count; ++row)
    {
        MPEAssignment a;

        if (! manager->GetAssignmentAt (row, a))
            continue;

        auto* control = a.control.get();
        const double value = control != nullptr && control->moduleControl != nullptr ? control->moduleControl->GetMpeModulation() : 0.0;
        // The cast drops the fraction: a modulation of 0.5 gives 8 pixels on a bipolar row (8.5)
        // and 17 on another (17.5). In a 36 pixel row, 17 is the room on either side of the middle
        // and 35 the full height less one.
        const int m = (int) (value * (a.polarity == 1 ? 17.0 : 35.0));

        // Compares whole pixels, so modulation too small to move the bar costs no repaint at 50
        // ticks a second.
        if (m != modulationMeters[(size_t) row])
        {
            modulationMeters[(size_t) row] = m;

            if (auto* box = listBox.getComponent())
                box->repaintRow (row);
        }
    }
}

void MPETableModel::paintRowBackground (juce::Graphics& g, int, int width, int height, bool selected)
{
    g.fillAll (juce::Colour (0xff5a5a5au));
    g.setColour (juce::Colour (selected ? 0xffa188b9u : 0xff555555u));
    g.drawRect (0, 0, width, height, 1);
}

void MPETableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    auto* manager = Manager();
    MPEAssignment a;

    // Only the name column is painted here. The others show the components that
    // refreshComponentForCell supplies.
    if (manager == nullptr || ! manager->GetAssignmentAt (row, a) || columnId != MPETableListBox::nameColumn)
        return;

    auto* control = a.control.get();
    const auto text = control != nullptr ? control->GetDisplayName() : juce::String();

    // A row can be painted before the next tick has given it a meter, so the index is checked
    // first.
    if (juce::isPositiveAndBelow (row, (int) modulationMeters.size()))
    {
        const int m = modulationMeters[(size_t) row];
        g.setColour (juce::Colour (0xff7fffd4u));

        if (a.polarity == 1)
        {
            // Bipolar bars grow from the middle. With height 36, mid is 17: a meter of 8 fills
            // from 9 down to 17, and -8 fills from 17 down to 25.
            const int mid = (height - 1) / 2;

            if (m < 0)
                g.fillRect (0, mid, 2, -m);
            else
                g.fillRect (0, mid - m, 2, m);
        }
        else
        {
            // The bar starts m pixels above the last line. Its height is larger than needed, and
            // the cell's clip region cuts off what falls below.
            g.fillRect (0, height - 1 - m, 2, height);
        }

        g.setColour (juce::Colour (0xff808080u));
        // This grey foot is drawn after the bar, so it covers the bar's lowest pixels and shows
        // even when the meter is 0.
        g.fillRect (0, height - 2, 2, height - 1);
    }

    if (text.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (13.0f);
        g.drawText (text, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
    }
}

// The table hands over the cell's current component and takes ownership of the one returned, so a
// component that is replaced must be deleted here. Components are reused for other rows as the
// list scrolls or changes. Whatever depends on the row is therefore set on each call, and only the
// building of the widget is skipped when a fitting one exists.
juce::Component* MPETableModel::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    auto* manager = Manager();
    MPEAssignment a;

    if (manager == nullptr || ! manager->GetAssignmentAt (row, a))
        return CellContainer::NoCell (existing);

    switch (columnId)
    {
        case MPETableListBox::paramColumn:
        {
            auto* box = CellContainer::HeldIn<MyComboBox> (existing);

            if (box == nullptr)
            {
                delete existing;
                box = new MyComboBox ("param", core.guiManager.get(), 1, 0);
                box->setSize (40, 16);
                box->addListener (this);

                // A combo box keeps id 0 for "nothing selected", so dimensions 0 to 2 become ids 1
                // to 3. comboBoxChanged subtracts the 1 again.
                for (int dimension = 0; dimension < 3; ++dimension)
                    box->addItem (MPEAssignmentManager::GetDimensionName (dimension, true), dimension + 1);

                existing = new CellContainer (box, true, 20);
            }

            box->getProperties().set (nameProperty, a.mpeControlName);
            // Sent without notification, since filling the cell would otherwise come back through
            // comboBoxChanged as if the user had chosen something.
            box->setSelectedId (a.paramType + 1, juce::dontSendNotification);
            return existing;
        }

        case MPETableListBox::absoluteColumn:
        case MPETableListBox::bipolarColumn:
        {
            const bool isMode = columnId == MPETableListBox::absoluteColumn;

            // Despite its name, relativeMode is 1 for an absolute assignment and 0 for a relative
            // one. Absolute rows get no bipolar toggle.
            if (! isMode && a.relativeMode == 1)
                return CellContainer::NoCell (existing);

            auto* toggle = CellContainer::HeldIn<juce::ToggleButton> (existing);

            if (toggle == nullptr)
            {
                delete existing;
                toggle = new juce::ToggleButton();
                toggle->setSize (20, 16);
                toggle->addListener (this);
                toggle->getProperties().set (typeProperty, isMode ? "mode" : "polarity");
                existing = new CellContainer (toggle, false, 40);
                existing->setSize (40, 36);
            }

            toggle->getProperties().set (nameProperty, a.mpeControlName);
            toggle->setToggleState (isMode ? a.relativeMode == 1 : a.polarity == 1, juce::dontSendNotification);
            return existing;
        }

        case MPETableListBox::rangeColumn:
        {
            const int wanted = a.relativeMode == 1 ? 2 : 1;
            auto* cell = dynamic_cast<MPEKnobContainer*> (existing);

            // Switching a row between relative and absolute changes the number of knobs wanted,
            // for example from 1 to 2, and that needs a new container. A mode other than 0 or 1
            // leaves an existing container as it is.
            if (cell == nullptr || (cell->GetNumKnobs() != wanted && (a.relativeMode == 0 || a.relativeMode == 1)))
            {
                delete existing;
                cell = new MPEKnobContainer (core, wanted, this);
            }

            for (int i = 0; i < cell->GetNumKnobs(); ++i)
            {
                auto& knob = cell->GetKnob (i);
                // A knob named neither "Min" nor "Max" shows the amount, the same rule by which
                // CopyKnobValue writes it back.
                const double value = knob.GetName() == "Min" ? a.min : knob.GetName() == "Max" ? a.max : a.amount;
                const auto key = KnobKey (knob, a.mpeControlID);

                knob.getProperties().set (nameProperty, a.mpeControlName);
                // Only the change this sets is no edit: a value that stays (or a knob in the
                // user's hand, which keeps its own) leaves no mark that would swallow the next edit.
                pendingKnobUpdates.insert (key);
                knob.SetValue (value, true, false, true);
                pendingKnobUpdates.erase (key);
            }

            // Returns cell and not existing, because existing has been deleted if the container
            // was rebuilt.
            return cell;
        }

        case MPETableListBox::curveColumn:
        {
            auto* curve = CellContainer::HeldIn<MyCurveControl> (existing);

            if (curve == nullptr)
            {
                delete existing;
                existing = CellContainer::MakeCurveCell (core, this);
                curve = CellContainer::HeldIn<MyCurveControl> (existing);
            }

            curve->getProperties().set (nameProperty, a.mpeControlName);
            // Maps the stored curve from -1..1 to the control's 0..1: -1 becomes 0, 0 becomes 0.5
            // and 1 stays 1.
            curve->SetCurve ((a.curve + 1.0f) * 0.5f);
            return existing;
        }

        default:
            return CellContainer::NoCell (existing);
    }
}

//==============================================================================
void MPETableModel::cellClicked (int row, int, const juce::MouseEvent& e)
{
    auto* manager = Manager();
    MPEAssignment a;

    if (manager == nullptr || ! manager->GetAssignmentAt (row, a))
        return;

    // Tested first, so a click that opens the menu doesn't also flash the control.
    if (IsPopupClick (e))
    {
        ShowRowMenu (row, e.getScreenPosition());
        return;
    }

    if (auto* control = a.control.get())
    {
        if (auto* widget = control->GetComponent())
        {
            // Points out the row's control by fading it in over a quarter of a second. The alpha
            // has to drop to 0 first, because fadeIn does nothing to a component that is already
            // visible and opaque.
            widget->setAlpha (0.0f);
            juce::Desktop::getInstance().getAnimator().fadeIn (widget, 250);
        }
    }
}

void MPETableModel::ShowRowMenu (int row, juce::Point<int> screenPosition)
{
    auto* manager = Manager();
    auto* gui = core.guiManager.get();
    MPEAssignment a;

    if (manager == nullptr || gui == nullptr || ! manager->GetAssignmentAt (row, a))
        return;

    juce::PopupMenu menu;
    menu.addItem (removeItem, TRANS ("Remove"));
    menu.addSeparator();
    menu.addItem (removeAllItem, TRANS ("Remove All"));

    // The table may be gone when the menu closes: the choice then finds the model no more.
    const juce::Component::SafePointer<MPETableListBox> box (listBox.getComponent());
    // The callback only compares this pointer at first. It calls through it once the surviving
    // list box confirms that this is still its model.
    auto* self = this;
    // The name is kept rather than the row, since the rows may be sorted or removed while the menu
    // is open.
    const auto name = a.mpeControlName;
    gui->GetDialogPresenter().ShowMenuAsync (menu, screenPosition, [box, self, name] (int chosen)
    {
        if (box != nullptr && box->getModel() == self)
            self->ApplyRowMenuChoice (name, chosen);
    });
}

// Looks everything up again, because time has passed since the menu opened. A menu dismissed
// without a choice reports 0, which matches neither item, and a control that has gone in the
// meantime is ignored.
void MPETableModel::ApplyRowMenuChoice (const juce::String& controlName, int itemId)
{
    auto* manager = Manager();
    auto* gui = core.guiManager.get();

    if (manager == nullptr || gui == nullptr)
        return;

    if (itemId == removeAllItem)
    {
        manager->ClearAll (true);
    }
    else if (itemId == removeItem)
    {
        if (auto* panel = gui->GetContainer())
            if (auto* control = panel->FindControlByName (controlName).get())
                manager->RemoveAssignment (*control, true);
    }
}

void MPETableModel::sortOrderChanged (int columnId, bool forwards)
{
    // Sorts the manager's own list rather than a view of it, so row numbers mean the new order
    // everywhere. The cells' components and the painted names then both have to be refreshed.
    if (auto* manager = Manager())
        manager->SortAssignments (columnId, forwards);

    if (auto* box = listBox.getComponent())
    {
        box->updateContent();
        box->repaint();
    }
}

//==============================================================================
void MPETableModel::comboBoxChanged (juce::ComboBox* box)
{
    MPEAssignment a;
    auto* control = dynamic_cast<MyComboBox*> (box) != nullptr ? FindCellControl (*box, a) : nullptr;

    // Choosing the dimension the assignment already has ends here and leaves no undo step. Id 2,
    // for example, equals paramType 1 plus 1.
    if (control == nullptr || box->getSelectedId() == a.paramType + 1)
        return;

    a.paramType = box->getSelectedId() - 1;
    Manager()->SetAssignment (*control, a, true);
}

void MPETableModel::buttonClicked (juce::Button* button)
{
    MPEAssignment a;
    auto* control = dynamic_cast<juce::ToggleButton*> (button) != nullptr ? FindCellControl (*button, a) : nullptr;

    if (control == nullptr)
        return;

    // The button has already flipped when this arrives, so its state is the new value. For the
    // "mode" toggle, 1 means absolute.
    const int state = button->getToggleState() ? 1 : 0;
    (button->getProperties()[typeProperty].toString() == "mode" ? a.relativeMode : a.polarity) = state;
    Manager()->SetAssignment (*control, a, true);
}

// Handles a curve edit in two phases. While the mouse state is 2, each value is stored without an
// undo step. The first callback after that puts the start curve back and stores the final one as
// an undoable change.
void MPETableModel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* curve = dynamic_cast<MyCurveControl*> (source);
    MPEAssignment a;
    auto* control = curve != nullptr ? FindCellControl (*curve, a) : nullptr;

    if (control == nullptr)
        return;

    const auto value = (float) MyCurveControl::CurveAmountFromValue (curve->GetValue());

    if (curve->GetMouseState() == 2)
    {
        // Announcements arrive later than they are made: the drag is known once one arrives
        // while it lasts, and its start is what the one undo step goes back to.
        if (curveDragCell != curve)
        {
            // The pointer is only ever compared with a later source and never dereferenced, so it
            // does no harm if the cell is deleted during the drag.
            curveDragCell = curve;
            curveDragStart = curve->GetDragStart().y;
        }

        a.curve = value;
        Manager()->SetAssignment (*control, a, false);
        return;
    }

    if (curveDragCell == curve)
    {
        // Puts the start curve back in the manager, so the undoable store below replaces the start
        // and not the last value of the drag. Dragging from 0 to 0.6 then undoes to 0.
        a.curve = (float) MyCurveControl::CurveAmountFromValue (curveDragStart);
        Manager()->SetAssignment (*control, a, false);
    }

    curveDragCell = nullptr;

    // A drag that ends where it began stops here. The start curve is already back in place, and no
    // undo step is made.
    if (a.curve == value)
        return;

    a.curve = value;
    Manager()->SetAssignment (*control, a, true);
}

void MPETableModel::CopyKnobValue (const ControllerMinMaxKnob& knob, MPEAssignment& a)
{
    const auto name = knob.GetName();
    (name == "Min" ? a.min : name == "Max" ? a.max : a.amount) = knob.getValue();
}

void MPETableModel::sliderDragStarted (juce::Slider* slider)
{
    MPEAssignment a;

    // Keeps the whole record as it was before the first change of the drag. sliderDragEnded needs
    // it, because by then the manager holds the dragged value.
    if (auto* knob = dynamic_cast<ControllerMinMaxKnob*> (slider); knob != nullptr && FindCellControl (*knob, a) != nullptr)
        dragStartAssignment = a;
}

void MPETableModel::sliderValueChanged (juce::Slider* slider)
{
    auto* knob = dynamic_cast<ControllerMinMaxKnob*> (slider);
    MPEAssignment a;
    auto* control = knob != nullptr ? FindCellControl (*knob, a) : nullptr;

    // Setting a knob from refreshComponentForCell can call this method while its key is in the
    // set. Without the test, a refresh would store its own value as an edit and trigger further
    // refreshes.
    if (control == nullptr || pendingKnobUpdates.count (KnobKey (*knob, a.mpeControlID)) > 0)
        return;

    CopyKnobValue (*knob, a);
    Manager()->SetAssignment (*control, a, false);
}

void MPETableModel::sliderDragEnded (juce::Slider* slider)
{
    auto* knob = dynamic_cast<ControllerMinMaxKnob*> (slider);
    MPEAssignment a;
    auto* control = knob != nullptr ? FindCellControl (*knob, a) : nullptr;

    if (control == nullptr)
        return;

    CopyKnobValue (*knob, a);

    // A drag that returned to its start makes no undo step. The live stores have already brought
    // the manager back to the same settings.
    if (SameSettings (a, dragStartAssignment))
        return;

    // Dragging the amount from 0.2 to 0.7 leaves 0.7 in the manager. Storing 0.2 first lets the
    // undoable store record the step from 0.2 to 0.7. The name check keeps a start record taken
    // from another control from being written to this one.
    if (dragStartAssignment.mpeControlName == a.mpeControlName)
        Manager()->SetAssignment (*control, dragStartAssignment, false);
    Manager()->SetAssignment (*control, a, true);
}
