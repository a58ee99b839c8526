#pragma once

#include <juce_core/juce_core.h>

class KxComponent;

/** One control's MPE assignment: which dimension drives it and how. A value record: the
    manager's list, the control and the undo history each keep their own copy. */
struct MPEAssignment
{
    int dimension = 0;       // 0..2: X (pitch), Y (timbre), Z (pressure)
    int polarity = 0;        // 1 = bipolar
    int relativeMode = 0;    // 1 = absolute: minimum..maximum; 0 = relative: amount
    double minimum = 0.0;
    double maximum = 1.0;
    double amount = 1.0;
    float curve = 0.0f;      // response curve -1..1, 0 = linear
    int controlId = 0;
    juce::String controlName;
    /** Message thread only; other threads go by controlId. Weak, so that a record kept in the
        undo history never reaches a control that has been deleted. */
    juce::WeakReference<KxComponent> control;
};
