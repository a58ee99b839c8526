/*
 * Replays assignment and pitch-bend changes through the MPE manager as the undo history moves back
 * and forth. The history calls perform and undo, which choose a record or value and pass it to
 * Apply.
 */
#include "MPEUndo.h"

#include <utility>

#include "core/KxCore.h"
#include "midi/MPEAssignmentManager.h"

MPEUndo::MPEUndo (KxCore& owner, const MPEAssignment& oldRecord, const MPEAssignment& newRecord)
    : core (owner), kind (Change), before (oldRecord), after (newRecord)
{
}

MPEUndo::MPEUndo (KxCore& owner, Kind k, const MPEAssignment& assignment)
    : core (owner), kind (k), before (assignment), after (assignment)
{
}

bool MPEUndo::perform()
{
    // The exchange reads and clears the flag in one go, so later calls do the work. Returning
    // false would make the undo manager discard the action.
    if (std::exchange (skipFirstPerform, false))
        return true;

    Apply (kind == Remove ? before : after, kind != Remove);

    return true;
}

bool MPEUndo::undo()
{
    if (std::exchange (skipFirstPerform, false))
        return true;

    // Undoing an Add removes the assignment, while undoing a Remove or a Change stores the old
    // record again.
    Apply (before, kind != Add);

    return true;
}

void MPEUndo::Apply (const MPEAssignment& record, bool store)
{
    auto* manager = core.mpeManager.get();
    auto* control = record.control.get();

    if (manager == nullptr || control == nullptr)
        return;

    if (store)
        manager->SetAssignment (*control, record, false);
    else
        manager->RemoveAssignment (*control, false);
}

//==============================================================================
MPEPitchUndo::MPEPitchUndo (KxCore& owner, int oldValue, int newValue)
    : core (owner), before (oldValue), after (newValue)
{
}

bool MPEPitchUndo::perform()
{
    if (! std::exchange (skipFirstPerform, false))
        Apply (after);

    return true;
}

bool MPEPitchUndo::undo()
{
    if (! std::exchange (skipFirstPerform, false))
        Apply (before);

    return true;
}

void MPEPitchUndo::Apply (int value)
{
    if (auto* manager = core.mpeManager.get())
        manager->ApplyPitchBendValue (value);
}
