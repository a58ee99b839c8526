#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <vector>

class KxCore;

/** Notes an engine thread sent to a keyboard (KeyboardNoteOn, KeyboardNoteOff, SendMidiToKeyboard)
    while the panel's control table was held by another thread: the engine thread never waits for
    the table, so they wait here, in order, until the message thread places them on their keyboard
    (dropped when it is gone by then). One per instance.

    Threads: Add is for engine threads, never the message thread; it takes only the lock that
    engine threads share among themselves, and never allocates. Place is for the message thread
    and takes no lock the engine threads take. */
class PendingKeyboardNotes
{
public:
    static constexpr int capacity = 1024;

    struct Note
    {
        int keyboardId;
        bool on;
        /** From a MIDI buffer: placed only when within the keyboard's MIDI range. */
        bool fromMidi;
        int channel;
        int note;
        float velocity;
    };

    PendingKeyboardNotes();

    /** Engine threads. Appends the notes in order; the ones beyond the capacity are dropped and
        counted (Place logs the first drops, once). */
    void Add (const Note* notes, int count) noexcept;
    /** Any thread: whether notes wait (an engine thread sends new ones after them). */
    bool HasNotes() const noexcept { return fifo.getNumReady() > 0; }
    /** Message thread: each waiting note to its keyboard's queue, in order. */
    void Place (KxCore* core);
    /** Notes dropped because the store was full, since construction. */
    int GetDroppedCount() const noexcept { return dropped.load(); }

private:
    juce::AbstractFifo fifo { capacity + 1 };
    std::vector<Note> ring;
    juce::CriticalSection engineThreadLock;
    std::atomic<int> dropped { 0 };
    bool dropsLogged = false;   // message thread only

    JUCE_DECLARE_NON_COPYABLE (PendingKeyboardNotes)
};
