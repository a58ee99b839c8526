#include "PresetScanner.h"

#include "PresetDB.h"
#include "PresetDBFiles.h"
#include "PresetFileReader.h"
#include "PresetPaths.h"

#include <sys/stat.h>

namespace
{
/** The entries are compared and re-made from these; other properties of a re-made entry go. */
const juce::Identifier idProperty ("id"), presetTypeProperty ("presetType"), keywordsProperty ("optionalKeywords"),
    displayNameProperty ("displayName"), versionProperty ("preset_File_Version"), locationProperty ("location"),
    dateProperty ("file_date"), factoryProperty ("isfactorypreset"), fakeDeletedProperty ("bFakeDeleted");

/** A collection writes a tree this many times over before its swap is left to the next run. */
constexpr int maxSwapAttempts = 4;

/** The modification time as JUCE reports it (whole seconds, in milliseconds); false for what is
    no regular file: opening a pipe or a device would block or never end. */
bool RegularFileTime (const juce::File& file, juce::int64& time)
{
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    time = (juce::int64) info.st_mtime * 1000;
    return true;
}

/** Hidden names are never presets, categories or collections of ours: a save's temporary file
    (".name_temp….velmarpreset") would otherwise become an entry while it is written. */
juce::Array<juce::File> SortedChildren (const juce::File& folder, int whatToFind, const juce::String& pattern)
{
    auto children = folder.findChildFiles (whatToFind | juce::File::ignoreHiddenFiles, false, pattern);
    SortByFileName (children);
    return children;
}

juce::int64 StoredTime (const juce::ValueTree& entry)
{
    const auto text = entry.getProperty (dateProperty).toString();
    return text.isEmpty() ? 0 : juce::Time::fromISO8601 (text).toMilliseconds();
}
}

PresetScanner::PresetScanner (PresetDB& database, StopCheck stopCheck)
    : db (database), shouldStop (std::move (stopCheck))
{
}

void PresetScanner::Run()
{
    juce::Logger::writeToLog ("Scanning presets from folder : " + db.GetUserPresetFolder().getFullPathName());
    ScanAll();

    for (;;)
    {
        {
            const juce::ScopedLock sl (db.lock);

            if (shouldStop() || ! db.bRescanRequested)
                break;

            db.bRescanRequested = false;
        }

        ScanAll();
    }

    db.Save (true, false);
    db.LoadFavoritesAndRecents (false);
}

bool PresetScanner::ScanAll()
{
    userFolder = db.GetUserPresetFolder();
    factoryFolder = GetFactoryPresetFolder();

    bool targeted;
    {
        const juce::ScopedLock sl (db.lock);
        targeted = ! db.pendingScanFolders.isEmpty();
    }

    const bool finished = targeted ? ScanTargeted() : ScanFull();

    if (finished)
        db.sendActionMessage (PresetDB::updateEverythingMessage);

    return finished;
}

bool PresetScanner::ScanTargeted()
{
    juce::StringArray queued;
    {
        const juce::ScopedLock sl (db.lock);
        queued = db.pendingScanFolders;
    }

    // Newest first; a folder whose scan was cut short stays queued for the next run.
    for (int i = queued.size(); --i >= 0;)
    {
        if (shouldStop())
            return false;

        const juce::File folder (queued[i]);
        const auto name = folder.getFileName();
        juce::String folderName;
        {
            const juce::ScopedLock sl (db.lock);
            const auto index = db.FindOrCreateCollectionLocked (name, true);

            if (index >= 0)
                folderName = db.collections[(size_t) index].folderName;
        }

        if (folderName.isNotEmpty() && ! ScanCollection (folder, folderName, Pass::user))
            return false;

        const juce::ScopedLock sl (db.lock);
        db.pendingScanFolders.removeString (queued[i]);
    }

    return true;
}

bool PresetScanner::ScanFull()
{
    juce::StringArray seenNames;

    if (! ScanPass (factoryFolder, Pass::factory, seenNames) || ! ScanPass (userFolder, Pass::user, seenNames))
        return false;

    RemoveVanishedCollections (seenNames);
    return true;
}

bool PresetScanner::ScanPass (const juce::File& root, Pass pass, juce::StringArray& seenNames)
{
    const auto folders = SortedChildren (root, juce::File::findDirectories, "*");
    juce::Logger::writeToLog (pass == Pass::factory ? "Scanning for FACTORY PRESETS" : "Scanning for USER PRESETS");

    for (const auto& folder : folders)
    {
        if (shouldStop())
            return false;

        juce::String name, folderName;
        {
            const juce::ScopedLock sl (db.lock);

            if (db.excludedCollectionFolders.contains (folder.getFileName()))
                continue;
        }

        juce::Logger::writeToLog ("Scanning for db file = " + folder.getFullPathName());
        {
            const juce::ScopedLock sl (db.lock);
            const auto index = db.FindOrCreateCollectionLocked (folder.getFileName(), true);

            // A folder whose name cannot be a collection's (".hidden", "name.") is left alone.
            if (index < 0)
                continue;

            name = db.collections[(size_t) index].name;
            folderName = db.collections[(size_t) index].folderName;
        }

        const auto collectionFolder = root.getChildFile (folderName);

        if (! collectionFolder.isDirectory())
            continue;

        seenNames.addIfNotAlreadyThere (name);

        if (! ScanCollection (collectionFolder, folderName, pass))
            return false;
    }

    return true;
}

bool PresetScanner::ScanCollection (const juce::File& folder, const juce::String& folderName, Pass pass)
{
    for (int attempt = 0; attempt < maxSwapAttempts; ++attempt)
    {
        juce::ValueTree before;
        {
            const juce::ScopedLock sl (db.lock);

            for (const auto& record : db.collections)
            {
                if (record.folderName == folderName)
                {
                    before = record.presetTree.createCopy();
                    break;
                }
            }
        }

        // Forgotten meanwhile (a bulk edit stops the scanner first, so only by a removal).
        if (! before.isValid())
            return true;

        auto tree = before.createCopy();
        const bool finished = ScanCollectionInto (folder, tree, pass);

        {
            const juce::ScopedLock sl (db.lock);

            for (auto& record : db.collections)
            {
                if (record.folderName != folderName)
                    continue;

                // An edit from the message thread came in between: scan its tree again (the
                // files read so far come from memory).
                if (! record.presetTree.isEquivalentTo (before))
                    break;

                record.presetTree = tree;
                return finished;
            }
        }

        if (! finished)
            return false;
    }

    juce::Logger::writeToLog ("PresetDB: " + folderName + " kept changing while it was scanned; it is scanned again");
    const juce::ScopedLock sl (db.lock);
    db.bRescanRequested = true;
    return true;
}

bool PresetScanner::ScanCollectionInto (const juce::File& folder, juce::ValueTree& tree, Pass pass)
{
    for (const auto& categoryFolder : SortedChildren (folder, juce::File::findDirectories, "*"))
    {
        if (shouldStop())
            return false;

        const auto categoryName = categoryFolder.getFileName();

        if (! IsPathStep (categoryName))
            continue;

        auto category = tree.getChildWithName (categoryName);

        if (! category.isValid())
        {
            category = juce::ValueTree (juce::Identifier (categoryName));
            tree.appendChild (category, nullptr);
        }

        const auto files = SortedChildren (categoryFolder, juce::File::findFiles, juce::String ("*") + presetFileExtension);
        juce::Logger::writeToLog ("Scan folder " + categoryName + " " + juce::String (files.size()) + " preset(s) found");

        for (const auto& file : files)
        {
            if (shouldStop())
                return false;

            ScanFile (file, category, pass);
        }
    }

    PruneUserEntries (tree);
    return true;
}

void PresetScanner::ScanFile (const juce::File& file, juce::ValueTree& category, Pass pass)
{
    // A file named only by its extension would make an entry without a name.
    const auto name = file.getFileNameWithoutExtension();
    juce::int64 fileTime = 0;

    if (! IsPathStep (name) || ! RegularFileTime (file, fileTime))
        return;

    const auto path = file.getFullPathName();
    auto existing = category.getChildWithName (name);
    juce::String presetID;   // made only for a new entry

    if (existing.isValid())
    {
        const bool isFactoryEntry = existing.getProperty (factoryProperty, false);
        const auto location = existing.getProperty (locationProperty).toString();
        const bool sameFileUnchanged = location == path && StoredTime (existing) == fileTime;

        if (pass == Pass::user)
        {
            // The user's file replaces a factory entry and takes over its id.
            const bool replacesFactoryEntry = isFactoryEntry && IsFactoryPresetPath (location);

            if (isFactoryEntry && ! replacesFactoryEntry)
                return;

            if (! replacesFactoryEntry && sameFileUnchanged)
                return;
        }
        else
        {
            // A preset the user deleted stays deleted; one the user saved over stays the user's
            // while that file is there (the user pass looks at it).
            if (existing.getProperty (fakeDeletedProperty, false))
                return;

            if (location != path && ! IsFactoryPresetPath (location) && juce::File::isAbsolutePath (location)
                && juce::File (location).existsAsFile())
                return;

            if (sameFileUnchanged)
                return;
        }

        presetID = existing.getProperty (idProperty).toString();
    }

    auto entry = MakeEntry (file, fileTime, pass);

    // What cannot be read now leaves the entry it had; its time still differs, so the next
    // scan tries again.
    if (! entry.isValid())
        return;

    entry.setProperty (idProperty, presetID.isNotEmpty() ? presetID : MakePresetDBId(), nullptr);

    if (existing.isValid())
        category.removeChild (existing, nullptr);

    category.appendChild (entry, nullptr);
}

juce::ValueTree PresetScanner::MakeEntry (const juce::File& file, juce::int64 fileTime, Pass pass)
{
    const auto path = file.getFullPathName();
    juce::ValueTree content;

    if (const auto cached = readThisRun.find (path); cached != readThisRun.end() && cached->second.fileTime == fileTime)
    {
        content = cached->second.entry;
    }
    else
    {
        const auto read = ReadPresetFile (file);

        if (! read.IsValid())
        {
            juce::Logger::writeToLog ("Corrupted preset. Skipping Filename =  " + path + " (" + read.error + ")");
            return {};
        }

        // The display name comes from the same read: a name present but empty stays empty.
        const auto& tree = read.tree;
        content = juce::ValueTree ("entry");
        content.setProperty (presetTypeProperty, (int) tree.getProperty (presetTypeProperty, 0), nullptr);
        content.setProperty (keywordsProperty, tree.getProperty (keywordsProperty).toString(), nullptr);
        content.setProperty (displayNameProperty,
                             tree.hasProperty ("presetName") ? tree.getProperty ("presetName").toString()
                                                             : file.getFileNameWithoutExtension(),
                             nullptr);
        content.setProperty (versionProperty, (int) tree.getProperty (versionProperty, 0), nullptr);
        readThisRun[path] = { fileTime, content };
    }

    // The properties in the order the collection files have always had them.
    juce::ValueTree entry ((juce::Identifier (file.getFileNameWithoutExtension())));
    entry.setProperty (idProperty, juce::String(), nullptr);

    for (const auto& property : { presetTypeProperty, keywordsProperty, displayNameProperty, versionProperty })
        entry.setProperty (property, content.getProperty (property), nullptr);

    entry.setProperty (locationProperty, path, nullptr);
    entry.setProperty (dateProperty, juce::Time (fileTime).toISO8601 (false), nullptr);
    entry.setProperty (factoryProperty, pass == Pass::factory, nullptr);
    return entry;
}

void PresetScanner::PruneUserEntries (juce::ValueTree& tree) const
{
    for (int c = tree.getNumChildren(); --c >= 0;)
    {
        auto category = tree.getChild (c);

        for (int p = category.getNumChildren(); --p >= 0;)
        {
            const auto entry = category.getChild (p);
            const auto location = entry.getProperty (locationProperty).toString();

            if ((bool) entry.getProperty (factoryProperty, false) || IsFactoryPresetPath (location))
                continue;

            if (location.isEmpty() || ! juce::File::isAbsolutePath (location)
                || ! juce::File (location).isAChildOf (userFolder) || ! juce::File (location).existsAsFile())
                category.removeChild (p, nullptr);
        }

        if (category.getNumChildren() == 0)
            tree.removeChild (c, nullptr);
    }
}

void PresetScanner::RemoveVanishedCollections (const juce::StringArray& seenNames)
{
    const juce::ScopedLock sl (db.lock);

    for (int i = (int) db.collections.size(); --i >= 0;)
    {
        const auto& record = db.collections[(size_t) i];

        if (seenNames.contains (record.name))
            continue;

        // A collection made since the folders were listed (a save into a new collection makes
        // its folder) is not vanished.
        if (IsPathStep (record.folderName)
            && (userFolder.getChildFile (record.folderName).isDirectory()
                || factoryFolder.getChildFile (record.folderName).isDirectory()))
            continue;

        juce::Logger::writeToLog ("PresetDB: the collection " + record.name + " has no folder any more");
        record.dbFile.deleteFile();
        db.collections.erase (db.collections.begin() + i);
    }
}
