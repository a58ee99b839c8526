#include "MPEAssignmentManager.h"

#include <algorithm>

#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

void MPEAssignmentManager::AssignControl (KxComponent& control, int dimension, int polarity, int relativeMode)
{
    if (dimension < 0 || dimension > 2)
        return;

    const juce::ScopedLock sl (lock);

    auto found = std::find_if (assignments.begin(), assignments.end(),
                               [&control] (const MPEAssignment& a) { return a.control == &control; });

    if (found == assignments.end())
        found = assignments.insert (assignments.end(), MPEAssignment {});

    found->dimension = dimension;
    found->polarity = polarity;
    found->relativeMode = relativeMode;
    found->controlId = control.GetControlId();
    found->controlName = control.GetName();
    found->control = &control;

    control.SetMPEAssignment (&*found);
}

void MPEAssignmentManager::RemoveAssignment (KxComponent& control)
{
    const juce::ScopedLock sl (lock);

    assignments.erase (std::remove_if (assignments.begin(), assignments.end(),
                                       [&control] (const MPEAssignment& a) { return a.control == &control; }),
                       assignments.end());
    control.SetMPEAssignment (nullptr);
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

        if (auto use = panel->UseControlById (a.controlId))
            use->SetMPEChannelValue (channel, a.relativeMode == 1 ? altValue : value, mark, clear);
    }
}
