#include "ControlMappingManager.h"

bool ControlMappingManager::HandleMidiMessage (const juce::MidiMessage&)
{
    // No mapping exists and learn mode is off until MIDI learn is in place.
    return false;
}

void ControlMappingManager::ClearMappingList()
{
    // Nothing is kept until MIDI learn is in place: there is no mapping to remove.
}
