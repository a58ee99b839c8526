#pragma once

#include <juce_core/juce_core.h>

/** One MIDI mapping: a source (its type and detail, as shown to the user) that drives a control
    known by name and id. */
struct NorvaneMapping
{
    juce::String controlName;
    int controlId = 0;
    juce::String typeText;      // e.g. "CC"
    juce::String sourceDetail;  // e.g. "1 / 74"
    bool isGlobal = false;      // kept in the global mappings file, not in the preset

    /** The display text of the mapping: its type text and its source detail. */
    juce::String GetDescription() const { return (typeText + " " + sourceDetail).trim(); }
};
