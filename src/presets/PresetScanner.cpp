#include "PresetScanner.h"

#include "PresetDB.h"
#include "PresetDBFiles.h"
#include "PresetFileReader.h"
#include "PresetPaths.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace
{
/** The entries are compared and re-made from these; other properties of a re-made entry go. */
const juce::Identifier idProperty ("id"), presetTypeProperty ("presetType"), keywordsProperty ("optionalKeywords"),
    displayNameProperty ("displayName"), versionProperty ("preset_File_Version"), locationProperty ("location"),
    dateProperty ("file_date"), factoryProperty ("isfactorypreset"), fakeDeletedProperty ("bFakeDeleted"),
    presetNameProperty ("presetName");

/** A collection writes a tree this many times over before its swap is left to the next run. */
constexpr int maxSwapAttempts = 4;

/** The most file dates kept in memory during a run. */
constexpr size_t maxDateTexts = 4096;

/** Hidden names are never presets, categories or collections of ours: a save's temporary file
    (".name_temp….velmarpreset", as earlier builds named it) would otherwise become an entry. */
juce::Array<juce::File> SortedChildren (const juce::File& folder, int whatToFind, const juce::String& pattern)
{
    auto children = folder.findChildFiles (whatToFind | juce::File::ignoreHiddenFiles, false, pattern);
    SortByFileName (children);
    return children;
}

/** A name of the preset files of a folder, with what one stat tells of it. */
struct ListedFile
{
    juce::String fileName;
    juce::int64 time = 0;   // as JUCE reports it: whole seconds, in milliseconds
    bool regular = false;   // opening a pipe or a device would block or never end
};

/** The names findChildFiles lists for "*" plus the preset extension (no hidden ones; no
    folders), in the order of SortByFileName, read with one stat each: the names are looked up
    relative to the open folder, so no full path is walked per file, and the time comes with
    the listing instead of from one more stat per file. A name that cannot be looked up (a
    dangling link) is listed as no regular file, as findChildFiles lists it as a file. */
std::vector<ListedFile> ListPresetFiles (const juce::File& folder)
{
    std::vector<ListedFile> files;
    DIR* const dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return files;

    const auto extensionLength = std::strlen (presetFileExtension);

    while (const auto* child = ::readdir (dir))
    {
        const char* const name = child->d_name;
        const auto length = std::strlen (name);

        if (name[0] == '.' || length < extensionLength
            || std::memcmp (name + length - extensionLength, presetFileExtension, extensionLength) != 0)
            continue;

        struct stat info {};
        ListedFile listed;

        if (::fstatat (::dirfd (dir), name, &info, 0) == 0)
        {
            if (S_ISDIR (info.st_mode))
                continue;

            listed.time = (juce::int64) info.st_mtime * 1000;
            listed.regular = S_ISREG (info.st_mode);
        }

        listed.fileName = juce::String::fromUTF8 (name, (int) length);
        files.push_back (std::move (listed));
    }

    ::closedir (dir);
    std::sort (files.begin(), files.end(),
               [] (const ListedFile& a, const ListedFile& b) { return ComesBeforeByName (a.fileName, b.fileName); });
    return files;
}

/** Tells whether a tree, or anything below it, changed while it was watched. Watch and Stop are
    called under the database lock, which every editor of a collection tree holds. */
class ChangeWatch : private juce::ValueTree::Listener
{
public:
    ChangeWatch() = default;
    ~ChangeWatch() override { jassert (! watched.isValid() || stopped); }

    void Watch (const juce::ValueTree& tree)
    {
        watched = tree;
        watched.addListener (this);
    }

    /** Stops watching; whether a change was seen. */
    bool Stop()
    {
        if (watched.isValid() && ! stopped)
            watched.removeListener (this);

        stopped = true;
        return changed;
    }

    const juce::ValueTree& Watched() const noexcept { return watched; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed = true; }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed = true; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed = true; }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { changed = true; }

    juce::ValueTree watched;
    bool changed = false, stopped = false;

    JUCE_DECLARE_NON_COPYABLE (ChangeWatch)
};

juce::int64 StoredTime (const juce::ValueTree& entry)
{
    const auto text = entry.getProperty (dateProperty).toString();
    return text.isEmpty() ? 0 : juce::Time::fromISO8601 (text).toMilliseconds();
}
}

/** The entries of a category by name, as getChildWithName finds them (the first of a name),
    without making an identifier of every file name to look it up: that goes through the
    process-wide pool of names. A category holding a name twice (only a damaged collection file
    has one) is searched child by child. */
class PresetScanner::EntryIndex
{
public:
    explicit EntryIndex (const juce::ValueTree& categoryNode) : category (categoryNode)
    {
        for (const auto& child : category)
            if (! byName.emplace (child.getType().toString(), child).second)
                unique = false;
    }

    juce::ValueTree Find (const juce::String& name) const
    {
        if (! unique)
            return category.getChildWithName (name);

        const auto found = byName.find (name);
        return found != byName.end() ? found->second : juce::ValueTree();
    }

    /** The entry of that name was made new (the one it replaced is gone). */
    void Replaced (const juce::String& name, const juce::ValueTree& entry)
    {
        if (unique)
            byName.insert_or_assign (name, entry);
    }

private:
    juce::ValueTree category;
    std::unordered_map<juce::String, juce::ValueTree> byName;
    bool unique = true;

    JUCE_DECLARE_NON_COPYABLE (EntryIndex)
};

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
            const FairLock::ScopedLockType sl (db.lock);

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
    std::function<void()> hook;
    {
        const FairLock::ScopedLockType sl (db.lock);
        hook = db.scanStartHook;
    }

    if (hook)
        hook();

    userFolder = db.GetUserPresetFolder();
    factoryFolder = GetFactoryPresetFolder();

    bool targeted;
    {
        const FairLock::ScopedLockType sl (db.lock);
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
        const FairLock::ScopedLockType sl (db.lock);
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
            const FairLock::ScopedLockType sl (db.lock);
            const auto index = db.FindOrCreateCollectionLocked (name, true);

            if (index >= 0)
                folderName = db.collections[(size_t) index].folderName;
        }

        if (folderName.isNotEmpty() && ! ScanCollection (folder, folderName, Pass::user))
            return false;

        const FairLock::ScopedLockType sl (db.lock);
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
            const FairLock::ScopedLockType sl (db.lock);

            if (db.excludedCollectionFolders.contains (folder.getFileName()))
                continue;
        }

        juce::Logger::writeToLog ("Scanning for db file = " + folder.getFullPathName());
        {
            const FairLock::ScopedLockType sl (db.lock);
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
        // The live tree is watched instead of kept as a second copy to compare with: any edit
        // below it tells the watch, under the lock the editor holds.
        ChangeWatch watch;
        juce::ValueTree tree;
        {
            const FairLock::ScopedLockType sl (db.lock);

            for (const auto& record : db.collections)
            {
                if (record.folderName == folderName)
                {
                    watch.Watch (record.presetTree);
                    tree = record.presetTree.createCopy();
                    break;
                }
            }
        }

        // Forgotten meanwhile (a bulk edit stops the scanner first, so only by a removal).
        if (! tree.isValid())
            return true;

        const bool finished = ScanCollectionInto (folder, tree, pass);

        {
            const FairLock::ScopedLockType sl (db.lock);
            const bool changed = watch.Stop();

            for (auto& record : db.collections)
            {
                if (record.folderName != folderName)
                    continue;

                // An edit from the message thread came in between: scan its tree again (the
                // files read so far come from memory).
                if (changed || record.presetTree != watch.Watched())
                    break;

                record.presetTree = tree;
                return finished;
            }
        }

        if (! finished)
            return false;
    }

    juce::Logger::writeToLog ("PresetDB: " + folderName + " kept changing while it was scanned; it is scanned again");
    const FairLock::ScopedLockType sl (db.lock);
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

        const auto files = ListPresetFiles (categoryFolder);
        EntryIndex entries (category);
        juce::Logger::writeToLog ("Scan folder " + categoryName + " " + juce::String (files.size()) + " preset(s) found");
        const auto extensionLength = (int) std::strlen (presetFileExtension);

        for (const auto& listed : files)
        {
            if (shouldStop())
                return false;

            if (listed.regular)
                ScanFile (categoryFolder.getChildFile (listed.fileName),
                          listed.fileName.dropLastCharacters (extensionLength), listed.time, category, entries, pass);
        }
    }

    PruneUserEntries (tree);
    return true;
}

void PresetScanner::ScanFile (const juce::File& file, const juce::String& name, juce::int64 fileTime,
                              juce::ValueTree& category, EntryIndex& entries, Pass pass)
{
    // A file named only by its extension would make an entry without a name.
    if (! IsPathStep (name))
        return;

    const auto path = file.getFullPathName();
    auto existing = entries.Find (name);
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

    auto entry = MakeEntry (file, name, fileTime, pass);

    // What cannot be read now leaves the entry it had; its time still differs, so the next
    // scan tries again.
    if (! entry.isValid())
        return;

    entry.setProperty (idProperty, presetID.isNotEmpty() ? presetID : MakePresetDBId(), nullptr);

    if (existing.isValid())
        category.removeChild (existing, nullptr);

    category.appendChild (entry, nullptr);
    entries.Replaced (name, entry);
}

juce::ValueTree PresetScanner::MakeEntry (const juce::File& file, const juce::String& name, juce::int64 fileTime,
                                         Pass pass)
{
    const auto path = file.getFullPathName();
    auto cached = readThisRun.find (path);

    if (cached == readThisRun.end() || cached->second.fileTime != fileTime)
    {
        const auto read = ReadPresetFile (file);

        if (! read.IsValid())
        {
            juce::Logger::writeToLog ("Corrupted preset. Skipping Filename =  " + path + " (" + read.error + ")");
            return {};
        }

        // The display name comes from the same read: a name present but empty stays empty.
        const auto& tree = read.tree;
        ReadEntry content;
        content.fileTime = fileTime;
        content.presetType = tree.getProperty (presetTypeProperty, 0);
        content.keywords = tree.getProperty (keywordsProperty).toString();
        content.displayName = tree.hasProperty (presetNameProperty) ? tree.getProperty (presetNameProperty).toString() : name;
        content.version = tree.getProperty (versionProperty, 0);
        cached = readThisRun.insert_or_assign (path, std::move (content)).first;
    }

    const auto& content = cached->second;

    // The properties in the order the collection files have always had them.
    juce::ValueTree entry ((juce::Identifier (name)));
    entry.setProperty (idProperty, juce::String(), nullptr);
    entry.setProperty (presetTypeProperty, content.presetType, nullptr);
    entry.setProperty (keywordsProperty, content.keywords, nullptr);
    entry.setProperty (displayNameProperty, content.displayName, nullptr);
    entry.setProperty (versionProperty, content.version, nullptr);
    entry.setProperty (locationProperty, path, nullptr);
    entry.setProperty (dateProperty, DateText (fileTime), nullptr);
    entry.setProperty (factoryProperty, pass == Pass::factory, nullptr);
    return entry;
}

const juce::String& PresetScanner::DateText (juce::int64 fileTime)
{
    if (const auto known = dateTexts.find (fileTime); known != dateTexts.end())
        return known->second;

    // Formatting asks for the local time zone several times, each a look at the zone file.
    if (dateTexts.size() >= maxDateTexts)
        dateTexts.clear();

    return dateTexts.emplace (fileTime, juce::Time (fileTime).toISO8601 (false)).first->second;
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
    const FairLock::ScopedLockType sl (db.lock);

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
