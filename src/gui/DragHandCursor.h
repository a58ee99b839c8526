#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The dragging-hand mouse cursor. JUCE's Linux build makes its own from a small GIF through a
    loader that reads before its buffer, so this one is the same 16 x 16 hand decoded by the
    checked GIF decoder, with the same hot spot. Message thread. */
juce::MouseCursor MakeDragHandCursor();
