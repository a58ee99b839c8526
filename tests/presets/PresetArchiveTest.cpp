// Preset packs and the user's zips, hostile ones among them: what each import writes, that a
// failed factory import leaves the installed pack as it was, and that failures answer false.
#include <gtest/gtest.h>

#include <cstring>

#include "PresetTestFixture.h"
#include "presets/PresetArchive.h"
#include "presets/PresetPaths.h"
#include "presets/PresetScanner.h"

namespace
{
using Entries = std::vector<std::pair<juce::String, juce::String>>;

// Builds the archive in memory. Text entries are packed at level 9 with one fixed time, and the
// streams copy their text. A link, if given, is added last under linkName; the builder stores a
// symbolic link as a link entry and not as the contents of its target.
juce::MemoryBlock ZipOf (const Entries& entries, const juce::File& link = {}, const juce::String& linkName = {})
{
    juce::ZipFile::Builder builder;

    for (const auto& [name, text] : entries)
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9, name,
                          juce::Time (2024, 0, 1, 0, 0));

    if (link != juce::File())
        builder.addFile (link, 0, linkName);

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

/** Offsets of every central directory record. */
std::vector<size_t> CentralRecords (const juce::MemoryBlock& zip)
{
    std::vector<size_t> found;
    const auto* bytes = static_cast<const unsigned char*> (zip.getData());

    // A record's fixed part is 46 bytes, so a match is taken only where that much is left. The
    // highest field patched below starts at 42 and is 4 bytes long, ending at exactly 46, so
    // PutInt stays inside the block.
    for (size_t i = 0; i + 46 <= zip.getSize(); ++i)
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
            found.push_back (i);

    return found;
}

// Writes the low byte first, as zip fields are stored: 50 becomes 32 00 00 00 in hex. The four
// bytes must already exist, since the block is not grown.
void PutInt (juce::MemoryBlock& zip, size_t at, juce::uint32 value)
{
    for (int b = 0; b < 4; ++b)
        zip[at + (size_t) b] = (char) ((value >> (8 * b)) & 0xff);
}

/** Hand-made damage: the declared unpacked size of every entry (central directory only; the
    reader trusts it), or every entry's local header offset. */
juce::MemoryBlock WithDeclaredSize (juce::MemoryBlock zip, juce::uint32 size)
{
    // The block came in by value, so the caller's archive, such as the shared good one, keeps its
    // bytes.
    for (auto at : CentralRecords (zip))
        PutInt (zip, at + 24, size);

    return zip;
}

// The position of an entry's local header stands at 42 in its directory record. With an offset of
// 7 the entries point into the middle of the first local header, where no header begins.
juce::MemoryBlock WithLocalHeadersAt (juce::MemoryBlock zip, juce::uint32 offset)
{
    for (auto at : CentralRecords (zip))
        PutInt (zip, at + 42, offset);

    return zip;
}

// Cuts from the end, where a zip keeps its directory. The end record takes 22 bytes, so a cut of
// 30 removes it and the last 8 bytes of the final directory record. The cut must not exceed the
// block's size.
juce::MemoryBlock Truncated (juce::MemoryBlock zip, size_t cut)
{
    zip.setSize (zip.getSize() - cut);
    return zip;
}

// The cases compare the data folder before and after an import. A file and a link to it are
// planted beside the preset folders, to show whether an import wrote through a link.
class PresetArchives : public PresetFixture
{
protected:
    void SetUp() override
    {
        PresetFixture::SetUp();
        outside = root.getChildFile ("outside.txt");
        outside.replaceWithText ("secret");
        link = root.getChildFile ("a link");
        ASSERT_TRUE (outside.createSymbolicLink (link, true));
    }

    /** The pack "Pack" as installed before each case. */
    void InstallOldPack()
    {
        // Deleting first removes what the previous case installed, so each case starts from the
        // same two files.
        factory.getChildFile ("Pack").deleteRecursively();
        factory.getChildFile ("Pack/Warm/Old.velmarpreset").create();
        factory.getChildFile ("Pack/Warm/Old.velmarpreset").replaceWithText ("old");
        factory.getChildFile ("Pack/read me.txt").replaceWithText ("old notes");
    }

    bool Import (const juce::MemoryBlock& bytes, const juce::String& collection, bool toFactory,
                 const PresetArchiveLimits& limits = {})
    {
        // The stream reads the caller's bytes without copying them, which is enough because the
        // zip ends with this call. The zip owns the stream and deletes it.
        juce::ZipFile zip (new juce::MemoryInputStream (bytes, false), true);
        return Db().ImportCollection (zip, collection, toFactory, limits);
    }

    /** Every file and folder below the data folder, relative, with the text of each file. */
    juce::StringArray Everything() const
    {
        juce::StringArray lines;

        // A link is listed as a link, so its target's text is not read through it, and a folder is
        // a bare path. Hidden entries are left out, so leftovers with a dot name need a search of
        // their own.
        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true))
            lines.add (f.getRelativePathFrom (root) + (f.isSymbolicLink() ? " -> link" : f.existsAsFile() ? " = " + f.loadFileAsString() : ""));

        lines.sort (false);
        return lines;
    }

    juce::String Relative (const juce::File& f) const { return f.getRelativePathFrom (root); }

    /** The files below a folder with their texts. */
    static juce::StringArray FilesBelow (const juce::File& folder)
    {
        juce::StringArray lines;

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
            lines.add (f.getRelativePathFrom (folder) + " = " + f.loadFileAsString());

        // Case-sensitive order puts capitals first, so "read me.txt" comes after "Warm/..." in the
        // expected lists. The lists are compared as joined text, so the order counts.
        lines.sort (false);
        return lines;
    }

    juce::File outside, link;
};
}

TEST_F (PresetArchives, HostileAndDamagedArchivesChangeNoInstalledPackAndAnswerFalse)
{
    const auto good = ZipOf ({ { "Warm/A.velmarpreset", "a" }, { "Cold/B.velmarpreset", "b" }, { "read me.txt", "notes" } });
    // Low caps keep the test archives tiny: the good one has 3 entries against 4 allowed, and 101
    // characters are enough to break the entry cap.
    PresetArchiveLimits small;
    small.maxEntryBytes = 100;
    small.maxTotalBytes = 1000;
    small.maxEntries = 4;

    struct Case
    {
        const char* what;
        juce::MemoryBlock zip;
        PresetArchiveLimits limits;
        // For a user import false does not mean that nothing was written: in the case with parent
        // steps Warm/A goes in and the answer is still false. That is why each target has its own
        // result and file list.
        bool factoryResult;
        juce::StringArray factoryFiles;   // below the pack's factory folder afterwards
        bool userResult;
        juce::StringArray userFiles;      // below the collection's user folder afterwards
    };

    const juce::StringArray oldPack { "Warm/Old.velmarpreset = old", "read me.txt = old notes" };
    const juce::StringArray newPack { "Cold/B.velmarpreset = b", "Warm/A.velmarpreset = a", "read me.txt = notes" };
    // The factory copy keeps the notes file, while the user copy takes presets only. It also keeps
    // just the last folder and the name, so "Pack/Warm/Deep/er/C" lands as "er/C".
    const juce::StringArray newPresets { "Cold/B.velmarpreset = b", "Warm/A.velmarpreset = a" };

    // Several cases turn on one number. A 90-byte entry passes the entry cap of 100 but breaks the
    // total of 80, and five entries exceed 4. In another, 500 real bytes sit behind a declared 50,
    // so checking the declared size alone would not refuse it. The default cap is tested with tiny
    // entries that declare 67108865 bytes, one over 64 MiB.
    const std::vector<Case> cases {
        { "good", good, small, true, newPack, true, newPresets },
        { "nested folders", ZipOf ({ { "Pack/Warm/A.velmarpreset", "a" }, { "Pack/Warm/Deep/er/C.velmarpreset", "c" }, { "Pack/", "" } }),
          small, true, { "Pack/Warm/A.velmarpreset = a", "Pack/Warm/Deep/er/C.velmarpreset = c" }, true,
          { "Warm/A.velmarpreset = a", "er/C.velmarpreset = c" } },
        { "parent steps", ZipOf ({ { "Warm/A.velmarpreset", "a" }, { "../Up.velmarpreset", "e" }, { "Warm/../../Up2.velmarpreset", "e" } }),
          small, false, oldPack, false, { "Warm/A.velmarpreset = a" } },
        { "absolute paths", ZipOf ({ { "Warm/A.velmarpreset", "a" }, { "/tmp/Abs.velmarpreset", "e" }, { "C:/B.velmarpreset", "e" } }),
          small, false, oldPack, false, { "Warm/A.velmarpreset = a" } },
        { "link entry", ZipOf ({ { "Warm/A.velmarpreset", "a" } }, link, "Warm/Link.velmarpreset"), small, false, oldPack, false,
          { "Warm/A.velmarpreset = a" } },
        { "an entry larger than its cap", ZipOf ({ { "Warm/A.velmarpreset", "a" }, { "Warm/Big.velmarpreset", juce::String::repeatedString ("x", 101) } }),
          small, false, oldPack, false, {} },
        { "all entries larger than the archive's cap", ZipOf ({ { "Warm/A.velmarpreset", juce::String::repeatedString ("x", 90) } }),
          PresetArchiveLimits { 100, 80, 4 }, false, oldPack, false, {} },
        { "an entry whose header hides its size", WithDeclaredSize (ZipOf ({ { "Warm/A.velmarpreset", juce::String::repeatedString ("x", 500) } }), 50),
          small, false, oldPack, false, {} },
        { "the default cap of 64 MiB", WithDeclaredSize (good, 64 * 1024 * 1024 + 1), {}, false, oldPack, false, {} },
        { "too many entries", ZipOf ({ { "Warm/A.velmarpreset", "a" }, { "Warm/B.velmarpreset", "b" }, { "Warm/C.velmarpreset", "c" },
                                       { "Warm/D.velmarpreset", "d" }, { "Warm/E.velmarpreset", "e" } }),
          small, false, oldPack, false, {} },
        { "no preset entry", ZipOf ({ { "Warm/read me.txt", "notes" } }), small, false, oldPack, false, {} },
        { "central directory cut off", Truncated (good, 30), small, false, oldPack, false, {} },
        { "central directory pointing nowhere", WithLocalHeadersAt (good, 7), small, false, oldPack, false, {} },
        { "not a zip", juce::MemoryBlock ("PK\x05\x06 garbage", 12), small, false, oldPack, false, {} },
    };

    for (const auto& c : cases)
    {
        // Factory: the installed pack is replaced whole or stays as it was; nothing else moves.
        InstallOldPack();
        presets.getChildFile ("Pack").deleteRecursively();
        // Taken after both folders are reset, so the reset itself does not count as a change.
        auto before = Everything();
        EXPECT_EQ (Import (c.zip, "Pack", true, c.limits), c.factoryResult) << c.what;
        EXPECT_EQ (FilesBelow (factory.getChildFile ("Pack")).joinIntoString ("; "), c.factoryFiles.joinIntoString ("; ")) << c.what;

        auto after = Everything();
        after.removeString (Relative (presets.getChildFile ("Pack")));   // the collection's user folder, made with its record

        for (const auto& line : after)
            EXPECT_TRUE (before.contains (line) || line.startsWith (Relative (factory.getChildFile ("Pack")))) << c.what << ": " << line;

        for (const auto& f : factory.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            ADD_FAILURE() << c.what << ": left behind " << f.getFileName();

        // User: the presets that may go in go in; the others are refused.
        presets.getChildFile ("Mine").deleteRecursively();
        before = Everything();
        EXPECT_EQ (Import (c.zip, "Mine", false, c.limits), c.userResult) << c.what;
        EXPECT_EQ (FilesBelow (presets.getChildFile ("Mine")).joinIntoString ("; "), c.userFiles.joinIntoString ("; ")) << c.what;

        for (const auto& line : Everything())
            EXPECT_TRUE (before.contains (line) || line.startsWith (Relative (presets.getChildFile ("Mine")))) << c.what << ": " << line;

        EXPECT_FALSE (juce::File ("/tmp/Abs.velmarpreset").exists()) << c.what;
        // The link entry points at this file, so its unchanged text shows that nothing was written
        // through the link.
        EXPECT_EQ (outside.loadFileAsString(), "secret") << c.what;
    }
}

TEST_F (PresetArchives, ArchivesAreRefusedBeforeAnythingIsTouched)
{
    InstallOldPack();
    const auto before = Everything();

    // Names that cannot be a folder of their own, and a pack with nothing to install.
    for (const juce::String name : { "", ".", "..", " ", ".hidden", "name." })
    {
        EXPECT_FALSE (Import (ZipOf ({ { "Warm/A.velmarpreset", "a" } }), name, true)) << "[" << name << "]";
        EXPECT_FALSE (Import (ZipOf ({ { "Warm/A.velmarpreset", "a" } }), name, false)) << "[" << name << "]";
    }

    // A block without bytes gives a zip without entries. The log line is checked as well, because
    // it names the reason and the folder that was spared.
    EXPECT_FALSE (Import ({}, "Pack", true));
    EXPECT_TRUE (log->Contains ("PresetDB::ImportCollection [factory] - Collection is empty, not extracting to "
                                + factory.getChildFile ("Pack").getFullPathName()));
    EXPECT_EQ (Everything().joinIntoString ("; "), before.joinIntoString ("; "));
    EXPECT_LT (Db().FindCollection ("Pack"), 0) << "no collection record for a refused archive";
}

TEST_F (PresetArchives, AFactoryImportReplacesThePackAndItsEntriesWhileUserEntriesKeepTheirIds)
{
    FactoryPreset ("Pack", "Warm", "Old");
    FactoryPreset ("Pack", "Warm", "Kept");
    UserPreset ("Pack", "Mine", "Own");
    PresetScanner (Db(), [] { return false; }).ScanAll();

    const int pack = Db().FindCollection ("Pack");
    ASSERT_GE (pack, 0);
    // The ids are kept as text before the import. Afterwards a changed id shows that Kept was made
    // anew, and an equal one shows that the user's Own was left alone.
    const auto ownId = Db().GetPresetNode (pack, Db().FindCategory (pack, "Mine", false), 0)["id"].toString();
    const auto keptId = Db().GetPresetNode (pack, Db().FindCategory (pack, "Warm", false),
                                            Db().FindPresetIndexByName (pack, Db().FindCategory (pack, "Warm", false), "Kept"))["id"].toString();

    juce::MemoryBlock preset;
    // Both zip entries carry this one file, whose display name differs from the entry names, so
    // "Brand new" under Kept has to come from the new bytes.
    WritePreset (root.getChildFile ("new.velmarpreset"), "Brand new").loadFileAsData (preset);
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (preset, true), 9, "Warm/Kept.velmarpreset", juce::Time (2024, 0, 1, 0, 0));
    builder.addEntry (new juce::MemoryInputStream (preset, true), 9, "Cold/New.velmarpreset", juce::Time (2024, 0, 1, 0, 0));
    juce::MemoryOutputStream zip;
    builder.writeToStream (zip, nullptr);

    ASSERT_TRUE (Import (zip.getMemoryBlock(), "Pack", true));
    EXPECT_FALSE (factory.getChildFile ("Pack/Warm/Old.velmarpreset").exists()) << "a file missing from the new pack is gone";
    EXPECT_TRUE (log->Contains ("PresetDB::ImportCollection [factory] - Extracted to folder " + factory.getChildFile ("Pack").getFullPathName()));

    PresetScanner (Db(), [] { return false; }).ScanAll();
    // The pack's index is reused, but the category is looked up again by name after the import and
    // the second scan.
    const int warm = Db().FindCategory (pack, "Warm", false);
    EXPECT_LT (Db().FindPresetIndexByName (pack, warm, "Old"), 0);
    const auto kept = Db().GetPresetNode (pack, warm, Db().FindPresetIndexByName (pack, warm, "Kept"));
    EXPECT_EQ (kept["displayName"].toString(), "Brand new") << "made anew from the new file";
    EXPECT_NE (kept["id"].toString(), keptId);
    EXPECT_GE (Db().FindPresetIndexByName (pack, Db().FindCategory (pack, "Cold", false), "New"), 0);
    EXPECT_EQ (Db().GetPresetNode (pack, Db().FindCategory (pack, "Mine", false), 0)["id"].toString(), ownId);
}

using PresetArchiveThreads = PresetArchives;

// The import begins right after the scanner was started and must succeed all the same. Messages
// are then pumped until the scanner is idle, so the test does not end with a scan still at work.
TEST_F (PresetArchiveThreads, AnImportStopsARunningScannerAndStartsItAgain)
{
    FactoryPreset ("Pack", "Warm", "Old");
    Db().StartScanner();
    EXPECT_TRUE (Import (ZipOf ({ { "Warm/A.velmarpreset", "a" } }), "Pack", true));
    TestSupport::PumpMessagesUntil ([this] { return ! Db().IsScanning(); });
    EXPECT_FALSE (Db().IsScanning());
    EXPECT_TRUE (factory.getChildFile ("Pack/Warm/A.velmarpreset").existsAsFile());
}
