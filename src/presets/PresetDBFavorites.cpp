// Loading and saving the collection files and the favourites and recents file, and the
// operations on the two lists.
#include "PresetDB.h"

#include "PresetDBFiles.h"

#include <algorithm>
#include <string_view>
#include "PresetPaths.h"

namespace
{
/** Reads one of the database's files through ReadCheckedFile, logging what a bad one came to. */
template <typename Check>
ReadOutcome ReadChecked (const juce::File& file, juce::MemoryBlock& bytes, Check&& check)
{
    // The check runs inside ReadCheckedFile and its returned text is the verdict: an empty string
    // accepts the content, anything else rejects it with that text as the reason.
    const auto read = ReadCheckedFile (file, PresetDB::maxFileBytes, bytes, std::forward<Check> (check));

    // Only a file that exists and was rejected is worth a log line; the other outcomes go back to
    // the caller silently.
    if (read.outcome == ReadOutcome::putAside || read.outcome == ReadOutcome::leftInPlace)
        juce::Logger::writeToLog ("PresetDB: " + file.getFullPathName() + " cannot be read (" + read.error + "); "
                                  + (read.aside != juce::File() ? "kept as " + read.aside.getFileName()
                                                                : juce::String ("left in place")));

    return read.outcome;
}

/** Tells a collection file's content from another one's. */
size_t HashOf (const juce::MemoryBlock& bytes)
{
    // The view is built with an explicit size, so zero bytes inside the content count too.
    // std::hash need only agree within one run of the program, which is enough here because the
    // value is compared in memory and not written to a file.
    return std::hash<std::string_view>() (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()));
}

/** The entries the favourites file may name; more are not read. */
constexpr size_t maxFavorites = 10000;
}

//==============================================================================
void PresetDB::Load()
{
    juce::Logger::writeToLog ("PresetDB::Load() enter");
    // The disk is read before the lock is taken, so other threads are not kept waiting for it.
    auto loaded = ReadCollectionFiles (GetUserPresetFolder());

    {
        const FairLock::ScopedLockType sl (lock);

        // Records are appended without a look for ones already there, so this relies on the list
        // not holding them yet.
        for (auto& record : loaded)
            collections.push_back (std::move (record));

        // Set under the same lock as the collections: whoever sees true also sees the loaded list.
        // Save() refuses to write until then.
        bLoaded = true;
    }

    // Must follow the collections, because each favourite and recent is looked up in them and
    // dropped if it is not found.
    LoadFavoritesAndRecents();
    FindOrCreateCollection (userPresetsCollection);
    juce::Logger::writeToLog ("PresetDB::Load() exit");
}

// Builds records from the folder alone and leaves the live list untouched, so callers can run it
// without the database lock and move the result in afterwards.
std::vector<PresetCollection> PresetDB::ReadCollectionFiles (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + collectionFileExtension);

    // A directory listing comes in no guaranteed order; sorting gives the collections the same
    // order on each load.
    SortByFileName (files);

    std::vector<PresetCollection> loaded;

    for (const auto& file : files)
    {
        // Another process may be writing it just now; hidden collection names stay readable.
        if (IsReplacementTemporary (file.getFileName()))
            continue;

        juce::MemoryBlock bytes;
        CollectionFileContent content;

        const auto outcome = ReadChecked (file, bytes, [&content] (const juce::MemoryBlock& read)
        {
            // The parsed result is kept in the captured variable, so an accepted file is parsed
            // once and used below.
            content = ReadCollectionBytes (read.getData(), read.getSize());

            // What is tested is the name after illegal characters are removed, since that becomes
            // the folder name: "A/B" is tested as "AB". IsValid() comes first so that an error
            // from the parser is not replaced by this one.
            if (content.IsValid() && ! IsPlainName (juce::File::createLegalFileName (content.name)))
                content.error = "the collection name cannot be a folder name";

            return content.error;
        });

        // A bad file costs only its own collection; the rest still load.
        if (outcome != ReadOutcome::good)
            continue;

        PresetCollection record;
        record.dbFile = file;
        record.id = content.id;
        record.name = content.name;
        record.folderName = juce::File::createLegalFileName (content.name);
        record.presetTree = content.presetTree;
        // This is the hash of the bytes as found on disk. If the writer would lay out the same
        // content differently, the hashes differ and the next save rewrites the file.
        record.savedHash = HashOf (bytes);
        loaded.push_back (std::move (record));
    }

    return loaded;
}

void PresetDB::SwitchUserPresetFolder (const juce::File& chosen)
{
    // An empty choice stands for the root folder. The comparison uses the resolved folder, but the
    // member stores the choice itself, so an empty choice stays empty.
    const auto folder = chosen != juce::File() ? chosen : GetPresetRootFolder();
    bool changes;

    {
        const FairLock::ScopedLockType sl (lock);
        changes = bLoaded && GetUserPresetFolderLocked() != folder;
    }

    if (! changes)
    {
        // Nothing is loaded yet or the folder is effectively the same, so there are no files to
        // save or read and remembering the choice is enough.
        const FairLock::ScopedLockType sl (lock);
        userPresetFolder = chosen;
        return;
    }

    // Stopped before the file lock is taken: the scanner reads the favourites file under it.
    StopScanner();
    // Held throughout, as the savers hold it: no save writes the old trees into the new folder.
    const juce::ScopedLock files (fileLock);

    // What the old folder was told last goes into its own files before they are left.
    if (! Save (true, true))
        juce::Logger::writeToLog ("PresetDB: the collection files of " + GetUserPresetFolder().getFullPathName()
                                  + " could not all be written before the folder changed");

    // Read only after the save above, which still had to find the old folder in userPresetFolder.
    // The list holds accepted collections only, so rejected files do not count towards
    // folderHasFiles.
    auto read = ReadCollectionFiles (folder);
    const bool folderHasFiles = ! read.empty();

    {
        // Folder and collections change under one hold of the lock, so no other thread sees the
        // new folder paired with the old folder's collections.
        const FairLock::ScopedLockType sl (lock);
        userPresetFolder = chosen;

        if (folderHasFiles)
        {
            // A folder used before: its collections, deletions, ids and favourites are the ones.
            collections = std::move (read);
            // Cleared here because LoadFavoritesAndRecents() replaces the lists only after a good
            // read; a folder without a favourites file would otherwise keep the previous folder's
            // entries.
            favoritePresets.clear();
            recentPresets.clear();
            bFavoritesFileHeld = false;
        }
        else
        {
            // A folder without collection files starts from what the database knows: each
            // file moves with the folder, so the next save writes it there.
            for (auto& record : collections)
                if (record.dbFile != juce::File() && record.dbFile.getParentDirectory() != folder)
                    record.dbFile = folder.getChildFile (record.dbFile.getFileName());
        }
    }

    // Done after the lock is released, since this reads from disk, but still under the file lock,
    // so no save can come between the cleared lists and their reload.
    if (folderHasFiles)
    {
        LoadFavoritesAndRecents();
        FindOrCreateCollection (userPresetsCollection);
        sendActionMessage (updateEverythingMessage);
    }
}

// Returns true only if everything asked for is on disk. One failed file does not stop the others
// from being written.
bool PresetDB::Save (bool saveCollections, bool saveRecentsAndFavs)
{
    juce::Logger::writeToLog (juce::String ("PresetDB::Save : saveCollections = ") + (saveCollections ? "true" : "false")
                              + " saveRecentsAndFavs = " + (saveRecentsAndFavs ? "true" : "false"));

    // The file lock is taken before the database lock, here and in the other methods that need
    // both; the reverse order could deadlock. It is a re-entrant juce::CriticalSection, so
    // SetFavorite(), AddRecent() and SwitchUserPresetFolder() can call this while holding it.
    const juce::ScopedLock files (fileLock);

    {
        const FairLock::ScopedLockType sl (lock);

        // Before loading, the lists in memory do not reflect the files, and a save would replace
        // stored favourites with a nearly empty document.
        if (! bLoaded)
        {
            juce::Logger::writeToLog ("PresetDB::Save() skipped: the files were never loaded");
            return false;
        }
    }

    bool ok = true;

    if (saveCollections)
    {
        // A snapshot of what each write needs, so that the slow disk work below runs without the
        // database lock.
        struct Written
        {
            juce::File file;
            juce::MemoryBlock bytes;
            size_t hash, savedHash;
        };

        std::vector<Written> collectionFiles;

        {
            // Written straight from the live trees under the lock: copying them first would
            // hold the lock as long and cost the copies too.
            const FairLock::ScopedLockType sl (lock);
            collectionFiles.reserve (collections.size());

            for (const auto& record : collections)
            {
                auto bytes = WriteCollectionBytes (record);
                // Taken in its own statement because the bytes are moved away in the next one.
                const auto hash = HashOf (bytes);
                collectionFiles.push_back ({ record.dbFile, std::move (bytes), hash, record.savedHash });
            }
        }

        for (const auto& written : collectionFiles)
        {
            // Unchanged content is skipped only if the file is really there. After a move to a
            // folder without collection files the hashes still match but the file is missing, so
            // it gets written.
            if (written.hash == written.savedHash && written.file.existsAsFile())
                continue;

            // On failure savedHash keeps its old value, so a later save tries again.
            if (! ReplaceFileWith (written.file, written.bytes))
            {
                juce::Logger::writeToLog ("PresetDB::Save() could not write " + written.file.getFullPathName());
                ok = false;
                continue;
            }

            // The list may have changed while the lock was free, so the record is found again by
            // its file, not by index. The hash stored is that of the written bytes: an edit made
            // during the write still differs from it and is saved next time.
            const FairLock::ScopedLockType sl (lock);

            for (auto& live : collections)
                if (live.dbFile == written.file)
                    live.savedHash = written.hash;
        }
    }

    if (saveRecentsAndFavs && ! WriteFavoritesFile())
        ok = false;

    juce::Logger::writeToLog ("PresetDB::Save() exit");
    return ok;
}

bool PresetDB::WriteFavoritesFile()
{
    juce::MemoryBlock bytes;
    juce::File file;

    {
        // Path and content are taken under one hold of the lock so they belong together; the write
        // itself happens after it is released. The file lock is already held by Save().
        const FairLock::ScopedLockType sl (lock);
        file = GetUserPresetFolderLocked().getChildFile (favoritesFileName);

        // A rejected file that could not be put aside is still under this name, and writing would
        // destroy it. Changes to the lists then stay in memory and the save reports false.
        if (bFavoritesFileHeld)
        {
            juce::Logger::writeToLog ("PresetDB::Save() leaves the unreadable " + file.getFullPathName() + " as it is");
            return false;
        }

        bytes = MakeFavoritesFileLocked();
    }

    if (ReplaceFileWith (file, bytes))
        return true;

    juce::Logger::writeToLog ("PresetDB::Save() could not write " + file.getFullPathName());
    return false;
}

//==============================================================================
int PresetDB::ResolveLocked (const juce::String& presetID, const juce::String& collection, const juce::String& category,
                             const juce::String& name, bool tryNames, bool mayCreate, PresetInfo& out)
{
    // Returns 0 for no usable preset, 1 for a match by ID and 2 for a match by collection,
    // category and name. Working on a local copy leaves the caller's result untouched when 0 is
    // returned.
    PresetInfo found;

    if (FindPresetByIDLocked (presetID, found))
    {
        // A known ID settles the matter: a deleted factory preset gives 0 without a try by name.
        if (found.bIsDeletedFactoryPreset)
            return 0;

        out = found;
        return 1;
    }

    if (! tryNames || name.isEmpty())
        return 0;

    // mayCreate reaches only the collection lookup. Saving passes false, as writing the lists
    // should not alter the collections being written about.
    const int c = FindOrCreateCollectionLocked (collection, mayCreate);
    const int cat = FindCategory (c, category, false);
    const int preset = c >= 0 && cat >= 0 ? FindPresetIndexByName (c, cat, name) : -1;

    if (preset < 0 || ! GetPresetInfoLocked (c, cat, preset, found) || found.bIsDeletedFactoryPreset)
        return 0;

    out = found;
    return 2;
}

juce::MemoryBlock PresetDB::MakeFavoritesFileLocked()
{
    juce::ValueTree stuff ("Stuff");

    // For a location such as "/p/Warm Pad.xyz" this gives "Warm Pad"; a location that is not an
    // absolute path gives an empty name.
    const auto fileNameOf = [] (const PresetInfo& info)
    {
        return juce::File::isAbsolutePath (info.location) ? juce::File (info.location).getFileNameWithoutExtension()
                                                          : juce::String();
    };

    // A match by ID is written only while its file exists at an absolute path; a match by name is
    // taken without that test. An entry left out of the file remains in the list in memory.
    const auto writable = [] (int how, const PresetInfo& info)
    {
        return how == 2 || (how == 1 && juce::File::isAbsolutePath (info.location) && juce::File (info.location).existsAsFile());
    };

    if (! favoritePresets.isEmpty())
    {
        juce::ValueTree favorites ("Favorites");

        for (int i = 0; i < favoritePresets.size(); ++i)
        {
            const auto& favorite = favoritePresets.getReference (i);
            PresetInfo info;
            const int how = ResolveLocked (favorite.presetID, favorite.collection, favorite.category, favorite.name,
                                           true, false, info);

            if (! writable (how, info))
                continue;

            // The tag number is the list index, so skipped entries leave gaps: with entry 1
            // skipped, f0 and f2 are written. The reader goes through the children in order and
            // ignores their tags. After a match by name, the current ID replaces the stale one.
            favorites.appendChild (juce::ValueTree ("f" + juce::String (i),
                                                    { { "id", how == 1 ? favorite.presetID : info.presetID },
                                                      { "name", fileNameOf (info) },
                                                      { "category", info.category },
                                                      { "collection", info.collection },
                                                      { "location", info.location } }),
                                   nullptr);
        }

        stuff.appendChild (favorites, nullptr);
    }

    if (! recentPresets.empty())
    {
        juce::ValueTree recents ("RecentPresets");

        for (size_t i = 0; i < recentPresets.size(); ++i)
        {
            const auto& recent = recentPresets[i];
            PresetInfo info;
            // A recent added during this run carries no names yet, so it can be found by ID only;
            // one that came from the file has them and may fall back on them.
            const int how = ResolveLocked (recent.presetID, recent.collection, recent.category, recent.name,
                                           recent.collection.isNotEmpty(), false, info);

            if (! writable (how, info))
                continue;

            recents.appendChild (juce::ValueTree ("r" + juce::String ((int) i),
                                                  { { "presetID", how == 1 ? recent.presetID : info.presetID },
                                                    { "timeUsed", juce::Time (recent.timeUsed).toISO8601 (false) },
                                                    { "name", fileNameOf (info) },
                                                    { "category", info.category },
                                                    { "collection", info.collection },
                                                    { "location", info.location } }),
                                 nullptr);
        }

        stuff.appendChild (recents, nullptr);
    }

    // With both lists empty this still writes a bare Stuff root, which reads back as a valid file
    // with no entries.
    return WriteFavoritesBytes (stuff);
}

void PresetDB::LoadFavoritesAndRecents (bool mayCreate)
{
    // Held from the read to the replacement, as the writers hold it from their change to their
    // save: a favourite or recent added meanwhile is neither lost nor read back stale.
    const juce::ScopedLock files (fileLock);
    const auto file = GetUserPresetFolder().getChildFile (favoritesFileName);
    juce::MemoryBlock bytes;
    FavoritesFileContent content;
    bool read = false;

    if (file.existsAsFile())
    {
        const auto outcome = ReadChecked (file, bytes, [&content] (const juce::MemoryBlock& got)
        {
            content = ReadFavoritesBytes (got.getData(), got.getSize());
            return content.error;
        });

        // Stays false for a missing or rejected file, and the lists in memory are then kept
        // instead of being emptied.
        read = outcome == ReadOutcome::good;

        if (outcome == ReadOutcome::putAside || outcome == ReadOutcome::leftInPlace)
        {
            const FairLock::ScopedLockType sl (lock);
            // A file left in place must not be overwritten, so saving is held off; once it has
            // been put aside, its name is free for a new one.
            bFavoritesFileHeld = outcome == ReadOutcome::leftInPlace;
        }
    }

    std::function<void()> hook;

    {
        const FairLock::ScopedLockType sl (lock);
        // Copied under the lock and called outside it, so the hook does not run with the database
        // locked. The file lock is still held at that point.
        hook = favoritesReadHook;
    }

    if (hook)
        hook();

    const FairLock::ScopedLockType sl (lock);

    if (read)
    {
        favoritePresets.clear();
        recentPresets.clear();

        for (const auto& e : content.recents)
        {
            // The limit counts accepted entries, so unresolvable ones take up no room. AddRecent()
            // puts the newest first, so what is cut off at the end is the oldest.
            if (recentPresets.size() >= (size_t) maxRecents)
                break;

            // An ID is required here even though names could resolve the entry; favourites below
            // may come without one.
            if (e.presetID.isEmpty() || e.timeUsed.isEmpty())
                continue;

            RecentPreset recent { e.presetID, juce::Time::fromISO8601 (e.timeUsed).toMilliseconds(), {}, {}, {} };
            PresetInfo info;
            const int how = ResolveLocked (e.presetID, e.collection, e.category, e.name, true, mayCreate, info);

            if (how == 0)
                continue;

            // Everything is taken from the preset found, so an entry matched by name gets its
            // current ID. The names are kept to let a later save find the preset if that ID stops
            // resolving.
            recent.presetID = info.presetID;
            recent.collection = info.collection;
            recent.category = info.category;
            recent.name = juce::File::isAbsolutePath (info.location) ? juce::File (info.location).getFileNameWithoutExtension()
                                                                     : e.name;
            recentPresets.push_back (recent);
        }

        for (const auto& e : content.favorites)
        {
            if ((size_t) favoritePresets.size() >= maxFavorites)
                break;

            PresetInfo info;

            // Duplicates are judged by the resolved ID, because two different entries, one with a
            // stale ID matched by name and one with the current ID, can lead to the same preset.
            // The first is kept.
            if (ResolveLocked (e.presetID, e.collection, e.category, e.name, true, mayCreate, info) != 0
                && std::none_of (favoritePresets.begin(), favoritePresets.end(),
                                [&] (const PresetInfo& f) { return f.presetID == info.presetID; }))
                favoritePresets.add (info);
        }
    }

    SortFavoritesLocked();
}

void PresetDB::SortFavoritesLocked()
{
    // The comparison is natural and ignores case, so "Pad 2" comes before "pad 10". Equal names
    // keep their relative order. Indices given to GetFavorite() may shift whenever this runs.
    std::stable_sort (favoritePresets.begin(), favoritePresets.end(), [] (const PresetInfo& a, const PresetInfo& b)
    {
        return a.name.compareNatural (b.name, false) < 0;
    });
}

//==============================================================================
bool PresetDB::IsFavorite (const juce::String& presetID) const
{
    const FairLock::ScopedLockType sl (lock);
    return std::any_of (favoritePresets.begin(), favoritePresets.end(),
                        [&] (const PresetInfo& f) { return f.presetID == presetID; });
}

void PresetDB::SetFavorite (const juce::String& presetID, bool favourite)
{
    // Held from the change through the save, so a concurrent LoadFavoritesAndRecents() cannot
    // replace the list with the file's older content in between.
    const juce::ScopedLock files (fileLock);

    {
        const FairLock::ScopedLockType sl (lock);
        PresetInfo info;

        // An ID that is not found changes nothing, whether adding or removing, and neither saves
        // nor notifies.
        if (! FindPresetByIDLocked (presetID, info))
            return;

        // IsFavorite() takes the same lock again, so this depends on FairLock being re-entrant.
        const bool isFavourite = IsFavorite (presetID);

        if (favourite == isFavourite)
            return;

        if (favourite)
            favoritePresets.add (info);
        else
            favoritePresets.removeIf ([&] (const PresetInfo& f) { return f.presetID == presetID; });

        SortFavoritesLocked();
    }

    // Runs after the database lock is released, so readers are not blocked by the disk. Listeners
    // are told even if the write fails, since the list in memory has changed.
    Save (false, true);
    sendActionMessage (updateEverythingMessage);
}

int PresetDB::GetNumFavorites() const
{
    const FairLock::ScopedLockType sl (lock);
    // Counts entries whose preset may since have disappeared; GetFavorite() returns false for
    // those, so a loop up to this number must check each result.
    return favoritePresets.size();
}

bool PresetDB::GetFavorite (int index, PresetInfo& out) const
{
    const FairLock::ScopedLockType sl (lock);
    // Only the ID is used from the stored entry; the details are looked up afresh and so reflect
    // the collections as they are now.
    return juce::isPositiveAndBelow (index, favoritePresets.size())
        && FindPresetByIDLocked (favoritePresets.getReference (index).presetID, out);
}

void PresetDB::AddRecent (const juce::String& presetID, bool notify)
{
    bool isNew = false;
    const juce::ScopedLock files (fileLock);

    {
        const FairLock::ScopedLockType sl (lock);
        const auto now = juce::Time::currentTimeMillis();
        auto found = std::find_if (recentPresets.begin(), recentPresets.end(),
                                   [&] (const RecentPreset& r) { return r.presetID == presetID; });

        if (found != recentPresets.end())
        {
            // Copied before the erase, which invalidates the iterator. Using C in the list A, B, C
            // gives C, A, B, with no change in length.
            auto moved = *found;
            moved.timeUsed = now;
            recentPresets.erase (found);
            recentPresets.insert (recentPresets.begin(), moved);
        }
        else
        {
            // Only ID and time are known here; the names stay empty until the entry is next loaded
            // from the file.
            recentPresets.insert (recentPresets.begin(), RecentPreset { presetID, now, {}, {}, {} });

            // The newest is at the front, so shortening the list drops the oldest.
            if (recentPresets.size() > (size_t) maxRecents)
                recentPresets.resize ((size_t) maxRecents);

            isNew = true;
        }
    }

    // Only the favourites file holds the recents: the collection files stay as they are.
    Save (false, true);

    // Moving an existing entry to the front is saved but not announced; only a new entry is, and
    // only if the caller wants it.
    if (isNew && notify)
        sendActionMessage (updateRecentMessage);
}

int PresetDB::GetNumRecents() const
{
    const FairLock::ScopedLockType sl (lock);
    return (int) recentPresets.size();
}

bool PresetDB::GetRecent (int index, PresetInfo& out) const
{
    const FairLock::ScopedLockType sl (lock);
    // The bounds test comes first and guards the indexing; false can mean a bad index or a preset
    // that is no longer found.
    return juce::isPositiveAndBelow (index, (int) recentPresets.size())
        && FindPresetByIDLocked (recentPresets[(size_t) index].presetID, out);
}

std::vector<RecentPreset> PresetDB::GetRecentPresets() const
{
    const FairLock::ScopedLockType sl (lock);
    // Returns a copy made under the lock, so the caller can walk it while other threads change the
    // list.
    return recentPresets;
}
