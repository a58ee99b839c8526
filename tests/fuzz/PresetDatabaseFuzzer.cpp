// The preset database's own files: a collection file and the favourites and recents file, read
// as such and then by a database that loads them from its user preset folder.
#include <cstdlib>

#include "FuzzSupport.h"
#include "presets/PresetDB.h"
#include "presets/PresetDBFiles.h"

namespace
{
juce::File GetFolder()
{
    static const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("preset-db-fuzz");
    return folder;
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();

    const auto collection = ReadCollectionBytes (data, size);

    // What was accepted is written back and read again the same way.
    if (collection.IsValid())
    {
        PresetCollection record;
        record.name = collection.name;
        record.id = collection.id;
        record.presetTree = collection.presetTree;
        const auto bytes = WriteCollectionBytes (record);

        if (! ReadCollectionBytes (bytes.getData(), bytes.getSize()).IsValid())
            std::abort();
    }

    const auto favourites = ReadFavoritesBytes (data, size);

    if (! collection.IsValid() && ! favourites.IsValid())
        return 0;

    const auto folder = GetFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    folder.getChildFile (collection.IsValid() ? "Fuzzed.presetdb" : PresetDB::favoritesFileName)
        .replaceWithData (data, size);

    PresetDB::DeleteInstance();
    auto& db = *PresetDB::GetInstance();
    db.SetUserPresetFolder (folder.getFullPathName(), PresetDB::FolderSource::storedSetting);
    db.Load();

    for (int i = 0; i < db.GetNumFavorites(); ++i)
    {
        PresetInfo info;
        db.GetFavorite (i, info);
    }

    db.Save (true, true);

    // Everything the database made stays inside its folder.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        if (f.isSymbolicLink() || ! f.isAChildOf (folder))
            std::abort();

    PresetDB::DeleteInstance();
    return 0;
}
