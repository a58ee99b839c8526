// Zips of presets: the layout checks made before the user is asked, and an import that writes
// nothing outside the collection's folder.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"

namespace
{
/** An entry's stored name and its bytes. */
using Entries = std::vector<std::pair<juce::String, juce::String>>;

// Points the database singleton at a user folder inside a temporary root. Archives are written to
// the root itself and imports go to the user folder, so a search of the root shows a file that
// landed beside the user folder.
class PresetZips : public ::testing::Test
{
protected:
    PresetZips()
    {
        // createTempFile only picks an unused name; creating the user folder below creates the
        // root along with it.
        root = juce::File::createTempFile ("zips");
        userFolder = root.getChildFile ("User Presets");
        userFolder.createDirectory();
        PresetDB::GetInstance()->SetUserPresetFolder (userFolder.getFullPathName());
    }

    ~PresetZips() override
    {
        // The database outlives the test, so it gets its usual folder back before the temporary
        // one disappears.
        PresetDB::GetInstance()->SetUserPresetFolder (GetPresetRootFolder().getFullPathName(), PresetDB::FolderSource::storedSetting);
        root.deleteRecursively();
    }

    // Writes the entries in the order given, which matters because the first preset entry decides
    // the layout. A symbolic link goes in after them, so its index equals the number of entries.
    juce::File MakeZip (const juce::String& fileName, const Entries& entries, const juce::File& symlink = {},
                        const juce::String& symlinkName = {})
    {
        juce::ZipFile::Builder builder;

        // The stream keeps its own copy of the bytes, since the builder reads them only in
        // writeToStream. Level 0 stores the data uncompressed, and the fixed time (months count
        // from 0, so 1 January) makes equal entries give equal archives.
        for (const auto& [name, text] : entries)
            builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, name,
                              juce::Time (2024, 0, 1, 0, 0));

        if (symlink != juce::File())
            builder.addFile (symlink, 0, symlinkName);

        const auto zip = root.getChildFile (fileName);
        juce::FileOutputStream out (zip);
        // A FileOutputStream on an existing file starts at its end. Going back to 0 and truncating
        // makes a reused name such as Pack.zip replace the earlier archive instead of growing it.
        out.setPosition (0);
        out.truncate();
        builder.writeToStream (out, nullptr);
        return zip;
    }

    // Returns the import's own result. False does not mean that nothing was written: entries that
    // pass the checks are extracted even when others in the same archive are refused.
    bool Import (const juce::File& zipFile, const juce::String& collection)
    {
        juce::ZipFile zip (zipFile);
        return PresetDB::GetInstance()->ImportCollection (zip, collection, false);
    }

    /** Every file below the folder, as relative paths with forward slashes. */
    static juce::StringArray FilesBelow (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
            names.add (f.getRelativePathFrom (folder));

        // The order of a folder search is not fixed, so the names are sorted, case-sensitively, to
        // compare with a written list.
        names.sort (false);
        return names;
    }

    juce::File root, userFolder;
};
}

TEST_F (PresetZips, TheFirstPresetEntryDecidesTheLayout)
{
    const juce::String structure = "Zip file has incorrect folder structure for presets! Ensure that the category folders are "
                                   "at the top level of the zip file. Presets should be in the category folders.";
    const juce::String noPresets = "Could not find any presets in the imported zip file with file extension 'velmarpreset'.";

    // The count is of preset entries in the whole archive, whatever their depth, and is expected
    // for refused archives too.
    struct Case
    {
        const char* what;
        juce::StringArray entries;
        bool accepted;
        int count;
        juce::String error, collection;
    };

    // The number of folders above the first preset entry decides. Two make the top folder the
    // collection name, and one takes the name from the zip file, here "Pack". None, or three, is
    // refused and leaves the collection name empty. In "flat" the first entry has no folder, so
    // the well placed second one does not help; "only the first counts" is the same pair of depths
    // the other way round and is accepted.
    const std::vector<Case> cases {
        { "collection layout", { "read me.txt", "Pads/Warm/A.velmarpreset", "Pads/Warm/B.velmarpreset" }, true, 2, {}, "Pads" },
        { "category layout", { "Warm/A.velmarpreset" }, true, 1, {}, "Pack" },
        { "backslashes", { "Warm\\A.velmarpreset" }, true, 1, {}, "Pack" },
        { "collection folder cut at its last dot", { "Pads.v2/Warm/A.velmarpreset" }, true, 1, {}, "Pads" },
        { "flat", { "A.velmarpreset", "Warm/B.velmarpreset" }, false, 2, structure, "" },
        { "too deep", { "a/b/c/A.velmarpreset" }, false, 1, structure, "" },
        { "no presets", { "read me.txt", "Warm/A.preset" }, false, 0, noPresets, "" },
        { "only the first counts", { "Warm/A.velmarpreset", "B.velmarpreset" }, true, 2, {}, "Pack" },
        { "extension in the middle still counts", { "Warm/A.velmarpreset.bak" }, true, 1, {}, "Pack" },
    };

    for (const auto& c : cases)
    {
        Entries entries;

        for (const auto& name : c.entries)
            entries.push_back ({ name, "data" });

        const auto zip = MakeZip ("Pack.zip", entries);
        // Both outputs start with values no case expects, so the checks also show that the call
        // sets them each time and empties the error on success.
        juce::String error = "stale";
        int count = -1;

        EXPECT_EQ (PresetDB::GetInstance()->ImportUserZip (zip.getFullPathName(), error, count), c.accepted) << c.what;
        EXPECT_EQ (count, c.count) << c.what;
        EXPECT_EQ (error, c.error) << c.what;
        EXPECT_EQ (PresetDB::GetInstance()->GetZipCollectionName (zip.getFullPathName()), c.collection) << c.what;
    }

    juce::String error;
    int count = -1;
    EXPECT_FALSE (PresetDB::GetInstance()->ImportUserZip (root.getChildFile ("missing.zip").getFullPathName(), error, count));
    EXPECT_EQ (error, noPresets) << "an archive that cannot be opened has no entries";
}

TEST_F (PresetZips, ImportWritesOnlyPresetsBelowTheCollectionFolder)
{
    // The result is false as soon as one entry is refused, while files lists what was still
    // written.
    struct Case
    {
        const char* what;
        Entries entries;
        bool result;
        juce::StringArray files;   // below the user preset folder afterwards
    };

    // Entries that are not presets are left out without making the import fail, and here a
    // ".velmarpreset.bak" is not a preset although the layout check counts it.
    // "Warm/./B.velmarpreset" is refused even though it would stay inside the folder. In the last
    // case, dropping the top folder "Pads" leaves "../B.velmarpreset", so the rest of the path has
    // to be checked as well as the whole name.
    const std::vector<Case> cases {
        { "collection layout drops the top folder",
          { { "Pads/Warm/A.velmarpreset", "a" }, { "Pads/read me.txt", "r" }, { "Pads/Warm/A.velmarpreset.bak", "b" } }, true,
          { "Chosen/Warm/A.velmarpreset" } },
        { "category layout", { { "Warm/A.velmarpreset", "a" }, { "Cold\\B.velmarpreset", "b" } }, true,
          { "Chosen/Cold/B.velmarpreset", "Chosen/Warm/A.velmarpreset" } },
        { "parent steps are refused", { { "Warm/A.velmarpreset", "a" }, { "../Evil.velmarpreset", "e" },
                                        { "Warm/../../Evil.velmarpreset", "e" }, { "Warm/./B.velmarpreset", "b" } },
          false, { "Chosen/Warm/A.velmarpreset" } },
        { "absolute paths are refused", { { "Warm/A.velmarpreset", "a" }, { "/tmp/Abs.velmarpreset", "e" },
                                          { "C:/Abs/B.velmarpreset", "e" }, { "\\\\host\\share\\C.velmarpreset", "e" } },
          false, { "Chosen/Warm/A.velmarpreset" } },
        { "a parent step as the category of the collection layout",
          { { "Pads/Warm/A.velmarpreset", "a" }, { "Pads/../B.velmarpreset", "e" } }, false, { "Chosen/Warm/A.velmarpreset" } },
    };

    for (const auto& c : cases)
    {
        // A logger for each case, so a refusal logged earlier cannot satisfy the check below.
        TestSupport::CapturingLogger log;
        userFolder.deleteRecursively();
        userFolder.createDirectory();

        EXPECT_EQ (Import (MakeZip ("Pack.zip", c.entries), "Chosen"), c.result) << c.what;
        EXPECT_EQ (FilesBelow (userFolder), c.files) << c.what;
        EXPECT_EQ (log.Contains ("Preset zip: refused an entry outside the folder"), ! c.result) << c.what;
        EXPECT_TRUE (log.Contains ("PresetDB::ImportCollection - Extracted to folder : "
                                   + userFolder.getChildFile ("Chosen").getFullPathName())) << c.what;
    }

    // The user folder is emptied before each case but the root is not, so one search at the end
    // finds a file that any case wrote beside the user folder.
    for (const auto& f : root.findChildFiles (juce::File::findFiles, true))
        EXPECT_TRUE (f.getFileName() == "Pack.zip" || f.isAChildOf (userFolder)) << f.getFullPathName();

    EXPECT_FALSE (juce::File ("/tmp/Abs.velmarpreset").exists());
}

TEST_F (PresetZips, SymbolicLinkEntriesAreRefused)
{
    const auto outside = root.getChildFile ("outside.txt");
    outside.replaceWithText ("secret");
    const auto link = root.getChildFile ("link");
    ASSERT_TRUE (outside.createSymbolicLink (link, true));

    const auto zip = MakeZip ("Links.zip", { { "Warm/A.velmarpreset", "a" } }, link, "Warm/Link.velmarpreset");
    {
        // Makes sure the builder stored a link and not a copy of the file it points to, which
        // would leave the refusal untested. The block closes the archive before the import opens
        // it.
        juce::ZipFile check (zip);
        ASSERT_EQ (check.getNumEntries(), 2);
        ASSERT_TRUE (check.getEntry (1)->isSymbolicLink) << "the archive holds a link entry";
    }

    TestSupport::CapturingLogger log;
    EXPECT_FALSE (Import (zip, "Chosen"));
    EXPECT_EQ (FilesBelow (userFolder), juce::StringArray { "Chosen/Warm/A.velmarpreset" });
    // Asked separately, because this looks at the link itself and not at the file it leads to.
    EXPECT_FALSE (userFolder.getChildFile ("Chosen/Warm/Link.velmarpreset").isSymbolicLink());
    EXPECT_TRUE (log.Contains ("Preset zip: refused a link entry: Warm/Link.velmarpreset"));
}

TEST_F (PresetZips, CollectionNamesNeverLeaveTheUserFolder)
{
    const auto zip = MakeZip ("Pack.zip", { { "Warm/A.velmarpreset", "a" } });

    for (const juce::String name : { "..", ".", "", "../../x", "/etc" })
    {
        userFolder.deleteRecursively();
        userFolder.createDirectory();
        // The result is ignored on purpose: a name may be refused or altered, and only the place
        // where files end up counts.
        Import (zip, name);

        for (const auto& f : root.findChildFiles (juce::File::findFiles, true))
            EXPECT_TRUE (f == zip || f.isAChildOf (userFolder)) << name << ": " << f.getFullPathName();

        // A file at "User Presets/Warm/A.velmarpreset" has the user folder as its grandparent,
        // which means that the collection level is missing.
        for (const auto& f : userFolder.findChildFiles (juce::File::findFiles, true))
            EXPECT_NE (f.getParentDirectory().getParentDirectory(), userFolder) << name << ": written without a collection folder";
    }
}

TEST_F (PresetZips, ImportingAgainReplacesTheFiles)
{
    ASSERT_TRUE (Import (MakeZip ("One.zip", { { "Warm/A.velmarpreset", "first" } }), "Chosen"));
    ASSERT_TRUE (Import (MakeZip ("Two.zip", { { "Warm/A.velmarpreset", "second" } }), "Chosen"));
    EXPECT_EQ (userFolder.getChildFile ("Chosen/Warm/A.velmarpreset").loadFileAsString(), "second");
    // The list must hold exactly this one file, so anything the replacement left beside it would
    // show here.
    EXPECT_EQ (FilesBelow (userFolder), juce::StringArray { "Chosen/Warm/A.velmarpreset" }) << "no temporary file left";
}

TEST_F (PresetZips, EntryNamesThatAreNotUtf8AreReadByteByByte)
{
    // One archive holds a name that stays valid UTF-8 and one that is broken below, to show that
    // the fallback for the second does not spoil the first.
    const auto zip = MakeZip ("Bytes.zip", { { "Warm/Q.velmarpreset", "a" }, { juce::String::fromUTF8 ("Warm/\xc3\xa9t\xc3\xa9.velmarpreset"), "b" } });
    juce::MemoryBlock bytes;
    ASSERT_TRUE (zip.loadFileAsData (bytes));

    // The name's Q becomes a lone byte 0xff (in both headers), a lead byte that no text continues.
    auto* raw = static_cast<char*> (bytes.getData());
    int patched = 0;

    // The pattern is 14 bytes long, so i + 13 is the last byte compared and must lie inside the
    // block. The increment in the condition counts a match and is never zero there. One byte
    // replaces one byte, so every size and offset in the archive stays right.
    for (size_t i = 0; i + 13 < bytes.getSize(); ++i)
        if (std::memcmp (raw + i, "Q.velmarpreset", 14) == 0 && ++patched)
            raw[i] = '\xff';

    // An entry's name stands in its local header and again in the central directory; both have to
    // carry the same changed byte.
    ASSERT_EQ (patched, 2);
    ASSERT_TRUE (zip.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::String error;
    int count = 0;
    EXPECT_TRUE (PresetDB::GetInstance()->ImportUserZip (zip.getFullPathName(), error, count)) << error;
    EXPECT_EQ (count, 2);
    EXPECT_TRUE (Import (zip, "Chosen"));
    // Read as a single character, the byte 0xff is U+00FF, which UTF-8 writes as c3 bf. The other
    // name keeps its c3 a9 pairs as U+00E9 and therefore sorts first.
    EXPECT_EQ (FilesBelow (userFolder),
               (juce::StringArray { juce::String::fromUTF8 ("Chosen/Warm/\xc3\xa9t\xc3\xa9.velmarpreset"),
                                    juce::String::fromUTF8 ("Chosen/Warm/\xc3\xbf.velmarpreset") }));
}
