// A preset archive as a user may drop it: whatever is extracted lies inside the collection's
// folder, and nothing else is written below the preset folder.
#include <cstdlib>

#include "FuzzSupport.h"
#include "presets/PresetDB.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();

    static const auto presetFolder = juce::File::createTempFile ("presets");
    presetFolder.deleteRecursively();
    presetFolder.createDirectory();
    auto& db = *PresetDB::GetInstance();
    db.SetUserPresetFolder (presetFolder.getFullPathName());

    juce::ZipFile zip (new juce::MemoryInputStream (data, size, false), true);
    db.ImportCollection (zip, "Fuzzed", 0);

    const auto collection = presetFolder.getChildFile ("Fuzzed");

    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();

        if (file != collection && ! file.isAChildOf (collection))
            std::abort();
    }

    return 0;
}
