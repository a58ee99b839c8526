#pragma once

#include <juce_core/juce_core.h>

class KxComponent;

/** One control's MPE assignment: which dimension drives it and how. A value record: the
    manager's list, the control and the undo history each keep their own copy. A record read from
    a list position that does not exist is the default record. */
struct MPEAssignment
{
    int mpeControlID = 0;
    juce::String mpeControlName;
    /** Message thread only; other threads go by mpeControlID. Weak, so that a record kept in the
        undo history never reaches a control that has been deleted. */
    juce::WeakReference<KxComponent> control;
    int paramType = 0;       // 0..2: X (pitch), Y (timbre), Z (pressure)
    int polarity = 0;        // 1 = bipolar
    int relativeMode = 0;    // 1 = absolute: min..max; 0 = relative: amount
    double min = 0.0;
    double max = 1.0;
    double amount = 1.0;
    float curve = 0.0f;      // response curve -1..1, 0 = linear

    /** The MPE table's column order (1 Name .. 6 Curve): negative when a goes before b, 0 when
        they are equal for that column (a stable sort keeps their order), positive otherwise.
        Column 1 compares the controls' display names, so message thread only. */
    static int CompareByColumn (const MPEAssignment& a, const MPEAssignment& b, int columnId, bool forwards);
};
