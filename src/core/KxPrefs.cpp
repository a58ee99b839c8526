#include "KxPrefs.h"

KxPrefs* KxPrefs::instance = nullptr;

KxPrefs* KxPrefs::GetInstance()
{
    if (instance == nullptr)
        instance = new KxPrefs();

    return instance;
}

KxPrefs* KxPrefs::GetInstanceIfExists() noexcept
{
    return instance;
}

void KxPrefs::DeleteInstance()
{
    delete instance;
    instance = nullptr;
}

void KxPrefs::SetProductIdentity (const juce::String& name, const juce::String& folderName,
                                  const juce::String& version, const juce::String& pluginId,
                                  const juce::String& macInstallerId, const juce::String& winInstallerId)
{
    productName = name;
    productFolderName = folderName;
    productVersion = version;
    pluginProductId = pluginId;
    macInstallerProductId = macInstallerId;
    winInstallerProductId = winInstallerId;
}

// The settings file itself is read and written by the settings store; until it exists the
// values above are the defaults every caller sees.
void KxPrefs::LoadPrefs() {}
void KxPrefs::SavePrefs() {}

bool ParseFeatureFlag (const char* text)
{
    return juce::String (text).getIntValue() == 1;
}
