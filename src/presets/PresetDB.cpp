#include "PresetDB.h"

#include "PresetPaths.h"
#include "core/SharedHelpers.h"

PresetDB* PresetDB::instance = nullptr;

PresetDB* PresetDB::GetInstance()
{
    if (instance == nullptr)
        instance = new PresetDB();

    return instance;
}

void PresetDB::DeleteInstance()
{
    delete instance;
    instance = nullptr;
}

// Collections and the scanner come with the preset database proper.
void PresetDB::Load() {}
void PresetDB::StartScanner() { scannerStarted = true; }

bool PresetDB::SetUserPresetFolder (const juce::String& path)
{
    userPresetFolder = path;
    return true;
}

bool PresetDB::HasCollection (const juce::String& collectionName) const
{
    return collections.contains (collectionName) || GetUserPresetFolderFile().getChildFile (collectionName).isDirectory();
}
