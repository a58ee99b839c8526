#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <unordered_map>

class PresetDB;

/** One run of the "Preset Scanner" thread of PresetDB: brings the collection trees in step with
    the factory and user preset folders, removes collections whose folders are gone, announces
    each finished scan with "pdb_update_everything", writes the changed collection files and
    reads favourites and recents back.

    A preset file is opened only when its entry is made or re-made: an entry is kept while it
    names this very file and its stored "file_date" equals the file's time (times have whole
    seconds here, so a differing time, older or newer, means the file changed). A file that
    cannot be read, or does not hold a preset, is logged and skipped, never deleted: it may be
    written just now, or come from another version; an entry it had stays as it was.

    Threads: runs on the scanner thread (tests run it on their own). It never holds the database
    lock while it lists folders or reads files: per collection it copies the tree under the
    lock, scans into the copy, and swaps the result in under the lock when the tree was not
    changed meanwhile; otherwise it scans again from the new tree, files read in this run being
    taken from memory. The stop check is asked before each collection, category and file; a
    stopped scan swaps in what it made, prunes nothing and removes no collection. */
class PresetScanner
{
public:
    using StopCheck = std::function<bool()>;

    PresetScanner (PresetDB& database, StopCheck shouldStop);

    /** Scans, again while rescans were asked for, then saves the collection files and reloads
        favourites and recents (also after a stop). */
    void Run();

    /** One scan: the folders queued by an import when there are any, else everything. False
        when it was stopped. */
    bool ScanAll();

private:
    enum class Pass { factory, user };

    bool ScanTargeted();
    bool ScanFull();
    /** Lists the collection folders below root and scans each; adds the names it found. */
    bool ScanPass (const juce::File& root, Pass pass, juce::StringArray& seenNames);
    /** Scans one collection folder into the collection of that folder name; false when stopped. */
    bool ScanCollection (const juce::File& folder, const juce::String& folderName, Pass pass);
    /** Scans into tree; false when stopped (the tree then holds what was done). */
    bool ScanCollectionInto (const juce::File& folder, juce::ValueTree& tree, Pass pass);
    /** One regular preset file; name is its file name without the extension, fileTime its
        modification time as the listing read it. */
    class EntryIndex;
    void ScanFile (const juce::File& file, const juce::String& name, juce::int64 fileTime, juce::ValueTree& category,
                   EntryIndex& entries, Pass pass);
    /** The entry made from the file's content, from memory when read in this run; invalid when
        the file cannot be read or holds no preset (logged). Its id is still empty. */
    juce::ValueTree MakeEntry (const juce::File& file, const juce::String& name, juce::int64 fileTime, Pass pass);
    /** "file_date" of a file time; files of one library mostly share a few times. */
    const juce::String& DateText (juce::int64 fileTime);
    void PruneUserEntries (juce::ValueTree& tree) const;
    void RemoveVanishedCollections (const juce::StringArray& seenNames);

    PresetDB& db;
    StopCheck shouldStop;
    juce::File userFolder, factoryFolder;

    /** What an entry takes from a preset file's content. */
    struct ReadEntry
    {
        juce::int64 fileTime = 0;
        int presetType = 0, version = 0;
        juce::String keywords, displayName;
    };

    std::unordered_map<juce::String, ReadEntry> readThisRun;   // by full path
    std::unordered_map<juce::int64, juce::String> dateTexts;

    JUCE_DECLARE_NON_COPYABLE (PresetScanner)
};
