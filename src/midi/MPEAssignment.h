#pragma once

#include <juce_core/juce_core.h>

class KxComponent;

/** One control's MPE assignment: which dimension drives it and how. */
struct MPEAssignment
{
    int dimension = 0;       // 0..2: X (pitch), Y (timbre), Z (pressure)
    int polarity = 0;        // 1 = bipolar
    int relativeMode = 0;    // 1 = absolute: the alternative value is used
    double minimum = 0.0;
    double maximum = 1.0;
    double amount = 1.0;
    int controlId = 0;
    juce::String controlName;
    KxComponent* control = nullptr;   // message thread only; other threads go by controlId
};
