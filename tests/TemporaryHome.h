#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>

#include "core/Platform.h"

/** A new folder under the system's temporary folder that the process takes as its HOME, its
    XDG_CONFIG_HOME (the folder's "UserData") and its data folder, so that no test or fuzz run
    touches the real user's settings, presets or logs. */
inline juce::File MakeTemporaryHome (const char* prefix)
{
    const auto root = juce::File::createTempFile (prefix);
    root.createDirectory();
    const auto userData = root.getChildFile ("UserData");
    userData.createDirectory();
    setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", userData.getFullPathName().toRawUTF8(), 1);
    Platform::setDataFolderOverrideForTests (root);
    return root;
}
