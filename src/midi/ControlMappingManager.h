#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <atomic>
#include <vector>

#include "NorvaneMapping.h"

class KxCore;
class KxComponent;
class KxContainer;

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

    /** Message thread: removes the control's mappings as one step of the editor's undo history. */
    void UnlearnControl (KxComponent& control);

    /** Message thread: appends a mapping. */
    void AddMapping (const NorvaneMapping& mapping);
    /** Any thread: the last mapping that drives the control with that id; false when none. */
    bool FindMappingForControl (int controlId, NorvaneMapping& out) const;
    /** Any thread: a copy of the list. */
    std::vector<NorvaneMapping> GetMappings() const;

    /** Message thread. Makes a learnable control with an automation index the learn target
        (repainting the previous and the new one and the editor); with startLearning, learning is
        switched on for this one control. False, nothing changed, for any other control. */
    bool SetLearnTarget (KxComponent* control, bool startLearning);
    /** Message thread. While learning, the highlight over a learnable control with an automation
        index: the target stands out, and with one-shot learning only the target is marked. */
    void PaintLearnOverlay (juce::Graphics& g, KxComponent& control) const;
    juce::String GetLearnTargetName() const { return learnTargetName; }
    /** The learn target's control id, 0 when none. */
    int GetLearnTargetId() const noexcept { return learnTargetId; }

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
    class UnlearnAction;

    KxCore& core;
    mutable juce::CriticalSection lock;
    std::vector<NorvaneMapping> mappings;
    std::atomic<bool> learnMode { false };
    bool learnOneShot = false;
    int learnTargetId = 0;
    juce::String learnTargetName;
};
