// Zips of presets: the checks made before the user is asked, and the import itself.
#include "PresetDB.h"

#include "PresetPaths.h"
#include "core/SharedHelpers.h"

namespace
{
enum class ZipLayout { none, flat, category, collection, tooDeep };

/** An entry's name as text: the archive stores bytes, which need not be valid UTF-8. */
juce::String NameOf (const juce::ZipFile::ZipEntry& entry)
{
    return TextFromOutsideBytes (entry.filename.toRawUTF8());
}

/** An entry's path as folder and file steps; either slash separates them. */
juce::StringArray StepsOf (const juce::String& entryName)
{
    return juce::StringArray::fromTokens (entryName.replaceCharacter ('\\', '/'), "/", {});
}

juce::StringArray NonEmptySteps (const juce::String& entryName)
{
    auto steps = StepsOf (entryName);
    steps.removeEmptyStrings();
    return steps;
}

bool IsPresetEntry (const juce::String& entryName)
{
    return entryName.contains (presetFileExtension);
}

/** The strict test of the import: the text from the last dot of the file step is the dotted
    extension. */
bool HasPresetExtension (const juce::String& entryName)
{
    const auto steps = StepsOf (entryName);
    const auto fileStep = steps[steps.size() - 1];
    return fileStep.contains (".") && fileStep.fromLastOccurrenceOf (".", true, false) == presetFileExtension;
}

juce::String WithoutExtension (const juce::String& name)
{
    return name.contains (".") ? name.upToLastOccurrenceOf (".", false, false) : name;
}

/** The first preset entry's layout, and its steps. */
ZipLayout LayoutOf (juce::ZipFile& zip, juce::StringArray& steps)
{
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr || ! IsPresetEntry (NameOf (*entry)))
            continue;

        steps = NonEmptySteps (NameOf (*entry));

        switch (steps.size())
        {
            case 0:
            case 1: return ZipLayout::flat;
            case 2: return ZipLayout::category;
            case 3: return ZipLayout::collection;
            default: return ZipLayout::tooDeep;
        }
    }

    return ZipLayout::none;
}

/** Where an entry goes below dest, or an invalid file when it would land anywhere else. */
juce::File TargetOf (const juce::ZipFile::ZipEntry& entry, const juce::File& dest, bool dropTopFolder)
{
    const auto name = NameOf (entry).replaceCharacter ('\\', '/');
    auto steps = NonEmptySteps (name);

    if (entry.isSymbolicLink || name.startsWithChar ('/') || steps.isEmpty() || steps[0].containsChar (':')
        || steps.contains ("..") || steps.contains ("."))
        return {};

    if (dropTopFolder && steps.size() >= 2)
        steps.removeRange (0, steps.size() - 2);

    const auto target = dest.getChildFile (steps.joinIntoString ("/"));
    return target.isAChildOf (dest) ? target : juce::File();
}

/** Writes the entry to a file beside the target and renames it over the target. */
bool Extract (juce::ZipFile& zip, int index, const juce::File& target)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

    if (in == nullptr || ! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temp (target);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk() || out.writeFromInputStream (*in, -1) < 0 || ! in->isExhausted())
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}
}

bool PresetDB::ExamineUserZip (juce::ZipFile& zip, juce::String& error, int& presetCount)
{
    error.clear();
    presetCount = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* entry = zip.getEntry (i); entry != nullptr && IsPresetEntry (NameOf (*entry)))
            ++presetCount;

    juce::StringArray steps;
    const auto layout = LayoutOf (zip, steps);

    if (layout == ZipLayout::none)
    {
        error = "Could not find any presets in the imported zip file with file extension '"
              + juce::String (presetFileExtension).substring (1) + "'.";
        return false;
    }

    if (layout == ZipLayout::flat || layout == ZipLayout::tooDeep)
    {
        error = "Zip file has incorrect folder structure for presets! Ensure that the category folders are at the top "
                "level of the zip file. Presets should be in the category folders.";
        return false;
    }

    return true;
}

juce::String PresetDB::ZipCollectionName (juce::ZipFile& zip, const juce::String& zipBaseName)
{
    juce::StringArray steps;

    switch (LayoutOf (zip, steps))
    {
        case ZipLayout::category: return zipBaseName;
        case ZipLayout::collection: return WithoutExtension (steps[0]);
        default: return {};
    }
}

bool PresetDB::ImportUserZip (const juce::String& zipPath, juce::String& error, int& presetCount)
{
    juce::ZipFile zip { juce::File (zipPath) };
    return ExamineUserZip (zip, error, presetCount);
}

juce::String PresetDB::GetZipCollectionName (const juce::String& zipPath)
{
    const juce::File file (zipPath);
    juce::ZipFile zip (file);
    return ZipCollectionName (zip, file.getFileNameWithoutExtension());
}

bool PresetDB::ImportCollection (juce::ZipFile& zip, const juce::String& collectionName, bool factory)
{
    juce::Logger::writeToLog ("PresetDB::ImportCollection - enter ( " + collectionName + " ) ");

    if (factory)
    {
        juce::Logger::writeToLog ("PresetDB::ImportCollection [factory] - factory collections are not installed here");
        return false;
    }

    const auto userFolder = GetUserPresetFolder();
    const auto dest = userFolder.getChildFile (juce::File::createLegalFileName (collectionName));

    // The collection's folder is one folder below the user preset folder, whatever the name.
    if (! dest.isAChildOf (userFolder) || dest.getParentDirectory() != userFolder || ! dest.createDirectory())
    {
        juce::Logger::writeToLog ("PresetDB::ImportCollection - no collection folder for ( " + collectionName + " )");
        return false;
    }

    juce::StringArray steps;
    const bool collectionLayout = LayoutOf (zip, steps) == ZipLayout::collection;
    juce::Logger::writeToLog (juce::String ("PresetDB::ImportCollection zip contains collection = ")
                              + (collectionLayout ? "true" : "false"));

    int written = 0;
    bool allWritten = true;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr || ! HasPresetExtension (NameOf (*entry)))
            continue;

        const auto target = TargetOf (*entry, dest, collectionLayout);

        if (target == juce::File())
        {
            juce::Logger::writeToLog ("PresetDB::ImportCollection refused an entry outside the collection folder: "
                                      + NameOf (*entry));
            allWritten = false;
            continue;
        }

        if (Extract (zip, i, target))
            ++written;
        else
            allWritten = false;
    }

    juce::Logger::writeToLog ("PresetDB::ImportCollection - Extracted to folder : " + dest.getFullPathName());

    // The collection is known from now on; the scan finds its presets.
    FindOrCreateCollection (collectionName);
    {
        const juce::ScopedLock sl (lock);
        pendingScanFolders.addIfNotAlreadyThere (dest.getFullPathName());
    }
    RequestRescan();
    return written > 0 && allWritten;
}
