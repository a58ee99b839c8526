/*
 * Lists window titles by walking the root window's direct children, keeping those whose process id
 * property matches, and reading their names. A window that a window manager has put inside a frame
 * is not a direct child and is not found.
 */
#include "XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace XWindows
{
namespace
{
bool BelongsTo (Display* display, Window window, Atom pidAtom, long processId)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return false;

    // Xlib hands 32-bit format items over as longs, even where a long has 64 bits, hence the cast.
    const bool belongs = data != nullptr && format == 32 && count == 1 && (long) *reinterpret_cast<unsigned long*> (data) == processId;

    if (data != nullptr)
        XFree (data);

    return belongs;
}

std::string TitleOf (Display* display, Window window)
{
    XTextProperty name {};

    // A window without a name still counts: it adds an empty string to the list.
    if (XGetWMName (display, window, &name) == 0 || name.value == nullptr)
        return {};

    std::string title (reinterpret_cast<const char*> (name.value), name.nitems);
    XFree (name.value);
    return title;
}
}

std::vector<std::string> TitlesOf (long processId)
{
    std::vector<std::string> titles;
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return titles;

    // With True the atom is looked up, not created: None means no client has used the name, so no
    // window can match.
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (pidAtom != None && XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
            if (BelongsTo (display, children[i], pidAtom, processId))
                titles.push_back (TitleOf (display, children[i]));

        if (children != nullptr)
            XFree (children);
    }

    XCloseDisplay (display);
    return titles;
}
}
