#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include "Cable.h"

class KxCore;
class KxJack;

/** The undo step of one cable change: a connection, a disconnection or a new colour. Cables
    and sub-jacks are recreated by presets and platter growth, so the step keeps no pointer: each
    end is the platter's control name and the jack's index in it, found again on replay. Ends on
    jacks that sit in no platter are kept with index -1 and cannot be replayed. Message thread. */
class CableUndo : public juce::UndoableAction
{
public:
    enum Mode { connectMode = 0, disconnectMode = 1, colourMode = 2 };

    /** A connection or disconnection already made: the first perform does nothing. */
    CableUndo (KxCore* core, int mode, int jackIdA, int jackIdB, juce::Colour colour);
    /** A colour change still to make: the first perform applies the new colour. */
    CableUndo (KxCore* core, Cable* cable, juce::Colour newColour);

    /** A cable's new colour as a step of the open transaction (directly when the instance has
        no undo history). */
    static void Recolour (KxCore* core, Cable& cable, juce::Colour colour);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 48; }

    struct End
    {
        juce::String name;
        int index = -1;
    };

    const End& GetEndA() const noexcept { return endA; }
    const End& GetEndB() const noexcept { return endB; }
    int GetMode() const noexcept { return mode; }

private:
    static End Describe (KxJack* jack);
    KxJack* Resolve (const End& end) const;
    /** The cable held by jack A, else by jack B. */
    static Cable* CableOf (KxJack* a, KxJack* b);
    bool Connect (KxJack* a, KxJack* b, juce::Colour c) const;

    KxCore* const core;
    End endA, endB;
    int mode;
    juce::Colour colour, newColour;
    bool skipFirstPerform;
    /** The cable a colour step was built from, until its first perform colours it. */
    juce::WeakReference<Cable> firstCable;
};
