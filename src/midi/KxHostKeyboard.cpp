// The engine's keyboard operations. Notes (160, 161, 231) may come from any thread, the audio
// thread included: they only append to the keyboard's queue, and an engine thread never waits for
// the panel's control table (notes wait in the host's pending store instead). The rest belong on
// the message thread.
#include "KxHost.h"

#include "KxKeyboard.h"
#include "PendingKeyboardNotes.h"
#include "controls/ControlOperations.h"
#include "core/SharedHelpers.h"

using ControlOperations::ChangeControlOfKind;
using ControlOperations::UseControlOfKind;

namespace
{
using Note = PendingKeyboardNotes::Note;

/** Notes for one keyboard. The message thread looks the keyboard up and queues at once, after
    whatever waits; an engine thread does so only when nothing waits and the table is free, else
    the notes wait (pend), so their order holds. */
template <class Queue, class Pend>
void SendNotes (KxCore* core, int id, Queue&& queue, Pend&& pend)
{
    // Without a core there is neither a store nor a table to reach, so the notes are dropped
    // silently.
    if (core == nullptr)
        return;

    auto& pending = *core->pendingKeyboardNotes;

    // On the message thread the notes go straight to the keyboard or, when the id names none,
    // nowhere: they are not put in the store.
    if (IsGuiThread())
    {
        // Must come before the new note is queued. If note-on 60 still waits and its note-off is
        // queued first, the key would be released and then pressed, and stay down.
        pending.Place (core);

        if (auto keyboard = UseControlOfKind<KxKeyboard> (core, id))
            queue (*keyboard.get());

        return;
    }

    // The store belongs to the core, not to one keyboard, so a note waiting for one keyboard also
    // sends another keyboard's notes through the store.
    if (! pending.HasNotes())
    {
        // Tells apart the two reasons for a null result below: a table in use, where the notes are
        // kept, and an unknown id, where they are dropped.
        bool busy = false;

        if (auto keyboard = ControlOperations::TryUseControlOfKind<KxKeyboard> (core, id, &busy))
        {
            queue (*keyboard.get());
            return;
        }

        if (! busy)
            return;   // no such keyboard
    }

    // Reached when notes already wait or when the table was busy. The store is emptied by the next
    // keyboard timer tick or the next note sent from the message thread.
    pend (pending);
}

// Capturing n by reference is enough, since SendNotes runs at most one of the two callbacks and
// does so before it returns.
void SendNote (KxCore* core, const Note& n)
{
    SendNotes (core, n.keyboardId,
               [&n] (KxKeyboard& keyboard)
               {
                   if (n.on)
                       keyboard.QueueNoteOn (n.channel, n.note, n.velocity);
                   else
                       keyboard.QueueNoteOff (n.channel, n.note, n.velocity);
               },
               [&n] (PendingKeyboardNotes& store) { store.Add (&n, 1); });
}
}

int KxHost::CreateKeyboard (KxModuleControl* mc, int orientation)
{
    return ControlOperations::CreateControl<KxKeyboard> (core, mc, "CreateKeyboard", [orientation] (KxKeyboard& keyboard)
    {
        keyboard.GetKeyboard().setOrientation (orientation);
    });
}

void KxHost::SetKeyboardColours (int id, juce::uint32 whiteNote, juce::uint32 blackNote, juce::uint32 keySeparator,
                                 juce::uint32 mouseOverOverlay, juce::uint32 keyDownOverlay, juce::uint32 textLabel,
                                 juce::uint32 blackKeyText, juce::uint32 scrollButtonBackground,
                                 juce::uint32 scrollButtonArrow, juce::uint32 shadow)
{
    // The values are ARGB, so the top byte is opacity: 0xff000000 is solid black, while 0x00000000
    // draws nothing.
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard)
    {
        keyboard.SetColours (whiteNote, blackNote, keySeparator, mouseOverOverlay, keyDownOverlay, textLabel, blackKeyText,
                             scrollButtonBackground, scrollButtonArrow, shadow);
    });
}

void KxHost::SetKeyboardKeySizes (int id, float whiteKeyWidth, float blackKeyWidthRatio, float blackKeyLengthRatio)
{
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& control)
    {
        auto& keyboard = control.GetKeyboard();
        keyboard.setKeyWidth (whiteKeyWidth);
        keyboard.setBlackNoteWidthProportion (blackKeyWidthRatio);
        keyboard.setBlackNoteLengthProportion (blackKeyLengthRatio);
    });
}

void KxHost::SetKeyboardRange (int id, int lowest, int highest)
{
    // SetNoteRange corrects the limits: 60..60 becomes 60..61, and 127..127 becomes 126..127. The
    // range also filters SendMidiToKeyboard, but not KeyboardNoteOn or KeyboardNoteOff.
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard) { keyboard.SetNoteRange (lowest, highest); });
}

void KxHost::SetKeyboardScrollButtonsVisible (int id, bool visible)
{
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard) { keyboard.GetKeyboard().setScrollButtonsVisible (visible); });
}

void KxHost::SetKeyboardScrollButtonWidth (int id, int pixels)
{
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard) { keyboard.GetKeyboard().setScrollButtonWidth (pixels); });
}

void KxHost::SetKeyboardVelocity (int id, float velocity, bool fromMousePosition)
{
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard)
    {
        keyboard.GetKeyboard().setVelocity (velocity, fromMousePosition);
    });
}

void KxHost::SetKeyboardMidiChannel (int id, int channel)
{
    // Notes sent through KeyboardNoteOn or a MIDI buffer carry their own channel and do not take
    // this one.
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard) { keyboard.GetKeyboard().setMidiChannel (channel); });
}

// Reads the keys' present state, not the queue: a note just sent with KeyboardNoteOn counts only
// once a timer pass has applied it. An unknown id gives false.
bool KxHost::IsKeyboardNoteOn (int id, int channel, int note)
{
    auto keyboard = UseControlOfKind<KxKeyboard> (core, id);
    return keyboard && keyboard->GetState().isNoteOn (channel, note);
}

void KxHost::KeyboardNoteOn (int id, int channel, int note, float velocity)
{
    // The third field, false here, marks a note that is not subject to the keyboard's MIDI range.
    SendNote (core, { id, true, false, channel, note, velocity });
}

void KxHost::KeyboardNoteOff (int id, int channel, int note, float velocity)
{
    SendNote (core, { id, false, false, channel, note, velocity });
}

void KxHost::KeyboardAllNotesOff (int id, int channel)
{
    // Notes that waited for the control table came before: placed, then released with the rest.
    if (core != nullptr && IsGuiThread())
        core->pendingKeyboardNotes->Place (core);

    // On the message thread this forgets the channel's queued notes before releasing the keys, so
    // none of them sounds afterwards. A channel of 0 or below means every channel.
    if (auto keyboard = UseControlOfKind<KxKeyboard> (core, id))
        keyboard->QueueAllNotesOff (channel);
}

void KxHost::SetKeyboardNoteText (int id, int note, const char* text)
{
    // The text is converted before the keyboard is looked up, and the callback holds its own copy,
    // not the caller's pointer.
    ChangeControlOfKind<KxKeyboard> (core, id, [note, t = TextFromOutsideBytes (text)] (KxKeyboard& keyboard)
    {
        keyboard.GetKeyboard().SetKeyText (note, t);
    });
}

void KxHost::ClearKeyboardNoteText (int id, int note)
{
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard) { keyboard.GetKeyboard().RemoveKeyText (note); });
}

void KxHost::ClearKeyboardNoteTexts (int id)
{
    ChangeControlOfKind<KxKeyboard> (core, id, [] (KxKeyboard& keyboard) { keyboard.GetKeyboard().ClearKeyTexts(); });
}

void KxHost::SetKeyboardKeyPressForNote (int id, int keyCode, int noteOffset)
{
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard)
    {
        // A text character of 0 lets the key match whatever character it produces; only the key
        // code and the absence of modifiers count.
        keyboard.GetKeyboard().SetKeyPressForNote (juce::KeyPress (keyCode, juce::ModifierKeys(), 0), noteOffset);
    });
}

void KxHost::RemoveKeyboardKeyPressForNote (int id, int noteOffset)
{
    // The binding is found by its note offset, not by its key code.
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard) { keyboard.GetKeyboard().RemoveKeyPressForNote (noteOffset); });
}

void KxHost::SetKeyboardKeyPressBaseOctave (int id, int octave)
{
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard) { keyboard.GetKeyboard().SetKeyPressBaseOctave (octave); });
}

void KxHost::SetKeyboardShowKeyPresses (int id, bool show)
{
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard) { keyboard.GetKeyboard().SetShowKeyLabels (show); });
}

void KxHost::SetKeyboardOctaveForMiddleC (int id, int octave)
{
    ChangeControlOfKind<KxKeyboard> (core, id, [=] (KxKeyboard& keyboard) { keyboard.GetKeyboard().setOctaveForMiddleC (octave); });
}

int KxHost::GetKeyboardOctaveForMiddleC (int id)
{
    auto keyboard = UseControlOfKind<KxKeyboard> (core, id);
    // 0 is also a possible octave, so the result alone does not show that the keyboard exists.
    return keyboard ? keyboard->GetKeyboard().getOctaveForMiddleC() : 0;
}

void KxHost::SetKeyboardOrientation (int id, int orientation)
{
    // Anything but 1 or 2, such as -1 or 3, falls back to 0.
    const int o = (orientation == 1 || orientation == 2) ? orientation : 0;
    ChangeControlOfKind<KxKeyboard> (core, id, [o] (KxKeyboard& keyboard) { keyboard.GetKeyboard().setOrientation (o); });
}

void KxHost::SendMidiToKeyboard (int id, const juce::MidiBuffer* buffer)
{
    if (buffer == nullptr)
        return;

    // The buffer is read before this returns, so the caller may reuse it afterwards. Only the
    // order of its notes is kept, not their sample positions.
    SendNotes (core, id,
               [buffer] (KxKeyboard& keyboard) { keyboard.QueueMidiBuffer (*buffer); },
               [buffer, id] (PendingKeyboardNotes& store)
               {
                   // The keyboard's MIDI range is applied when the notes are placed.
                   KxKeyboard::ForEachMidiNote (*buffer, [&] (bool on, int channel, int note, float velocity)
                   {
                       // The bytes 0x90, 60, 0 arrive here as on = false, channel 1, note 60,
                       // velocity 0. The third field, true, asks for the range check at placement.
                       const Note n { id, on, true, channel, note, velocity };
                       store.Add (&n, 1);
                   });
               });
}
