// Kept apart from every JUCE include: Xlib's macros (KeyPress, None ...) clash with JUCE names.
#include <X11/Xlib.h>

namespace
{
int IgnoreXError (Display*, XErrorEvent*) { return 0; }
}

// A bare Xvfb without a window manager sends X errors that Xlib's default handler turns into an
// exit; JUCE only installs a forgiving handler inside a JUCEApplication.
void InstallForgivingXErrorHandler()
{
    XSetErrorHandler (IgnoreXError);
}
