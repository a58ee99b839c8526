/*
 * Keeps a 16-bit mask for each of the 128 notes, one bit per MIDI channel, and tells listeners
 * about changes. A change takes the lock, updates the mask and only then calls the listeners, so a
 * query made from a callback already sees the new state. Removing a listener takes the same lock,
 * so it waits for a walk running on another thread.
 */
#include "MyMidiKeyboardState.h"

MyMidiKeyboardState::MyMidiKeyboardState()
{
    for (auto& mask : noteStates)
        mask.store (0, std::memory_order_relaxed);
}

void MyMidiKeyboardState::noteOn (int channel, int note, float velocity)
{
    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (note, 128))
        return;

    // Channel 10 sets 1u << 9, which is 0x200. The load and the store are separate steps; the lock
    // keeps another change from falling between them.
    if (channel >= 1 && channel <= 16)
        noteStates[note].store ((juce::uint16) (noteStates[note].load (std::memory_order_relaxed) | (1u << (channel - 1))),
                                std::memory_order_relaxed);

    // Newest listener first; one that leaves during the walk is skipped, not read after it went.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            listener->handleNoteOn (this, channel, note, velocity);
}

void MyMidiKeyboardState::noteOff (int channel, int note, float velocity)
{
    const juce::ScopedLock sl (lock);

    // This test also rejects a note or channel out of range, which keeps the index and the shift
    // below valid.
    if (! isNoteOn (channel, note))
        return;

    noteStates[note].store ((juce::uint16) (noteStates[note].load (std::memory_order_relaxed) & ~(1u << (channel - 1))),
                            std::memory_order_relaxed);

    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            listener->handleNoteOff (this, channel, note, velocity);
}

void MyMidiKeyboardState::allNotesOff (int channel)
{
    const juce::ScopedLock sl (lock);

    if (channel <= 0)
    {
        // Each pass re-enters the lock and takes the single-channel path.
        for (int c = 1; c <= 16; ++c)
            allNotesOff (c);

        for (auto& mask : noteStates)
            mask.store (0, std::memory_order_relaxed);

        return;
    }

    for (int note = 0; note < 128; ++note)
        noteOff (channel, note, 0.0f);
}

bool MyMidiKeyboardState::isNoteOn (int channel, int note) const noexcept
{
    return juce::isPositiveAndBelow (note, 128) && channel >= 1 && channel <= 16
        && (noteStates[note].load (std::memory_order_relaxed) & (1u << (channel - 1))) != 0;
}

bool MyMidiKeyboardState::isNoteOnForChannels (int channelMask, int note) const noexcept
{
    // A mask of 0x0003 asks for channel 1 or 2; bits above 15 match nothing.
    return juce::isPositiveAndBelow (note, 128)
        && (noteStates[note].load (std::memory_order_relaxed) & (juce::uint32) channelMask) != 0;
}

void MyMidiKeyboardState::addListener (MyMidiKeyboardStateListener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void MyMidiKeyboardState::removeListener (MyMidiKeyboardStateListener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (listener);
}
