#pragma once

#include <juce_data_structures/juce_data_structures.h>

class KxCore;
class KxJack;
class KxMultiJack;

/** The undo step of a platter growing or shrinking by one sub-jack. It joins whatever
    transaction is open, so the sub-jack count follows the cable change that caused it. The
    platter is named, the sub-jack known by its index and id; a sub-jack the engine creates again
    keeps the engine's new id (the step learns it) and goes back to its old index, which is how
    cable steps and saved cables find it. Message thread. */
class MultiJackUndo : public juce::UndoableAction
{
public:
    enum Kind { jackAdded = 0, jackRemoved = 1, noChange = 2 };

    /** The jack must still sit on its platter. The change is made already: the first perform
        does nothing. */
    MultiJackUndo (KxCore* core, int kind, KxJack* jack);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 32; }

    const juce::String& GetPlatterName() const noexcept { return platterName; }
    int GetIndex() const noexcept { return index; }
    int GetJackId() const noexcept { return jackId; }

private:
    KxMultiJack* FindPlatter() const;
    bool AddAgain (KxMultiJack& platter);
    bool Apply (bool add);

    KxCore* const core;
    const int kind;
    juce::String platterName;
    int index = -1;
    int jackId = 0;
    bool skipFirstPerform = true;
};
