#pragma once

// What the keyboard tests share: a listener that writes down the notes it hears as short texts.

#include <string>
#include <vector>

#include "midi/MyKeyboardComponent.h"
#include "midi/MyMidiKeyboardState.h"

namespace KeyboardTest
{
inline std::string NoteText (const std::string& name, const char* what, int channel, int note, float velocity)
{
    return name + " " + what + " " + std::to_string (channel) + ":" + std::to_string (note) + "@"
         + std::to_string ((int) std::lround (velocity * 100.0f));
}

/** Hears a state (and, as a keyboard listener, a skinned keyboard): "name on 1:60@50". */
class Ear : public MyMidiKeyboardStateListener,
            public NorvaneKeyboardListener
{
public:
    Ear (std::vector<std::string>& l, std::string n) : log (l), name (std::move (n)) {}

    void handleNoteOn (MyMidiKeyboardState*, int channel, int note, float velocity) override
    {
        log.push_back (NoteText (name, "on", channel, note, velocity));
    }

    void handleNoteOff (MyMidiKeyboardState*, int channel, int note, float velocity) override
    {
        log.push_back (NoteText (name, "off", channel, note, velocity));
    }

    void OnKeyboardNoteOn (MyMidiKeyboardState*, int channel, int note, float velocity) override
    {
        log.push_back (NoteText (name, "on", channel, note, velocity));
    }

    void OnKeyboardNoteOff (MyMidiKeyboardState*, int channel, int note, float velocity) override
    {
        log.push_back (NoteText (name, "off", channel, note, velocity));
    }

private:
    std::vector<std::string>& log;
    std::string name;
};
}
