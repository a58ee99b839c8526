/*
 * Builds NorvaneMappingData records for the mapping tests, so a case names only what it cares
 * about; Cc goes through Midi, while Key fills its own record and leaves message, range and curve
 * at the struct's defaults.
 */
#pragma once

// Mapping records for tests: a MIDI mapping of a control, with range and curve.

#include "midi/NorvaneMapping.h"

namespace MappingTest
{
inline NorvaneMappingData Midi (const juce::String& controlName, int controlId, const juce::MidiMessage& message,
                                double min = 0.0, double max = 1.0, double curve = 0.0, bool global = true)
{
    NorvaneMappingData d;
    d.controlType = NorvaneMappingData::midi;
    d.midiMessage = message;
    d.controlName = controlName;
    d.controlId = controlId;
    d.controller_min = min;
    d.controller_max = max;
    d.curve = curve;
    d.isGlobal = global;
    return d;
}

inline NorvaneMappingData Cc (const juce::String& controlName, int controlId, int controller)
{
    // Channel 1 and value 0 carry no meaning here, because a mapping matches on the message kind
    // and controller number.
    return Midi (controlName, controlId, juce::MidiMessage::controllerEvent (1, controller, 0));
}

inline NorvaneMappingData Key (const juce::String& controlName, int controlId, int keyCode)
{
    NorvaneMappingData d;
    d.controlType = NorvaneMappingData::keyboard;
    d.keycode = keyCode;
    d.controlName = controlName;
    d.controlId = controlId;
    return d;
}
}
