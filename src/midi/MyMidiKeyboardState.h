#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

class MyMidiKeyboardState;

/** Told of every note-on and note-off of a keyboard state, on the thread that changed the state
    and inside the state's lock. */
class MyMidiKeyboardStateListener
{
public:
    virtual ~MyMidiKeyboardStateListener() = default;
    /** The velocity is exactly what the caller of the state passed. */
    virtual void handleNoteOn (MyMidiKeyboardState* source, int channel, int note, float velocity) = 0;
    virtual void handleNoteOff (MyMidiKeyboardState* source, int channel, int note, float velocity) = 0;
};

/** The notes held on one on-screen keyboard, per MIDI channel (1..16), and the listeners that hear
    each change at once.

    Threads: every change takes the state's recursive lock, so any thread may make it, and a
    listener may call the state again from its callback. Listeners run inside that lock on the
    changing thread; a listener must not wait for a thread that waits for this lock. The queries
    read one note's mask without the lock. In this system only the message thread changes a
    keyboard's state. */
class MyMidiKeyboardState
{
public:
    MyMidiKeyboardState();

    /** A note outside 0..127 is ignored. The listeners are told even when the note was already
        on; a channel outside 1..16 sets no bit but is still told. */
    void noteOn (int channel, int note, float velocity);
    /** Only a note that is on in that channel is cleared and told. */
    void noteOff (int channel, int note, float velocity);
    /** Every note of the channel off (velocity 0); a channel <= 0 does channels 1..16 in order and
        then clears every mask. */
    void allNotesOff (int channel);

    bool isNoteOn (int channel, int note) const noexcept;
    /** Whether the note is on in any channel of the mask (bit c - 1 = channel c). */
    bool isNoteOnForChannels (int channelMask, int note) const noexcept;

    /** Appends unless already registered. */
    void addListener (MyMidiKeyboardStateListener* listener);
    void removeListener (MyMidiKeyboardStateListener* listener);

private:
    juce::CriticalSection lock;
    std::atomic<juce::uint16> noteStates[128];
    juce::Array<MyMidiKeyboardStateListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (MyMidiKeyboardState)
};
