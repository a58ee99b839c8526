#include "PendingKeyboardNotes.h"

#include "KxKeyboard.h"
#include "controls/ControlOperations.h"

PendingKeyboardNotes::PendingKeyboardNotes() : ring ((size_t) capacity + 1)
{
}

void PendingKeyboardNotes::Add (const Note* notes, int count) noexcept
{
    if (count <= 0)
        return;

    const juce::ScopedLock sl (engineThreadLock);
    const auto write = fifo.write (count);
    write.forEach ([&, i = 0] (int index) mutable { ring[(size_t) index] = notes[i++]; });

    if (const int taken = write.blockSize1 + write.blockSize2; taken < count)
        dropped.fetch_add (count - taken);
}

void PendingKeyboardNotes::Place (KxCore* core)
{
    if (! HasNotes())
        return;

    const auto read = fifo.read (fifo.getNumReady());

    read.forEach ([&] (int index)
    {
        const auto& n = ring[(size_t) index];

        // On this thread the lookup may wait; a keyboard gone meanwhile takes nothing.
        auto keyboard = ControlOperations::UseControlOfKind<KxKeyboard> (core, n.keyboardId);

        if (! keyboard)
            return;

        if (n.fromMidi && (n.note < keyboard->GetMidiRangeLowest() || n.note > keyboard->GetMidiRangeHighest()))
            return;

        if (n.on)
            keyboard->QueueNoteOn (n.channel, n.note, n.velocity);
        else
            keyboard->QueueNoteOff (n.channel, n.note, n.velocity);
    });
}
