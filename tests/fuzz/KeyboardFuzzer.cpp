// What a keyboard reads from outside: MIDI events an engine or host hands it (any bytes) and the
// settings and colours of a keyboard skin (any tree). The first two bytes give the length of the
// MIDI part, a run of events each led by its byte count; the rest is the skin in JUCE's binary
// tree form. The notes are applied and the keyboard is painted in every orientation.
#include <cstring>

#include "FuzzSupport.h"
#include "core/BoundedTreeReader.h"
#include "gui/ControlSkin.h"
#include "midi/KxKeyboard.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();

    if (size < 2)
        return 0;

    const size_t midiSize = juce::jmin (size - 2, (size_t) (data[0] | (data[1] << 8)));
    const std::uint8_t* midiBytes = data + 2;
    juce::MidiBuffer midi;

    for (size_t at = 0; at < midiSize;)
    {
        const int count = juce::jmin ((int) midiBytes[at], (int) (midiSize - at - 1));

        // JUCE sizes an event from its status byte and may look past a short one: padded copy.
        std::uint8_t event[256 + 16] = {};
        std::memcpy (event, midiBytes + at + 1, (size_t) count);
        midi.addEvent (event, count, (int) at);
        at += (size_t) count + 1;
    }

    KxKeyboard control (nullptr);
    control.setSize (300, 80);
    control.SetNoteRange (midiSize > 0 ? midiBytes[0] : 0, 127);
    control.QueueMidiBuffer (midi);
    control.ApplyQueuedNotes();

    const auto read = ReadBoundedTree (data + 2 + midiSize, size - 2 - midiSize);

    if (read.IsValid())
    {
        ControlSkin skin;
        skin.Load (read.tree);
        control.GetKeyboard().LoadSkin (skin);
    }

    juce::Image image (juce::Image::ARGB, 300, 300, true);

    for (int orientation = 0; orientation < 3; ++orientation)
    {
        control.GetKeyboard().setOrientation (orientation);
        control.setSize (orientation == 0 ? 300 : 80, orientation == 0 ? 80 : 300);
        juce::Graphics g (image);
        control.paintEntireComponent (g, true);
    }

    control.GetState().allNotesOff (0);
    return 0;
}
