// The preset scanner: which files it reads, what it keeps, what a stop leaves, files it cannot
// read, and the scanner thread beside the message thread.
#include "PresetTestFixture.h"

#include <sys/stat.h>
#include <atomic>
#include <map>
#include <thread>
#include <unistd.h>

#include "presets/PresetDBFiles.h"
#include "presets/PresetFileReader.h"
#include "presets/PresetPaths.h"
#include "presets/PresetScanner.h"

namespace
{
/** A fixed file time, so that stored and file times are chosen, not met by chance. */
const juce::int64 fileTime = 1704110400000;   // 2024-01-01 12:00:00 UTC

class PresetScanning : public PresetFixture
{
protected:
    /** One scanner run on this thread; the number of preset files it opened. */
    juce::int64 Scan (PresetScanner::StopCheck stop = [] { return false; })
    {
        const auto before = GetPresetFilesOpened();
        PresetScanner (Db(), std::move (stop)).Run();
        return GetPresetFilesOpened() - before;
    }

    /** A copy of the entry, invalid when there is none. */
    juce::ValueTree Entry (const juce::String& collection, const juce::String& category, const juce::String& name)
    {
        const int c = Db().FindCollection (collection);

        for (int cat = 0; cat < Db().GetNumCategories (c); ++cat)
            if (Db().GetCategoryName (c, cat) == category)
                return Db().GetPresetNode (c, cat, Db().FindPresetIndexByName (c, cat, name));

        return {};
    }

    /** A collection file holding the tree, as an earlier run would have left it. */
    juce::File WriteCollectionFile (const juce::String& name, const juce::ValueTree& presetTree)
    {
        PresetCollection record;
        record.name = name;
        record.id = MakePresetDBId();
        record.presetTree = presetTree;
        const auto file = presets.getChildFile (name + PresetDB::collectionFileExtension);
        EXPECT_TRUE (ReplaceFileWith (file, WriteCollectionBytes (record)));
        return file;
    }

    static juce::File AtTime (const juce::File& file, juce::int64 time = fileTime)
    {
        EXPECT_TRUE (file.setLastModificationTime (juce::Time (time)));
        return file;
    }
};
}

//==============================================================================
// Each row is one preset "P" in category "Cat" of a collection of its own: where its file lies,
// the entry an earlier run stored (with the stored time relative to the file's), and whether
// the scan reads the file (the entry's display name becomes the file's) and what it then holds.
TEST_F (PresetScanning, DecisionTableOfScanKindEntryAndFileTime)
{
    enum class Files { factory, user, both };
    enum class Stored { none, userEntry, factoryEntry, deletedFactoryEntry };
    enum class At { userFile, factoryFile, elsewhere };

    struct Case
    {
        const char* what;
        Files files;
        Stored stored;
        At at;
        int storedMinusFileSeconds;
        bool withDate;
        bool read;
        At locationAfter;
        bool factoryAfter, deletedAfter;
    };

    const Case cases[] = {
        { "new factory file", Files::factory, Stored::none, At::factoryFile, 0, true, true, At::factoryFile, true, false },
        { "new user file", Files::user, Stored::none, At::userFile, 0, true, true, At::userFile, false, false },
        { "factory file unchanged", Files::factory, Stored::factoryEntry, At::factoryFile, 0, true, false, At::factoryFile, true, false },
        { "factory file older than stored", Files::factory, Stored::factoryEntry, At::factoryFile, 3600, true, true, At::factoryFile, true, false },
        { "factory file newer than stored", Files::factory, Stored::factoryEntry, At::factoryFile, -3600, true, true, At::factoryFile, true, false },
        { "deleted factory preset, newer file", Files::factory, Stored::deletedFactoryEntry, At::factoryFile, -3600, true, false, At::factoryFile, true, true },
        { "user file unchanged", Files::user, Stored::userEntry, At::userFile, 0, true, false, At::userFile, false, false },
        { "user file older than stored", Files::user, Stored::userEntry, At::userFile, 3600, true, true, At::userFile, false, false },
        { "user file newer than stored", Files::user, Stored::userEntry, At::userFile, -3600, true, true, At::userFile, false, false },
        { "user entry without a date", Files::user, Stored::userEntry, At::userFile, 0, false, true, At::userFile, false, false },
        { "user entry naming another file", Files::user, Stored::userEntry, At::elsewhere, 0, true, true, At::userFile, false, false },
        { "user file over a factory entry", Files::both, Stored::factoryEntry, At::factoryFile, 0, true, true, At::userFile, false, false },
        { "edited factory preset unchanged", Files::both, Stored::userEntry, At::userFile, 0, true, false, At::userFile, false, false },
        { "user file over a deleted factory preset", Files::both, Stored::deletedFactoryEntry, At::factoryFile, 0, true, true, At::userFile, false, false },
    };

    Db().Load();
    int expectedReads = 0;
    const auto caseName = [] (size_t i) { return "Case" + juce::String (i + 1).paddedLeft ('0', 2); };
    const auto idOf = [] (size_t i) { return juce::String::repeatedString ("0", 30) + juce::String (i + 1).paddedLeft ('0', 2); };

    const auto paths = [&] (size_t i)
    {
        const auto relative = caseName (i) + "/Cat/P" + presetFileExtension;
        return std::map<At, juce::File> { { At::userFile, presets.getChildFile (relative) },
                                          { At::factoryFile, factory.getChildFile (relative) },
                                          { At::elsewhere, root.getChildFile ("Elsewhere/" + relative) } };
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        auto files = paths (i);

        if (c.files != Files::user)
            AtTime (WritePreset (files[At::factoryFile], "read"));

        if (c.files != Files::factory)
            AtTime (WritePreset (files[At::userFile], "read"));

        expectedReads += c.read ? 1 : 0;
        juce::ValueTree category ("Cat");

        if (c.stored != Stored::none)
        {
            juce::ValueTree entry ("P");
            entry.setProperty ("id", idOf (i), nullptr);
            entry.setProperty ("presetType", 0, nullptr);
            entry.setProperty ("optionalKeywords", "", nullptr);
            entry.setProperty ("displayName", "stored", nullptr);
            entry.setProperty ("preset_File_Version", 1, nullptr);
            entry.setProperty ("location", Path (files[c.at]), nullptr);

            if (c.withDate)
                entry.setProperty ("file_date", juce::Time (fileTime + c.storedMinusFileSeconds * 1000).toISO8601 (false), nullptr);

            entry.setProperty ("isfactorypreset", c.stored != Stored::userEntry, nullptr);

            if (c.stored == Stored::deletedFactoryEntry)
                entry.setProperty ("bFakeDeleted", true, nullptr);

            category.appendChild (entry, nullptr);
        }

        juce::ValueTree tree ("Collection_PresetTree");
        tree.appendChild (category, nullptr);
        WriteCollectionFile (caseName (i), tree);
    }

    NewDatabase().Load();
    EXPECT_EQ (Scan(), expectedReads);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto entry = Entry (caseName (i), "Cat", "P");
        ASSERT_TRUE (entry.isValid()) << c.what;
        EXPECT_EQ (entry["displayName"].toString(), c.read ? "read" : "stored") << c.what;

        if (c.stored != Stored::none)
            EXPECT_EQ (entry["id"].toString(), idOf (i)) << c.what;
        else
            EXPECT_EQ (entry["id"].toString().length(), 32) << c.what;

        EXPECT_EQ (entry["location"].toString(), Path (paths (i)[c.locationAfter])) << c.what;
        EXPECT_EQ ((bool) entry["isfactorypreset"], c.factoryAfter) << c.what;
        EXPECT_EQ ((bool) entry.getProperty ("bFakeDeleted", false), c.deletedAfter) << c.what;

        if (c.read)
            EXPECT_EQ (juce::Time::fromISO8601 (entry["file_date"].toString()).toMilliseconds(), fileTime) << c.what;
    }
}

//==============================================================================
TEST_F (PresetScanning, AnUnchangedLibraryIsRescannedWithoutOpeningAPresetOrWritingACollection)
{
    for (const auto* name : { "A", "B", "C" })
    {
        FactoryPreset ("Pads", "Warm", name);
        FactoryPreset ("Pads", "Cold", name);
        UserPreset ("Mine", "Bass", name);
    }

    UserPreset ("Pads", "Warm", "B");   // an edited factory preset
    Db().Load();
    EXPECT_EQ (Scan(), 10);
    const auto pads = Db().GetCollectionFile (Db().FindCollection ("Pads"));
    ASSERT_TRUE (pads.existsAsFile());
    const auto editedId = Entry ("Pads", "Warm", "B")["id"].toString();

    EXPECT_EQ (Scan(), 0) << "the same database";

    // A collection file is written only when its content changed.
    AtTime (pads);
    NewDatabase().Load();
    EXPECT_EQ (Scan(), 0) << "a new process on the collection files";
    EXPECT_EQ (pads.getLastModificationTime().toMilliseconds(), fileTime);
    EXPECT_EQ (Entry ("Pads", "Warm", "B")["id"].toString(), editedId);
    EXPECT_FALSE ((bool) Entry ("Pads", "Warm", "B")["isfactorypreset"]);
    EXPECT_EQ (Db().GetNumPresetsInCollection (Db().FindCollection ("Pads")), 6);

    // A preset saved again is read again, keeps its id and goes to the end of its category.
    const auto resaved = AtTime (UserPreset ("Mine", "Bass", "A"), fileTime + 5000);
    const auto id = Entry ("Mine", "Bass", "A")["id"].toString();
    EXPECT_EQ (Scan(), 1);
    const int mine = Db().FindCollection ("Mine");
    EXPECT_EQ (Db().FindPresetIndexByName (mine, 0, "A"), 2);
    EXPECT_EQ (Entry ("Mine", "Bass", "A")["id"].toString(), id);
    EXPECT_EQ (pads.getLastModificationTime().toMilliseconds(), fileTime) << "unchanged: not rewritten";
}

TEST_F (PresetScanning, FullScanFollowsTheFolders)
{
    FactoryPreset ("Pads", "Warm", "Kept");
    const auto factoryGone = FactoryPreset ("Pads", "Warm", "FactoryGone");
    const auto userGone = UserPreset ("Mine", "Bass", "UserGone");
    UserPreset ("Mine", "Bass", "Stays");
    WritePreset (presets.getChildFile ("Mine/Bass/Deeper/Ignored.velmarpreset"));
    FactoryPreset (PresetDB::moduleCollection, "Cat", "Never");
    const auto nameless = WritePreset (presets.getChildFile ("Mine/Empty/Named.velmarpreset"), {});
    {
        // A name that is there but empty stays empty.
        juce::ValueTree tree ("main");
        tree.setProperty ("presetName", "", nullptr);
        tree.appendChild (juce::ValueTree ("pd"), nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        ASSERT_TRUE (ReplaceFileWith (nameless, out.getMemoryBlock()));
    }
    UserPreset ("Vanishing", "Cat", "V");

    Db().Load();
    Scan();
    ASSERT_GE (Db().FindCollection ("Vanishing"), 0);
    const auto vanishingFile = Db().GetCollectionFile (Db().FindCollection ("Vanishing"));
    ASSERT_TRUE (vanishingFile.existsAsFile());

    EXPECT_LT (Db().FindCollection (PresetDB::moduleCollection), 0);
    EXPECT_FALSE (Entry ("Mine", "Bass", "Ignored").isValid());
    EXPECT_TRUE (Entry ("Mine", "Empty", "Named").isValid());
    EXPECT_EQ (Entry ("Mine", "Empty", "Named")["displayName"].toString(), "");

    ASSERT_TRUE (factoryGone.deleteFile());
    ASSERT_TRUE (userGone.deleteFile());
    ASSERT_TRUE (presets.getChildFile ("Vanishing").deleteRecursively());
    EXPECT_EQ (Scan(), 0);

    EXPECT_TRUE (Entry ("Pads", "Warm", "FactoryGone").isValid()) << "factory entries stay";
    EXPECT_FALSE (Entry ("Mine", "Bass", "UserGone").isValid());
    EXPECT_TRUE (Entry ("Mine", "Bass", "Stays").isValid());
    EXPECT_LT (Db().FindCollection ("Vanishing"), 0);
    EXPECT_FALSE (vanishingFile.existsAsFile());
    EXPECT_GE (Db().FindCollection (PresetDB::userPresetsCollection), 0);
}

//==============================================================================
TEST_F (PresetScanning, AStopDuringTheFactoryPassRemovesNothing)
{
    for (const auto* name : { "A", "B", "C" })
        FactoryPreset ("Pads", "Warm", name);

    const auto userFile = UserPreset ("Mine", "Bass", "Gone");
    UserPreset ("Vanishing", "Cat", "V");
    Db().Load();
    Scan();

    ASSERT_TRUE (userFile.deleteFile());
    ASSERT_TRUE (presets.getChildFile ("Vanishing").deleteRecursively());
    const auto vanishingFile = Db().GetCollectionFile (Db().FindCollection ("Vanishing"));
    ASSERT_TRUE (vanishingFile.existsAsFile());

    // Re-read the factory files and stop after the first one.
    for (const auto* name : { "A", "B", "C" })
        AtTime (factory.getChildFile ("Pads/Warm").getChildFile (juce::String (name) + presetFileExtension));

    const auto base = GetPresetFilesOpened();
    EXPECT_EQ (Scan ([&] { return GetPresetFilesOpened() > base; }), 1);

    EXPECT_GE (Db().FindCollection ("Vanishing"), 0);
    EXPECT_TRUE (vanishingFile.existsAsFile());
    EXPECT_TRUE (Entry ("Mine", "Bass", "Gone").isValid()) << "the user pass did not run";
    EXPECT_EQ (Db().GetNumPresetsInCollection (Db().FindCollection ("Pads")), 3);

    // The same scan not stopped removes both.
    EXPECT_EQ (Scan(), 2);
    EXPECT_LT (Db().FindCollection ("Vanishing"), 0);
    EXPECT_FALSE (vanishingFile.existsAsFile());
    EXPECT_FALSE (Entry ("Mine", "Bass", "Gone").isValid());
}

//==============================================================================
// Saves that come while a collection is scanned (here from the scan's own stop checks: before
// the collection, before its category and before its file) are not overwritten by the tree the
// scan made: it scans again from the edited tree, and every saved entry keeps its id.
TEST_F (PresetScanning, EntriesSavedDuringAScanAreKept)
{
    UserPreset ("Mine", "Bass", "A");
    Db().Load();
    Scan();

    juce::StringArray ids;
    Scan ([&]
    {
        if (ids.size() < 3)
            ids.add (Enter (UserPreset ("Mine", "Saved", "S" + juce::String (ids.size())), "Mine", "Saved").presetID);

        return false;
    });

    ASSERT_EQ (ids.size(), 3);

    for (const auto& id : ids)
    {
        PresetInfo found;
        EXPECT_TRUE (Db().FindPresetByID (id, found)) << id;
    }

    EXPECT_EQ (Db().GetNumPresetsInCollection (Db().FindCollection ("Mine")), 4);
}

//==============================================================================
TEST_F (PresetScanning, FilesThatCannotBeReadAreSkippedAndKept)
{
    const auto valid = UserPreset ("Mine", "Bass", "Valid");
    juce::MemoryBlock whole;
    ASSERT_TRUE (valid.loadFileAsData (whole));

    const auto category = presets.getChildFile ("Mine/Bass");
    const auto halfWritten = category.getChildFile (juce::String ("Half") + presetFileExtension);
    const auto empty = category.getChildFile (juce::String ("Empty") + presetFileExtension);
    const auto noPreset = category.getChildFile (juce::String ("Text") + presetFileExtension);
    ASSERT_TRUE (ReplaceFileWith (halfWritten, juce::MemoryBlock (whole.getData(), whole.getSize() / 2)));
    ASSERT_TRUE (ReplaceFileWith (empty, {}));
    ASSERT_TRUE (noPreset.replaceWithText ("not a preset"));

    // As root every file can be read; otherwise one that cannot be opened is a case too.
    const auto locked = UserPreset ("Mine", "Bass", "Locked");
    const bool canLock = geteuid() != 0 && locked.setReadOnly (true) && ::chmod (Path (locked).toRawUTF8(), 0) == 0;

    Db().Load();
    Scan();

    EXPECT_TRUE (Entry ("Mine", "Bass", "Valid").isValid());

    for (const auto& file : { halfWritten, empty, noPreset })
    {
        EXPECT_FALSE (Entry ("Mine", "Bass", file.getFileNameWithoutExtension()).isValid()) << Path (file);
        EXPECT_TRUE (file.existsAsFile()) << Path (file);
        EXPECT_TRUE (log->Contains ("Corrupted preset. Skipping Filename =  " + Path (file))) << Path (file);
    }

    EXPECT_EQ (halfWritten.getSize(), (juce::int64) whole.getSize() / 2);

    if (canLock)
    {
        EXPECT_FALSE (Entry ("Mine", "Bass", "Locked").isValid());
        EXPECT_TRUE (locked.existsAsFile());
        ::chmod (Path (locked).toRawUTF8(), 0644);
    }

    // A listed preset caught while it is written keeps its entry, and is read once it is whole.
    const auto id = Entry ("Mine", "Bass", "Valid")["id"].toString();
    ASSERT_TRUE (ReplaceFileWith (valid, juce::MemoryBlock (whole.getData(), whole.getSize() / 2)));
    AtTime (valid, fileTime);
    EXPECT_EQ (Scan(), canLock ? 5 : 4) << "the unreadable files are tried again, and the half-written one";
    EXPECT_EQ (Entry ("Mine", "Bass", "Valid")["id"].toString(), id);
    EXPECT_EQ (Entry ("Mine", "Bass", "Valid")["displayName"].toString(), "Valid");
    EXPECT_TRUE (valid.existsAsFile());

    AtTime (WritePreset (valid, "Whole again"), fileTime + 1000);
    Scan();
    EXPECT_EQ (Entry ("Mine", "Bass", "Valid")["displayName"].toString(), "Whole again");
    EXPECT_EQ (Entry ("Mine", "Bass", "Valid")["id"].toString(), id);
}

//==============================================================================
TEST_F (PresetScanning, AnImportedFolderIsScannedAloneAndThenLeavesTheQueue)
{
    UserPreset ("Vanishing", "Cat", "V");
    Db().Load();
    Scan();
    ASSERT_TRUE (presets.getChildFile ("Vanishing").deleteRecursively());

    juce::MemoryBlock preset;
    ASSERT_TRUE (WritePreset (root.getChildFile ("source.velmarpreset"), "Imported one").loadFileAsData (preset));
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (preset, true), 0, "Imported/Keys/One.velmarpreset", juce::Time (fileTime));
    juce::MemoryOutputStream zipBytes;
    builder.writeToStream (zipBytes, nullptr);
    juce::MemoryInputStream zipStream (zipBytes.getData(), zipBytes.getDataSize(), false);
    juce::ZipFile zip (zipStream);
    ASSERT_TRUE (Db().ImportCollection (zip, "Imported", false));

    EXPECT_EQ (Scan(), 1);
    EXPECT_EQ (Entry ("Imported", "Keys", "One")["displayName"].toString(), "Imported one");
    EXPECT_GE (Db().FindCollection ("Vanishing"), 0) << "a targeted scan removes no collection";

    // The queue is empty now: the next scan is a full one.
    EXPECT_EQ (Scan(), 0);
    EXPECT_LT (Db().FindCollection ("Vanishing"), 0);
}

TEST_F (PresetScanning, ReadingFavouritesBackAfterAScanMakesNoCollection)
{
    UserPreset ("Mine", "Bass", "A");
    Db().Load();

    juce::ValueTree stuff ("Stuff"), favorites ("Favorites");
    favorites.appendChild (juce::ValueTree ("f0", { { "id", MakePresetDBId() }, { "name", "X" }, { "category", "Cat" },
                                                    { "collection", "Ghost" } }),
                           nullptr);
    stuff.appendChild (favorites, nullptr);
    ASSERT_TRUE (ReplaceFileWith (presets.getChildFile (PresetDB::favoritesFileName), WriteFavoritesBytes (stuff)));

    Scan();
    EXPECT_LT (Db().FindCollection ("Ghost"), 0);
    EXPECT_FALSE (presets.getChildFile ("Ghost").exists());
    EXPECT_TRUE (Entry ("Mine", "Bass", "A").isValid());
}

//==============================================================================
// The scanner thread rescans again and again while the message thread reads, saves presets,
// edits entries, adds recents and writes the files: the one database lock keeps them apart.
class PresetScannerThreads : public PresetScanning {};

TEST_F (PresetScannerThreads, ScansRunBesideReadersAndSaves)
{
    for (int i = 0; i < 20; ++i)
    {
        FactoryPreset ("Pads", "Warm", "F" + juce::String (i));
        UserPreset ("Mine", "Bass", "U" + juce::String (i));
    }

    Db().StartScanner();
    juce::StringArray savedIds;

    for (int i = 0; i < 100; ++i)
    {
        Db().RequestRescan();

        // A save: the file first, then its entry.
        const auto file = UserPreset ("Mine", "Saved", "S" + juce::String (i));
        auto info = Enter (file, "Mine", "Saved");
        savedIds.add (info.presetID);
        PresetInfo found;
        EXPECT_TRUE (Db().FindPresetByID (info.presetID, found)) << i;

        for (int c = 0; c < Db().GetNumCollections(); ++c)
            for (int cat = 0; cat < Db().GetNumCategories (c); ++cat)
                Db().GetPresetInfo (c, cat, 0, found);

        Db().AddRecent (info.presetID, false);
        Db().Save (true, true);

        if (i % 10 == 0)
            FactoryPreset ("Pads", "Warm", "F0");   // a new time: read again
    }

    Db().StopScanner();
    ASSERT_FALSE (Db().IsScanning());

    // Nothing saved during the scans was lost or made anew (a new id would lose favourites and
    // recents), and one more scan finds them all.
    Db().RequestRescan();
    Db().waitForThreadToExit (-1);
    const int mine = Db().FindCollection ("Mine");
    ASSERT_GE (mine, 0);
    EXPECT_EQ (Db().GetNumPresetsInCollection (mine), 120);
    EXPECT_EQ (Db().GetNumPresetsInCollection (Db().FindCollection ("Pads")), 20);

    for (const auto& id : savedIds)
    {
        PresetInfo found;
        EXPECT_TRUE (Db().FindPresetByID (id, found)) << id;
    }
}

// Requests that come while a scan runs are kept as one: the run scans once more, whatever their
// number. Each row posts the given number of requests at the start of the run's scans, in turn.
TEST_F (PresetScannerThreads, RequestsDuringAScanGiveOneMoreScan)
{
    struct Case
    {
        const char* what;
        std::vector<int> requestsPerScan;
        int scans;
    };

    const Case cases[] = {
        { "no request", { 0 }, 1 },
        { "one request", { 1, 0 }, 2 },
        { "two requests during one scan give one more scan", { 2, 0 }, 2 },
        { "five requests", { 5, 0 }, 2 },
        { "requests during the scan they caused give one more again", { 2, 3, 0 }, 3 },
    };

    FactoryPreset ("Pads", "Warm", "A");
    UserPreset ("Mine", "Bass", "B");
    Db().StartScanner();
    Db().waitForThreadToExit (-1);

    for (const auto& c : cases)
    {
        // Only the scanner thread touches the count until it has ended.
        int scans = 0;
        Db().SetScanStartHookForTests ([&]
        {
            const auto index = (size_t) scans++;

            for (int r = 0; r < (index < c.requestsPerScan.size() ? c.requestsPerScan[index] : 0); ++r)
                Db().RequestRescan();

            // Requests that are never used up would scan on and on.
            if (scans > 10)
                Db().signalThreadShouldExit();
        });

        ASSERT_FALSE (Db().IsScanning()) << c.what;
        Db().RequestRescan();   // idle: a new run
        Db().waitForThreadToExit (-1);

        EXPECT_EQ (scans, c.scans) << c.what;
        EXPECT_FALSE (Db().IsScanning()) << c.what;
        EXPECT_FALSE (Db().IsRescanRequested()) << c.what;
    }

    Db().SetScanStartHookForTests (nullptr);
    EXPECT_EQ (Db().GetNumPresetsInCollection (Db().FindCollection ("Pads")), 1);
    EXPECT_EQ (Db().GetNumPresetsInCollection (Db().FindCollection ("Mine")), 1);
}

TEST_F (PresetScannerThreads, AFavouriteAndARecentAddedWhileTheScannerRereadsTheirFileStay)
{
    UserPreset ("Mine", "Bass", "A");
    Db().Load();
    auto info = Enter (UserPreset ("Mine", "Bass", "B"), "Mine", "Bass");
    Db().waitForThreadToExit (-1);
    ASSERT_TRUE (Db().Save (true, true));
    ASSERT_TRUE (presets.getChildFile (PresetDB::favoritesFileName).existsAsFile());

    // Between the scanner's read of the favourites file and its use, a host thread adds a
    // favourite and a recent; the scanner goes on after the writer ended or 300 ms passed.
    std::thread writer;
    std::atomic<bool> written { false };
    Db().SetFavoritesReadHookForTests ([&]
    {
        if (writer.joinable())
            return;

        writer = std::thread ([&]
        {
            Db().SetFavorite (info.presetID, true);
            Db().AddRecent (info.presetID, false);
            written = true;
        });

        for (int i = 0; i < 30 && ! written; ++i)
            juce::Thread::sleep (10);
    });

    // The scanner's reread at the end of its run, on a thread of its own.
    std::thread scanner ([this] { Db().LoadFavoritesAndRecents (false); });
    scanner.join();
    ASSERT_TRUE (writer.joinable());
    writer.join();
    Db().SetFavoritesReadHookForTests ({});

    EXPECT_TRUE (Db().IsFavorite (info.presetID));
    ASSERT_GE (Db().GetNumRecents(), 1);
    EXPECT_EQ (Db().GetRecentPresets().front().presetID, info.presetID);
}
