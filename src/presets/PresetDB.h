#pragma once

#include <juce_core/juce_core.h>

/** The process-wide preset database. */
class PresetDB
{
public:
    static PresetDB* GetInstance();
    static void DeleteInstance();

    /** Reads every collection file. */
    void Load();
    /** Starts the background scanner. */
    void StartScanner();

    /** An empty path means the default preset folder. */
    bool SetUserPresetFolder (const juce::String& path);
    juce::String GetUserPresetFolder() const { return userPresetFolder; }

    //==============================================================================
    // Zips of presets, message thread. The folder layout is judged from the first entry whose
    // name holds the dotted preset extension: a category folder above the file, or a collection
    // folder above that; a file at the top level or deeper than that is refused.

    /** Examines a user's zip without extracting it: true when it is usable, with the number of
        preset entries; otherwise error says why. */
    bool ImportUserZip (const juce::String& zipPath, juce::String& error, int& presetCount);
    /** The collection the zip's presets belong to: its collection folder, else the zip file's
        name; empty when the layout is refused. */
    juce::String GetZipCollectionName (const juce::String& zipPath);
    /** Extracts the zip's presets into the user preset folder under the collection's folder.
        Entries that would land outside that folder (".." steps, absolute paths, symbolic links)
        are refused with a log line. True when presets were written and no entry was refused or
        failed. Only user imports are made here (factory false). */
    bool ImportCollection (juce::ZipFile& zip, const juce::String& collectionName, bool factory);

    /** The checks of ImportUserZip and GetZipCollectionName on an open archive. */
    static bool ExamineUserZip (juce::ZipFile& zip, juce::String& error, int& presetCount);
    static juce::String ZipCollectionName (juce::ZipFile& zip, const juce::String& zipBaseName);
    /** Whether the database knows a collection of that name. */
    bool HasCollection (const juce::String& collectionName) const;

private:
    PresetDB() = default;
    static PresetDB* instance;
    juce::String userPresetFolder;
    bool scannerStarted = false;
    juce::StringArray collections;
};
