/*
 * Replays one value edit: perform and undo both go through Apply, which looks the control up by
 * name in the current panel each time.
 */
#include "KxComponentUndo.h"

#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

KxComponentUndo::KxComponentUndo (KxCore* owner, KxComponent* target, double before, double after, bool skipFirst)
    : core (owner), controlName (target != nullptr ? target->GetName() : juce::String()),
      oldValue (before), newValue (after), skipFirstPerform (skipFirst)
{
}

bool KxComponentUndo::perform()
{
    // The flag is used up once: after an edit from 0.2 to 0.7, the first perform changes nothing,
    // undo sets 0.2, redo sets 0.7.
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }

    Apply (newValue);
    return true;
}

bool KxComponentUndo::undo()
{
    Apply (oldValue);
    return true;
}

void KxComponentUndo::Apply (double value)
{
    auto* gui = core != nullptr ? core->guiManager.get() : nullptr;
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;

    if (panel == nullptr)
        return;

    if (auto* target = panel->FindControlByName (controlName).get())
        target->SetValue (value, true, true, false);
}
