#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

class KxCore;
class KxComponent;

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

    /** Message thread. Makes a learnable control with an automation index the learn target
        (repainting the previous and the new one and the editor); with startLearning, learning is
        switched on for this one control. False, nothing changed, for any other control. */
    bool SetLearnTarget (KxComponent* control, bool startLearning);
    /** Message thread. While learning, the highlight over a learnable control with an automation
        index: the target stands out, and with one-shot learning only the target is marked. */
    void PaintLearnOverlay (juce::Graphics& g, KxComponent& control) const;
    juce::String GetLearnTargetName() const { return learnTargetName; }
    int GetLearnTargetId() const noexcept { return learnTargetId; }

private:
    KxCore& core;
    bool learnMode = false;
    bool learnOneShot = false;
    juce::String learnTargetName;
    int learnTargetId = 0;
};
