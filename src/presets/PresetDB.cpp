#include "PresetDB.h"

#include "PresetPaths.h"
#include "core/SharedHelpers.h"

PresetDB* PresetDB::instance = nullptr;

PresetDB* PresetDB::GetInstance()
{
    if (instance == nullptr)
        instance = new PresetDB();

    return instance;
}

void PresetDB::DeleteInstance()
{
    delete instance;
    instance = nullptr;
}

// Collections and the scanner come with the preset database proper.
void PresetDB::Load() {}
void PresetDB::StartScanner() { scannerStarted = true; }

bool PresetDB::SetUserPresetFolder (const juce::String& path)
{
    userPresetFolder = path;
    return true;
}

bool PresetDB::HasCollection (const juce::String& collectionName) const
{
    return collections.contains (collectionName) || GetUserPresetFolderFile().getChildFile (collectionName).isDirectory();
}

bool PresetDB::ImportCollection (juce::ZipFile& zip, const juce::String& collectionName, int)
{
    const auto target = GetUserPresetFolderFile().getChildFile (juce::File::createLegalFileName (collectionName));
    int extracted = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr)
            continue;

        // Names in an archive are anyone's bytes: made valid text before anything reads them.
        const auto entryName = TextFromOutsideBytes (entry->filename.toRawUTF8());

        if (! entryName.endsWithIgnoreCase (presetFileExtension))
            continue;

        // The category is the entry's folder; only the last folder and the file name are kept.
        const auto parts = juce::StringArray::fromTokens (entryName.replaceCharacter ('\\', '/'), "/", {});
        const auto name = juce::File::createLegalFileName (parts[parts.size() - 1]);
        const auto category = parts.size() > 1 ? juce::File::createLegalFileName (parts[parts.size() - 2]) : juce::String();
        const auto folder = category.isNotEmpty() ? target.getChildFile (category) : target;
        const auto file = folder.getChildFile (name);

        if (name.isEmpty() || name == "." || name == ".." || ! file.isAChildOf (target))
        {
            juce::Logger::writeToLog ("Zip entry refused: " + entryName);
            return false;
        }

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));

        if (in == nullptr || ! folder.createDirectory())
            return false;

        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk() || out.writeFromInputStream (*in, -1) < 0)
                return false;
        }

        if (! temporary.overwriteTargetFileWithTemporary())
            return false;

        ++extracted;
    }

    if (extracted > 0)
        collections.addIfNotAlreadyThere (collectionName);

    return extracted > 0;
}
