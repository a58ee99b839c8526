#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

class KxCore;
class KxContainer;

/** One MIDI mapping: which control (by name, and the id that name had when it was looked up)
    a source drives. */
struct NorvaneMapping
{
    juce::String controlName;
    int controlId = 0;
    bool isGlobal = false;
};

/** MIDI learn and the mappings from MIDI messages to controls of one instance.
    The list is guarded by the manager's lock: the audio thread reads it while the message thread
    changes it. */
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

    /** Message thread. */
    void AddMapping (const NorvaneMapping& mapping);
    /** Any thread: a copy of the list. */
    juce::Array<NorvaneMapping> GetMappings() const;
    /** Message thread: removes every mapping, one undo action each, in the editor's current
        undo transaction. */
    void UnlearnAll();
    /** Message thread: each mapping takes the id of the control that now bears its name; one
        whose control is gone keeps its old id. Under the lock: the audio thread reads the ids. */
    void RebindControlIds (KxContainer& container);

    /** Reads the global mappings file ("controllers" for the application, else
        "controllers-new-plugins") in place of the current global mappings. A damaged file is
        left alone with a log line. */
    void LoadGlobalMappings (bool application);
    /** Writes the global mappings to their file. */
    void SaveGlobalMappings (bool application);
    /** The global mappings file. */
    static juce::File GetGlobalMappingsFile (bool application);

private:
    KxCore& core;
    bool learnMode = false;
    mutable juce::CriticalSection lock;
    juce::Array<NorvaneMapping> mappings;
};
