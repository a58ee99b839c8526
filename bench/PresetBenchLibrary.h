#pragma once

// A generated preset library for benchmarks: a temporary data folder with its settings object and
// a fresh preset database on its user preset folder; every preset added gets a small file in the
// user tree and an entry in the database. Everything goes with the object.
#include "core/KxPrefs.h"
#include "core/Platform.h"
#include "core/SharedHelpers.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"

class PresetBenchLibrary
{
public:
    explicit PresetBenchLibrary (const juce::String& folderName)
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (folderName);
        root.deleteRecursively();
        Platform::setDataFolderOverrideForTests (root);
        KxPrefs::DeleteInstance();
        KxPrefs::GetInstance()->SetProductIdentity ("Velmar", "Velmar", "1.0.0", "1", "2", "3");
        user = GetPresetRootFolder();
        user.createDirectory();

        PresetDB::DeleteInstance();
        PresetDB::GetInstance()->SetUserPresetFolder (user.getFullPathName(), PresetDB::FolderSource::storedSetting);
    }

    ~PresetBenchLibrary()
    {
        PresetDB::DeleteInstance();
        KxPrefs::DeleteInstance();
        root.deleteRecursively();
    }

    /** Files the preset under its collection, category and name and enters it; the record back. */
    PresetInfo Add (PresetInfo info)
    {
        static const juce::MemoryBlock bytes ("preset", 6);
        info.location = user.getChildFile (info.collection).getChildFile (info.category)
                            .getChildFile (info.name + presetFileExtension).getFullPathName();
        ReplaceFileWith (juce::File (info.location), bytes);
        PresetDB::GetInstance()->UpdatePresetEntry (info);
        return info;
    }

private:
    juce::File root, user;
};
