#pragma once

#include <juce_core/juce_core.h>

/** Whether a path the user chose in an engine's file chooser may be handed to the engine:
    an existing file or folder, or for a save dialog also a new file in an existing folder. */
bool IsUsableChosenPath (const juce::File& chosen, bool forSave);
