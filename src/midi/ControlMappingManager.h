#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <vector>

#include "NorvaneMapping.h"

class KxCore;
class KxComponent;

/** MIDI learn and the mappings from MIDI messages to controls of one instance.

    The mapping list is guarded by the manager's lock: the message thread changes it, and the
    audio thread and the message thread read it under the lock. */
class ControlMappingManager
{
public:
    explicit ControlMappingManager (KxCore& owner) : core (owner) {}

    /** Audio thread: true when a mapping used the message, so it must not reach the engine. */
    bool HandleMidiMessage (const juce::MidiMessage& message);

    /** Message thread: removes every mapping, as before a restored plug-in state applies the
        mappings it brings. */
    void ClearMappingList();

    /** Any thread. */
    bool IsLearnMode() const noexcept { return learnMode.load(); }
    /** Message thread: learn mode on or off; the learn target is forgotten either way. */
    void SetLearnMode (bool on);

    /** Message thread: the control becomes the target of MIDI learn, optionally switching learn
        mode on. False, with nothing changed, for a control that cannot be mapped. */
    bool SetLearnTarget (KxComponent& control, bool switchLearningOn);
    /** The learn target's control id, 0 when none. */
    int GetLearnTargetId() const noexcept { return learnTargetId; }
    juce::String GetLearnTargetName() const { return learnTargetName; }

    /** Message thread: removes the control's mappings as one step of the editor's undo history. */
    void UnlearnControl (KxComponent& control);

    /** Message thread: appends a mapping. */
    void AddMapping (const NorvaneMapping& mapping);
    /** Any thread: the last mapping that drives the control with that id; false when none. */
    bool FindMappingForControl (int controlId, NorvaneMapping& out) const;
    /** Any thread: a copy of the list. */
    std::vector<NorvaneMapping> GetMappings() const;

private:
    class UnlearnAction;

    KxCore& core;
    mutable juce::CriticalSection lock;
    std::vector<NorvaneMapping> mappings;
    std::atomic<bool> learnMode { false };
    int learnTargetId = 0;
    juce::String learnTargetName;
};
