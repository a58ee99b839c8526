// The "mpe" tree of presets and plug-in states.
#include "MPEAssignmentManager.h"

#include <cmath>
#include <limits>

#include "KxModule.h"
#include "core/KxCore.h"
#include "core/StateValues.h"
#include "gui/GuiManager.h"
#include "gui/GuiThread.h"
#include "gui/KxContainer.h"

namespace
{
/** A number from a tree inside its range; one that is not finite (it would reach the engine's
    record) becomes the fallback. */
double InRange (const juce::var& v, double lowest, double highest, double fallback)
{
    // The limits alone would let a NaN through, because every comparison with it is false.
    // Infinity takes the fallback too, not the nearest limit.
    const double d = ToNumber (v);
    return std::isfinite (d) ? juce::jlimit (lowest, highest, d) : fallback;
}

/** An int from a tree; anything that is no number within int's range reads as 0. */
int IntOf (const juce::var& v)
{
    return ToIntWithin (v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()).value_or (0);
}
}

// Writes the settings and the list under one hold of lock, so a host thread saves one consistent
// state while the message thread edits. The range is written even with pitch bend off, so it
// survives a reload.
void MPEAssignmentManager::Save (juce::ValueTree& tree) const
{
    // A weak reference is only good where controls are deleted: elsewhere the stored name.
    const bool onMessageThread = IsGuiThread();

    const juce::ScopedLock sl (lock);

    tree.setProperty ("pitchBendRange", pitchBendRange, nullptr);
    tree.setProperty ("usesPitchBend", bUsesPitchBend, nullptr);

    juce::ValueTree controls ("controls");
    // A ValueTree is a handle to shared data, so children added to controls after this line still
    // end up in the tree.
    tree.appendChild (controls, nullptr);

    for (size_t i = 0; i < assignments.size(); ++i)
    {
        const auto& a = assignments[i];
        const auto* control = onMessageThread ? a.control.get() : nullptr;

        // Numbered by list position. Load goes by the order of the children and does not read
        // these names.
        juce::ValueTree child ("c" + juce::String ((int) i));
        controls.appendChild (child, nullptr);
        child.setProperty ("mpeControlName", control != nullptr ? control->GetName() : a.mpeControlName, nullptr);
        child.setProperty ("paramType", a.paramType, nullptr);
        child.setProperty ("polarity", a.polarity, nullptr);
        child.setProperty ("relativeMode", a.relativeMode, nullptr);
        child.setProperty ("min", a.min, nullptr);
        child.setProperty ("max", a.max, nullptr);
        child.setProperty ("amount", a.amount, nullptr);
        child.setProperty ("curve", (double) a.curve, nullptr);
    }
}

void MPEAssignmentManager::Load (const juce::ValueTree& tree)
{
    // Takes the old records off their controls first, without undo; otherwise a control missing
    // from the new tree would keep its previous assignment.
    ClearAll (false);

    auto* gui = core.guiManager.get();
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;
    int sent;

    {
        const juce::ScopedLock sl (lock);

        bUsesPitchBend = (bool) tree.getProperty ("usesPitchBend");
        // The fraction is cut off after the limits are applied: 48.9 gives 48, 200 gives 96, and a
        // number that is not finite gives 2.
        pitchBendRange = (int) InRange (tree.getProperty ("pitchBendRange"), 2.0, 96.0, 2.0);
        // Worked out once both fields are set: with pitch bend off the engine must get 0, not the
        // stored range.
        sent = EffectivePitchBend();

        // Without this child the result is an invalid tree with no children, so the loop does not
        // run and the list stays empty.
        const auto controls = tree.getChildWithName ("controls");
        const int count = controls.getNumChildren();

        if (count > maxAssignmentsRead)
            juce::Logger::writeToLog ("MPE: the preset lists " + juce::String (count) + " assignments; only the first "
                                      + juce::String (maxAssignmentsRead) + " are read");

        // The limit counts children, not stored entries, so skipped ones use it up as well.
        for (int i = 0; i < juce::jmin (count, maxAssignmentsRead); ++i)
        {
            const auto child = controls.getChild (i);
            MPEAssignment record;
            KxComponent* control = nullptr;

            // A name, when present, decides alone: if it finds no control, the id is not tried.
            if (const auto name = child.getProperty ("mpeControlName").toString(); name.isNotEmpty())
            {
                control = panel != nullptr ? panel->FindControlByName (name).get() : nullptr;
            }
            else
            {
                // Save writes no id, so this path serves children that carry an id but no name.
                // IntOf turns what is no number into 0, which the test below rejects.
                const int id = IntOf (child.getProperty ("mpeControlID"));

                if (id < 1)
                    continue;

                control = panel != nullptr ? panel->FindControlById (id).get() : nullptr;
            }

            if (control == nullptr)
                continue;

            // Id and name come from the control that was found, so the record matches the present
            // controls whatever the tree held.
            record.mpeControlID = control->GetControlId();
            record.mpeControlName = control->GetName();
            record.control = control;
            record.paramType = IntOf (child.getProperty ("paramType"));
            record.polarity = IntOf (child.getProperty ("polarity"));
            record.relativeMode = IntOf (child.getProperty ("relativeMode"));
            // In these four a number that is not finite becomes 0, which for max and amount is not
            // the record's default of 1.
            record.min = InRange (child.getProperty ("min"), 0.0, 1.0, 0.0);
            record.max = InRange (child.getProperty ("max"), 0.0, 1.0, 0.0);
            record.amount = InRange (child.getProperty ("amount"), -1.0, 1.0, 0.0);
            record.curve = (float) InRange (child.getProperty ("curve"), -1.0, 1.0, 0.0);

            // Two children of one control give two entries, as they were saved.
            assignments.push_back (record);
            control->SetMPEAssignment (&record);
        }

        // One table for the whole list, built while lock still keeps the list from changing.
        Publish();
    }

    RefreshTab();
    // ClearAll may have sent its reset range already, so this message must come later for the
    // engine to end up with the loaded value.
    SendToModule ((int) KxModuleOpcode::MpePitchBendRange, sent);
    SendToModule ((int) KxModuleOpcode::MpeSettingsChanged, 0.0);
}
