#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "KxComponent.h"

/** One value edit of a control as an undo step. A control that no longer exists is left alone,
    and the step still reports success so that the history stays consistent. Message thread. */
class KxComponentUndo : public juce::UndoableAction
{
public:
    /** With skipFirstPerform, the first perform only records: the control already holds the
        new value. */
    KxComponentUndo (KxCore* core, KxComponent* control, double oldValue, double newValue, bool skipFirstPerform);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 40; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

private:
    void Apply (double value);

    juce::WeakReference<KxComponent> control;
    double oldValue, newValue;
    bool skipFirstPerform;
};
