/*
 * Turns preset names and paths into file locations and decides which tree a file belongs to. A
 * path is read by its last three steps, collection, category and file name, and those are set
 * below another root to get from a user file to its factory counterpart or back. Names are checked
 * before they become a step, so each one stays a single folder or file. Most functions report
 * failure with an empty string or an invalid file, which callers must test before use. The folders
 * are asked for on every call, so no state is kept here.
 */
#include "PresetPaths.h"

#include "PresetDB.h"
#include "core/SharedHelpers.h"
#include "online/Catalog.h"

#include <algorithm>

const char* const presetFileExtension = ".velmarpreset";

juce::File GetPresetRootFolder()
{
    return Catalog::GetProductDataFolder ("Presets", false);
}

juce::File GetFactoryPresetFolder()
{
    return Catalog::GetProductDataFolder ("Factory Presets", false);
}

bool ComesBeforeByName (const juce::String& a, const juce::String& b)
{
    // Names equal but for case need the second comparison to get a fixed order: "Pad" comes before
    // "pad". Without it std::sort, which is not stable, could leave them either way round.
    const auto order = a.compareIgnoreCase (b);
    return order != 0 ? order < 0 : a < b;
}

void SortByFileName (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return ComesBeforeByName (a.getFileName(), b.getFileName());
    });
}

bool IsPathStep (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\") && ! name.startsWithChar ('~');
}

bool IsPlainName (const juce::String& name)
{
    // Stricter than IsPathStep: "Lead." and ".Lead" are valid steps but not plain names.
    return IsPathStep (name) && juce::File::createLegalFileName (name) == name
        && ! name.startsWithChar ('.') && ! name.endsWithChar ('.')
        && ! name.startsWithChar (' ') && ! name.endsWithChar (' ');
}

namespace
{
/** The file at the same collection, category and file name below root; an invalid file when
    the path has no such steps. */
juce::File MirroredPath (const juce::File& root, const juce::String& path)
{
    // Both parts are needed: without a root or an absolute path there is no place to mirror.
    if (root == juce::File() || ! juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    const auto category = file.getParentDirectory();
    const auto collection = category.getParentDirectory();

    // A file too close to the disk's root has an empty step here and is refused. Otherwise, with
    // root "/u", "/f/Synth/Bass/Deep.velmarpreset" becomes "/u/Synth/Bass/Deep.velmarpreset".
    for (const auto& step : { file.getFileName(), category.getFileName(), collection.getFileName() })
        if (! IsPathStep (step))
            return {};

    return root.getChildFile (collection.getFileName()).getChildFile (category.getFileName()).getChildFile (file.getFileName());
}
}

juce::String PresetFileBaseName (const juce::String& name, const juce::String& presetID)
{
    // Trimmed after the illegal characters are removed, since that can leave a space at the end:
    // "Pad ?" becomes "Pad " and then "Pad". A name such as "..." is not plain, so the id is used.
    const auto legal = juce::File::createLegalFileName (name).trim();
    return IsPlainName (legal) ? legal : presetID;
}

bool IsFactoryPresetPath (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;

    // Three steps up from the file: category, collection, root.
    const auto root = juce::File (path).getParentDirectory().getParentDirectory().getParentDirectory();
    return root.getFullPathName().isNotEmpty() && root.exists() && root.getFileName() == "Factory Presets";
}

juce::String GetFactoryPathForPreset (const juce::String& path)
{
    const auto candidate = MirroredPath (GetFactoryPresetFolder(), path);
    return candidate != juce::File() && candidate.existsAsFile() ? candidate.getFullPathName() : juce::String();
}

bool HasFactoryCounterpart (const juce::String& path)
{
    return GetFactoryPathForPreset (path).isNotEmpty();
}

bool IsEditedFactoryPresetPath (const juce::String& path)
{
    // Looks at the path and the factory file only; whether the user file itself exists is not
    // tested.
    return ! IsFactoryPresetPath (path) && HasFactoryCounterpart (path);
}

juce::String GetUserPathForPreset (const juce::File& userFolder, const juce::String& path)
{
    const auto mirrored = MirroredPath (userFolder, path);
    return mirrored != juce::File() ? mirrored.getFullPathName() : juce::String();
}

juce::String GetUserPresetFilePath (const juce::String& collection, const juce::String& category,
                                    const juce::String& fileName, bool preferExisting)
{
    // Each part is one legal name of its own, so no caller's text can add or climb a folder.
    juce::StringArray parts;

    for (const auto& part : { collection, category, fileName })
    {
        // Cleaning can leave nothing, or leave a step such as "..", so the result is checked
        // again. One bad part gives up the whole path.
        parts.add (juce::File::createLegalFileName (part));

        if (! IsPathStep (parts[parts.size() - 1]))
        {
            juce::Logger::writeToLog ("No user preset path for '" + collection + "', '" + category + "', '" + fileName + "'");
            return {};
        }
    }

    // The extension is added here, so fileName must come without it: "Synth", "Bass" and "Deep"
    // give "Synth/Bass/Deep.velmarpreset".
    const auto relative = parts.joinIntoString ("/") + presetFileExtension;
    const auto user = PresetDB::GetInstance()->GetUserPresetFolder().getChildFile (relative);

    // The user file wins when both exist. When neither does, the user path is returned, as the
    // place to save to.
    if (preferExisting && ! user.existsAsFile())
        if (const auto factory = GetFactoryPresetFolder().getChildFile (relative); factory.existsAsFile())
            return factory.getFullPathName();

    return user.getFullPathName();
}

bool IsInsideUserPresetFolder (const juce::String& path)
{
    const auto folder = PresetDB::GetInstance()->GetUserPresetFolder();

    if (folder == juce::File() || ! juce::File::isAbsolutePath (path))
        return false;

    // The steps are checked in the text as given, before a juce::File is made from it.
    for (const auto& step : juce::StringArray::fromTokens (path, "/", {}))
        if (step == "." || step == "..")
            return false;

    return juce::File (path).isAChildOf (folder);
}

bool IsDeletableUserPresetFile (const juce::File& file, const juce::File& userPresetFolder)
{
    // The extension must match exactly, case included.
    if (file == juce::File() || userPresetFolder == juce::File() || file.isSymbolicLink() || ! file.existsAsFile()
        || file.getFileExtension() != presetFileExtension)
        return false;

    // An empty real path for the file or the user folder refuses the deletion. An empty one for
    // the factory folder only skips the last comparison; the test by folder name still applies.
    const auto realFile = RealPath (file);
    const auto realFolder = RealPath (userPresetFolder);
    const auto realFactory = RealPath (GetFactoryPresetFolder());

    // A user folder may hold the factory folder (the data folder chosen as user folder).
    return realFile.isNotEmpty() && realFolder.isNotEmpty() && juce::File (realFile).isAChildOf (juce::File (realFolder))
        && ! IsFactoryPresetPath (realFile)
        && (realFactory.isEmpty() || ! juce::File (realFile).isAChildOf (juce::File (realFactory)));
}
