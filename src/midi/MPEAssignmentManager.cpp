/*
 * Keeps the list of assignments and the pitch-bend settings, and carries edits on to the controls,
 * the engine, the editor's tab and the table used for value delivery. An edit changes the list
 * under lock and calls Publish before letting the lock go; Publish builds a new table from the
 * list and swaps it in, and SetMPEValue works from that table alone. Code that changes the list
 * without a Publish leaves delivery on the old assignments. Pitch-bend edits need no table: they
 * work out the value to send under lock and send it afterwards, with 0 standing for off.
 */
#include "MPEAssignmentManager.h"

#include <algorithm>
#include <utility>

#include "KxModule.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/MPEUndo.h"
#include "midi/TabbedPanel.h"

MPEAssignmentManager::MPEAssignmentManager (KxCore& owner, int pitchBendRangeSemitones, bool usesPitchBend)
    : core (owner), pitchBendRange (pitchBendRangeSemitones), bUsesPitchBend (usesPitchBend)
{
    // Puts an empty table in place, so that a value delivered before the first assignment finds
    // one.
    Publish();
}

MPEAssignmentManager::~MPEAssignmentManager()
{
    // The list is emptied before Publish, so the last table swapped in holds no assignments.
    const juce::ScopedLock sl (lock);
    assignments.clear();
    Publish();
}

juce::String MPEAssignmentManager::GetDimensionName (int dimension, bool withSense)
{
    static const char* const letters[] = { "X", "Y", "Z" };
    static const char* const senses[] = { " (Pitch)", " (Timbre)", " (Pressure)" };

    if (dimension < 0 || dimension > 2)
        return {};

    return juce::String (letters[dimension]) + (withSense ? senses[dimension] : "");
}

int MPEAssignmentManager::GetPitchBendRange() const
{
    const juce::ScopedLock sl (lock);
    return pitchBendRange;
}

bool MPEAssignmentManager::UsesPitchBend() const
{
    const juce::ScopedLock sl (lock);
    return bUsesPitchBend;
}

bool MPEAssignmentManager::IsMPEModeOn() const
{
    // Asks only for an existing instance, so a query never creates the preferences; without them
    // the mode counts as off.
    const auto* prefs = KxPrefs::GetInstanceIfExists();
    return prefs != nullptr && prefs->bMPEFeature && prefs->bMPEMode;
}

int MPEAssignmentManager::GetAssignmentCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) assignments.size();
}

bool MPEAssignmentManager::GetAssignmentAt (int index, MPEAssignment& out) const
{
    const juce::ScopedLock sl (lock);

    if (index < 0 || index >= (int) assignments.size())
        return false;

    out = assignments[(size_t) index];
    return true;
}

bool MPEAssignmentManager::GetAssignmentForControl (const KxComponent& control, MPEAssignment& out) const
{
    const juce::ScopedLock sl (lock);

    for (const auto& a : assignments)
    {
        // The weak reference is compared by address. An entry whose control was deleted holds null
        // and so cannot match.
        if (a.control == &control)
        {
            out = a;
            return true;
        }
    }

    return false;
}

//==============================================================================
void MPEAssignmentManager::AssignControl (KxComponent& control, int paramType, int polarity, int relativeMode)
{
    if (paramType < 0 || paramType > 2)
        return;

    // A fresh record: range, amount and curve of a previous assignment are not carried over.
    MPEAssignment record;
    record.paramType = paramType;
    record.polarity = polarity;
    record.relativeMode = relativeMode;
    StoreAssignment (control, record, true);
}

void MPEAssignmentManager::SetAssignment (KxComponent& control, const MPEAssignment& record, bool withUndo)
{
    StoreAssignment (control, record, withUndo);
}

void MPEAssignmentManager::StoreAssignment (KxComponent& control, const MPEAssignment& given, bool withUndo)
{
    // The identity fields of the given record are overwritten, so a record copied from another
    // control, or one with an outdated id, can be passed in. Only the dimension, mode, range,
    // amount and curve are taken from it.
    MPEAssignment record = given;
    record.mpeControlID = control.GetControlId();
    record.mpeControlName = control.GetName();
    record.control = &control;

    {
        const juce::ScopedLock sl (lock);

        auto found = std::find_if (assignments.begin(), assignments.end(),
                                   [&control] (const MPEAssignment& a) { return a.control == &control; });

        // The list changes before the undo step is recorded, so the step finds it consistent.
        if (found != assignments.end())
        {
            // The engine learns of a changed assignment through the control's record alone.
            const auto previous = std::exchange (*found, record);

            if (withUndo)
            {
                BeginTransaction ("Change MPE");
                AddUndo (new MPEUndo (core, previous, record));
            }

            // The control gets its record and the table is renewed while lock is still held, so no
            // other edit can come between the two.
            control.SetMPEAssignment (&record);
            Publish();
        }
        else
        {
            assignments.push_back (record);

            if (withUndo)
            {
                BeginTransaction ("Add MPE");
                AddUndo (new MPEUndo (core, MPEUndo::Add, record));
            }

            control.SetMPEAssignment (&record);
            Publish();
            SendToModule ((int) KxModuleOpcode::MpeSettingsChanged, 0.0);
        }
    }

    // Done after the block, so the tab is refreshed once the list, the control's record and the
    // table agree.
    RefreshTab();
    control.Repaint ({}, false);
}

void MPEAssignmentManager::RemoveAssignment (KxComponent& control, bool withUndo)
{
    {
        const juce::ScopedLock sl (lock);

        auto found = std::find_if (assignments.begin(), assignments.end(),
                                   [&control] (const MPEAssignment& a) { return a.control == &control; });

        if (found != assignments.end())
        {
            if (withUndo)
            {
                BeginTransaction ("Remove MPE");
                AddUndo (new MPEUndo (core, MPEUndo::Remove, *found));
            }

            // Publish comes between the erase and the switching off: once it returns, delivery has
            // let go of the old table, so no new value can start from this entry after the control
            // has lost its record.
            assignments.erase (found);
            Publish();
            control.SetMPEAssignment (nullptr);
            control.Repaint ({}, true);
        }
    }

    RefreshTab();
    SendToModule ((int) KxModuleOpcode::MpeSettingsChanged, 0.0);
}

void MPEAssignmentManager::RemoveAssignmentAt (int index, bool withUndo)
{
    {
        const juce::ScopedLock sl (lock);

        if (index >= 0 && index < (int) assignments.size())
        {
            // A copy, not a reference: the erase below destroys or overwrites the element, and the
            // control is still needed after it.
            const auto entry = assignments[(size_t) index];

            if (withUndo)
                AddUndo (new MPEUndo (core, MPEUndo::Remove, entry));

            assignments.erase (assignments.begin() + index);
            Publish();

            // Null when the control has been deleted; the entry is removed all the same, there is
            // just no control left to tell.
            if (auto* control = entry.control.get())
            {
                control->Repaint ({}, true);
                control->SetMPEAssignment (nullptr);
            }
        }
    }

    RefreshTab();
    SendToModule ((int) KxModuleOpcode::MpeSettingsChanged, 0.0);
}

void MPEAssignmentManager::ClearAll (bool withUndo)
{
    if (withUndo)
        BeginTransaction ("Clear MPE");

    // Runs from the end, so that an erase does not shift the entries still to come: three entries
    // go as 2, 1, 0. The undo steps join the transaction opened above.
    for (int i = GetAssignmentCount(); --i >= 0;)
        RemoveAssignmentAt (i, withUndo);

    // Passing false for newTransaction keeps this step in "Clear MPE", so that a single undo
    // brings back the assignments together with the pitch bend.
    SetPitchBendRange (48, withUndo, false);
    SetUsesPitchBend (true, withUndo, false);
    RefreshTab();
}

//==============================================================================
void MPEAssignmentManager::SetPitchBendRange (int semitones, bool withUndo, bool newTransaction)
{
    int sent;

    {
        const juce::ScopedLock sl (lock);

        // Setting a range also switches pitch bend on, so an unchanged range may only be skipped
        // while it is on already.
        if (semitones == pitchBendRange && bUsesPitchBend)
            return;

        if (withUndo)
        {
            if (newTransaction)
                BeginTransaction ("Set MPE Pitch Range");

            AddUndo (new MPEPitchUndo (core, pitchBendRange, semitones));
        }

        bUsesPitchBend = true;
        pitchBendRange = juce::jlimit (2, 96, semitones);
        // Read after the clamp, so the engine is sent the stored range: a request for 120 sends
        // 96.
        sent = pitchBendRange;
    }

    SendToModule ((int) KxModuleOpcode::MpePitchBendRange, sent);
    RefreshTab();
}

void MPEAssignmentManager::SetUsesPitchBend (bool on, bool withUndo, bool newTransaction)
{
    int sent;

    {
        const juce::ScopedLock sl (lock);

        if (on == bUsesPitchBend)
            return;

        if (withUndo)
        {
            if (newTransaction)
                BeginTransaction ("Use MPE Pitch Range");

            // Both states are written as effective values. With a range of 48, switching off
            // records 48 and 0, switching on records 0 and 48, which is the form
            // ApplyPitchBendValue takes.
            AddUndo (new MPEPitchUndo (core, EffectivePitchBend(), on ? pitchBendRange : 0));
        }

        // The range itself is left alone, so switching back on brings the earlier range back.
        bUsesPitchBend = on;
        sent = EffectivePitchBend();
    }

    SendToModule ((int) KxModuleOpcode::MpePitchBendRange, sent);
    RefreshTab();
}

void MPEAssignmentManager::ApplyPitchBendValue (int value)
{
    int sent;

    {
        const juce::ScopedLock sl (lock);

        // A clamped range is at least 2, which leaves 0 free to mean off. This method records no
        // undo step, since undo and redo are what it serves.
        if (value != 0)
        {
            if (value == pitchBendRange && bUsesPitchBend)
                return;

            bUsesPitchBend = true;
            pitchBendRange = juce::jlimit (2, 96, value);
        }
        else
        {
            if (! bUsesPitchBend)
                return;

            bUsesPitchBend = false;
        }

        sent = EffectivePitchBend();
    }

    SendToModule ((int) KxModuleOpcode::MpePitchBendRange, sent);
    RefreshTab();
}

//==============================================================================
void MPEAssignmentManager::SetShowControls (bool on)
{
    if (on == showControls)
        return;

    showControls = on;

    if (auto* gui = core.guiManager.get())
        if (auto* panel = gui->GetContainer())
            panel->RepaintAllControls();
}

void MPEAssignmentManager::SortAssignments (int columnId, bool forwards)
{
    const juce::ScopedLock sl (lock);

    // The comparison must be strict (< 0): rows equal in this column then keep their order, so
    // sorting by one column and then another keeps the first as the tie-breaker.
    std::stable_sort (assignments.begin(), assignments.end(),
                      [columnId, forwards] (const MPEAssignment& a, const MPEAssignment& b)
                      { return MPEAssignment::CompareByColumn (a, b, columnId, forwards) < 0; });

    // Two entries of one control: the later one's value is the one that stays.
    Publish();
}

void MPEAssignmentManager::SendSettingsToModule()
{
    SendToModule ((int) KxModuleOpcode::MpeMode, IsMPEModeOn() ? 1.0 : 0.0);
    // The lambda holds lock only while it reads the value and lets it go before the engine is
    // called.
    SendToModule ((int) KxModuleOpcode::MpePitchBendRange, [this] { const juce::ScopedLock sl (lock); return EffectivePitchBend(); }());
    SendToModule ((int) KxModuleOpcode::MpeSettingsChanged, 0.0);
}

void MPEAssignmentManager::RebindControls()
{
    auto* gui = core.guiManager.get();
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;

    const juce::ScopedLock sl (lock);

    for (auto a = assignments.rbegin(); a != assignments.rend(); ++a)
    {
        // The stored name is the key here, since the id is refreshed from whichever control is
        // found. An entry without a match stays in the list with a null control, so a later call
        // can still bind it.
        a->control = panel != nullptr ? panel->FindControlByName (a->mpeControlName) : nullptr;

        if (auto* control = a->control.get())
            a->mpeControlID = control->GetControlId();
    }

    // The table was built from the earlier ids, so it has to be built again once they are
    // refreshed.
    Publish();
}

//==============================================================================
void MPEAssignmentManager::SetMPEValue (int dimension, int channel, double value, double altValue, bool force)
{
    auto* gui = core.guiManager.get();
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;

    // Held for the whole of Apply and not just for reading the pointer: Publish cannot swap the
    // table out, and so cannot destroy it, while it is in use.
    const juce::SpinLock::ScopedLockType sl (tableLock);

    if (valueTable != nullptr)
        valueTable->Apply (dimension, channel, value, altValue, force, panel);
}

void MPEAssignmentManager::Publish()
{
    // Built before the spin lock is taken. The allocation and the walk through the list then cost
    // the delivering thread nothing; it can only be held up for the exchange of two pointers.
    auto fresh = std::make_unique<MPEValueTable> (assignments);

    {
        const juce::SpinLock::ScopedLockType swap (tableLock);
        std::swap (valueTable, fresh);
    }
    // The old table dies here, on this thread, after the delivering thread let go of it.
}

//==============================================================================
void MPEAssignmentManager::BeginTransaction (const juce::String& name)
{
    if (auto* gui = core.guiManager.get())
        gui->GetUndoManager().beginNewTransaction (name);
}

void MPEAssignmentManager::AddUndo (juce::UndoableAction* action)
{
    // Takes ownership at once, so that without an editor the action is deleted here and not
    // leaked.
    std::unique_ptr<juce::UndoableAction> owned (action);

    // The undo manager takes over the action and runs its perform() right away. The callers hold
    // lock at this point, so whatever the action calls back on this object relies on the lock
    // being re-entrant.
    if (auto* gui = core.guiManager.get())
        gui->GetUndoManager().perform (owned.release());
}

void MPEAssignmentManager::SendToModule (int opcode, double value)
{
    // Without a bound engine the message is dropped, not queued; SendSettingsToModule is there to
    // send the whole state again.
    if (auto* module = core.module)
        module->Dispatch (nullptr, opcode, value, 0, 0, 0, nullptr);
}

void MPEAssignmentManager::RefreshTab()
{
    if (auto* gui = core.guiManager.get())
        if (auto* tab = gui->GetTabWindow())
            tab->RefreshMPETab();
}
