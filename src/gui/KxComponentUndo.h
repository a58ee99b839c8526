#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "KxComponent.h"

/** One value edit of a control as an undo step. The control is found again by name, so the step
    survives the engine rebuilding its controls; one that no longer exists is left alone, and the
    step still reports success so that the history stays consistent. Message thread. */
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

    KxCore* core;
    juce::String controlName;
    double oldValue, newValue;
    bool skipFirstPerform;
};
