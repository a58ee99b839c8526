#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <vector>

#include "MPEAssignment.h"

class KxCore;
class KxComponent;
namespace juce { class Graphics; }

/** The MPE assignments of one instance's controls and the pitch-bend settings, and what the
    engine is told of them (MPE mode, pitch-bend range, assignments changed).

    One re-entrant lock guards the assignment list, the pitch-bend fields and every control's copy
    of its assignment: the message thread changes assignments under it, and the thread on which
    the engine reports MPE values (SetMPEValue) reads them under it. Lock order: this lock before
    the panel's control table. Edits with undo go to the editor's undo manager as one named
    transaction each; nothing is recorded without an editor. */
class MPEAssignmentManager
{
public:
    MPEAssignmentManager (KxCore& owner, int pitchBendRangeSemitones, bool usesPitchBend)
        : core (owner), pitchBendRange (pitchBendRangeSemitones), bUsesPitchBend (usesPitchBend) {}

    /** "X", "Y" or "Z" for 0..2, with " (Pitch)", " (Timbre)" or " (Pressure)" when withSense;
        "" for any other number. */
    static juce::String GetDimensionName (int dimension, bool withSense);

    int GetPitchBendRange() const;
    bool UsesPitchBend() const;

    int GetAssignmentCount() const;
    /** Copies the entry at index; false (out left alone) outside the list. */
    bool GetAssignmentAt (int index, MPEAssignment& out) const;
    /** Copies the control's assignment; false (out left alone) when it has none. */
    bool GetAssignmentForControl (const KxComponent& control, MPEAssignment& out) const;

    /** Message thread. Gives the control a fresh assignment of that dimension (0..2; others are
        refused), replacing any it has ("Change MPE") or adding one ("Add MPE", and the engine is
        told), always with undo. */
    void AssignControl (KxComponent& control, int dimension, int polarity, int relativeMode);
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

    /** Message thread. Tells a bound engine the MPE mode, the pitch-bend value and that the
        assignments changed. */
    void SendSettingsToModule();
    /** Message thread. Finds every assignment's control again by its name, after the engine's
        controls were rebuilt; an entry whose control is gone keeps no control. */
    void RebindControls();

    /** Any thread (the engine's MPE delivery). For every control assigned to the dimension
        (0..2), its value for the MIDI channel (the alternative value for bipolar relative
        assignments), shaped by the assignment's curve and clamped to -1..1. Dimension 3 clears
        the channel on every assigned control. */
    void SetMPEValue (int dimension, int channel, double value, double altValue, bool mark);

    /** Message thread, from the paint of an MPE-capable control: while MPE mode and the
        highlighting setting are on, tints the control and marks an assigned one with its
        dimension's letter. */
    void PaintControlOverlay (juce::Graphics& g, const KxComponent& control) const;

    /** The assignment's curve applied to a value: 0 is linear, above 0 bends towards larger
        values, below 0 towards smaller. The sign of the value is kept. */
    static double ShapeByCurve (double value, float curve);

private:
    int EffectivePitchBend() const { return bUsesPitchBend ? pitchBendRange : 0; }
    void StoreAssignment (KxComponent& control, const MPEAssignment& record, bool withUndo);
    void BeginTransaction (const juce::String& name);
    void AddUndo (juce::UndoableAction* action);
    void SendToModule (int opcode, double value);

    KxCore& core;
    juce::CriticalSection lock;
    std::vector<MPEAssignment> assignments;
    int pitchBendRange;
    bool bUsesPitchBend;
};
