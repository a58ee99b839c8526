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
    // Once per instance: an engine that keeps flooding would otherwise fill the log every tick.
    if (! dropsLogged && dropped.load() > 0)
    {
        dropsLogged = true;
        juce::Logger::writeToLog ("Keyboard notes: the store for notes waiting on the control table is full, "
                                  + juce::String (dropped.load()) + " notes dropped (later drops are counted, not logged)");
    }

    if (! HasNotes())
        return;

    // The read ends (and engine threads see the store empty) only after every note is queued on
    // its keyboard, so a note an engine thread sends meanwhile still waits behind them.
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
