/*
 * Reads and changes the X server's keyboard map and sends key events to windows. Connection closes
 * its display on every return path, and a failed open shows as a null display, which the functions
 * turn into 0 or false.
 */
#include "XKeys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace XKeys
{
namespace
{
struct Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display;
};
}

unsigned long GetKeysym (int keycode)
{
    Connection c;

    if (c.display == nullptr)
        return 0;

    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping (c.display, (KeyCode) keycode, 1, &perCode);
    // Index 0 is the unshifted level of the one key code asked for.
    const unsigned long sym = (syms != nullptr && perCode > 0) ? syms[0] : 0;

    if (syms != nullptr)
        XFree (syms);

    return sym;
}

bool SetKeysym (int keycode, unsigned long keysym)
{
    Connection c;

    if (c.display == nullptr)
        return false;

    KeySym syms[2] = { (KeySym) keysym, (KeySym) keysym };
    XChangeKeyboardMapping (c.display, keycode, 2, syms, 1);
    // Waits for the server to process the request, so the new map is in force on return.
    XSync (c.display, False);
    return true;
}

bool SendKey (unsigned long window, int keycode, bool press, unsigned int state)
{
    Connection c;

    if (c.display == nullptr)
        return false;

    XKeyEvent event {};
    event.type = press ? KeyPress : KeyRelease;
    event.display = c.display;
    event.window = (Window) window;
    event.root = DefaultRootWindow (c.display);
    event.subwindow = 0;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = (unsigned int) keycode;
    event.state = state;

    // Propagation is on: if no client selected this event on the window, the server tries its
    // ancestors.
    XSendEvent (c.display, (Window) window, True, press ? KeyPressMask : KeyReleaseMask, (XEvent*) &event);
    XSync (c.display, False);
    return true;
}
}
