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

private:
    PresetDB() = default;
    static PresetDB* instance;
    juce::String userPresetFolder;
    bool scannerStarted = false;
};
