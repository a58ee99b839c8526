#pragma once

#include <juce_core/juce_core.h>

// Where preset files live. Two trees of one shape: root folder, collection folder, category
// folder, preset file. The factory tree holds what came with the product or a preset pack; the
// user tree what the user saves. A factory preset the user edits is saved at the mirrored place
// in the user tree and stands in for the factory file from then on (an edited factory preset).
// Paths are juce::File paths; components are never split or joined as text.

/** The file extension of preset files, with its dot. */
extern const char* const presetFileExtension;

/** The default user preset folder (the product's data folder, "Presets"), used while no user
    preset folder is chosen. */
juce::File GetPresetRootFolder();
/** The factory presets: the product's data folder, "Factory Presets". Computed on every call. */
juce::File GetFactoryPresetFolder();

/** Sorts a folder listing by name, ignoring case first, then exactly: listings come in no fixed
    order, the database's order must not depend on them. */
void SortByFileName (juce::Array<juce::File>& files);
/** The order of SortByFileName, on the names themselves. */
bool ComesBeforeByName (const juce::String& a, const juce::String& b);

/** Whether a name can be one step of a path: not empty, not "." or "..", no separator, not
    starting with '~' (JUCE takes such a step for a home folder). Names read from disk paths are
    checked with this. */
bool IsPathStep (const juce::String& name);
/** Whether a name made from outside text (user, engine, server, files) may become a folder or
    file of its own: a path step that is its own legal file name, with no leading or trailing
    dot or space. */
bool IsPlainName (const juce::String& name);

/** The file name (without extension) a preset of that name is saved under: the legal form of
    the name, or the preset's id when nothing plain is left of it (a name of only illegal
    characters would otherwise become a hidden file or no name at all). */
juce::String PresetFileBaseName (const juce::String& name, const juce::String& presetID);

/** Whether the folder three levels above the file exists and is named "Factory Presets"
    (exactly): any tree whose root has that name counts as a factory tree. */
bool IsFactoryPresetPath (const juce::String& path);
/** The file at the same collection, category and file name in the factory preset folder when
    it exists as a file; empty otherwise. For a path inside the factory tree that is the path. */
juce::String GetFactoryPathForPreset (const juce::String& path);
/** Whether GetFactoryPathForPreset finds a file. */
bool HasFactoryCounterpart (const juce::String& path);
/** Whether the preset is a user file standing in for a factory file. */
bool IsEditedFactoryPresetPath (const juce::String& path);

/** The same collection, category and file name below the user folder, whether or not it
    exists; empty when the path has no such steps. */
juce::String GetUserPathForPreset (const juce::File& userFolder, const juce::String& path);

/** The user preset folder, collection, category and file name with the preset extension; with
    preferExisting, the same path under the factory folder when only that file exists. Each part
    is joined as one folder or file name (no separators of its own). */
juce::String GetUserPresetFilePath (const juce::String& collection, const juce::String& category,
                                    const juce::String& fileName, bool preferExisting);

/** Whether a path names a file below the user preset folder, with no "." or ".." steps. */
bool IsInsideUserPresetFolder (const juce::String& path);

/** Whether the file may be deleted by the preset database: a regular file (not a link) named
    with the preset extension whose real path, links resolved, lies inside the real path of the
    user preset folder. Factory files, files elsewhere and links out of the user tree are not. */
bool IsDeletableUserPresetFile (const juce::File& file, const juce::File& userPresetFolder);

