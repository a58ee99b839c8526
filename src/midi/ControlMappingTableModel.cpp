// The mapping manager as the model of the MIDI tab's mapping table.
#include "ControlMappingManager.h"

#include "ControllerMappingUndo.h"
#include "ControllerMinMaxKnob.h"
#include "MappingTableCells.h"
#include "TableCells.h"
#include "controls/MyCurveControl.h"
#include "core/KxCore.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"

namespace
{
// Keys of the properties a cell component carries, so that a listener callback can find the
// mapping behind it. The knobs use "controlname", the other cells "name"; "type" holds the column
// id of a combo box.
const juce::Identifier controlNameProperty ("controlname"), nameProperty ("name"), typeProperty ("type");


// Decides which rows get min and max knobs; refreshComponentForCell makes no knob for another
// kind.
bool IsRangeKind (int kind)
{
    return kind == NorvaneMapping::kindNote || kind == NorvaneMapping::kindCC || kind == NorvaneMapping::kindPressure
        || kind == NorvaneMapping::kindKey;
}
}

//==============================================================================
void ControlMappingManager::SetTableListBox (juce::TableListBox* box)
{
    // The reference turns null by itself when the table is deleted, so code here fetches it with
    // getComponent and tests the result.
    tableBox = box;
}

// Learning relies on the same timer. Switching the meters off therefore stops it only when learn
// mode is off and learnFifo has nothing left to read.
void ControlMappingManager::SetMeterTimerRunning (bool on)
{
    meterTimerRunning = on;

    if (on)
        startTimer (20);
    else if (! learnMode && learnFifo.getNumReady() == 0)
        stopTimer();
}

// Gives -1 for a row without a stored level, which differs from 0, the level of a control at its
// minimum.
int ControlMappingManager::GetRowLevel (int row) const
{
    const juce::ScopedLock sl (listLock);
    return juce::isPositiveAndBelow (row, (int) rowLevels.size()) ? rowLevels[(size_t) row] : -1;
}

// Compares each control's present value with the level stored for its row and repaints just the
// rows that differ. Row numbers are collected under the lock and used after its release, so the
// table is not called while listLock is held.
void ControlMappingManager::UpdateMeters()
{
    juce::Array<int> changed;

    {
        const juce::ScopedLock sl (listLock);
        // Levels match mappings by position, and added rows start at 0. SortMappings does not move
        // them, so after a sort they belong to the old order until this pass corrects them.
        rowLevels.resize (mappings.size(), 0);

        for (size_t row = 0; row < mappings.size(); ++row)
        {
            if (auto* control = mappings[row]->FindControl())
            {
                // The cast drops the fraction, so a movement of less than one meter pixel causes
                // no repaint. If meterHeight were 20, the values 0.51 and 0.54 would both give 10.
                const int level = (int) (control->GetNormalizedValue() * meterHeight);

                if (level != rowLevels[row])
                {
                    rowLevels[row] = level;
                    changed.add ((int) row);
                }
            }
        }
    }

    if (auto* box = tableBox.getComponent())
        for (const int row : changed)
            box->repaintRow (row);
}

//==============================================================================
int ControlMappingManager::getNumRows()
{
    return GetNumMappings();
}

// A row that is no longer in the list is painted like a global one. The lock covers the lookup but
// not the drawing.
void ControlMappingManager::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    bool preset = false;

    {
        const juce::ScopedLock sl (listLock);

        if (juce::isPositiveAndBelow (row, (int) mappings.size()))
            preset = ! mappings[(size_t) row]->GetData().isGlobal;
    }

    // The fill tells a preset mapping (purple) from a global one (grey); selection changes only
    // the border colour.
    g.fillAll (juce::Colour (preset ? 0xff7e7389u : 0xff5a5a5au));
    g.setColour (juce::Colour (selected ? 0xffa188b9u : 0xff555555u));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

// Text is painted for the name column alone, since the other columns hold the components made by
// refreshComponentForCell. Text and level are copied under the lock and drawn after it.
void ControlMappingManager::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (columnId != nameColumn)
        return;

    juce::String text;
    // Stays -1 when there is no meter to draw. UpdateMeters leaves the old level in place when a
    // control cannot be found, so FindControl is asked again below before the stored level is
    // used.
    int level = -1;

    {
        const juce::ScopedLock sl (listLock);

        if (! juce::isPositiveAndBelow (row, (int) mappings.size()))
            return;

        text = mappings[(size_t) row]->GetControlDisplayName();

        if (juce::isPositiveAndBelow (row, (int) rowLevels.size()) && mappings[(size_t) row]->FindControl() != nullptr)
            level = rowLevels[(size_t) row];
    }

    if (level >= 0)
    {
        g.setColour (juce::Colour (0xffff69b4u));
        // The bar starts level + 1 pixels above the bottom and runs past the cell, where clipping
        // ends it. In a cell 36 high, level 10 starts at y 25; the grey base then covers y 34 and
        // 35, so levels 0 and 1 show no pink.
        g.fillRect (0, height - 1 - level, 2, height);
        g.setColour (juce::Colour (0xff555555u));
        g.fillRect (0, height - 2, 2, height);
    }

    if (text.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffffffffu));
        g.setFont (13.0f);
        g.drawText (text, 4, 0, width - 2, height, juce::Justification::centredLeft, true);
    }
}

// JUCE passes the component this cell held before, or null, and owns the one returned. Each column
// reuses it when it holds the right control, or else deletes it and builds another. Whatever
// depends on the mapping is set on every call, because a reused cell may now stand for a different
// mapping.
juce::Component* ControlMappingManager::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    const juce::ScopedLock sl (listLock);

    if (! juce::isPositiveAndBelow (row, (int) mappings.size()))
        return CellContainer::NoCell (existing);

    // These are references into the list, so the lock has to last until the function returns.
    const auto& mapping = *mappings[(size_t) row];
    const auto& d = mapping.GetData();
    const int kind = mapping.GetSourceKind();
    auto* gui = core.guiManager.get();

    switch (columnId)
    {
        case minColumn:
        case maxColumn:
        {
            if (! IsRangeKind (kind))
                return CellContainer::NoCell (existing);

            auto* cell = dynamic_cast<ControlKnobContainer*> (existing);

            if (cell == nullptr)
            {
                delete existing;
                cell = new ControlKnobContainer (core);
                // The name is more than a label: TakeKnobValue reads it to choose between
                // controller_max and controller_min.
                cell->GetKnob().SetName (columnId == minColumn ? "min" : "max");
                cell->GetKnob().addListener (this);
            }

            auto& knob = cell->GetKnob();
            knob.getProperties().set (controlNameProperty, d.controlName);
            knob.SetNormalizedValue (columnId == minColumn ? d.controller_min : d.controller_max, true, false, false);
            return cell;
        }

        case typeColumn:
        {
            auto* box = CellContainer::HeldIn<MyComboBox> (existing);

            if (box == nullptr)
            {
                delete existing;
                box = new MyComboBox ("type", gui, 1, 0);
                box->getProperties().set ("transparent", "on");
                box->setSize (40, 16);
                box->addListener (this);
                box->setOpaque (false);

                for (const auto& item : MappingTableCells::KindItems())
                    box->addItem (item.text, item.id);

                existing = new CellContainer (box, true, 20);
            }

            box->getProperties().set (nameProperty, d.controlName);
            // Both combo columns report to comboBoxChanged, which uses this column id to tell them
            // apart.
            box->getProperties().set (typeProperty, typeColumn);

            // Without dontSendNotification a mere refresh would reach comboBoxChanged as if the
            // user had chosen something.
            if (box->getSelectedId() != kind)
                box->setSelectedId (kind, juce::dontSendNotification);

            return existing;
        }

        case valueColumn:
        {
            // Pressure has no number to choose, so it gets no box here.
            if (kind == NorvaneMapping::kindPressure)
                return CellContainer::NoCell (existing);

            auto* box = CellContainer::HeldIn<MyComboBox> (existing);

            if (box == nullptr)
            {
                delete existing;
                // Falls back to 0 when JUCE reports no primary display, as on a machine without a
                // screen.
                const int displayHeight = [] {
                    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
                    return display != nullptr ? display->totalArea.getHeight() : 0;
                }();
                box = new MyComboBox ("type", gui, 7, displayHeight);
                box->setSize (40, 16);
                box->addListener (this);
                existing = new CellContainer (box, true, 20);
            }

            // The choices depend on the source kind, which may differ from the last refresh, so
            // the popup layout and the whole item list are set anew each time.
            box->SetMinPopupColumns (MappingTableCells::DetailPopupColumns (kind));
            box->getProperties().set (nameProperty, d.controlName);
            box->getProperties().set (typeProperty, valueColumn);
            box->clear (juce::dontSendNotification);

            for (const auto& item : MappingTableCells::DetailItems (kind))
                box->addItem (item.text, item.id);

            // JUCE uses id 0 for "nothing selected", so a result of 0 leaves the freshly cleared
            // box empty.
            if (const int selected = MappingTableCells::DetailSelectedId (mapping); selected != 0 && box->getSelectedId() != selected)
                box->setSelectedId (selected, juce::dontSendNotification);

            return existing;
        }

        case presetColumn:
        {
            auto* toggle = CellContainer::HeldIn<juce::ToggleButton> (existing);

            if (toggle == nullptr)
            {
                delete existing;
                toggle = new juce::ToggleButton();
                toggle->getProperties().set ("style", "custom_checkbox_slider");
                toggle->setSize (31, 17);
                toggle->addListener (this);
                existing = new CellContainer (toggle, false, 40);
                existing->setSize (40, 36);
            }

            toggle->getProperties().set (nameProperty, d.controlName);
            // The switch means "belongs to the preset", the inverse of isGlobal; buttonClicked
            // turns it round again.
            toggle->setToggleState (! d.isGlobal, juce::dontSendNotification);
            return existing;
        }

        case curveColumn:
        {
            // Notes, keys and other kinds have no curve to edit.
            if (kind != NorvaneMapping::kindCC && kind != NorvaneMapping::kindPressure)
                return CellContainer::NoCell (existing);

            auto* curve = CellContainer::HeldIn<MyCurveControl> (existing);

            if (curve == nullptr)
            {
                delete existing;
                existing = CellContainer::MakeCurveCell (core, this);
                curve = CellContainer::HeldIn<MyCurveControl> (existing);
            }

            curve->getProperties().set (nameProperty, d.controlName);
            // Maps the stored curve from -1..1 to the 0..1 of the control: -1 gives 0, a linear 0
            // gives 0.5 and 0.5 gives 0.75.
            curve->SetCurve ((float) ((d.curve + 1.0) * 0.5));
            return existing;
        }

        default:
            return CellContainer::NoCell (existing);
    }
}

//==============================================================================
int ControlMappingManager::FindCellMapping (const juce::Component& cell, const char* property) const
{
    // Goes from the cell's stored control name to the panel's control, then by its id to the index
    // in the list. It does not rely on a row number, which a sort would change. The result is -1
    // if the panel, the name, the control or the mapping is missing.
    auto* panel = GetPanel();
    const auto name = cell.getProperties()[property].toString();
    auto control = panel != nullptr && name.isNotEmpty() ? panel->FindControlByName (name) : nullptr;

    return control != nullptr ? FindMappingIndexByControlId (control->GetControlId()) : -1;
}

// Builds a new mapping object and destroys the old one, so pointers and references to the old one
// or its data end here. An index outside the list is ignored.
void ControlMappingManager::ReplaceMappingAt (int index, const NorvaneMappingData& data)
{
    const juce::ScopedLock sl (listLock);

    if (juce::isPositiveAndBelow (index, (int) mappings.size()))
        mappings[(size_t) index] = std::make_unique<NorvaneMapping> (&core, data);
}

// Call this after the change has been made: the undo manager runs perform at once, and the
// action's first perform does nothing. Each call opens its own transaction and so becomes one undo
// step. Without a GUI the change stands but is not recorded.
void ControlMappingManager::RecordChange (const juce::String& transaction, const NorvaneMappingData& before,
                                          const NorvaneMappingData& after)
{
    if (auto* gui = core.guiManager.get())
    {
        gui->GetUndoManager().beginNewTransaction (transaction);
        gui->GetUndoManager().perform (new ControllerMappingUndo (core, &before, &after));
    }
}

void ControlMappingManager::SaveAfterEdit()
{
    if (! IsApplication())
        SaveGlobalMappings (false);
}

// Writes the knob's value into its mapping and fills in the records for an undo step. It returns
// false, with nothing changed, for another kind of slider, during learn mode or when no mapping is
// found.
bool ControlMappingManager::TakeKnobValue (juce::Slider* slider, NorvaneMappingData& before, NorvaneMappingData& after)
{
    auto* knob = dynamic_cast<ControllerMinMaxKnob*> (slider);
    const int index = knob != nullptr && ! IsLearnMode() ? FindCellMapping (*knob, "controlname") : -1;

    if (index < 0)
        return false;

    auto field = knob->GetName() == "max" ? &NorvaneMappingData::controller_max : &NorvaneMappingData::controller_min;

    {
        const juce::ScopedLock sl (listLock);
        auto& d = mappings[(size_t) index]->GetData();
        d.*field = knob->getValue();
        // The mapping has followed the knob throughout the drag, so its old value is gone by now.
        // Both records are copied from it and the edited field of before is set back: a drag from
        // 0.2 to 0.7 gives before 0.2 and after 0.7.
        after = before = d;
        before.*field = knob->GetDragStartValue();
    }

    Publish();
    return true;
}

void ControlMappingManager::sliderValueChanged (juce::Slider* slider)
{
    // During a drag this only keeps the mapping in step with the knob; sliderDragEnded records and
    // saves the result.
    NorvaneMappingData before, after;

    // A typed value or a return to the default ends no drag: it is saved now.
    if (TakeKnobValue (slider, before, after) && slider->getThumbBeingDragged() < 0)
        SaveAfterEdit();
}

void ControlMappingManager::sliderDragEnded (juce::Slider* slider)
{
    NorvaneMappingData before, after;

    if (! TakeKnobValue (slider, before, after))
        return;

    // A click without movement leaves both records equal and must not add an empty undo step.
    if (before != after)
        RecordChange ("Mapped MIDI Control Changed", before, after);

    SaveAfterEdit();
}

void ControlMappingManager::comboBoxChanged (juce::ComboBox* box)
{
    if (dynamic_cast<MyComboBox*> (box) == nullptr)
        return;

    const int index = FindCellMapping (*box, "name");

    if (index < 0)
        return;

    const int column = box->getProperties()[typeProperty];
    NorvaneMappingData before, after;
    int kind = 0;

    {
        // Copies are taken so that nothing refers to the old mapping when ReplaceMappingAt
        // destroys it.
        const juce::ScopedLock sl (listLock);
        const auto& mapping = *mappings[(size_t) index];
        before = mapping.GetData();
        kind = mapping.GetSourceKind();
    }

    if (column == typeColumn)
    {
        const int chosen = box->getSelectedId();

        if (chosen == kind)
            return;

        // The kind also decides which other cells the row has, such as the range knobs, the value
        // box and the curve.
        after = MappingTableCells::WithSourceKind (before, chosen);
        ReplaceMappingAt (index, after);
        Publish();
        RecordChange ("Mapped MIDI Control Type Changed", before, after);
        RepaintControl (after.controlId);
        TriggerUpdate();
    }
    else if (column == valueColumn)
    {
        // Item ids are one above the value they stand for, since JUCE reserves 0: id 65 passes 64.
        after = MappingTableCells::WithSourceDetail (before, kind, box->getSelectedId() - 1);

        if (after == before)
            return;

        ReplaceMappingAt (index, after);
        Publish();
        RecordChange ("Mapped MIDI Control Changed", before, after);
        RepaintControl (after.controlId);
        SaveAfterEdit();
    }
}

void ControlMappingManager::buttonClicked (juce::Button* button)
{
    const int index = FindCellMapping (*button, "name");

    if (index < 0)
        return;

    NorvaneMappingData before, after;

    {
        const juce::ScopedLock sl (listLock);
        auto& d = mappings[(size_t) index]->GetData();
        before = d;
        // JUCE has already flipped the button when this runs, so the toggle state is the new one:
        // on makes the mapping a preset one.
        d.isGlobal = ! button->getToggleState();
        after = d;
    }

    Publish();
    RecordChange ("Mapped MIDI Control Changed", before, after);
    RepaintControl (after.controlId);
    TriggerUpdate();
}

void ControlMappingManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* curve = dynamic_cast<MyCurveControl*> (source);

    if (curve == nullptr)
        return;

    const int index = FindCellMapping (*curve, "name");

    if (index < 0)
        return;

    const bool dragging = curve->GetMouseState() == 2;

    // The curve cell announces asynchronously: a drag is known to this side only once one of its
    // announcements arrived while it lasted. A change without such an announcement (a short drag, a
    // typed value, a return to linear) is undone to what the mapping held before it.
    if (dragging && curveDragCell != curve)
    {
        // Taken only at the first announcement of a drag; later ones must not overwrite the
        // starting point.
        curveDragCell = curve;
        curveDragStart = curve->GetDragStart().y;
    }

    NorvaneMappingData before, after;

    {
        const juce::ScopedLock sl (listLock);
        auto& d = mappings[(size_t) index]->GetData();
        before = d;
        // Passes through float here and again for the drag start below, so a curve dragged back to
        // where it began compares equal and records no undo step.
        d.curve = (double) (float) MyCurveControl::CurveAmountFromValue (curve->GetValue());
        after = d;
    }

    Publish();

    if (! dragging)
    {
        // Earlier announcements have already written to the mapping, so the value from before the
        // drag comes from curveDragStart.
        if (curveDragCell == curve)
            before.curve = (double) (float) MyCurveControl::CurveAmountFromValue (curveDragStart);

        // Forgetting the cell lets the next drag on it store a new start.
        curveDragCell = nullptr;

        if (before != after)
            RecordChange ("Mapped MIDI Control Changed", before, after);
    }

    SaveAfterEdit();
}

//==============================================================================
void ControlMappingManager::cellClicked (int row, int, const juce::MouseEvent& e)
{
    // The control is looked up under the lock but used after it, so neither the menu nor the
    // animation starts with listLock held.
    KxComponent* control = nullptr;

    {
        const juce::ScopedLock sl (listLock);

        if (juce::isPositiveAndBelow (row, (int) mappings.size()))
            control = mappings[(size_t) row]->FindControl();
    }

    if (control == nullptr)
        return;

    if (IsPopupClick (e))
    {
        control->ShowContextMenu (e.getScreenPosition(), true);
        return;
    }

    // The control flashes on the panel.
    if (auto* widget = control->GetComponent(); widget != nullptr && widget->isVisible())
    {
        // JUCE's fadeIn does nothing for a visible component at full opacity, so the widget is
        // made transparent first.
        widget->setAlpha (0.0f);
        juce::Desktop::getInstance().getAnimator().fadeIn (widget, 250);
    }
}

void ControlMappingManager::sortOrderChanged (int columnId, bool forwards)
{
    SortMappings (columnId, forwards);

    if (auto* box = tableBox.getComponent())
    {
        box->updateContent();
        box->repaint();
    }
}

// Reorders the list itself, not a view of it, so indices obtained earlier no longer fit. The
// mapping objects stay where they are in memory, as only their owning pointers move.
void ControlMappingManager::SortMappings (int columnId, bool forwards)
{
    {
        const juce::ScopedLock sl (listLock);
        sortColumn = columnId;
        sortForwards = forwards;
        // Equal rows keep their previous order. CompareByColumn is given the direction, so the
        // test stays "less than 0" both ways; accepting 0 would break the strict ordering
        // std::stable_sort requires.
        std::stable_sort (mappings.begin(), mappings.end(),
                          [columnId, forwards] (const std::unique_ptr<NorvaneMapping>& a, const std::unique_ptr<NorvaneMapping>& b)
                          { return a->CompareByColumn (*b, columnId, forwards) < 0; });
    }

    Publish();
}
