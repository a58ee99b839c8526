#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <memory>
#include <vector>

#include "MPEAssignment.h"
#include "MPEValueTable.h"

class KxCore;
class KxComponent;
namespace juce { class Graphics; }

/** The MPE assignments of one instance's controls and the pitch-bend settings, and what the
    engine is told of them (MPE mode, pitch-bend range, assignments changed).

    Threads. The assignment list and the pitch-bend fields belong to the message thread, guarded
    by one re-entrant lock for Save, which a host may call from its own thread. The thread on
    which the engine reports MPE values (SetMPEValue, maybe the audio thread) never touches the
    list: it reads an MPEValueTable that the message thread builds after every change and swaps
    in under a spin lock held only for the swap, and it reaches controls by id through the
    panel's non-waiting lookup. Lock order: lock, then the table's spin lock, then the panel's
    control table.

    Edits with undo go to the editor's undo manager as one named transaction each; nothing is
    recorded without an editor. MPE mode is on only while the product's MPE feature flag is set
    and the "bMPEMode" setting is on. */
class MPEAssignmentManager
{
public:
    MPEAssignmentManager (KxCore& owner, int pitchBendRangeSemitones, bool usesPitchBend);
    /** Empties the list without telling controls or the engine: both are gone by now. */
    ~MPEAssignmentManager();

    /** "X", "Y" or "Z" for 0..2, with " (Pitch)", " (Timbre)" or " (Pressure)" when withSense;
        "" for any other number. */
    static juce::String GetDimensionName (int dimension, bool withSense);

    /** Any thread. */
    int GetPitchBendRange() const;
    /** Any thread. */
    bool UsesPitchBend() const;
    /** Whether MPE mode is on: the product's MPE feature flag and the "bMPEMode" setting. */
    bool IsMPEModeOn() const;

    /** Any thread. */
    int GetAssignmentCount() const;
    /** Any thread. Copies the entry at index; false (out left alone) outside the list. */
    bool GetAssignmentAt (int index, MPEAssignment& out) const;
    /** Message thread. Copies the first entry of the control; false (out left alone) when it
        has none. */
    bool GetAssignmentForControl (const KxComponent& control, MPEAssignment& out) const;

    /** Message thread. Gives the control a fresh assignment of that dimension (0..2; others are
        refused), replacing any it has ("Change MPE") or adding one ("Add MPE", and the engine is
        told), always with undo. */
    void AssignControl (KxComponent& control, int paramType, int polarity, int relativeMode);
    /** Message thread. Stores a complete record for the control, as AssignControl does. */
    void SetAssignment (KxComponent& control, const MPEAssignment& record, bool withUndo);
    /** Message thread. Removes the control's assignment ("Remove MPE") and switches its MPE off;
        the engine is told even when the control had none. */
    void RemoveAssignment (KxComponent& control, bool withUndo);
    /** Message thread. Removes the entry at index; its undo step joins the current transaction.
        The engine is told even for an index outside the list. */
    void RemoveAssignmentAt (int index, bool withUndo);
    /** Message thread. Removes every assignment and resets pitch bend to 48 semitones, on; with
        undo as the one transaction "Clear MPE". */
    void ClearAll (bool withUndo);

    /** Message thread. Range clamped to 2..96 and pitch bend on ("Set MPE Pitch Range"). */
    void SetPitchBendRange (int semitones, bool withUndo, bool newTransaction);
    /** Message thread. Pitch bend on or off ("Use MPE Pitch Range"). */
    void SetUsesPitchBend (bool on, bool withUndo, bool newTransaction);
    /** Message thread, for undo and redo: a range in semitones, or 0 for pitch bend off. */
    void ApplyPitchBendValue (int value);

    /** Message thread. Highlighting of MPE-capable controls on or off; a change repaints every
        control. */
    void SetShowControls (bool on);
    bool IsShowingControls() const noexcept { return showControls; }

    /** Message thread. A stable sort of the list by a column of the MPE table (see
        MPEAssignment::CompareByColumn); the preset keeps the new order. */
    void SortAssignments (int columnId, bool forwards);

    /** Message thread. Tells a bound engine the MPE mode, the pitch-bend value and that the
        assignments changed. */
    void SendSettingsToModule();
    /** Message thread. Finds every assignment's control again by its name, after the engine's
        controls were rebuilt; an entry whose control is gone keeps no control (it is kept, saved
        by its name, and drives nothing). */
    void RebindControls();

    /** Any thread (the engine's MPE delivery), never waiting on the message thread and
        allocating nothing. For every control assigned to the dimension (0..2), its value for
        the MIDI channel (the alternative value for bipolar relative assignments), shaped by the
        assignment's curve and clamped to -1..1. Dimension 3 clears the channel on every
        assigned control. */
    void SetMPEValue (int dimension, int channel, double value, double altValue, bool force);

    /** Message thread, from the paint of an MPE-capable control: while MPE mode and the
        highlighting are on, tints the control and marks an assigned one with its dimension's
        letter. */
    void PaintControlOverlay (juce::Graphics& g, const KxComponent& control) const;

    /** The preset's "mpe" tree: the pitch-bend settings and a child "controls" with one child
        "c<index>" per assignment, in list order, named by the stored control name. Any thread;
        the given tree is expected to be fresh. */
    void Save (juce::ValueTree& tree) const;
    /** Message thread. Replaces the assignments and pitch-bend settings with the tree's (the
        range clamped to 2..96, numbers outside their ranges brought inside). Children whose
        control is not found are dropped; at most maxAssignmentsRead are read, the rest logged. */
    void Load (const juce::ValueTree& tree);

    static constexpr int maxAssignmentsRead = 4096;

    static double ShapeByCurve (double value, float curve) { return MPEValueTable::ShapeByCurve (value, curve); }

private:
    int EffectivePitchBend() const { return bUsesPitchBend ? pitchBendRange : 0; }
    void StoreAssignment (KxComponent& control, const MPEAssignment& record, bool withUndo);
    void BeginTransaction (const juce::String& name);
    void AddUndo (juce::UndoableAction* action);
    void SendToModule (int opcode, double value);
    void RefreshTab();
    /** Under lock: builds the value table from the list and swaps it in. */
    void Publish();

    KxCore& core;
    juce::CriticalSection lock;
    std::vector<MPEAssignment> assignments;
    int pitchBendRange;
    bool bUsesPitchBend;
    bool showControls = false;

    // The MPE delivery's view.
    juce::SpinLock tableLock;
    std::unique_ptr<MPEValueTable> valueTable;
};
