#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "core/Platform.h"

/** A new folder under the system's temporary folder that the process takes as its HOME, its
    XDG_CONFIG_HOME (the folder's "UserData"), its XDG_RUNTIME_DIR (the folder's "Runtime"), its
    TMPDIR (the folder's "Temp") and its data folder, so that no test or fuzz run touches the real
    user's settings, presets, logs or running application, nor leaves anything behind. */
inline juce::File MakeTemporaryHome (const char* prefix)
{
    const auto root = juce::File::createTempFile (prefix);
    root.createDirectory();
    const auto userData = root.getChildFile ("UserData");
    userData.createDirectory();
    setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", userData.getFullPathName().toRawUTF8(), 1);
    // Where a running application is found by later starts: a user's own Velmar (or another
    // test's) must never take this process's applications' command lines.
    const auto runtime = root.getChildFile ("Runtime");
    runtime.createDirectory();
    chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    const auto temp = root.getChildFile ("Temp");
    temp.createDirectory();
    setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);
    Platform::setDataFolderOverrideForTests (root);
    return root;
}

/** Removes the folder and everything in it. juce::File takes a socket for a folder and cannot
    delete it; the applications and instances a test starts leave theirs in its runtime folders. */
inline void RemoveTemporaryHome (const juce::File& root)
{
    std::error_code ignored;
    std::filesystem::remove_all (root.getFullPathName().toStdString(), ignored);
}
