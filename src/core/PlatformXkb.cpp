#include "PlatformXkb.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace PlatformXkb
{
bool ReadLayoutKeysyms (const int* scanCodes, unsigned long* keysyms, int count)
{
    int major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    Display* display = XkbOpenDisplay (nullptr, nullptr, nullptr, &major, &minor, &reason);

    if (display == nullptr)
        return false;

    XkbStateRec state {};

    if (XkbGetState (display, XkbUseCoreKbd, &state) != Success)
    {
        XCloseDisplay (display);
        return false;
    }

    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes (display, &minKeycode, &maxKeycode);

    for (int i = 0; i < count; ++i)
    {
        // The X server numbers keys by the kernel's codes plus 8; for the main block the kernel's
        // codes are the set-1 scan codes.
        const int keycode = scanCodes[i] + 8;
        KeySym sym = NoSymbol;

        if (scanCodes[i] > 0 && keycode >= minKeycode && keycode <= maxKeycode)
        {
            sym = XkbKeycodeToKeysym (display, (KeyCode) keycode, state.group, 0);

            // A key with fewer groups than the active one falls back to its first.
            if (sym == NoSymbol && state.group != 0)
                sym = XkbKeycodeToKeysym (display, (KeyCode) keycode, 0, 0);
        }

        keysyms[i] = (unsigned long) sym;
    }

    XCloseDisplay (display);
    return true;
}
}
