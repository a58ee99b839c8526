#pragma once

#include <juce_core/juce_core.h>
#include <vector>

#include "MPEAssignment.h"

class KxCore;
class KxComponent;

/** The MPE assignments of one instance's controls and the pitch-bend range.

    One lock guards the assignment list and every control's copy of its assignment: the message
    thread changes assignments under it, and the thread on which the engine reports MPE values
    (SetMPEValue) reads them under it. Lock order: this lock before the panel's control table. */
class MPEAssignmentManager
{
public:
    MPEAssignmentManager (KxCore& owner, int pitchBendRangeSemitones, bool usesPitchBend)
        : core (owner), pitchBendRange (pitchBendRangeSemitones), bUsesPitchBend (usesPitchBend) {}

    int GetPitchBendRange() const noexcept { return pitchBendRange; }
    bool UsesPitchBend() const noexcept { return bUsesPitchBend; }

    /** Message thread. Gives the control an assignment of that dimension (0..2), or changes
        the one it has, and configures its engine record. Other dimensions are refused. */
    void AssignControl (KxComponent& control, int dimension, int polarity, int relativeMode);
    /** Message thread. Removes the control's assignment and switches its MPE off. */
    void RemoveAssignment (KxComponent& control);
    /** Copies the control's assignment; false (out left alone) when it has none. */
    bool GetAssignmentForControl (const KxComponent& control, MPEAssignment& out) const;
    /** "X", "Y" or "Z" for dimension 0..2 ("" otherwise); the long form adds " (Pitch)",
        " (Timbre)" or " (Pressure)". */
    static juce::String GetDimensionName (int dimension, bool longForm);

    /** Any thread (the engine's MPE delivery). For every control assigned to the dimension
        (0..2), its value for the MIDI channel: the alternative value for absolute assignments,
        clamped to -1..1. Dimension 3 clears the channel on every assigned control. */
    void SetMPEValue (int dimension, int channel, double value, double altValue, bool mark);

private:
    KxCore& core;
    juce::CriticalSection lock;
    std::vector<MPEAssignment> assignments;
    int pitchBendRange;
    bool bUsesPitchBend;
};
