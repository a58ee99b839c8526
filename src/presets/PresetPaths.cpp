#include "PresetPaths.h"

#include "PresetDB.h"
#include "online/Catalog.h"

const char* const presetFileExtension = ".velmarpreset";

juce::File GetPresetRootFolder()
{
    return Catalog::GetProductDataFolder ("Presets", false);
}

juce::File GetFactoryPresetFolder()
{
    return Catalog::GetProductDataFolder ("Factory Presets", false);
}

juce::File GetUserPresetFolderFile()
{
    const auto chosen = PresetDB::GetInstance()->GetUserPresetFolder();
    return chosen.isNotEmpty() && juce::File::isAbsolutePath (chosen) ? juce::File (chosen) : GetPresetRootFolder();
}

juce::String GetUserPresetFilePath (const juce::String& collection, const juce::String& category,
                                    const juce::String& fileName, bool preferExisting)
{
    const auto relative = collection + "/" + category + "/" + fileName + presetFileExtension;
    const auto user = GetUserPresetFolderFile().getChildFile (relative);

    if (preferExisting && ! user.existsAsFile())
        if (const auto factory = GetFactoryPresetFolder().getChildFile (relative); factory.existsAsFile())
            return factory.getFullPathName();

    return user.getFullPathName();
}

bool IsInsideUserPresetFolder (const juce::String& path)
{
    const auto folder = GetUserPresetFolderFile();

    if (folder == juce::File() || ! juce::File::isAbsolutePath (path))
        return false;

    for (const auto& step : juce::StringArray::fromTokens (path, "/", {}))
        if (step == "." || step == "..")
            return false;

    return juce::File (path).isAChildOf (folder);
}
