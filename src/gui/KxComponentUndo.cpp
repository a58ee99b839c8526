#include "KxComponentUndo.h"

KxComponentUndo::KxComponentUndo (KxCore*, KxComponent* target, double before, double after, bool skipFirst)
    : control (target), oldValue (before), newValue (after), skipFirstPerform (skipFirst)
{
}

bool KxComponentUndo::perform()
{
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
    if (auto* target = control.get())
        target->SetValue (value, true, true, false);
}
