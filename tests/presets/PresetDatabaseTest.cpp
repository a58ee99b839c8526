// The preset database: paths, the user folder, collection files, editing, saving and its users.
#include "PresetTestFixture.h"

#include <functional>
#include <unistd.h>

#include "core/KxPrefs.h"
#include "presets/PresetDBFiles.h"
#include "presets/PresetPaths.h"

//==============================================================================
TEST_F (PresetFixture, PathRulesTellTheTreesApartAndMirrorThem)
{
    // The first two files share the steps Pads/Warm/A under different roots, which is the whole
    // link between a factory preset and its user copy. "Mine" has no partner in the factory tree.
    const auto factoryFile = FactoryPreset ("Pads", "Warm", "A");
    const auto editedCopy = UserPreset ("Pads", "Warm", "A");
    const auto plainUser = UserPreset ("Pads", "Warm", "Mine");
    const auto elsewhere = WritePreset (root.getChildFile ("Drive/Factory Presets/Pads/Warm/A.velmarpreset"));
    // Named B and not A so that it remains a file of its own on a volume that ignores letter case,
    // where both "Drive" folders would be one.
    const auto otherCase = WritePreset (root.getChildFile ("Drive/factory presets/Pads/Warm/B.velmarpreset"));

    // An empty factoryPathFor means that no factory file matches the path.
    struct Case { const char* what; juce::String path; bool factoryPath; juce::String factoryPathFor; bool edited; };
    // A path counts as edited when it has a factory file but is not itself a factory path. The
    // user copy of A maps to the factory A and is edited; "Mine" maps to nothing; the copy under
    // "Drive/Factory Presets" counts as factory by its folder name, yet maps to the file in the
    // real factory tree.
    const Case cases[] = {
        { "factory file", Path (factoryFile), true, Path (factoryFile), false },
        { "user copy of a factory file", Path (editedCopy), false, Path (factoryFile), true },
        { "user preset", Path (plainUser), false, {}, false },
        { "a copy of a factory tree elsewhere", Path (elsewhere), true, Path (factoryFile), false },
        { "root named in other letter case", Path (otherCase), false, {}, false },
        { "too few steps", "/A.velmarpreset", false, {}, false },
        { "a climbing step", Path (presets) + "/Pads/../Warm/A.velmarpreset", false, {}, false },
        { "relative", "Pads/Warm/A.velmarpreset", false, {}, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (IsFactoryPresetPath (c.path), c.factoryPath) << c.what;
        EXPECT_EQ (GetFactoryPathForPreset (c.path), c.factoryPathFor) << c.what;
        EXPECT_EQ (HasFactoryCounterpart (c.path), c.factoryPathFor.isNotEmpty()) << c.what;
        EXPECT_EQ (IsEditedFactoryPresetPath (c.path), c.edited) << c.what;
    }

    // Writes A again at the same path only to get the file and delete it. What was an edited copy
    // a moment ago now has no counterpart, because the answer depends on what is on disk.
    FactoryPreset ("Pads", "Warm", "A").deleteFile();
    EXPECT_FALSE (HasFactoryCounterpart (Path (editedCopy))) << "without the pack the copy is a user preset";
    // This direction works on the path alone: the factory file was deleted just above and its user
    // path is still given.
    EXPECT_EQ (Db().GetUserPathForFactoryPreset (Path (factoryFile)), Path (editedCopy));
    EXPECT_TRUE (Db().IsFactoryCollection ("Pads"));
    EXPECT_FALSE (Db().IsFactoryCollection (".."));
}

TEST_F (PresetFixture, TheUserFolderRefusesTheFactoryTree)
{
    // The folder in use before each case. A refused path must leave it in place, so it is also the
    // expected folder of every refusal.
    const auto mine = root.getChildFile ("Mine");
    mine.createDirectory();
    // Has to exist, so that the row inside the factory folder is refused for its place and not
    // treated as a missing folder.
    factory.getChildFile ("Pads").createDirectory();
    const auto linkToFactory = root.getChildFile ("link-to-factory");
    ASSERT_TRUE (factory.createSymbolicLink (linkToFactory, true));

    // A null logLine means that no refusal may be logged, which holds for the accepted paths and
    // also for the empty one, refused without a word.
    struct Case { const char* what; juce::String path; bool accepted; juce::File folderAfter; const char* logLine; };
    // The factory folder is given in four spellings: plain, with a trailing separator, through
    // ".." and through a link. All must be refused, so comparing the text of the paths is not
    // enough. A missing folder is accepted, but the default folder is then used: "missing" returns
    // true and leaves presets in use.
    const Case cases[] = {
        { "empty", "", false, mine, nullptr },
        { "the factory folder", Path (factory), false, mine, "Error: Cannot set user preset path to the factory preset folder!" },
        { "the factory folder with a trailing separator", Path (factory) + "/", false, mine,
          "Error: Cannot set user preset path to the factory preset folder!" },
        { "inside the factory folder", Path (factory.getChildFile ("Pads")), false, mine,
          "Error: Cannot set user preset folder to be inside of the factory preset folder!" },
        { "a climbing path to the factory folder", Path (presets) + "/../Factory Presets", false, mine,
          "Error: Cannot set user preset path to the factory preset folder!" },
        { "a link to the factory folder", Path (linkToFactory), false, mine,
          "Error: Cannot set user preset path to the factory preset folder!" },
        { "a folder that is missing", Path (root.getChildFile ("missing")), true, presets, nullptr },
        { "a folder that exists", Path (mine), true, mine, nullptr },
    };

    for (const auto& c : cases)
    {
        // Sets the starting folder anew for each case, so an accepted path does not carry over
        // into the next row.
        ASSERT_TRUE (Db().SetUserPresetFolder (Path (mine)));
        // The old logger goes before the new one is made. A plain assignment would construct the
        // new one first and destroy the old one after it.
        log.reset();
        log = std::make_unique<TestSupport::CapturingLogger>();

        EXPECT_EQ (Db().SetUserPresetFolder (c.path), c.accepted) << c.what;
        EXPECT_EQ (Db().GetUserPresetFolder(), c.folderAfter) << c.what;
        EXPECT_EQ (KxPrefs::GetInstance()->GetUserPresetFolder(), Path (c.folderAfter)) << c.what << ": the setting holds the folder in use";

        if (c.logLine != nullptr)
        {
            EXPECT_TRUE (log->Contains (c.logLine)) << c.what;
        }
        else
        {
            EXPECT_FALSE (log->Contains ("Error: Cannot set user preset")) << c.what;
        }
    }

    // The folder read from the settings at start-up is kept there when it is missing now.
    KxPrefs::GetInstance()->SetUserPresetFolder (Path (root.getChildFile ("unplugged")));
    // The source decides what happens to the setting. A missing folder chosen by the user is
    // replaced in the settings by the folder in use, as in the table; one read from the settings
    // stays written there while the default is used, so it can be found again at a later start.
    ASSERT_TRUE (Db().SetUserPresetFolder (Path (root.getChildFile ("unplugged")), PresetDB::FolderSource::storedSetting));
    EXPECT_EQ (Db().GetUserPresetFolder(), presets);
    EXPECT_EQ (KxPrefs::GetInstance()->GetUserPresetFolder(), Path (root.getChildFile ("unplugged")));
}

TEST_F (PresetFixture, OnlyRegularUserPresetFilesInsideTheUserTreeMayBeDeleted)
{
    const auto mine = UserPreset ("Pads", "Warm", "Mine");
    // Has the usual collection, category and extension, so that its place outside the user tree is
    // the only thing against it.
    const auto outside = WritePreset (root.getChildFile ("Outside/Pads/Warm/Far.velmarpreset"));
    const auto linkedFile = presets.getChildFile ("Pads/Warm/Link.velmarpreset");
    ASSERT_TRUE (outside.createSymbolicLink (linkedFile, true));
    // Its target alone could be deleted, but the link may not: being a regular file is asked of
    // the path itself.
    const auto linkInside = presets.getChildFile ("Pads/Warm/LinkToMine.velmarpreset");
    ASSERT_TRUE (mine.createSymbolicLink (linkInside, true));
    const auto linkedFolder = presets.getChildFile ("Linked");
    // Files below this link have a path that starts with the user folder, yet lie outside it. They
    // are told apart only once the folders on the way are resolved.
    ASSERT_TRUE (root.getChildFile ("Outside").createSymbolicLink (linkedFolder, true));
    const auto text = presets.getChildFile ("Pads/Warm/readme.txt");
    text.replaceWithText ("x");

    struct Case { const char* what; juce::File file; bool deletable; };
    // Just one row may be deleted, and each of the others breaks a single condition where it can:
    // tree, file kind, extension or existence. The function is given the user folder, so it does
    // not depend on the database's current one.
    const Case cases[] = {
        { "user preset", mine, true },
        { "factory preset", FactoryPreset ("Pads", "Warm", "A"), false },
        { "file outside the user tree", outside, false },
        { "link in the user tree to a file outside", linkedFile, false },
        { "link in the user tree to a user preset", linkInside, false },
        { "file in a linked folder out of the user tree", linkedFolder.getChildFile ("Pads/Warm/Far.velmarpreset"), false },
        { "another extension", text, false },
        { "a climbing path out of the user tree", juce::File (Path (presets) + "/../Outside/Pads/Warm/Far.velmarpreset"), false },
        { "missing", presets.getChildFile ("Pads/Warm/Gone.velmarpreset"), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (IsDeletableUserPresetFile (c.file, presets), c.deletable) << c.what;
}

//==============================================================================
TEST_F (PresetFixture, CollectionFilesRoundTripIdsOrderAndPropertyTypes)
{
    Db().Load();
    // B is entered before A, and "Warm" before "Cold", so that a file written or read in
    // alphabetical order would fail the index checks below.
    const auto b = Enter (UserPreset ("Pads", "Warm", "B"), "Pads", "Warm");
    const auto a = Enter (UserPreset ("Pads", "Warm", "A"), "Pads", "Warm");
    Enter (UserPreset ("Pads", "Cold", "C"), "Pads", "Cold");
    Enter (UserPreset ("Keys", "Organ", "D"), "Keys", "Organ");

    const int pads = Db().FindCollection ("Pads");
    ASSERT_GE (pads, 0);
    const auto padsId = Db().GetCollectionId (pads);
    EXPECT_EQ (padsId.length(), 32);
    EXPECT_TRUE (padsId.containsOnly ("0123456789abcdef"));
    // The collection's file lies beside its folder, not in it, and takes the same name.
    EXPECT_EQ (Db().GetCollectionFile (pads), presets.getChildFile ("Pads.presetdb"));
    EXPECT_TRUE (presets.getChildFile ("Pads").isDirectory());

    // A ValueTree is reference-counted, so this node can still be compared after the database it
    // came from has been replaced.
    const auto before = Db().GetPresetNode (pads, 0, 0);
    ASSERT_TRUE (Db().Save (true, true));

    // A new instance knows nothing but the files, so all that follows was read back from disk.
    auto& again = NewDatabase();
    again.Load();
    const int back = again.FindCollection ("Pads");
    ASSERT_GE (back, 0);
    EXPECT_EQ (again.GetCollectionId (back), padsId);
    ASSERT_EQ (again.GetNumCategories (back), 2);
    EXPECT_EQ (again.GetCategoryName (back, 0), "Warm");
    EXPECT_EQ (again.GetCategoryName (back, 1), "Cold");
    EXPECT_EQ (again.FindPresetIndexByName (back, 0, "B"), 0) << "entries keep their order";
    EXPECT_EQ (again.FindPresetIndexById (back, 0, a.presetID), 1);

    const auto node = again.GetPresetNode (back, 0, 0);
    EXPECT_TRUE (node.isEquivalentTo (before));
    // The types are checked apart from the equivalence above because a juce::var ignores the type
    // when compared: the text "2" equals the number 2. A format that turned numbers into text
    // would pass there and fail here.
    EXPECT_TRUE (node.getProperty ("presetType").isInt());
    EXPECT_TRUE (node.getProperty ("preset_File_Version").isInt());
    EXPECT_TRUE (node.getProperty ("isfactorypreset").isBool());
    EXPECT_TRUE (node.getProperty ("id").isString());
    EXPECT_EQ (node.getProperty ("id").toString(), b.presetID);
    EXPECT_GE (again.FindCollection ("User Presets"), 0) << "Load makes the user collection";
}

TEST_F (PresetFixture, LoadKeepsCollectionFilesItCannotRead)
{
    presets.getChildFile ("Broken.presetdb").replaceWithText ("no tree at all");

    // A proper tree with an id but no name. It is rejected for its content, unlike "Broken", which
    // is no tree at all.
    PresetCollection nameless;
    nameless.presetTree = juce::ValueTree ("Collection_PresetTree");
    nameless.id = MakePresetDBId();
    ASSERT_TRUE (ReplaceFileWith (presets.getChildFile ("Nameless.presetdb"), WriteCollectionBytes (nameless)));

    // The name stored inside and the file name differ on purpose, to show which of the two names
    // the collection.
    PresetCollection renamed;
    renamed.presetTree = juce::ValueTree ("Collection_PresetTree");
    renamed.name = "Strings";
    renamed.id = MakePresetDBId();
    ASSERT_TRUE (ReplaceFileWith (presets.getChildFile ("other name.presetdb"), WriteCollectionBytes (renamed)));

    // The root's type is not what makes a collection file.
    juce::ValueTree otherRoot ("Something", { { "Collection_ID", MakePresetDBId() }, { "Collection_Name", "Brass" } });
    otherRoot.appendChild (juce::ValueTree ("Collection_PresetTree"), nullptr);
    juce::FileOutputStream otherOut (presets.getChildFile ("Brass.presetdb"));
    otherRoot.writeToStream (otherOut);
    // The stream is still open when Load runs, and it buffers what is written, so the bytes must
    // be pushed out here.
    otherOut.flush();

    // Larger than the cap: not read at all.
    juce::MemoryBlock huge ((size_t) PresetDB::maxFileBytes + 1, true);
    // One byte more than the cap, all zeros. The log check below looks for the size as the reason,
    // which tells this case from a file that was read and made no sense.
    ASSERT_TRUE (presets.getChildFile ("Huge.presetdb").replaceWithData (huge.getData(), huge.getSize()));

    Db().Load();
    // A file that cannot be read is kept under a name ending in ".bad", so its content is still
    // there for the user instead of being lost.
    EXPECT_TRUE (presets.getChildFile ("Broken.presetdb.bad").existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("Nameless.presetdb.bad").existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("Huge.presetdb.bad").existsAsFile());
    EXPECT_TRUE (log->Contains ("Broken.presetdb cannot be read"));
    EXPECT_TRUE (log->Contains ("Huge.presetdb cannot be read (larger than"));
    EXPECT_GE (Db().FindCollection ("Brass"), 0);
    // The nameless file must not turn up as a collection with an empty name either.
    EXPECT_EQ (Db().FindCollection (""), -1);

    const int strings = Db().FindCollection ("Strings");
    ASSERT_GE (strings, 0) << "the name comes from the file, not its file name";
    EXPECT_EQ (Db().GetCollectionId (strings), renamed.id);
    // A collection stays with the file it was read from, even under another name. Were the path
    // derived from "Strings", a save would leave two files with the same id.
    EXPECT_EQ (Db().GetCollectionFile (strings), presets.getChildFile ("other name.presetdb"));
}

TEST_F (PresetFixture, CollectionsAreFoundByFolderNameAndByExactName)
{
    // The colon cannot stand in a folder name and is dropped, so "Pads: Vol 1" and "Pads Vol 1"
    // mean the same folder. FindOrCreateCollection therefore gives the same index for both, while
    // FindCollection compares the stored name and knows only the first.
    const int first = Db().FindOrCreateCollection ("Pads: Vol 1");
    EXPECT_EQ (Db().FindOrCreateCollection ("Pads Vol 1"), first);
    EXPECT_EQ (Db().GetCollectionName (first), "Pads: Vol 1");
    EXPECT_EQ (Db().FindCollection ("Pads Vol 1"), -1);
    EXPECT_EQ (Db().FindOrCreateCollection (".."), -1) << "no collection folder outside the user tree";
    EXPECT_EQ (Db().FindOrCreateCollection (""), -1);

    const int count = Db().GetNumCollections();
    // Adding a name that is there already changes nothing; two entries would share one folder.
    Db().AddCollection ("Pads: Vol 1");
    EXPECT_EQ (Db().GetNumCollections(), count);

    // The true creates the category, which becomes number 0 in a collection that had none. With
    // false, as in the next check, a name that is not found gives -1 and adds nothing.
    EXPECT_EQ (Db().FindCategory (first, "Bass", true), 0);
    EXPECT_EQ (Db().FindCategory (first, "bass", false), -1) << "case-sensitive";
    EXPECT_EQ (Db().FindCategory (first, "..", true), -1);
    // An index out of range gives an empty File.
    EXPECT_EQ (Db().GetCategoryFolder (99, 0), juce::File());
}

TEST_F (PresetFixture, NamesThatCannotBeFoldersMakeNoCollectionOrCategory)
{
    const int pads = Db().FindOrCreateCollection ("Pads");
    ASSERT_GE (pads, 0);

    // pathStep is the looser rule, that the name is one step below a folder; plainName is
    // stricter. In the table every plain name is also a path step, but ".hidden" and names with
    // outer spaces are steps only.
    struct Case { const char* name; bool pathStep, plainName; };
    const Case cases[] = {
        { "", false, false },
        { ".", false, false },
        { "..", false, false },
        { ".hidden", true, false },
        { "trailing.", true, false },
        { " leading space", true, false },
        { "trailing space ", true, false },
        { "a/b", false, false },
        { "a\\b", false, false },
        { "~", false, false },
        { "~root", false, false },      // a home folder to JUCE, outside the collection
        { "Pads~1", true, true },
        { "Pads Vol 1", true, true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (IsPathStep (c.name), c.pathStep) << "[" << c.name << "]";
        EXPECT_EQ (IsPlainName (c.name), c.plainName) << "[" << c.name << "]";

        // Collections are made from outside text: a plain name only (separators are dropped by
        // the legal file name first). Categories are folders below the collection.
        const juce::String legal = juce::File::createLegalFileName (c.name);
        // The expected value is computed from the legal name, not from the plainName column, since
        // the two can differ: "a/b" is not plain, but becomes "ab" and does make a collection. A
        // category keeps its name as given, so "a/b" is refused there.
        EXPECT_EQ (Db().FindOrCreateCollection (c.name) >= 0, IsPlainName (legal)) << "[" << c.name << "]";
        EXPECT_EQ (Db().FindCategory (pads, c.name, true) >= 0, c.pathStep) << "[" << c.name << "]";
    }

    // Searches below the whole test root. The category ".hidden" was accepted above, so this also
    // shows that entering a category does not yet make its folder.
    juce::Array<juce::File> made;
    root.findChildFiles (made, juce::File::findDirectories, true, "*hidden*");
    EXPECT_TRUE (made.isEmpty()) << "no hidden collection folder was made";
}

//==============================================================================
TEST_F (PresetFixture, DeleteKeepsFactoryFilesAndMarksTheirEntries)
{
    struct Case
    {
        const char* what;
        bool factoryFile, userFile;   // which files exist before
        bool entryInFactoryTree;      // the entry names the factory file, else the user file
        bool nodeStays, marked;
    };

    const Case cases[] = {
        { "factory preset", true, false, true, true, true },
        { "edited factory preset", true, true, false, true, true },
        { "user preset", false, true, false, false, false },
    };

    for (const auto& c : cases)
    {
        // Starts each row with an empty database and without the files of the row before.
        // FactoryPreset and UserPreset make the folders they need again.
        NewDatabase();
        factory.deleteRecursively();
        presets.getChildFile ("Pads").deleteRecursively();

        // An empty File stands for a file the row does not have; the checks below ask about a file
        // only if its flag is set.
        const auto factoryFile = c.factoryFile ? FactoryPreset ("Pads", "Warm", "A") : juce::File();
        const auto userFile = c.userFile ? UserPreset ("Pads", "Warm", "A") : juce::File();
        auto info = Enter (c.entryInFactoryTree ? factoryFile : userFile, "Pads", "Warm");
        const int pads = Db().FindCollection ("Pads");

        // The second round deletes what is already deleted. A marked factory entry is found again
        // and stays marked, so the call returns true both times; a user preset has lost its entry
        // and gives true, then false.
        for (int round = 0; round < 2; ++round)
        {
            // A copy, because DeletePreset writes the new state back into its argument, as the
            // checks of request below show. Both rounds must ask with the info from before the
            // deletion.
            auto request = info;
            const bool found = Db().DeletePreset (request, true);
            EXPECT_EQ (found, round == 0 || c.nodeStays) << c.what << " round " << round;

            if (c.factoryFile)
            {
                EXPECT_TRUE (factoryFile.existsAsFile()) << c.what;
            }

            if (c.userFile)
            {
                EXPECT_FALSE (userFile.existsAsFile()) << c.what;
            }

            EXPECT_EQ (Db().GetNumPresetsInCategory (pads, 0), c.nodeStays ? 1 : 0) << c.what;

            if (c.nodeStays)
            {
                EXPECT_TRUE ((bool) Db().GetPresetNode (pads, 0, 0).getProperty ("bFakeDeleted")) << c.what;
                EXPECT_TRUE (request.bIsDeletedFactoryPreset) << c.what;
                // For the edited preset this is a change: its entry named the user copy, which is
                // gone, and now names the factory file.
                EXPECT_EQ (request.location, Path (factoryFile)) << c.what;
            }
        }
    }
}

TEST_F (PresetFixture, DeleteCategoryRemovesUserFilesAndMarksFactoryEntries)
{
    const auto factoryFile = FactoryPreset ("Pads", "Warm", "A");
    const auto edited = UserPreset ("Pads", "Warm", "A");
    const auto mine = UserPreset ("Pads", "Warm", "Mine");
    const auto other = UserPreset ("Pads", "Cold", "Other");
    // Only the user copy of A is entered. The entry that remains after the deletion is this one,
    // turned back to the factory file, and not a second entry for A.
    Enter (edited, "Pads", "Warm");
    Enter (mine, "Pads", "Warm");
    Enter (other, "Pads", "Cold");
    const int pads = Db().FindCollection ("Pads");

    EXPECT_TRUE (Db().DeleteCategory (pads, 0));
    EXPECT_FALSE (edited.existsAsFile());
    EXPECT_FALSE (mine.existsAsFile());
    EXPECT_TRUE (factoryFile.existsAsFile());
    // Of the two entries in "Warm", "Mine" is gone and A remains with its mark. The category is
    // thus not empty and keeps index 0, which is why "Cold" is still number 1 below.
    ASSERT_EQ (Db().GetNumPresetsInCategory (pads, 0), 1);
    const auto node = Db().GetPresetNode (pads, 0, 0);
    EXPECT_TRUE ((bool) node.getProperty ("bFakeDeleted"));
    EXPECT_EQ (node.getProperty ("location").toString(), Path (factoryFile));

    EXPECT_TRUE (Db().DeleteCategory (pads, 1));
    EXPECT_FALSE (other.existsAsFile());
    EXPECT_EQ (Db().GetNumCategories (pads), 1) << "an emptied category goes";
    EXPECT_TRUE (other.getParentDirectory().isDirectory()) << "its folder stays";
    // An index that names no collection is answered with false.
    EXPECT_FALSE (Db().DeleteCategory (42, 0));
}

TEST_F (PresetFixture, RestoresPointEntriesAtTheFactoryFilesAgain)
{
    // The name in the factory file differs from the preset's file name, so the displayName check
    // below proves that a restore reads the factory file and does not keep what the user copy
    // said.
    const auto factoryA = WritePreset (factory.getChildFile ("Pads/Warm/A.velmarpreset"), "Factory A");
    const auto factoryB = FactoryPreset ("Pads", "Warm", "B");
    const auto editedA = UserPreset ("Pads", "Warm", "A");
    const auto mine = UserPreset ("Pads", "Warm", "Mine");
    auto a = Enter (editedA, "Pads", "Warm");
    auto b = Enter (factoryB, "Pads", "Warm");
    Enter (mine, "Pads", "Warm");
    // Leaves B marked as deleted. Restoring A alone does not concern it; the collection restore
    // further down has to take the mark away.
    ASSERT_TRUE (Db().DeletePreset (b, false));

    // One preset.
    auto restored = a;
    Db().RestoreFactoryPreset (restored);
    EXPECT_FALSE (editedA.existsAsFile());
    EXPECT_TRUE (factoryA.existsAsFile());
    EXPECT_EQ (restored.location, Path (factoryA));
    EXPECT_EQ (restored.displayName, "Factory A");
    EXPECT_FALSE (restored.bIsEditedFactoryPreset);

    // The whole collection: the deleted mark goes, the user's own preset stays.
    UserPreset ("Pads", "Warm", "A");
    // The first restore deleted the user copy of A, so it is written and entered once more to give
    // the collection restore an edited preset to undo.
    Enter (editedA, "Pads", "Warm");
    Db().RestoreCollectionFromFactory ("Pads", true);
    EXPECT_FALSE (editedA.existsAsFile());
    EXPECT_TRUE (mine.existsAsFile());

    const int pads = Db().FindCollection ("Pads");
    // Goes through all entries, including "Mine": none may be marked, and each must name a file
    // that exists.
    for (int i = 0; i < Db().GetNumPresetsInCategory (pads, 0); ++i)
    {
        PresetInfo info;
        ASSERT_TRUE (Db().GetPresetInfo (pads, 0, i, info));
        EXPECT_FALSE (info.bIsDeletedFactoryPreset) << info.name;
        EXPECT_TRUE (juce::File (info.location).existsAsFile()) << info.name;
    }

    Db().RestoreAllFromFactory();
    EXPECT_TRUE (log->Contains ("PresetDB::RestoreAllFromFactory()"));
    EXPECT_TRUE (factoryA.existsAsFile() && factoryB.existsAsFile());
}

TEST_F (PresetFixture, RestoringFromFactoryPointsEditedAndDeletedEntriesAtTheFactoryFiles)
{
    struct Case
    {
        const char* what;
        bool factoryFile, userFile;   // which files exist before
        bool entryAtFactory;          // the entry names the factory file, else the user file
        bool deletedFirst;
        bool locationIsFactory;       // after the restore; else the user file, which stays
    };

    // After a restore an entry names the factory file wherever there is one, whatever was done to
    // it before. Only the user preset, which has none, keeps its own file. The "deleted edited"
    // row goes through both changes: the deletion removes the user copy and sets the mark, the
    // restore takes the mark away.
    const Case cases[] = {
        { "edited factory preset", true, true, false, false, true },
        { "deleted factory preset", true, false, true, true, true },
        { "deleted edited factory preset", true, true, false, true, true },
        { "factory preset", true, false, true, false, true },
        { "user preset", false, true, false, false, false },
    };

    // Runs the same table through both restore calls, which must agree. The second pass starts
    // from a new database and new files.
    for (const bool wholeLibrary : { false, true })
    {
        NewDatabase();
        factory.deleteRecursively();
        presets.getChildFile ("Pads").deleteRecursively();
        // Both vectors get one element per case, empty where there is no file, so that the index i
        // below fits the cases and the files alike.
        std::vector<juce::File> factoryFiles, userFiles;

        for (const auto& c : cases)
        {
            // The description is also the preset's name. That lets all five presets live in one
            // category, restored by a single call, and be found again by name.
            const juce::String name (c.what);
            factoryFiles.push_back (c.factoryFile ? FactoryPreset ("Pads", "Warm", name) : juce::File());
            userFiles.push_back (c.userFile ? UserPreset ("Pads", "Warm", name) : juce::File());
            auto info = Enter (c.entryAtFactory ? factoryFiles.back() : userFiles.back(), "Pads", "Warm");

            if (c.deletedFirst)
            {
                ASSERT_TRUE (Db().DeletePreset (info, false)) << c.what;
            }
        }

        if (wholeLibrary)
            Db().RestoreAllFromFactory();
        else
            Db().RestoreCollectionFromFactory ("Pads", true);

        const int pads = Db().FindCollection ("Pads");

        for (size_t i = 0; i < std::size (cases); ++i)
        {
            const auto& c = cases[i];
            const auto what = juce::String (c.what) + (wholeLibrary ? " (all)" : " (collection)");
            const int index = Db().FindPresetIndexByName (pads, 0, c.what);
            ASSERT_GE (index, 0) << what;
            const auto node = Db().GetPresetNode (pads, 0, index);
            const auto expected = c.locationIsFactory ? factoryFiles[i] : userFiles[i];

            // The property must be gone, not merely false.
            EXPECT_FALSE (node.hasProperty ("bFakeDeleted")) << what;
            EXPECT_EQ (node.getProperty ("location").toString(), Path (expected)) << what;
            // The stored date must belong to the file the entry now names. If only the location
            // were changed, the date of the user copy would remain.
            EXPECT_EQ (node.getProperty ("file_date").toString(), FileDateText (expected)) << what;
            // Stays false for entries that name a factory file too, so it cannot be used to tell
            // the kinds apart; the path does that.
            EXPECT_FALSE ((bool) node.getProperty ("isfactorypreset")) << what;

            if (c.factoryFile)
            {
                EXPECT_TRUE (factoryFiles[i].existsAsFile()) << what << ": factory files are never touched";
            }

            if (c.userFile)
            {
                // A user copy is removed in just those rows where the entry moved to the factory
                // file, and the user's own preset is left in place.
                EXPECT_EQ (userFiles[i].existsAsFile(), ! c.locationIsFactory) << what;
            }
        }
    }
}

TEST_F (PresetFixture, EntriesReadTheirTypeAndRepairAMissingLocation)
{
    const auto file = UserPreset ("Pads", "Warm", "A");
    auto info = Enter (file, "Pads", "Warm");
    const int pads = Db().FindCollection ("Pads");

    PresetInfo read;
    ASSERT_TRUE (Db().GetPresetInfo (pads, 0, 0, read));
    EXPECT_EQ (read.presetType, 2) << "a stored 0 reads as 2";
    EXPECT_EQ (read.location, Path (file));

    // The entry names a file that has gone; the file of its name is found in the category folder.
    info.location = Path (presets.getChildFile ("Pads/Warm/Moved.velmarpreset"));
    // Stores a location where there is no file. The following reads show the order of the search:
    // a file named after the preset in the user category folder, then the factory file of that
    // name, then nothing.
    Db().UpdatePresetEntry (info);
    ASSERT_TRUE (Db().GetPresetInfo (pads, 0, 0, read));
    EXPECT_EQ (read.location, Path (file));
    // The repair must work on the existing entry; adding one for the file it found would make this
    // 2.
    EXPECT_EQ (Db().GetNumPresetsInCategory (pads, 0), 1) << "found by name, not made twice";

    file.deleteFile();
    const auto factoryFile = FactoryPreset ("Pads", "Warm", "A");
    ASSERT_TRUE (Db().GetPresetInfo (pads, 0, 0, read));
    EXPECT_EQ (read.location, Path (factoryFile));

    factoryFile.deleteFile();
    ASSERT_TRUE (Db().GetPresetInfo (pads, 0, 0, read));
    // With no file left the location is empty, but the entry can still be read. Only an index past
    // the end, as in the next check, makes the call fail.
    EXPECT_EQ (read.location, "");
    EXPECT_FALSE (Db().GetPresetInfo (pads, 0, 5, read));
}

TEST_F (PresetFixture, AFailedWriteLeavesTheOldFileAndIsReported)
{
    Db().Load();
    Db().AddRecent (Enter (UserPreset ("Pads", "Warm", "A"), "Pads", "Warm").presetID, false);
    // Writes both files once, so that there is an earlier content which a failed save could
    // damage.
    ASSERT_TRUE (Db().Save (true, true));

    // The collection in memory differs from its file now; a recent writes the favourites file.
    Db().AddRecent (Enter (UserPreset ("Pads", "Warm", "B"), "Pads", "Warm").presetID, false);
    // Save writes two files, and the changes above touch both: the new preset B the collection,
    // the recent the favourites. Had one of them nothing new, its failure could not be seen.
    const auto collectionFile = presets.getChildFile ("Pads.presetdb");
    const auto favouritesFile = presets.getChildFile ("Favorites-And-Recents.xml");
    juce::MemoryBlock oldCollection, oldFavourites;
    ASSERT_TRUE (collectionFile.loadFileAsData (oldCollection) && favouritesFile.loadFileAsData (oldFavourites));

    TestSupport::FileSizeLimit sizeLimit;

    // fail brings about the cause, mend takes it away again, and applies is false where the cause
    // would have no effect.
    struct Case { const char* what; bool applies; std::function<void()> fail, mend; };
    const Case cases[] = {
        // Permissions do not bind the superuser.
        { "a read-only folder", geteuid() != 0,
          [&] { presets.setReadOnly (true, false); }, [&] { presets.setReadOnly (false, false); } },
        // The write stops short, as on a full disk: the stream itself reports nothing.
        { "a file size limit", true, [&] { sizeLimit.Set (8); }, [&] { sizeLimit.Lift(); } },
    };

    for (const auto& c : cases)
    {
        if (! c.applies)
            continue;

        log.reset();
        log = std::make_unique<TestSupport::CapturingLogger>();
        c.fail();
        const bool saved = Db().Save (true, true);
        // Undone before the first check: a failed ASSERT leaves the test at once and would
        // otherwise leave the folder read-only or the limit in force. The files below could not be
        // handled normally either.
        c.mend();

        EXPECT_FALSE (saved) << c.what;
        EXPECT_TRUE (log->Contains ("PresetDB::Save() could not write " + Path (collectionFile))) << c.what;
        // Both lines are expected from one call, so a failure on the collection must not keep Save
        // from trying the favourites.
        EXPECT_TRUE (log->Contains ("PresetDB::Save() could not write " + Path (favouritesFile))) << c.what;
        juce::MemoryBlock nowCollection, nowFavourites;
        ASSERT_TRUE (collectionFile.loadFileAsData (nowCollection) && favouritesFile.loadFileAsData (nowFavourites));
        EXPECT_EQ (nowCollection, oldCollection) << c.what;
        EXPECT_EQ (nowFavourites, oldFavourites) << c.what;

        // Only the top of the user folder is searched, where both files lie. A stopped write must
        // clear away its partial file as well as leave the old one alone.
        juce::Array<juce::File> leftOver;
        presets.findChildFiles (leftOver, juce::File::findFiles, false, "*_temp*");
        EXPECT_TRUE (leftOver.isEmpty()) << c.what << ": no temporary file stays";
    }

    // The failed saves must not have marked the data as written, or this call would find nothing
    // to do and the old bytes would remain.
    ASSERT_TRUE (Db().Save (true, true)) << "writes again once the cause is gone";
    juce::MemoryBlock nowCollection;
    ASSERT_TRUE (collectionFile.loadFileAsData (nowCollection));
    EXPECT_NE (nowCollection, oldCollection);
}

TEST_F (PresetFixture, UsersAreCountedAndTheLastOneSaves)
{
    Db().Load();
    Enter (UserPreset ("Pads", "Warm", "A"), "Pads", "Warm");

    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } listener;
    Db().addActionListener (&listener);

    Db().AddUser();
    // Action messages arrive through the message queue, so without running it the empty list would
    // prove nothing.
    TestSupport::PumpMessages (50);
    EXPECT_TRUE (listener.messages.isEmpty()) << "the first user hears nothing";
    // The second user makes the database announce itself to those already listening. The wait ends
    // when the message arrives, not after a fixed time.
    Db().AddUser();
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return listener.messages.contains ("pdb_update_everything"); }));
    // The listener is a local variable and the database lives on after this test body, so it has
    // to be taken off before it goes out of scope.
    Db().removeActionListener (&listener);

    // Two users were added, so the first removal leaves one and writes nothing. The second brings
    // the count to 0, and that is when the files appear, without a call to Save.
    Db().RemoveUser();
    EXPECT_FALSE (presets.getChildFile ("Pads.presetdb").exists());
    Db().RemoveUser();
    EXPECT_TRUE (presets.getChildFile ("Pads.presetdb").existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("Favorites-And-Recents.xml").existsAsFile());
    EXPECT_EQ (Db().GetUserCount(), 0);
}

TEST_F (PresetFixture, TheDescriptorRoundTripsThroughTheSettingsUnderTwoPrefixes)
{
    PresetInfo first;
    first.collection = "Pads";
    first.category = "Warm";
    first.name = first.displayName = "A";
    first.location = Path (presets.getChildFile ("Pads/Warm/A.velmarpreset"));
    first.keywords = "soft";
    first.presetID = MakePresetDBId();
    first.presetType = 1;
    first.bIsEditedFactoryPreset = true;

    // Differs from first in name, type and both flags, so that values read under the wrong prefix
    // cannot pass as equal.
    auto second = first;
    second.name = "B";
    second.presetType = 2;
    second.bIsEditedFactoryPreset = false;
    second.bIsDeletedFactoryPreset = true;

    // Both go into one settings file. If the prefix were left out of a key, the second write would
    // replace the first.
    first.WriteToSettings (*settings, "last-preset-");
    second.WriteToSettings (*settings, "other-");
    ASSERT_TRUE (settings->save());

    // A second object on the same file, so the values come from disk and not from the memory of
    // the one that wrote them.
    SettingsFile reread (settings->getFile());
    PresetInfo a, b, none;
    a.ReadFromSettings (reread, "last-preset-");
    b.ReadFromSettings (reread, "other-");
    // Set to something other than the default first: reading a prefix that was never written must
    // reset the fields, not leave them as they were.
    none.presetType = 5;
    none.ReadFromSettings (reread, "missing-");
    EXPECT_TRUE (a == first);
    EXPECT_TRUE (b == second);
    EXPECT_TRUE (none == PresetInfo());
}

TEST_F (PresetFixture, CollectionFilesFollowTheUserFolderAndKeepDeletedFactoryPresetsDeleted)
{
    Db().Load();
    auto info = Enter (FactoryPreset ("Pads", "Warm", "A"), "Pads", "Warm");
    // The user folder holds no file for this preset. That it was deleted is known only from the
    // mark in the collection file, so losing that file would bring it back.
    ASSERT_TRUE (Db().DeletePreset (info, true));
    ASSERT_TRUE (Db().Save (true, true));
    const auto oldFile = presets.getChildFile ("Pads.presetdb");
    ASSERT_TRUE (oldFile.existsAsFile());
    // Kept to show that the save after the switch goes to the new folder only.
    const auto oldBytes = oldFile.loadFileAsString();

    const auto moved = root.getChildFile ("Moved Presets");
    ASSERT_TRUE (moved.createDirectory());
    ASSERT_TRUE (Db().SetUserPresetFolder (Path (moved)));
    // Stopped before collections are looked up by index, so that a scan started by the switch does
    // not change them meanwhile.
    Db().StopScanner();
    const int pads = Db().FindCollection ("Pads");
    ASSERT_GE (pads, 0);
    EXPECT_EQ (Db().GetCollectionFile (pads), moved.getChildFile ("Pads.presetdb"));
    ASSERT_TRUE (Db().Save (true, true));
    EXPECT_TRUE (moved.getChildFile ("Pads.presetdb").existsAsFile());
    EXPECT_EQ (oldFile.loadFileAsString(), oldBytes) << "the old folder is left alone";

    // The next start reads the moved file: the deleted factory preset stays deleted, same id.
    PresetDB::DeleteInstance();
    // Fetched after DeleteInstance, because a reference taken earlier would point at the deleted
    // object. Setting the folder as a stored setting and then loading repeats what happens at
    // start-up.
    auto& again = *PresetDB::GetInstance();
    again.SetUserPresetFolder (Path (moved), PresetDB::FolderSource::storedSetting);
    again.Load();
    again.StopScanner();
    PresetInfo back;
    // Looked up by the id from before the move: an entry made anew from the factory file would
    // have another id and no mark.
    ASSERT_TRUE (again.FindPresetByID (info.presetID, back));
    EXPECT_TRUE (back.bIsDeletedFactoryPreset);
}

namespace
{
/** Switches the database to a folder used before: its deletion and favourite come back under
    its ids, and the id the other folder gave the deleted preset is unknown there. */
void SwitchBackTo (const juce::File& folder, const PresetInfo& deleted, const PresetInfo& favourite, const PresetInfo& otherId)
{
    auto& db = *PresetDB::GetInstance();
    // A failed ASSERT leaves only this function; the calling test goes on with its remaining
    // checks.
    ASSERT_TRUE (db.SetUserPresetFolder (folder.getFullPathName()));
    db.StopScanner();
    PresetInfo found;
    ASSERT_TRUE (db.FindPresetByID (deleted.presetID, found));
    EXPECT_TRUE (found.bIsDeletedFactoryPreset);
    // Both folders have an entry for the same factory file, each with its own id. Finding the
    // other id here would mean that the entries were merged instead of read from this folder.
    EXPECT_FALSE (db.FindPresetByID (otherId.presetID, found)) << "the other folder's id stays with it";
    EXPECT_TRUE (db.IsFavorite (favourite.presetID));
    EXPECT_EQ (db.GetNumFavorites(), 1);
}
}

TEST_F (PresetFixture, AUserFolderUsedBeforeBringsBackItsDeletionsFavouritesAndIds)
{
    // Folder B was used before: factory preset X deleted there, Y a favourite.
    const auto before = root.getChildFile ("Presets B");
    ASSERT_TRUE (before.createDirectory());
    const auto x = FactoryPreset ("Pads", "Warm", "X");
    const auto y = FactoryPreset ("Pads", "Warm", "Y");
    // The folder is set before Load, which reads the collection files from the folder in use.
    NewDatabase().SetUserPresetFolder (Path (before), PresetDB::FolderSource::storedSetting);
    Db().Load();
    auto deletedInB = Enter (x, "Pads", "Warm");
    const auto favouriteInB = Enter (y, "Pads", "Warm");
    ASSERT_TRUE (Db().DeletePreset (deletedInB, true));
    Db().SetFavorite (favouriteInB.presetID, true);
    ASSERT_TRUE (Db().Save (true, true));

    // This start is on folder A, which knows X and Y under ids of its own.
    NewDatabase().Load();
    // The same factory files as in B, entered into a database that has not seen B, so they get new
    // ids here.
    const auto xInA = Enter (x, "Pads", "Warm");
    Enter (y, "Pads", "Warm");
    const auto mine = Enter (UserPreset ("Pads", "Warm", "Mine"), "Pads", "Warm");

    // Switches within the running database, without a new instance: what was loaded for A has to
    // make way for what B's files say.
    SwitchBackTo (before, deletedInB, favouriteInB, xInA);
    PresetInfo found;

    // A save into the collection on B, then the next start on B: X is still deleted under B's id.
    const auto saved = Enter (WritePreset (before.getChildFile ("Pads/Warm/New.velmarpreset")), "Pads", "Warm");
    ASSERT_TRUE (Db().Save (true, true));
    PresetDB::DeleteInstance();
    auto& next = *PresetDB::GetInstance();
    next.SetUserPresetFolder (Path (before), PresetDB::FolderSource::storedSetting);
    next.Load();
    next.StopScanner();
    ASSERT_TRUE (next.FindPresetByID (deletedInB.presetID, found));
    EXPECT_TRUE (found.bIsDeletedFactoryPreset);
    // The id from A must not have slipped into B's files through the save just made.
    EXPECT_FALSE (next.FindPresetByID (xInA.presetID, found));
    EXPECT_TRUE (next.FindPresetByID (saved.presetID, found));
    EXPECT_TRUE (next.IsFavorite (favouriteInB.presetID));

    // Folder A kept what it was told before the switch: a start on A finds its preset and ids.
    NewDatabase().Load();
    Db().StopScanner();
    // The test never calls Save while A is in use, so these ids can be found only if the switch to
    // B wrote A's data first.
    EXPECT_TRUE (Db().FindPresetByID (mine.presetID, found));
    EXPECT_TRUE (Db().FindPresetByID (xInA.presetID, found));
    EXPECT_FALSE (Db().FindPresetByID (saved.presetID, found)) << "B's save stays with B";
}

TEST_F (PresetFixture, AUserFolderUsedBeforeWithOneCollectionFileBringsItBack)
{
    // Folder B holds one collection file: factory preset X deleted there, Y a favourite.
    const auto before = root.getChildFile ("Presets One");
    ASSERT_TRUE (before.createDirectory());
    NewDatabase().SetUserPresetFolder (Path (before), PresetDB::FolderSource::storedSetting);
    Db().Load();
    Db().StopScanner();
    auto deletedInB = Enter (FactoryPreset ("Pads", "Warm", "X"), "Pads", "Warm");
    const auto favouriteInB = Enter (FactoryPreset ("Pads", "Warm", "Y"), "Pads", "Warm");
    ASSERT_TRUE (Db().DeletePreset (deletedInB, true));
    Db().SetFavorite (favouriteInB.presetID, true);
    ASSERT_TRUE (Db().Save (true, true));
    // Load makes the user collection and Save writes a file for it. Removing that file leaves
    // "Pads" as the only one, which the count below confirms before the test relies on it.
    ASSERT_TRUE (before.getChildFile ("User Presets.presetdb").deleteFile());
    ASSERT_EQ (before.findChildFiles (juce::File::findFiles, false, "*.presetdb").size(), 1);

    NewDatabase().Load();
    Db().StopScanner();
    const auto xInA = Enter (FactoryPreset ("Pads", "Warm", "X"), "Pads", "Warm");

    // The same expectations as with several files: a single collection file is enough for the
    // folder to count as used before.
    SwitchBackTo (before, deletedInB, favouriteInB, xInA);
}

TEST_F (PresetFixture, UserPresetPathsMakeEachPartALegalNameOfItsOwn)
{
    struct Case
    {
        const char* collection;
        const char* category;
        const char* name;
        const char* relative;   // under the user folder; "" for no path
    };

    // Each part is cleaned on its own before the parts are joined, so a separator inside a part
    // cannot add a step. "a/../../b" loses its slashes and becomes the plain name "a....b", while
    // a part that is just ".." or empty has no legal form and gives no path at all.
    const Case cases[] = {
        { "Pads", "Warm", "Air", "Pads/Warm/Air" },
        { "Pads: Vol 1", "Warm?", "What? Now: yes", "Pads Vol 1/Warm/What Now yes" },
        { "Pads", "Bass/Lead", "a/../../b", "Pads/BassLead/a....b" },
        { "..", "Warm", "Air", "" },
        { "Pads", "..", "Air", "" },
        { "Pads", "Warm", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto path = GetUserPresetFilePath (c.collection, c.category, c.name, false);

        if (juce::String (c.relative).isEmpty())
        {
            EXPECT_EQ (path, "") << c.collection << "/" << c.category << "/" << c.name;
            continue;
        }

        EXPECT_EQ (path, Path (presets.getChildFile (juce::String (c.relative) + ".velmarpreset"))) << c.relative;
        // Checked on the resulting path in addition to its text: whatever the parts contain, the
        // file must lie below the user folder.
        EXPECT_TRUE (juce::File (path).isAChildOf (presets)) << c.relative;
    }
}
