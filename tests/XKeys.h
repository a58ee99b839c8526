#pragma once

// Key-level access to the test display (Xvfb), kept apart from every JUCE include: Xlib's
// macros clash with JUCE names. Every function opens its own connection to $DISPLAY.

namespace XKeys
{
/** The keysym the display's keyboard map gives a key code at its first level; 0 when there is
    none or no display. */
unsigned long GetKeysym (int keycode);
/** Gives a key code one keysym at every level (for every client); false without a display. */
bool SetKeysym (int keycode, unsigned long keysym);
/** Sends a key press or release of a key code to a window, as the keyboard would, with the
    modifier state mask the event carries (ControlMask is 4); false without a display. */
bool SendKey (unsigned long window, int keycode, bool press, unsigned int state = 0);
}
