#include "FuzzSupport.h"

#include <cstdlib>

#include "core/Platform.h"
#include "core/SharedHelpers.h"

namespace FuzzSupport
{
namespace
{
juce::File root;

class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

void RemoveRoot()
{
    root.deleteRecursively();
}
}

void Initialise()
{
    if (root != juce::File())
        return;

    root = juce::File::createTempFile ("velmar-fuzz");
    root.createDirectory();
    const auto userData = root.getChildFile ("UserData");
    userData.createDirectory();
    setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", userData.getFullPathName().toRawUTF8(), 1);
    Platform::setDataFolderOverrideForTests (root);

    juce::initialiseJuce_GUI();
    juce::MessageManager::getInstance();
    juce::Logger::setCurrentLogger (new SilentLogger());
    std::atexit (RemoveRoot);
}

juce::File GetRoot() { return root; }

juce::File GetSettingsFile()
{
    return juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar/Settings/Velmar.settings");
}

void InstallDemoEngine()
{
    const auto target = juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar/Plugin/plugindatafile");
    target.getParentDirectory().createDirectory();
    juce::File (VELMAR_FUZZ_ENGINE_PATH).copyFileTo (target);
}
}
