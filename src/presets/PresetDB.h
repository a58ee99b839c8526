#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

#include "core/FairLock.h"
#include "core/PresetInfo.h"
#include "PresetArchive.h"

/** One collection of the database: its categories and preset entries, and where it is kept. */
struct PresetCollection
{
    /** "Collection_PresetTree": one child per category (type = category name), each with one
        child per preset (type = file name without extension) carrying the entry properties. */
    juce::ValueTree presetTree;
    juce::String folderName;   // legal file name of the collection name: its folder in each tree
    juce::String name;         // as shown and stored under "Collection_Name"
    juce::File dbFile;         // its ".presetdb" file, directly in the user preset folder
    juce::String id;           // 32 lowercase hex digits
    size_t savedHash = 0;      // of the bytes last read from or written to dbFile: unchanged ones are not rewritten
};

/** One recently used preset; collection, category and name are filled when the list is read. */
struct RecentPreset
{
    juce::String presetID;
    juce::int64 timeUsed = 0;   // milliseconds since 1970 (UTC)
    juce::String collection, category, name;
};

/** The process-wide index of every preset the user can pick: the preset folders, a tree of
    categories and entries per collection (kept in ".presetdb" files), the favourites and the
    recently used presets (kept in "Favorites-And-Recents.xml"). Listeners hear
    "pdb_update_everything" and "pdb_update_recent".

    Threads: every method may be called from any thread. One lock guards the collections, both
    lists, the folder and the flags; saves are serialised by a second lock taken before it
    (file lock, then database lock), and files are read and written outside the database lock
    from copies. The "Preset Scanner" thread (PresetScanner) builds each collection's new tree
    from the folders on a copy and swaps it in under the lock; edits that rewrite many files stop
    it first and wait for it to end (its checks come between files, so that is short). */
class PresetDB : public juce::Thread,
                 public juce::ActionBroadcaster
{
public:
    static constexpr const char* updateEverythingMessage = "pdb_update_everything";
    static constexpr const char* updateRecentMessage = "pdb_update_recent";
    static constexpr const char* userPresetsCollection = "User Presets";
    static constexpr const char* moduleCollection = "__Module_Presets__";
    static constexpr const char* favoritesFileName = "Favorites-And-Recents.xml";
    static constexpr const char* collectionFileExtension = ".presetdb";
    /** Collection files and the favourites file are read whole, and refused above this. */
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;
    static constexpr int maxRecents = 20;

    /** The shared instance, made on first use; deleted with the last processor. */
    static PresetDB* GetInstance();
    /** The shared instance, or null while there is none (the catalog imports only then). */
    static PresetDB* GetInstanceIfExists() noexcept;
    static void DeleteInstance();

    ~PresetDB() override;

    //==============================================================================
    // Users: the preset managers of the process.

    /** Posts "pdb_update_everything" when others use the database already and no scan runs
        (a scan posts its own), then counts the user. */
    void AddUser();
    /** The last user going saves collections, favourites and recents. */
    void RemoveUser();
    int GetUserCount() const;

    //==============================================================================
    // Folders.

    /** The chosen user preset folder, else the default one. */
    juce::File GetUserPresetFolder() const;

    /** Where a new choice of user preset folder comes from. */
    enum class FolderSource { userChoice, storedSetting };

    /** Refuses an empty path, the factory preset folder and any folder inside it (links
        resolved), with the log lines "Error: Cannot set user preset path to the factory preset
        folder!" and "Error: Cannot set user preset folder to be inside of the factory preset
        folder!". A folder that does not exist gives the default folder. The user's choice is
        stored under "UserPresetFolder"; the stored setting read at start-up is kept as it is,
        also when its folder is missing. Once the files were loaded, a change of folder first
        writes the old folder's collection and favourites files, then reads the new folder's:
        a folder used before brings back its collections, ids, deletions and favourites, and
        one without collection files keeps what the database knows (saved there next). Then a
        rescan is requested. */
    bool SetUserPresetFolder (const juce::String& path, FolderSource source = FolderSource::userChoice);
    /** Whether SetUserPresetFolder refuses the path as the factory folder or inside it (with its
        log line); a folder need not exist to be judged. */
    bool IsRefusedUserPresetFolder (const juce::String& path) const;

    /** The user preset folder, the collection's folder, the category's folder; an invalid file
        for indexes outside the lists. */
    juce::File GetCategoryFolder (int collection, int category) const;
    bool IsInUserPresetFolder (const juce::String& path) const;
    /** The same collection, category and file below the user preset folder (disk not asked). */
    juce::String GetUserPathForFactoryPreset (const juce::String& path) const;
    /** Whether the factory preset folder holds something of that name. */
    bool IsFactoryCollection (const juce::String& collectionName) const;
    /** Whether the first entry with the preset extension sits in a category folder inside a
        collection folder. */
    bool ZipHasCollectionFolders (const juce::StringArray& entryNames) const;

    //==============================================================================
    // Collections, by index in the order they were added.

    /** The collection whose folder name (the legal file name of name) matches; made, with its
        folder in the user preset folder, when missing. -1 for a name that cannot be a folder. */
    int FindOrCreateCollection (const juce::String& name);
    /** Adds an empty collection unless one of that exact name exists. */
    void AddCollection (const juce::String& name);
    /** The first collection of exactly that name, else -1. */
    int FindCollection (const juce::String& name) const;
    int GetCollectionIndex (const juce::String& name) const { return FindCollection (name); }
    /** Deletes the collection's file and forgets it; its folders stay. */
    void RemoveCollection (const juce::String& name);

    int GetNumCollections() const;
    juce::String GetCollectionName (int collection) const;
    juce::String GetCollectionId (int collection) const;
    juce::File GetCollectionFile (int collection) const;
    /** Whether a collection of that name is known or has a folder in the user preset folder. */
    bool HasCollection (const juce::String& collectionName) const;

    int GetNumCategories (int collection) const;
    /** The category's index; with create set a missing one is appended. -1 when invalid. */
    int FindCategory (int collection, const juce::String& category, bool create);
    juce::String GetCategoryName (int collection, int category) const;
    int GetNumPresetsInCategory (int collection, int category) const;
    int GetNumPresetsInCollection (int collection) const;
    int FindPresetIndexByName (int collection, int category, const juce::String& name) const;
    int FindPresetIndexById (int collection, int category, const juce::String& presetID) const;

    /** The entry as a descriptor, its location repaired when its file is gone; false for
        indexes outside the lists. */
    bool GetPresetInfo (int collection, int category, int preset, PresetInfo& out) const;
    /** The first entry with that id in list order; out is unchanged when there is none. */
    bool FindPresetByID (const juce::String& presetID, PresetInfo& out) const;
    /** A copy of one entry's node (tests and the browser read properties through it). */
    juce::ValueTree GetPresetNode (int collection, int category, int preset) const;

    //==============================================================================
    // Editing, message thread. Files are only ever deleted when IsDeletableUserPresetFile
    // allows it: factory files are never touched.

    /** After a preset file was written or restored: finds or makes its collection, category and
        entry and sets its properties; updates the descriptor's two flags. */
    void UpdatePresetEntry (PresetInfo& info);
    /** Deletes the preset's user file; a factory entry stays, marked deleted. False when the
        entry is not found. */
    bool DeletePreset (PresetInfo& info, bool notify);
    /** Deletes every user file of the category; factory entries stay marked, others go, and an
        emptied category node goes too. */
    bool DeleteCategory (int collection, int category);
    /** Deletes the user copy of an edited factory preset and points the entry at the factory
        file again. */
    void RestoreFactoryPreset (PresetInfo& info);
    /** Restores every edited or deleted factory preset of the collection. */
    void RestoreCollectionFromFactory (const juce::String& collectionName, bool manageScanner);
    void RestoreAllFromFactory();

    //==============================================================================
    // Favourites and recents.

    bool IsFavorite (const juce::String& presetID) const;
    /** Marks or unmarks a preset of the database; a change saves the favourites file and posts
        "pdb_update_everything". */
    void SetFavorite (const juce::String& presetID, bool favourite);
    int GetNumFavorites() const;
    /** The current database entry of the index-th favourite. */
    bool GetFavorite (int index, PresetInfo& out) const;
    /** Puts the preset first in the recents (at most 20) and saves the favourites file; a
        preset new to the list posts "pdb_update_recent" when notify is set. */
    void AddRecent (const juce::String& presetID, bool notify);
    int GetNumRecents() const;
    bool GetRecent (int index, PresetInfo& out) const;
    /** A copy of the recents list, newest first. */
    std::vector<RecentPreset> GetRecentPresets() const;

    //==============================================================================
    // Files.

    /** Reads every collection file of the user preset folder, then favourites and recents, and
        makes sure "User Presets" exists. A file that cannot be read is kept and logged. */
    void Load();
    /** Writes the collection files whose content changed since they were read or written
        (and any that is missing) and/or the favourites file, each to a temporary file renamed
        over the old one. False when a file could not be written (logged); the old file
        is then left as it was. Does nothing before Load ran: files are never replaced by what
        was never read. */
    bool Save (bool saveCollections, bool saveRecentsAndFavs);
    /** Replaces both lists by the favourites file's content, resolved against the collections;
        with mayCreate a collection named by an entry that is not found is made. The scanner
        thread reads them back without making anything. */
    void LoadFavoritesAndRecents (bool mayCreate = true);

    //==============================================================================
    // Scanner.

    /** Load, start the scanner and allow rescans. */
    void StartScanner();
    /** A running scan repeats once however often it is asked; an idle scanner starts again once
        StartScanner ran. */
    void RequestRescan();
    /** Whether a scanner run is under way or about to start. */
    bool IsScanning() const;
    bool IsRescanRequested() const;
    /** Asks the scanner to stop and waits until it has. Answers whether it was running. */
    bool StopScanner();
    /** A copy of every collection record with its own copy of the tree. */
    std::vector<PresetCollection> CopyCollections() const;
    /** Called on the scanning thread as each scan begins: tests post requests at a known point
        of a scan with it. */
    void SetScanStartHookForTests (std::function<void()> hook);
    /** Called after the favourites file was read and before its lists replace the live ones. */
    void SetFavoritesReadHookForTests (std::function<void()> hook);

    //==============================================================================
    // Zips of presets, message thread. The folder layout is judged from the first entry whose
    // name holds the dotted preset extension: a category folder above the file, or a collection
    // folder above that; a file at the top level or deeper than that is refused.

    /** Examines a user's zip without extracting it: true when it is usable, with the number of
        preset entries; otherwise error says why. */
    bool ImportUserZip (const juce::String& zipPath, juce::String& error, int& presetCount);
    /** The collection the zip's presets belong to: its collection folder, else the zip file's
        name; empty when the layout is refused. */
    juce::String GetZipCollectionName (const juce::String& zipPath);
    /** Imports a zip of presets as a collection and asks for a rescan; the scanner is stopped
        while files are written. Refused before anything is touched: a collection name that
        cannot be a folder of its own (empty, ".", ".." ...), an archive above the limits and one
        without preset entries.
        factory false: the preset entries go into the user preset folder under the collection's
        folder (a collection folder in the zip is dropped); entries that would land outside it
        (".." steps, absolute paths, links) are refused with a log line, the others still go in.
        factory true: the whole pack is extracted into a hidden sibling of the collection's
        factory folder, which replaces the installed folder only when every entry went in; a
        failure leaves the installed pack as it was.
        True only when presets were written and no entry was refused or failed. */
    bool ImportCollection (juce::ZipFile& zip, const juce::String& collectionName, bool factory,
                           const PresetArchiveLimits& limits = {});

    /** The checks of ImportUserZip and GetZipCollectionName on an open archive. */
    static bool ExamineUserZip (juce::ZipFile& zip, juce::String& error, int& presetCount);
    static juce::String ZipCollectionName (juce::ZipFile& zip, const juce::String& zipBaseName);

    /** Drops the collection's entries that point at factory files (an entry without location is
        looked for in the user tree first), and categories left empty; the next scan makes them
        anew from the factory folder. User entries keep their ids. */
    void ForgetFactoryEntries (const juce::String& collectionName);

private:
    friend class PresetScanner;

    PresetDB();

    void run() override;

    // Callers hold the lock.
    PresetCollection* CollectionAt (int index);
    const PresetCollection* CollectionAt (int index) const;
    juce::ValueTree CategoryNode (int collection, int category) const;
    int FindCollectionLocked (const juce::String& name) const;
    int FindOrCreateCollectionLocked (const juce::String& name, bool mayCreate);
    bool GetPresetInfoLocked (int collection, int category, int preset, PresetInfo& out) const;
    bool FindPresetByIDLocked (const juce::String& presetID, PresetInfo& out) const;
    juce::File GetUserPresetFolderLocked() const;
    void UpdatePresetEntryLocked (PresetInfo& info);
    void RestoreCollectionLocked (int collection);
    /** An entry by id, else by collection, category and file name; deleted factory entries
        count as missing. found tells which way it was found (0 none, 1 id, 2 names). */
    int ResolveLocked (const juce::String& presetID, const juce::String& collection, const juce::String& category,
                       const juce::String& name, bool tryNames, bool mayCreate, PresetInfo& out);
    void SortFavoritesLocked();
    juce::MemoryBlock MakeFavoritesFileLocked();
    bool InstallFactoryCollection (PresetArchive& archive, const juce::String& collectionName,
                                   const juce::String& folderName);
    bool ImportUserCollection (PresetArchive& archive, const juce::String& folderName);
    bool WriteFavoritesFile();
    /** The readable collection files directly in folder, by file name; unreadable ones are put aside. */
    std::vector<PresetCollection> ReadCollectionFiles (const juce::File& folder);
    /** Makes chosen (invalid: the default folder) the user preset folder; see SetUserPresetFolder. */
    void SwitchUserPresetFolder (const juce::File& chosen);

    static PresetDB* instance;

    // Fair: readers in a loop (browsers of several instances) never keep the message thread out.
    FairLock lock;
    mutable juce::CriticalSection fileLock;
    std::vector<PresetCollection> collections;
    juce::Array<PresetInfo> favoritePresets;
    std::vector<RecentPreset> recentPresets;
    juce::StringArray excludedCollectionFolders;
    juce::StringArray pendingScanFolders;
    juce::File userPresetFolder;   // invalid: the default folder
    bool bRescanRequested = false;
    bool bScannerStarted = false;
    bool bScanRunning = false;   // from the start of a run until it has looked at bRescanRequested for the last time
    bool bLoaded = false;
    bool bFavoritesFileHeld = false;   // a bad file that could not be put aside: never overwritten
    std::function<void()> scanStartHook, favoritesReadHook;
    int userCount = 0;

    JUCE_DECLARE_NON_COPYABLE (PresetDB)
};
