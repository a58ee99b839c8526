#pragma once

// Frames, contents and mouse events for the in-editor dialog tests.

#include <juce_gui_basics/juce_gui_basics.h>

#include "windows/SafeDialog.h"
#include "windows/SafeDialogManager.h"

namespace DialogTest
{
/** Holds a reference to the dialog manager for the test, as an editor root does. */
struct ScopedManager
{
    ScopedManager() { SafeDialogManager::AddRef(); }
    ~ScopedManager() { SafeDialogManager::Release(); }
};

/** A component of a fixed size that stands for an editor (a top-level frame) or a content. */
inline std::unique_ptr<juce::Component> MakeBox (int w, int h)
{
    auto box = std::make_unique<juce::Component>();
    box->setSize (w, h);
    return box;
}

/** A mouse event on the dialog at pos, pressed at down (both in the dialog's coordinates). */
inline juce::MouseEvent MouseAt (juce::Component& component, juce::Point<int> pos, juce::Point<int> down)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), {}, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &component, &component, juce::Time::getCurrentTime(), down.toFloat(),
                             juce::Time::getCurrentTime(), 1, pos != down);
}

/** Presses at down, drags by (dx, dy) and lets go, as a user does. */
inline void Drag (SafeDialog& dialog, juce::Point<int> down, int dx, int dy)
{
    dialog.mouseDown (MouseAt (dialog, down, down));
    dialog.mouseDrag (MouseAt (dialog, down + juce::Point<int> (dx, dy), down));
    dialog.mouseUp (MouseAt (dialog, down + juce::Point<int> (dx, dy), down));
}
}
