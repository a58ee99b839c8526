// A preset pack installed into the factory tree from any bytes: nothing may appear outside the
// pack's folder (the collection's empty user folder aside), no staging folder may stay behind,
// and a failed install must leave the installed pack exactly as it was.
#include <cstdlib>
#include <set>

#include "FuzzSupport.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"

namespace
{
constexpr const char* packName = "Fuzzed";

void InstallOldPack (const juce::File& pack)
{
    pack.deleteRecursively();
    pack.getChildFile ("Warm").createDirectory();
    pack.getChildFile ("Warm/Old.velmarpreset").replaceWithText ("old");
}

bool IsOldPack (const juce::File& pack)
{
    const auto files = pack.findChildFiles (juce::File::findFilesAndDirectories, true);
    return files.size() == 2 && pack.getChildFile ("Warm/Old.velmarpreset").loadFileAsString() == "old";
}

std::set<juce::String> Listing (const juce::File& folder)
{
    std::set<juce::String> paths;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        paths.insert (f.getFullPathName());

    return paths;
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();

    const auto factory = GetFactoryPresetFolder();
    const auto pack = factory.getChildFile (packName);
    const auto userCollection = PresetDB::GetInstance()->GetUserPresetFolder().getChildFile (packName);
    const auto dataFolder = factory.getParentDirectory();
    factory.createDirectory();
    userCollection.getParentDirectory().createDirectory();
    InstallOldPack (pack);
    const auto before = Listing (dataFolder);

    // Limits far below the product's keep each run small.
    PresetArchiveLimits limits;
    limits.maxEntryBytes = 1 << 20;
    limits.maxTotalBytes = 4 << 20;
    limits.maxEntries = 2000;

    juce::MemoryInputStream stream (data, size, false);
    juce::ZipFile zip (stream);
    const bool installed = PresetDB::GetInstance()->ImportCollection (zip, packName, true, limits);

    for (const auto& path : Listing (dataFolder))
    {
        const juce::File f (path);

        if (before.count (path) == 0 && f != userCollection && ! f.isAChildOf (pack))
            std::abort();

        if (f.isAChildOf (pack) && f.isSymbolicLink())
            std::abort();
    }

    if (! installed && ! IsOldPack (pack))
        std::abort();

    if (installed && ! pack.isDirectory())
        std::abort();

    InstallOldPack (pack);
    return 0;
}
