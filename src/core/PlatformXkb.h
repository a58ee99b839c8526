#pragma once

// The X keyboard extension's side of the layout keys, kept apart from every JUCE include:
// Xlib's macros (KeyPress, None, Bool ...) clash with JUCE names.

namespace PlatformXkb
{
/** For each set-1 scan code, the keysym of its key at the lowest level of the keyboard's current
    group, read from a display connection opened for the call (so the current layout counts);
    0 where the key has none. False, with nothing written, when no display can be opened or it
    has no keyboard extension. */
bool ReadLayoutKeysyms (const int* scanCodes, unsigned long* keysyms, int count);
}
