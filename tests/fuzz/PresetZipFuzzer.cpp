// A dropped zip of presets: the checks made before the user is asked, and the import, which
// must write nothing but files below the collection's folder.
#include <cstdlib>

#include "FuzzSupport.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"

namespace
{
/** A folder of its own for the presets, with a collection folder and a sibling that no import
    may touch. */
struct Folders
{
    juce::File root, user, collection, sibling;
};

const Folders& GetFolders()
{
    static const Folders folders = []
    {
        Folders f;
        f.root = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("zip-fuzz");
        f.user = f.root.getChildFile ("User Presets");
        f.collection = f.user.getChildFile ("Fuzzed");
        f.sibling = f.root.getChildFile ("sibling");
        f.user.createDirectory();
        f.sibling.createDirectory();
        PresetDB::GetInstance()->SetUserPresetFolder (f.user.getFullPathName());
        return f;
    }();

    return folders;
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    const auto& folders = GetFolders();

    juce::MemoryInputStream stream (data, size, false);
    juce::ZipFile zip (stream);

    juce::String error;
    int count = 0;
    PresetDB::ExamineUserZip (zip, error, count);
    PresetDB::ZipCollectionName (zip, "fuzz");
    PresetDB::GetInstance()->ImportCollection (zip, "Fuzzed", false);

    for (const auto& f : folders.root.findChildFiles (juce::File::findFilesAndDirectories, true))
        if (f != folders.user && f != folders.sibling && f != folders.collection && ! f.isAChildOf (folders.collection))
            std::abort();

    for (const auto& f : folders.collection.findChildFiles (juce::File::findFiles, true))
        if (f.isSymbolicLink() || f.getFileExtension() != presetFileExtension)
            std::abort();

    folders.collection.deleteRecursively();
    return 0;
}
