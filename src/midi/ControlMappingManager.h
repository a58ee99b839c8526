#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class KxCore;

/** MIDI learn and the mappings from MIDI messages to controls of one instance. */
class ControlMappingManager
{
public:
    explicit ControlMappingManager (KxCore& owner) : core (owner) {}

    /** Audio thread: true when a mapping used the message, so it must not reach the engine. */
    bool HandleMidiMessage (const juce::MidiMessage& message);

    /** Message thread: removes every mapping, as before a restored plug-in state applies the
        mappings it brings. */
    void ClearMappingList();

    bool IsLearnMode() const noexcept { return learnMode; }
    void SetLearnMode (bool on) noexcept { learnMode = on; }

private:
    KxCore& core;
    bool learnMode = false;
};
