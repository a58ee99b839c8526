/*
 * Puts a keyboard control on page one and hands its notes to the audio thread. Take sorts the
 * host's keyboard opcodes and queues this keyboard's note-ons and note-offs in played, with fifo
 * handing out the slots.
 */
#include "DemoKeyboard.h"
#include "DemoNames.h"

#include <cstring>

void DemoKeyboard::Build (int pageOne)
{
    using namespace DemoKeyboardProbe;

    NameRecord (record, "keyboard", "Keyboard");
    const int keyboard = host.CreateKeyboard (&record, 0);

    if (keyboard == 0)
        return;

    host.AddChildControl (pageOne, keyboard);
    host.SetControlPosition (keyboard, x, y);
    host.SetControlSize (keyboard, width, height);
    host.SetKeyboardScrollButtonsVisible (keyboard, false);
    host.SetKeyboardRange (keyboard, lowestNote, highestNote);
    host.SetKeyboardVelocity (keyboard, (float) velocity / 127.0f, false);
    host.SetKeyboardColours (keyboard, 0xfff4f1ea, 0xff1c1c20, 0x66000000, 0x4080c0ff, 0xff4a90d9, 0xff303030,
                             0xffffffff, 0xffd3d3d3, 0xff000000, 0x4c000000);
    // Stored last, with release order, so a thread that loads the id with acquire order finds the
    // keyboard fully set up.
    id.store (keyboard, std::memory_order_release);
}

void DemoKeyboard::Remove()
{
    // Reading and clearing in one step means that repeated calls cannot delete the same control
    // twice.
    if (const int keyboard = id.exchange (0); keyboard != 0)
        host.DeleteControl (keyboard);
}

bool DemoKeyboard::Take (const KxModuleControl* control, int opcode, int note)
{
    const bool on = opcode == KxModuleOpcode::KeyboardNoteOn;

    if (opcode == KxModuleOpcode::KeyboardShowNoteOn)
        ++notesShown;

    // The result says whether the opcode was a keyboard one: the two show opcodes are claimed but
    // not queued, and others return false.
    if (! on && opcode != KxModuleOpcode::KeyboardNoteOff)
        return opcode == KxModuleOpcode::KeyboardShowNoteOn || opcode == KxModuleOpcode::KeyboardShowNoteOff;

    // A note from another control is claimed too, but neither counted nor queued.
    if (control != &record)
        return true;

    if (on)
        ++notesPlayed;

    // A full queue drops the note: the audio thread has stopped taking them.
    const auto scope = fifo.write (1);

    // The single slot lies in the first block or, after wrapping, the second. The entry must be
    // filled before scope is destroyed, since that is when the write is committed.
    if (scope.blockSize1 > 0)
        played[scope.startIndex1] = { note, on };
    else if (scope.blockSize2 > 0)
        played[scope.startIndex2] = { note, on };

    return true;
}

int DemoKeyboard::Probe (void* p) const
{
    if (p == nullptr)
        return 0;

    const DemoKeyboardProbe::State state { id.load(), notesPlayed, notesShown };
    std::memcpy (p, &state, sizeof (state));
    return 1;
}
