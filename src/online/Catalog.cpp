#include "Catalog.h"

#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"

juce::File Catalog::GetProductDataFolder (const juce::String& subFolder, bool machineLevel)
{
    const auto maker = GetMakerDataFolder (machineLevel, true);

    if (maker.isEmpty())
        return {};

    return juce::File (maker).getChildFile (KxPrefs::GetInstance()->productFolderName).getChildFile (subFolder);
}

void Catalog::Init()
{
    const auto pluginFolder = GetProductDataFolder ("Plugin", false);

    if (pluginFolder != juce::File() && ! pluginFolder.isDirectory())
        pluginFolder.createDirectory();
}

juce::String Catalog::GetPluginDataFile() const
{
    const auto pluginFolder = GetProductDataFolder ("Plugin", false);

    if (pluginFolder == juce::File())
        return {};

    return pluginFolder.getChildFile ("plugindatafile").getFullPathName();
}
