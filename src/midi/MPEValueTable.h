#pragma once

#include <vector>

#include "MPEAssignment.h"

class KxContainer;

/** The MPE assignments as the thread that delivers the engine's MPE values reads them: per
    entry the control id (never the control itself, which the message thread may delete), the
    dimension, the mode and the curve. Built on the message thread from the manager's list after
    every change and never changed afterwards. */
class MPEValueTable
{
public:
    struct Entry
    {
        int controlId = 0;
        int paramType = 0;
        bool takesAltValue = false;   // bipolar and relative
        float curve = 0.0f;
    };

    /** Message thread. One entry per assignment that has a control, in list order. */
    explicit MPEValueTable (const std::vector<MPEAssignment>& assignments);

    /** Any thread, one call at a time. Spreads one MPE value to the assigned controls: dimension
        3 clears the channel on every one of them, 0..2 reaches the controls of that dimension,
        shaped by their curves. Controls are looked up without waiting; one that is gone, or
        that the message thread holds the control table for, is skipped. Allocates nothing. */
    void Apply (int dimension, int channel, double value, double altValue, bool force, KxContainer* panel) const noexcept;

    /** The curve applied to a value: 0 is linear, above 0 bends towards larger values, below 0
        towards smaller (exponent 1 / (curve + 1), or 1 - curve). 0 stays 0 and the sign is kept. */
    static double ShapeByCurve (double value, float curve) noexcept;

    int GetNumEntries() const noexcept { return (int) entries.size(); }

private:
    std::vector<Entry> entries;
};
