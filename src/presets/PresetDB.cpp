/*
 * Keeps the preset collections in memory, each a record with a tree of category nodes holding
 * preset nodes, and has a background thread refresh them from disk. Callers and the scanner share
 * this state under one lock; the helpers that return records or live nodes, and those with Locked
 * in their name, expect the lock to be held already. StartScanner loads the stored state and
 * starts the first run, and RequestRescan then starts another or asks the running one to repeat.
 * Collections, categories and presets are addressed by index, and an index holds only until the
 * lists change.
 */
#include "PresetDB.h"

#include "PresetDBFiles.h"
#include "PresetPaths.h"
#include "PresetScanner.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"

PresetDB* PresetDB::instance = nullptr;

PresetDB* PresetDB::GetInstance()
{
    if (instance == nullptr)
        instance = new PresetDB();

    return instance;
}

// Never creates the database, so code that runs during shutdown cannot bring it back by asking.
PresetDB* PresetDB::GetInstanceIfExists() noexcept
{
    return instance;
}

void PresetDB::DeleteInstance()
{
    delete instance;
    instance = nullptr;
}

PresetDB::PresetDB() : juce::Thread ("Preset Scanner")
{
    excludedCollectionFolders.add (moduleCollection);
}

PresetDB::~PresetDB()
{
    // The scanner checks for the request between files: waiting for it is short.
    stopThread (-1);

    // Cleared only after the thread has stopped, and only if it points here, so an object that is
    // not the shared one leaves the pointer alone.
    if (instance == this)
        instance = nullptr;
}

void PresetDB::run()
{
    PresetScanner scanner (*this, [this] { return threadShouldExit(); });

    for (;;)
    {
        scanner.Run();

        // A request that came after the run's last look is served here, not lost.
        const FairLock::ScopedLockType sl (lock);

        // Both flags are read and changed under the lock RequestRescan takes. A request therefore
        // either sees the run as active and is picked up here, or sees it ended and starts a new
        // thread.
        if (threadShouldExit() || ! bRescanRequested)
        {
            bScanRunning = false;
            return;
        }

        // Cleared before the next pass, so a request made during that pass counts again. The lock
        // ends with the loop body, and the scan starts without it.
        bRescanRequested = false;
    }
}

//==============================================================================
void PresetDB::AddUser()
{
    const FairLock::ScopedLockType sl (lock);

    // Tested before the count goes up, so the first user triggers no message. Later users do,
    // unless a scan is running.
    if (userCount != 0 && ! bScanRunning)
        sendActionMessage (updateEverythingMessage);

    ++userCount;
}

void PresetDB::RemoveUser()
{
    {
        const FairLock::ScopedLockType sl (lock);

        // An extra call at 0 does nothing and cannot make the count negative. Going from 2 to 1
        // returns; only 1 to 0 goes on to save, after the lock has been released.
        if (userCount == 0 || --userCount != 0)
            return;
    }

    Save (true, true);
}

int PresetDB::GetUserCount() const
{
    const FairLock::ScopedLockType sl (lock);
    return userCount;
}

//==============================================================================
juce::File PresetDB::GetUserPresetFolder() const
{
    const FairLock::ScopedLockType sl (lock);
    return GetUserPresetFolderLocked();
}

juce::File PresetDB::GetUserPresetFolderLocked() const
{
    // An empty file stands for "no folder chosen" and falls back to the preset root.
    return userPresetFolder != juce::File() ? userPresetFolder : GetPresetRootFolder();
}

bool PresetDB::IsRefusedUserPresetFolder (const juce::String& path) const
{
    // A relative path becomes an empty file and is not refused here; SetUserPresetFolder then
    // turns it into the default folder.
    const auto chosen = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (chosen == juce::File())
        return false;

    const auto factory = GetFactoryPresetFolder();

    // Compared as the file system sees them, links resolved, so no other spelling gets in.
    const auto realChosen = RealPath (chosen);
    const auto realFactory = RealPath (factory);

    // The emptiness tests keep two paths that both resolve to nothing from counting as equal. A
    // folder that contains the factory folder is accepted; only the folder itself and those at any
    // depth inside it are refused.
    if (chosen == factory || (realChosen.isNotEmpty() && realChosen == realFactory))
    {
        juce::Logger::writeToLog ("Error: Cannot set user preset path to the factory preset folder!");
        return true;
    }

    if (chosen.isAChildOf (factory) || (realChosen.isNotEmpty() && realFactory.isNotEmpty()
                                        && juce::File (realChosen).isAChildOf (juce::File (realFactory))))
    {
        juce::Logger::writeToLog ("Error: Cannot set user preset folder to be inside of the factory preset folder!");
        return true;
    }

    return false;
}

// False means the path was empty or refused and nothing changed. True does not mean the path
// itself is in use: a missing or relative one switches to the default folder.
bool PresetDB::SetUserPresetFolder (const juce::String& path, FolderSource source)
{
    if (path.isEmpty() || IsRefusedUserPresetFolder (path))
        return false;

    const auto chosen = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const bool exists = chosen != juce::File() && chosen.isDirectory();

    SwitchUserPresetFolder (exists ? chosen : juce::File());

    // A stored folder that is missing now (an unplugged drive) is kept for the next start.
    if (source == FolderSource::userChoice)
        if (auto* prefs = KxPrefs::GetInstanceIfExists())
            prefs->SetUserPresetFolder (GetUserPresetFolder().getFullPathName());

    // Asked for after the switch, so the new pass works on the new folder. Before StartScanner has
    // run, this starts nothing.
    RequestRescan();
    return true;
}

juce::File PresetDB::GetCategoryFolder (int collection, int category) const
{
    const FairLock::ScopedLockType sl (lock);
    const auto* record = CollectionAt (collection);
    const auto node = CategoryNode (collection, category);

    // Both names come from records and become parts of a path, so each has to pass as a single
    // step. The returned folder need not exist.
    if (record == nullptr || ! node.isValid() || ! IsPathStep (record->folderName)
        || ! IsPathStep (node.getType().toString()))
        return {};

    return GetUserPresetFolderLocked().getChildFile (record->folderName).getChildFile (node.getType().toString());
}

bool PresetDB::IsInUserPresetFolder (const juce::String& path) const
{
    return juce::File::isAbsolutePath (path) && juce::File (path).isAChildOf (GetUserPresetFolder());
}

juce::String PresetDB::GetUserPathForFactoryPreset (const juce::String& path) const
{
    return GetUserPathForPreset (GetUserPresetFolder(), path);
}

bool PresetDB::IsFactoryCollection (const juce::String& collectionName) const
{
    // The name check comes first because an empty or climbing name would resolve to the factory
    // folder itself or one above it, which may well exist.
    return IsPathStep (collectionName) && GetFactoryPresetFolder().getChildFile (collectionName).exists();
}

bool PresetDB::ZipHasCollectionFolders (const juce::StringArray& entryNames) const
{
    for (const auto& entry : entryNames)
    {
        // The first entry containing the preset extension decides for the whole archive.
        // Collection/Category/Preset has 3 steps and gives true, Category/Preset has 2 and gives
        // false; an archive without presets gives false.
        if (! entry.contains (presetFileExtension))
            continue;

        auto steps = juce::StringArray::fromTokens (entry.replaceCharacter ('\\', '/'), "/", {});
        steps.removeEmptyStrings();
        return steps.size() == 3;
    }

    return false;
}

//==============================================================================
PresetCollection* PresetDB::CollectionAt (int index)
{
    // The pointer goes into a vector, so it holds only under the lock and until a collection is
    // added or removed.
    return juce::isPositiveAndBelow (index, (int) collections.size()) ? &collections[(size_t) index] : nullptr;
}

const PresetCollection* PresetDB::CollectionAt (int index) const
{
    return juce::isPositiveAndBelow (index, (int) collections.size()) ? &collections[(size_t) index] : nullptr;
}

juce::ValueTree PresetDB::CategoryNode (int collection, int category) const
{
    const auto* record = CollectionAt (collection);
    // Returns the live node, not a copy: changes made through it change the database. A bad index
    // gives an invalid node.
    return record != nullptr && record->presetTree.isValid() ? record->presetTree.getChild (category) : juce::ValueTree();
}

int PresetDB::FindCollectionLocked (const juce::String& name) const
{
    for (size_t i = 0; i < collections.size(); ++i)
        if (collections[i].name == name)
            return (int) i;

    return -1;
}

int PresetDB::FindOrCreateCollectionLocked (const juce::String& name, bool mayCreate)
{
    // Matches by the legal folder name, unlike FindCollectionLocked, which compares the name
    // itself. "A:B" and "AB" both become "AB" and so share one collection, as they would share one
    // folder on disk.
    const auto key = juce::File::createLegalFileName (name);

    for (size_t i = 0; i < collections.size(); ++i)
        if (collections[i].folderName == key)
            return (int) i;

    // The name becomes a folder and a file name: nothing outside the user preset folder.
    if (! mayCreate || ! IsPlainName (key))
        return -1;

    const auto userFolder = GetUserPresetFolderLocked();
    PresetCollection record;
    record.folderName = key;
    record.name = name;
    record.dbFile = userFolder.getChildFile (juce::File::createLegalFileName (name + collectionFileExtension));
    record.id = MakePresetDBId();
    record.presetTree = juce::ValueTree ("Collection_PresetTree");

    const auto folder = userFolder.getChildFile (key);

    // A failure is only logged, and the record is added all the same, so a returned index does not
    // prove that the folder exists.
    if (! folder.createDirectory())
        juce::Logger::writeToLog ("Failed to create folder  = " + folder.getFullPathName());

    collections.push_back (std::move (record));
    return (int) collections.size() - 1;
}

int PresetDB::FindOrCreateCollection (const juce::String& name)
{
    const FairLock::ScopedLockType sl (lock);
    return FindOrCreateCollectionLocked (name, true);
}

void PresetDB::AddCollection (const juce::String& name)
{
    const FairLock::ScopedLockType sl (lock);

    if (FindCollectionLocked (name) < 0)
        FindOrCreateCollectionLocked (name, true);
}

int PresetDB::FindCollection (const juce::String& name) const
{
    const FairLock::ScopedLockType sl (lock);
    return FindCollectionLocked (name);
}

void PresetDB::RemoveCollection (const juce::String& name)
{
    const FairLock::ScopedLockType sl (lock);
    const auto index = FindCollectionLocked (name);

    if (index < 0)
        return;

    // Only the collection's database file is deleted; the preset folder stays on disk. The indexes
    // of later collections drop by one.
    collections[(size_t) index].dbFile.deleteFile();
    collections.erase (collections.begin() + index);
}

int PresetDB::GetNumCollections() const
{
    const FairLock::ScopedLockType sl (lock);
    return (int) collections.size();
}

// An index may be out of date by the time it is used, as a removal shifts the rest, so a bad one
// gives an empty value here and in the similar getters.
juce::String PresetDB::GetCollectionName (int collection) const
{
    const FairLock::ScopedLockType sl (lock);
    const auto* record = CollectionAt (collection);
    return record != nullptr ? record->name : juce::String();
}

juce::String PresetDB::GetCollectionId (int collection) const
{
    const FairLock::ScopedLockType sl (lock);
    const auto* record = CollectionAt (collection);
    return record != nullptr ? record->id : juce::String();
}

juce::File PresetDB::GetCollectionFile (int collection) const
{
    const FairLock::ScopedLockType sl (lock);
    const auto* record = CollectionAt (collection);
    return record != nullptr ? record->dbFile : juce::File();
}

bool PresetDB::HasCollection (const juce::String& collectionName) const
{
    // Also true for a folder on disk that has no record in the list.
    return FindCollection (collectionName) >= 0
        || (IsPathStep (collectionName) && GetUserPresetFolder().getChildFile (collectionName).isDirectory());
}

int PresetDB::GetNumCategories (int collection) const
{
    const FairLock::ScopedLockType sl (lock);
    const auto* record = CollectionAt (collection);
    return record != nullptr && record->presetTree.isValid() ? record->presetTree.getNumChildren() : 0;
}

int PresetDB::FindCategory (int collection, const juce::String& category, bool create)
{
    const FairLock::ScopedLockType sl (lock);
    auto* record = CollectionAt (collection);

    if (record == nullptr || ! record->presetTree.isValid())
        return -1;

    for (int i = 0; i < record->presetTree.getNumChildren(); ++i)
        if (record->presetTree.getChild (i).getType().toString() == category)
            return i;

    // A node type names a folder: no empty or climbing names.
    if (! create || ! IsPathStep (category))
        return -1;

    // Adds the node in memory only; no folder is made here. The null means the change is not
    // recorded for undo.
    record->presetTree.appendChild (juce::ValueTree (juce::Identifier (category)), nullptr);
    return record->presetTree.getNumChildren() - 1;
}

juce::String PresetDB::GetCategoryName (int collection, int category) const
{
    const FairLock::ScopedLockType sl (lock);
    const auto node = CategoryNode (collection, category);
    return node.isValid() ? node.getType().toString() : juce::String();
}

int PresetDB::GetNumPresetsInCategory (int collection, int category) const
{
    const FairLock::ScopedLockType sl (lock);
    const auto node = CategoryNode (collection, category);
    return node.isValid() ? node.getNumChildren() : 0;
}

int PresetDB::GetNumPresetsInCollection (int collection) const
{
    const FairLock::ScopedLockType sl (lock);
    const auto* record = CollectionAt (collection);
    int count = 0;

    // Counts the children of each category node, without looking at the disk; an invalid tree has
    // none and gives 0.
    if (record != nullptr)
        for (const auto& category : record->presetTree)
            count += category.getNumChildren();

    return count;
}

int PresetDB::FindPresetIndexByName (int collection, int category, const juce::String& name) const
{
    const FairLock::ScopedLockType sl (lock);
    const auto node = CategoryNode (collection, category);

    // A preset node's type is its name. An invalid category node has no children, so a bad index
    // ends in -1.
    for (int i = 0; i < node.getNumChildren(); ++i)
        if (node.getChild (i).getType().toString() == name)
            return i;

    return -1;
}

int PresetDB::FindPresetIndexById (int collection, int category, const juce::String& presetID) const
{
    const FairLock::ScopedLockType sl (lock);
    const auto node = CategoryNode (collection, category);

    // A node without an id reads as an empty string, so an empty presetID would match the first
    // such node.
    for (int i = 0; i < node.getNumChildren(); ++i)
        if (node.getChild (i).getProperty ("id").toString() == presetID)
            return i;

    return -1;
}

juce::ValueTree PresetDB::GetPresetNode (int collection, int category, int preset) const
{
    const FairLock::ScopedLockType sl (lock);
    // A deep copy, so the caller can read it without the lock while the scanner changes the live
    // tree. A bad index gives an invalid tree.
    return CategoryNode (collection, category).getChild (preset).createCopy();
}

//==============================================================================
void PresetDB::StartScanner()
{
    // Loaded before the thread starts, so the first pass begins with the stored state in memory.
    Load();

    {
        const FairLock::ScopedLockType sl (lock);
        bScannerStarted = true;

        if (bScanRunning)
            return;

        // Claims the run before the thread exists, so a second call or a rescan request in between
        // does not start another.
        bScanRunning = true;
    }

    startThread();
}

void PresetDB::RequestRescan()
{
    {
        const FairLock::ScopedLockType sl (lock);

        if (bScanRunning)
        {
            // The running scan repeats once it is done, however many requests came in meanwhile.
            bRescanRequested = true;
            return;
        }

        // Requests before the first StartScanner are dropped, since that call scans anyway.
        if (! bScannerStarted)
            return;

        bScanRunning = true;
    }

    // A run that has just ended may still be leaving its thread; it does nothing more.
    waitForThreadToExit (-1);
    // This would do nothing while the old thread is still alive, and bScanRunning would stay set
    // with no run behind it; hence the wait before it.
    startThread();
}

bool PresetDB::IsScanning() const
{
    const FairLock::ScopedLockType sl (lock);
    return bScanRunning;
}

bool PresetDB::IsRescanRequested() const
{
    const FairLock::ScopedLockType sl (lock);
    return bRescanRequested;
}

// Blocks without a time limit until the thread has ended; the result says whether there was one to
// stop. bScannerStarted stays set, so a later RequestRescan starts scanning again.
bool PresetDB::StopScanner()
{
    if (! isThreadRunning())
        return false;

    stopThread (-1);
    return true;
}

void PresetDB::SetScanStartHookForTests (std::function<void()> hook)
{
    const FairLock::ScopedLockType sl (lock);
    scanStartHook = std::move (hook);
}

void PresetDB::SetFavoritesReadHookForTests (std::function<void()> hook)
{
    const FairLock::ScopedLockType sl (lock);
    favoritesReadHook = std::move (hook);
}

std::vector<PresetCollection> PresetDB::CopyCollections() const
{
    const FairLock::ScopedLockType sl (lock);
    auto copies = collections;

    // Copying a ValueTree only shares its nodes, so the copied records still point at the live
    // trees. Each tree is copied in full while the lock is held, after which the caller can use it
    // without the lock.
    for (auto& record : copies)
        record.presetTree = record.presetTree.createCopy();

    return copies;
}

