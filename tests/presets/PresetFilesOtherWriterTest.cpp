// Collection files that another process writes while this one reads the folder: its temporary
// is never read as a collection nor moved away, and its save is never lost.
#include "PresetTestFixture.h"
#include "TestPaths.h"
#include "presets/PresetDBFiles.h"

namespace
{
/** The "Pads" collection file under one id; a category more makes the newer save. */
juce::MemoryBlock PadsBytes (const juce::String& id, bool newer)
{
    // Both versions carry the same name and id, so they count as one collection. They differ in a
    // single child of the tree, which is enough to tell by the bytes which save is on disk.
    PresetCollection pads;
    pads.name = "Pads";
    pads.id = id;
    pads.presetTree = juce::ValueTree ("Collection_PresetTree");

    if (newer)
        pads.presetTree.appendChild (juce::ValueTree ("Warm"), nullptr);

    return WriteCollectionBytes (pads);
}

/** Another process replacing a file as the application does, held before its rename. */
class OtherWriter
{
public:
    OtherWriter (const juce::File& work, const juce::StringArray& arguments, const juce::MemoryBlock& bytes)
        : control (work.getChildFile ("writer-control")), source (work.getChildFile ("writer-bytes"))
    {
        // Files left in the control folder by an earlier round would mislead this one: an old
        // "written" would end the wait too soon, and an old "go" would let the writer rename at
        // once.
        control.deleteRecursively();
        started = control.createDirectory().wasOk() && source.replaceWithData (bytes.getData(), bytes.getSize());
        // The caller gives mode, target and option. For "hold", the file and "half" the command
        // becomes writer, "hold", file, source, "half", control folder: the source goes in at
        // index 3, between the target and the option.
        auto command = arguments;
        command.insert (0, TestPaths::fileWriter);
        command.insert (3, source.getFullPathName());
        command.add (control.getFullPathName());
        started = started && process.start (command, 0);
    }

    // Matters when an assertion leaves the test early and the writer is still waiting for its
    // "go". It is released first, so it can finish its rename, and kill then covers the case where
    // it does not end in time.
    ~OtherWriter()
    {
        if (started && process.isRunning())
        {
            Release();
            process.kill();
        }
    }

    /** Waits until the temporary holds what it was told to write before the rename. */
    bool WaitUntilWritten()
    {
        // The wait also stops when the process has ended, so a writer that fails early does not
        // use up the whole waiting time. The second look at the file tells the two cases apart.
        const auto written = control.getChildFile ("written");
        return started && TestSupport::PumpMessagesUntil ([&] { return written.exists() || ! process.isRunning(); })
               && written.exists();
    }

    /** Lets it finish; its exit code (0: every replacement renamed), -1 when it did not end. */
    int Release()
    {
        // The "go" file is created even if the process has already ended, where it has no effect.
        // The wait is limited to two minutes.
        control.getChildFile ("go").create();
        return started && process.waitForProcessToFinish (120000) ? (int) process.getExitCode() : -1;
    }

    bool IsRunning() { return process.isRunning(); }

private:
    juce::File control, source;
    juce::ChildProcess process;
    bool started = false;
};

// Counts instead of merely looking for the name, since a temporary read as a collection would show
// up as a second "Pads".
int CountCollections (PresetDB& db, const juce::String& name)
{
    int found = 0;

    for (int c = 0; c < db.GetNumCollections(); ++c)
        found += db.GetCollectionName (c) == name ? 1 : 0;

    return found;
}

juce::StringArray FilesPutAside (const juce::File& folder)
{
    juce::StringArray names;

    // The search covers this folder without its subfolders. Hidden files are included, as the flag
    // that would skip them is not given.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        if (file.getFileName().endsWith (".bad"))
            names.add (file.getFileName());

    return names;
}

juce::StringArray FilesPutAsideOrLeftHalfWritten (const juce::File& folder)
{
    auto names = FilesPutAside (folder);

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        if (IsReplacementTemporary (file.getFileName()))
            names.add (file.getFileName());

    return names;
}
}

TEST_F (PresetFixture, ACollectionAnotherProcessIsSavingIsNeitherReadNorMovedAway)
{
    struct Case
    {
        const char* name;
        bool halfWritten, folderSwitch;
    };

    // Two questions are combined into four cases: whether the temporary already holds the whole
    // collection or just half of it, and whether the folder is met at a start or through a switch
    // in a running database.
    const Case cases[] = {
        { "complete temporary, start", false, false },
        { "half-written temporary, start", true, false },
        { "complete temporary, folder switch", false, true },
        { "half-written temporary, folder switch", true, true },
    };

    const auto id = MakePresetDBId();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = root.getChildFile ("Shared Presets");
        folder.deleteRecursively();
        const auto file = folder.getChildFile ("Pads.presetdb");
        // The older save is in place before the writer starts, so there is a valid "Pads" to read
        // while the newer one waits in its temporary.
        ASSERT_TRUE (ReplaceFileWith (file, PadsBytes (id, false)));

        const auto saved = PadsBytes (id, true);
        OtherWriter writer (root, { "hold", file.getFullPathName(), c.halfWritten ? "half" : "whole" }, saved);
        ASSERT_TRUE (writer.WaitUntilWritten());

        if (c.folderSwitch)
        {
            NewDatabase().Load();
            ASSERT_TRUE (Db().SetUserPresetFolder (Path (folder)));
        }
        else
        {
            // For the start case the instance is deleted, so that the folder can be set before
            // Load runs. In the other case a database is already loaded when the folder changes.
            PresetDB::DeleteInstance();
            Db().SetUserPresetFolder (Path (folder), PresetDB::FolderSource::storedSetting);
            Db().Load();
        }

        // The scanner is stopped before the folder is examined, so it cannot change the files
        // between the checks.
        Db().StopScanner();
        EXPECT_EQ (CountCollections (Db(), "Pads"), 1);
        EXPECT_EQ (Db().GetCollectionFile (Db().FindCollection ("Pads")), file);
        // The writer still holds before its rename, so its temporary has to be there. A count of 2
        // would mean a file was put aside as well, and 0 that the temporary was taken from its
        // writer.
        EXPECT_EQ (FilesPutAsideOrLeftHalfWritten (folder).size(), 1) << "the writer's temporary only";

        EXPECT_EQ (writer.Release(), 0) << "the other process's rename succeeds";
        juce::MemoryBlock onDisk;
        // The bytes must be those of the newer save. If this process had written its older state
        // over the file, the comparison would fail.
        EXPECT_TRUE (file.loadFileAsData (onDisk) && onDisk == saved) << "its save is kept";
        EXPECT_TRUE (FilesPutAsideOrLeftHalfWritten (folder).isEmpty())
            << FilesPutAsideOrLeftHalfWritten (folder).joinIntoString (", ");
    }
}

TEST_F (PresetFixture, StartsRacingAnotherProcessesSavesReadOneWholeCollection)
{
    const auto id = MakePresetDBId();
    const auto file = presets.getChildFile ("Pads.presetdb");
    // The file starts with the same bytes that the writer saves. Whichever save a start meets, it
    // must find one "Pads" with this id, so any other result points to a partial read.
    ASSERT_TRUE (ReplaceFileWith (file, PadsBytes (id, true)));
    OtherWriter writer (root, { "repeat", file.getFullPathName(), "1000" }, PadsBytes (id, true));
    int starts = 0;

    // Every start while the other process saves, until it is done.
    while (writer.IsRunning())
    {
        NewDatabase().Load();
        Db().StopScanner();
        ++starts;
        ASSERT_EQ (CountCollections (Db(), "Pads"), 1) << "start " << starts;
        ASSERT_EQ (Db().GetCollectionId (Db().FindCollection ("Pads")), id);
        // Only files put aside are looked for here, because a temporary is normal while the writer
        // is at work. The wider check follows once it has ended.
        ASSERT_TRUE (FilesPutAside (presets).isEmpty()) << FilesPutAside (presets).joinIntoString (", ");
    }

    EXPECT_EQ (writer.Release(), 0) << "no save of the other process failed";
    EXPECT_TRUE (FilesPutAsideOrLeftHalfWritten (presets).isEmpty())
        << FilesPutAsideOrLeftHalfWritten (presets).joinIntoString (", ");
}

TEST_F (PresetFixture, ATemporaryGoesOnlyOnceNoWriterCanOwnIt)
{
    Db().Load();
    Db().StopScanner();
    // Three of the four removable or young names below are built on this collection's file, so it
    // has to exist before they can be tied to it.
    const auto file = Db().GetCollectionFile (Db().FindCollection ("User Presets"));
    ASSERT_NE (file, juce::File());

    struct Case
    {
        const char* name;
        bool stale, removed;
    };

    // Ours, and the hidden form earlier builds left; a young one may be another process's.
    const Case cases[] = {
        { ".User Presets.presetdb.0123456789abcdef.tmp", true, true },
        { ".User Presets_temp1a2b3c4d.presetdb", true, true },
        { ".User Presets.presetdb.fedcba9876543210.tmp", false, false },
        { ".User Presets_tempffff.presetdb", false, false },
        { ".Other.presetdb.0123456789abcdef.tmp", true, false },
    };

    // Twice the limit, so the files are clearly past it even if the file system rounds their
    // times.
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (staleTemporaryMs * 2);

    for (const auto& c : cases)
    {
        const auto temporary = presets.getChildFile (c.name);
        // The content is cut off. If a start took one of these for a collection, it would fail to
        // read it and put it aside, which the checks below would notice.
        ASSERT_TRUE (temporary.replaceWithText ("<half a coll"));

        if (c.stale)
        {
            ASSERT_TRUE (temporary.setLastModificationTime (longAgo));
        }
    }

    // A start reads none of them as a collection and moves none away.
    NewDatabase().Load();
    Db().StopScanner();
    // Only "User Presets" may be found; each temporary read by mistake could add to the count.
    EXPECT_EQ (Db().GetNumCollections(), 1);

    for (const auto& c : cases)
        EXPECT_TRUE (presets.getChildFile (c.name).existsAsFile()) << c.name;

    // The next write of the file removes what no writer owns.
    Enter (UserPreset ("User Presets", "Warm", "New"), "User Presets", "Warm");
    ASSERT_TRUE (Db().Save (true, false));

    // The two old temporaries of "User Presets" are gone. The young ones stay because a writer may
    // still need them, and the one of "Other" stays despite its age because that file was not
    // written.
    for (const auto& c : cases)
        EXPECT_EQ (presets.getChildFile (c.name).existsAsFile(), ! c.removed) << c.name;

    EXPECT_TRUE (log->Contains ("left by a write that never ended"));
}
