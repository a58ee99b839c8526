#pragma once

#include <juce_data_structures/juce_data_structures.h>

class KxCore;

/** One finished node drag of an envelope: perform applies the new time and level, undo the old
    ones, each followed by a layout and a final change notification. The envelope is found again by
    its name, so an action whose envelope was deleted, renamed or replaced by another kind of
    control changes nothing and reports failure. Message thread. */
class KxEnvelopeUndo : public juce::UndoableAction
{
public:
    KxEnvelopeUndo (KxCore* core, const juce::String& envelopeName, double oldTime, double newTime, double oldLevel,
                    double newLevel, int segmentIndex, bool nextFollows);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 56; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

private:
    bool Apply (double time, double level);

    KxCore* core;
    juce::String envelopeName;
    double oldTime, newTime, oldLevel, newLevel;
    int segmentIndex;
    bool nextFollows;
};
