/*
 * Turns a dimension number into its letter, with the sense added on request: 1 gives "Y" or "Y
 * (Timbre)", 3 gives an empty string.
 */
#include "MPEAssignmentManager.h"

juce::String MPEAssignmentManager::GetDimensionName (int dimension, bool longForm)
{
    static const char* const shortNames[] { "X", "Y", "Z" };
    static const char* const longSuffixes[] { " (Pitch)", " (Timbre)", " (Pressure)" };

    if (! juce::isPositiveAndBelow (dimension, 3))
        return {};

    return juce::String (shortNames[dimension]) + (longForm ? longSuffixes[dimension] : "");
}
