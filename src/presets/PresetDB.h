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

    /** Extracts the zip's preset files (those with the preset extension, kept in their category
        folder) into the user preset folder under that collection; true when at least one was
        extracted and none failed. Entries that would land outside the collection are refused. */
    bool ImportCollection (juce::ZipFile& zip, const juce::String& collectionName, int);
    /** Whether the database knows a collection of that name. */
    bool HasCollection (const juce::String& collectionName) const;

private:
    PresetDB() = default;
    static PresetDB* instance;
    juce::String userPresetFolder;
    bool scannerStarted = false;
    juce::StringArray collections;
};
