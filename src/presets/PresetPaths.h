#pragma once

#include <juce_core/juce_core.h>

/** The file extension of preset files, with its dot. */
extern const char* const presetFileExtension;

/** The default preset folder (the product's data folder, "Presets"), used while no user preset
    folder is set. */
juce::File GetPresetRootFolder();
/** The factory presets: the product's data folder, "Factory Presets". */
juce::File GetFactoryPresetFolder();
/** The user preset folder: the preset database's, else the default one. */
juce::File GetUserPresetFolderFile();

/** The user preset folder, collection, category and file name with the preset extension; with
    preferExisting, the same path under the factory folder when only that file exists. Each part is
    joined as one folder or file name (no separators of its own). */
juce::String GetUserPresetFilePath (const juce::String& collection, const juce::String& category,
                                    const juce::String& fileName, bool preferExisting);

/** Whether a path names a file below the user preset folder, with no "." or ".." steps. */
bool IsInsideUserPresetFolder (const juce::String& path);
