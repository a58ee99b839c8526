#pragma once

#include <juce_core/juce_core.h>

class KxCore;

/** The MPE assignments of one instance's controls and the pitch-bend range. */
class MPEAssignmentManager
{
public:
    MPEAssignmentManager (KxCore& owner, int pitchBendRangeSemitones, bool usesPitchBend)
        : core (owner), pitchBendRange (pitchBendRangeSemitones), bUsesPitchBend (usesPitchBend) {}

    int GetPitchBendRange() const noexcept { return pitchBendRange; }
    bool UsesPitchBend() const noexcept { return bUsesPitchBend; }

private:
    KxCore& core;
    juce::CriticalSection lock;
    int pitchBendRange;
    bool bUsesPitchBend;
};
