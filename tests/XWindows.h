#pragma once

// Top-level windows of the test display as another program sees them, kept apart from every JUCE
// include: Xlib's macros clash with JUCE names.

#include <string>
#include <vector>

namespace XWindows
{
/** The titles (WM_NAME) of the top-level windows whose _NET_WM_PID is that process; empty without
    a display. */
std::vector<std::string> TitlesOf (long processId);
}
