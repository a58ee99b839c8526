#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "MPEAssignment.h"

class KxCore;

/** One MPE assignment added, removed or changed, in the editor's undo history. The manager has
    made the change already when it hands the action over, so the first perform does nothing;
    undo and redo replay the change through the manager without making new actions.
    Message thread only. */
class MPEUndo : public juce::UndoableAction
{
public:
    enum Kind { Add = 0, Remove = 1, Change = 2 };

    /** A change from one record to another. */
    MPEUndo (KxCore& core, const MPEAssignment& before, const MPEAssignment& after);
    /** An assignment added or removed. */
    MPEUndo (KxCore& core, Kind kind, const MPEAssignment& assignment);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 152; }

private:
    /** Stores the record for its control, or removes the control's assignment; a control that
        no longer exists is left alone. */
    void Apply (const MPEAssignment& record, bool store);

    KxCore& core;
    Kind kind;
    MPEAssignment before, after;
    bool skipFirstPerform = true;
};

/** A change of the MPE pitch-bend setting: a range in semitones, 0 for pitch bend off.
    Message thread only. */
class MPEPitchUndo : public juce::UndoableAction
{
public:
    MPEPitchUndo (KxCore& core, int before, int after);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 16; }

private:
    void Apply (int value);

    KxCore& core;
    int before, after;
    bool skipFirstPerform = true;
};
