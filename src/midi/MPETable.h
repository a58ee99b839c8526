#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <set>
#include <vector>

#include "MPEAssignment.h"

class KxCore;
class KxComponent;
class ControllerMinMaxKnob;
class MPEAssignmentManager;

/** The MPE tab's table: one row per MPE assignment, columns 1 Name (painted, with the live
    modulation meter), 2 Param, 3 Abs., 4 Bipolar, 5 Amt/Range, 6 Curve. Message thread. */
class MPETableListBox : public juce::TableListBox
{
public:
    enum ColumnIds { nameColumn = 1, paramColumn, absoluteColumn, bipolarColumn, rangeColumn, curveColumn };

    explicit MPETableListBox (KxCore& core);
    KxCore& GetCore() const noexcept { return core; }

private:
    KxCore& core;

    JUCE_DECLARE_NON_COPYABLE (MPETableListBox)
};

/** The Amt/Range cell: one knob "Amount" (-1..1, pan-like) for a relative assignment, or the
    knobs "Min" and "Max" (0..1) for an absolute one, each showing its name before its value. */
class MPEKnobContainer : public juce::Component
{
public:
    MPEKnobContainer (KxCore& core, int numKnobs, juce::Slider::Listener* listener);
    ~MPEKnobContainer() override;

    int GetNumKnobs() const noexcept { return (int) knobs.size(); }
    ControllerMinMaxKnob& GetKnob (int index) const { return *knobs[(size_t) index]; }
    void resized() override;

private:
    std::vector<std::unique_ptr<ControllerMinMaxKnob>> knobs;

    JUCE_DECLARE_NON_COPYABLE (MPEKnobContainer)
};

/** Rows, cells and edits of the MPE table. Every edit goes to the MPE manager, which refreshes
    the table through the side panel; an edit of a knob drag or a curve drag becomes one undo step.
    The model reads the list through the manager's locked accessors and never holds its lock
    while calling back. Message thread. */
class MPETableModel : public juce::TableListBoxModel,
                      public juce::Button::Listener,
                      public juce::Slider::Listener,
                      public juce::ComboBox::Listener,
                      public juce::ChangeListener,
                      private juce::Timer
{
public:
    explicit MPETableModel (KxCore& core);
    ~MPETableModel() override;

    void SetListBox (MPETableListBox* box) { listBox = box; }

    /** One meter refresh (the 20 ms timer's work): each row's modulation from its control's engine
        record, times 17 for bipolar rows and 35 otherwise; changed rows are repainted. */
    void UpdateMeters();
    /** The meter height last drawn for a row, 0 for a row without one. */
    int GetMeter (int row) const;
    /** The row's menu: "Remove" (1) and "Remove All" (3); the choice arrives later. */
    void ShowRowMenu (int row, juce::Point<int> screenPosition);
    enum RowMenuIds { removeItem = 1, removeAllItem = 3 };
    /** Carries out a row menu choice for the control named. */
    void ApplyRowMenuChoice (const juce::String& controlName, int itemId);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void sortOrderChanged (int columnId, bool forwards) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    static bool SameSettings (const MPEAssignment& a, const MPEAssignment& b);

private:
    void timerCallback() override { UpdateMeters(); }
    MPEAssignmentManager* Manager() const;
    /** The control a cell names and a copy of its assignment; null when either is missing. */
    KxComponent* FindCellControl (const juce::Component& cell, MPEAssignment& out) const;
    static void CopyKnobValue (const ControllerMinMaxKnob& knob, MPEAssignment& a);

    KxCore& core;
    std::vector<int> modulationMeters;
    juce::Component::SafePointer<MPETableListBox> listBox;
    MPEAssignment dragStartAssignment;
    /** Knobs (name and control id) whose value the table is setting: that change is no edit. */
    std::set<juce::String> pendingKnobUpdates;
    const void* curveDragCell = nullptr;   // the curve cell whose drag the model saw begin
    double curveDragStart = 0.5;

    JUCE_DECLARE_NON_COPYABLE (MPETableModel)
};
