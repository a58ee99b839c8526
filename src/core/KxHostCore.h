#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class KxCore;

/** Whether a path the user chose in an engine's file chooser may be handed to the engine:
    an existing file or folder, or for a save dialog also a new file in an existing folder. */
bool IsUsableChosenPath (const juce::File& chosen, bool forSave);

/** Message thread. An engine's modal file chooser for the instance of core: showModal shows the
    chooser and answers the confirmed choice, or juce::File() when the user cancelled. A usable
    choice (IsUsableChosenPath) is copied into result as a full path (at most 2047 bytes and a
    NUL: engines pass 2048) and the answer is true. While the chooser is open the editor root's
    message dialogs wait. The instance may be deleted during the modal loop: afterwards nothing
    of it is touched, result is left alone and the answer is false. False at once, without a
    chooser, off the message thread or without a result buffer. */
bool RunEngineFileChooser (KxCore* core, const char* title, const char* initial, const char* patterns, char* result,
                           bool forSave, const std::function<juce::File (juce::FileChooser&)>& showModal);
