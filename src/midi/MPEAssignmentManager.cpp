#include "MPEAssignmentManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "KxModule.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/MPEUndo.h"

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
        if (a.control == &control)
        {
            out = a;
            return true;
        }
    }

    return false;
}

//==============================================================================
void MPEAssignmentManager::AssignControl (KxComponent& control, int dimension, int polarity, int relativeMode)
{
    if (dimension < 0 || dimension > 2)
        return;

    // A fresh record: range, amount and curve of a previous assignment are not carried over.
    MPEAssignment record;
    record.dimension = dimension;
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
    MPEAssignment record = given;
    record.controlId = control.GetControlId();
    record.controlName = control.GetName();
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

            control.SetMPEAssignment (&record);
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
            SendToModule ((int) KxModuleOpcode::MpeSettingsChanged, 0.0);
        }
    }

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
            const auto removed = *found;
            assignments.erase (found);

            if (withUndo)
            {
                BeginTransaction ("Remove MPE");
                AddUndo (new MPEUndo (core, MPEUndo::Remove, removed));
            }

            control.SetMPEAssignment (nullptr);
            control.Repaint ({}, true);
        }
    }

    SendToModule ((int) KxModuleOpcode::MpeSettingsChanged, 0.0);
}

void MPEAssignmentManager::RemoveAssignmentAt (int index, bool withUndo)
{
    {
        const juce::ScopedLock sl (lock);

        if (index >= 0 && index < (int) assignments.size())
        {
            const auto entry = assignments[(size_t) index];
            assignments.erase (assignments.begin() + index);

            if (withUndo)
                AddUndo (new MPEUndo (core, MPEUndo::Remove, entry));

            if (auto* control = entry.control.get())
            {
                control->Repaint ({}, true);
                control->SetMPEAssignment (nullptr);
            }
        }
    }

    SendToModule ((int) KxModuleOpcode::MpeSettingsChanged, 0.0);
}

void MPEAssignmentManager::ClearAll (bool withUndo)
{
    if (withUndo)
        BeginTransaction ("Clear MPE");

    for (int i = GetAssignmentCount(); --i >= 0;)
        RemoveAssignmentAt (i, withUndo);

    SetPitchBendRange (48, withUndo, false);
    SetUsesPitchBend (true, withUndo, false);
}

//==============================================================================
void MPEAssignmentManager::SetPitchBendRange (int semitones, bool withUndo, bool newTransaction)
{
    int sent;

    {
        const juce::ScopedLock sl (lock);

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
        sent = pitchBendRange;
    }

    SendToModule ((int) KxModuleOpcode::MpePitchBendRange, sent);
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

            AddUndo (new MPEPitchUndo (core, EffectivePitchBend(), on ? pitchBendRange : 0));
        }

        bUsesPitchBend = on;
        sent = EffectivePitchBend();
    }

    SendToModule ((int) KxModuleOpcode::MpePitchBendRange, sent);
}

void MPEAssignmentManager::ApplyPitchBendValue (int value)
{
    int sent;

    {
        const juce::ScopedLock sl (lock);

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
}

//==============================================================================
void MPEAssignmentManager::SendSettingsToModule()
{
    auto* gui = core.guiManager.get();
    const bool mpeMode = gui != nullptr && gui->IsMPEMode();

    SendToModule ((int) KxModuleOpcode::MpeMode, mpeMode ? 1.0 : 0.0);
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
        a->control = panel != nullptr ? panel->FindControlByName (a->controlName) : nullptr;

        if (auto* control = a->control.get())
            a->controlId = control->GetControlId();
    }
}

//==============================================================================
double MPEAssignmentManager::ShapeByCurve (double v, float curve)
{
    if (curve == 0.0f || v == 0.0)
        return v;

    const double exponent = curve > 0.0f ? 1.0 / ((double) curve + 1.0) : 1.0 - (double) curve;
    return v > 0.0 ? std::pow (v, exponent) : -std::pow (-v, exponent);
}

void MPEAssignmentManager::SetMPEValue (int dimension, int channel, double value, double altValue, bool mark)
{
    if (dimension < 0 || dimension > 3)
        return;

    auto* gui = core.guiManager.get();
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;

    if (panel == nullptr)
        return;

    const bool clear = dimension == 3;
    const juce::ScopedLock sl (lock);

    for (const auto& a : assignments)
    {
        if (! clear && a.dimension != dimension)
            continue;

        const double v = clear ? 0.0 : ShapeByCurve (a.polarity == 1 && a.relativeMode == 0 ? altValue : value, a.curve);

        if (auto use = panel->UseControlById (a.controlId))
            use->SetMPEChannelValue (channel, v, mark, clear);
    }
}

//==============================================================================
void MPEAssignmentManager::BeginTransaction (const juce::String& name)
{
    if (auto* gui = core.guiManager.get())
        gui->GetUndoManager().beginNewTransaction (name);
}

void MPEAssignmentManager::AddUndo (juce::UndoableAction* action)
{
    std::unique_ptr<juce::UndoableAction> owned (action);

    if (auto* gui = core.guiManager.get())
        gui->GetUndoManager().perform (owned.release());
}

void MPEAssignmentManager::SendToModule (int opcode, double value)
{
    if (auto* module = core.module)
        module->Dispatch (nullptr, opcode, value, 0, 0, 0, nullptr);
}
