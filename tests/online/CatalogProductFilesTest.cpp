// The catalog's product files without a server: which products need a download, storing engine
// data (plain and zipped, checked before it becomes live, never half-written), a data file that
// failed to load kept aside until a good one replaces it, images, sounds and the cache.
#include <gtest/gtest.h>

#include "DownloadTestData.h"
#include "TestSupport.h"
#include "presets/PresetTestFixture.h"
#include "core/KxPrefs.h"
#include "core/Platform.h"
#include "core/ProductDataFile.h"
#include "core/SharedHelpers.h"
#include "gui/TestImages.h"
#include "online/Catalog.h"

namespace CatalogProductFilesTests
{
namespace
{
using namespace DownloadTestData;

// Gives each test a data folder of its own and a fresh preferences instance, so nothing stored by
// one test can be seen by another. The catalog member is constructed before SetUp() moves the data
// folder, and the tests use it only afterwards.
class CatalogProductFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter starts again with each process, so the same folder names return on the next
        // run. That is why the folder is cleared before use.
        static int counter = 0;
        root = TestSupport::GetTestRoot().getChildFile ("catalog-files-" + juce::String (++counter));
        root.deleteRecursively();
        Platform::setDataFolderOverrideForTests (root);
        // The old instance goes after the folder has been redirected, so the one created next
        // starts out with this test's folder.
        KxPrefs::DeleteInstance();
        KxPrefs::GetInstance()->SetProductIdentity ("Velmar", "Velmar", "1.0.0", "7093", "7095", "7094");
        log = std::make_unique<TestSupport::CapturingLogger>();
    }

    // The preferences instance is dropped while the data folder still points at this test's root,
    // so whatever it does on its way out stays in there. The folder itself is deleted last.
    void TearDown() override
    {
        log.reset();
        KxPrefs::DeleteInstance();
        Platform::setDataFolderOverrideForTests (TestSupport::GetTestRoot());
        root.deleteRecursively();
    }

    // This also enters the product in the catalog, so some tests call it for that effect alone and
    // drop the result.
    CatalogProduct Engine (int installed, int onServer) { return EngineProduct (catalog, installed, onServer); }

    // Returns whether the data was accepted and stored. The stream reads the caller's block
    // without copying it, which is fine because the block outlives the call.
    bool Store (const CatalogProduct& product, const juce::MemoryBlock& data, bool zip = false)
    {
        juce::MemoryInputStream in (data, false);
        return catalog.SaveProductFiles (product, in, zip, {});
    }

    juce::File DataFile() const { return juce::File (catalog.GetPluginDataFile()); }


    juce::File root;
    std::unique_ptr<TestSupport::CapturingLogger> log;
    Catalog catalog;
};
}

//==============================================================================
TEST_F (CatalogProductFilesTest, TheVersionRuleDecidesWhatNeedsADownload)
{
    const auto present = root.getChildFile ("present.file");
    ASSERT_TRUE (present.replaceWithText ("x"));

    // Here "compatible" is the build the server offers and "installed" the revision the product
    // already has.
    struct Case
    {
        const char* name;
        const char* type;
        int compatible, installed;
        bool filePresent, ignoreVersion;
        bool needs;
    };

    // The rows show the rule by type. An older preset pack needs a download unless versions are
    // ignored, and a missing file asks for one even at 5 against 5. Engine data also counts a
    // newer installed build, 6 against 5, as a mismatch. A compatible build of 0 means there is
    // nothing to fetch, and software and bundles are not downloaded this way even when they are
    // behind.
    const Case cases[] = {
        { "PresetsUpToDate", "presets", 5, 5, true, false, false },
        { "PresetsOlder", "presets", 5, 4, true, false, true },
        { "PresetsOlderIgnoringVersions", "presets", 5, 4, true, true, false },
        { "PresetsFileMissing", "presets", 5, 5, false, false, true },
        { "EngineNewerInstalled", "plugins", 5, 6, true, false, true },
        { "NoCompatibleBuild", "plugins", 0, 0, false, false, false },
        { "Software", "software", 5, 4, false, false, false },
        { "Bundle", "bundles", 5, 4, false, false, false },
    };

    for (const auto& c : cases)
    {
        CatalogProduct product;
        product.productID = "1";
        product.productType = c.type;
        product.compatibleBuild = c.compatible;
        product.revisionNumber = c.installed;
        product.filePath = c.filePresent ? present.getFullPathName() : root.getChildFile ("gone").getFullPathName();
        EXPECT_EQ (catalog.NeedsToDownload (product, c.ignoreVersion, false), c.needs) << c.name;
    }
}

TEST_F (CatalogProductFilesTest, OwnedProductsNeedingUpdatesAreCountedInstalledOrNot)
{
    const auto present = root.getChildFile ("present.file");
    ASSERT_TRUE (present.replaceWithText ("x"));

    // All three products are at build 2 with 3 on offer, so only ownership and the file decide.
    // Product 1 is owned and present, 2 is owned without a file, 3 is present but not owned. The
    // first count takes 1 alone, the second takes 1 and 2.
    for (const auto& [id, installed, owned] : { std::tuple { "1", true, true }, { "2", false, true }, { "3", true, false } })
    {
        CatalogProduct product;
        product.productID = id;
        product.productType = "presets";
        product.bOwnedByUser = owned;
        product.compatibleBuild = 3;
        product.revisionNumber = 2;
        product.filePath = installed ? present.getFullPathName() : juce::String();
        catalog.SetProduct (product);
    }

    EXPECT_EQ (catalog.CountProductsNeedingUpdate (false), 1) << "only the installed owned one";
    EXPECT_EQ (catalog.CountProductsNeedingUpdate (true), 2) << "every owned one";
}

//==============================================================================
TEST_F (CatalogProductFilesTest, EngineDataIsStoredPlainOrFromAZipOfOneEntry)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool zip;
        bool stored;
        const char* logLine;
    };

    // The single entry sits in a subfolder and must still end up as the live file, so its path
    // inside the zip does not matter. Two entries are refused even though both hold good data,
    // since it would be unclear which one is meant.
    const Case cases[] = {
        { "Plain", Build1(), false, true, "" },
        { "ZipOfOne", ZipOf ({ { "engine/plugindatafile", Build1() } }), true, true, "" },
        { "ZipOfTwo", ZipOf ({ { "a", Build1() }, { "b", Build1() } }), true, false, "Bad zip file for product Velmar engine" },
        { "ZipThatClimbs", ZipOf ({ { "../../plugindatafile", Build1() } }), true, false, "Failed to unzip module to : " },
        { "NotADataFile", juce::MemoryBlock ("garbage", 7), false, false, "The downloaded module is not installed." },
    };

    for (const auto& c : cases)
    {
        // Every case starts without a live file, so the file found afterwards can only come from
        // that case.
        DataFile().deleteFile();
        // The product is entered again for each case, so a build number recorded by an earlier
        // successful store does not carry over.
        EXPECT_EQ (Store (Engine (0, 1), c.data, c.zip), c.stored) << c.name;
        EXPECT_EQ (DataFile().existsAsFile(), c.stored) << c.name;
        EXPECT_TRUE (log->Contains (c.logLine)) << c.name;

        if (c.stored)
        {
            EXPECT_EQ (Bytes (DataFile()), Build1()) << c.name;
        }

        EXPECT_FALSE (catalog.GetCacheFolder ("Plugins").exists()) << c.name << ": the unpacked entry is not left behind";
        // These are places outside the unpacking folder where an entry with a climbing path could
        // have landed.
        EXPECT_FALSE (root.getChildFile ("plugindatafile").exists()) << c.name;
        EXPECT_FALSE (catalog.GetCacheFolder().getChildFile ("plugindatafile").exists()) << c.name;
    }

    // A product that left the catalog while it downloaded is not stored.
    catalog.Clear();
    DataFile().deleteFile();
    // Built by hand, because Engine() would put the product back into the catalog that was just
    // cleared.
    CatalogProduct gone;
    gone.productID = "7093";
    gone.productType = "plugins";
    EXPECT_FALSE (Store (gone, Build1()));
    EXPECT_FALSE (DataFile().exists());
}

TEST_F (CatalogProductFilesTest, AnInterruptedWriteLeavesThePreviousDataFileLoadable)
{
    ASSERT_TRUE (ReplaceFileWith (DataFile(), Build1()));
    const auto temporary = DataFile().getSiblingFile ("plugindatafile.tmp");

    // Killed between write and rename: a half-written temporary file beside the live one.
    const auto build2 = Build2();
    // Half of the second build is enough to show the state of a killed run: the temporary file is
    // useless, but the live file beside it must still load.
    ASSERT_TRUE (temporary.replaceWithData (build2.getData(), build2.getSize() / 2));
    EXPECT_TRUE (LoadsAsEngineData (DataFile())) << "the live file was never opened for writing";

    // The disk fills up while the next one is written: the write fails, the live file stays.
    const auto product = Engine (0, 2);
    {
        // The limit applies to this block only; it has to be gone before the complete download
        // further down is written.
        TestSupport::FileSizeLimit limit;
        // A third of the data's size lets the write begin and then fail part of the way, as a full
        // disk would.
        limit.Set ((long) build2.getSize() / 3);
        EXPECT_FALSE (Store (product, build2));
    }

    EXPECT_TRUE (log->Contains ("Failed to write module to : " + DataFile().getFullPathName()));
    EXPECT_EQ (Bytes (DataFile()), Build1());
    EXPECT_TRUE (LoadsAsEngineData (DataFile()));
    // A failed write has to clear away its own temporary file as well as spare the live one.
    EXPECT_FALSE (temporary.exists());

    // The next complete download goes through, over whatever a killed run left.
    ASSERT_TRUE (temporary.replaceWithText ("left over"));
    // The same product is stored again with the limit lifted. The leftover text in the temporary
    // file must be replaced, not kept or added to.
    EXPECT_TRUE (Store (product, build2));
    EXPECT_EQ (Bytes (DataFile()), build2);
    EXPECT_FALSE (temporary.exists());
}

TEST_F (CatalogProductFilesTest, ADataFileThatFailedToLoadWaitsAsideUntilAGoodOneReplacesIt)
{
    ASSERT_TRUE (ReplaceFileWith (DataFile(), juce::MemoryBlock ("damaged", 7)));
    // Installed and offered builds are equal, so the request for a download below can only come
    // from the missing file.
    Engine (1, 1);

    catalog.RedownloadPluginDataFile (true);
    EXPECT_FALSE (DataFile().exists());
    EXPECT_EQ (Bytes (catalog.GetPluginDataFileAside()), juce::MemoryBlock ("damaged", 7)) << "kept, not deleted";
    CatalogProduct product;
    // Read back from the catalog, so the check uses the entry as it stands after the damaged file
    // was moved.
    catalog.GetProduct ("7093", product);
    EXPECT_TRUE (catalog.NeedsToDownload (product, false, false)) << "the missing file asks for a download";

    // A download that fails its check keeps it; a good one replaces it.
    EXPECT_FALSE (Store (product, juce::MemoryBlock ("also bad", 8)));
    // The set-aside copy goes only once a replacement has passed its check; a rejected download
    // must leave it where it is.
    EXPECT_TRUE (catalog.GetPluginDataFileAside().exists());
    EXPECT_TRUE (Store (product, Build1()));
    EXPECT_TRUE (LoadsAsEngineData (DataFile()));
    EXPECT_FALSE (catalog.GetPluginDataFileAside().exists());
}

TEST_F (CatalogProductFilesTest, AnEmptyUpdateIsDroppedAndTheLiveFileStays)
{
    ASSERT_TRUE (ReplaceFileWith (DataFile(), Build1()));
    // Creates a file of zero bytes, which is the whole condition under test.
    ASSERT_TRUE (catalog.GetPluginDataFileUpdate().create());

    // The result has its own value for this case, so a caller can tell a dropped empty update from
    // other outcomes.
    EXPECT_EQ (catalog.InstallPluginDataFileUpdate(), Catalog::UpdateInstall::emptyDropped);
    EXPECT_TRUE (log->Contains ("Found update file of 0 kb.  Deleting and aborting the update."));
    EXPECT_FALSE (catalog.GetPluginDataFileUpdate().exists());
    EXPECT_EQ (Bytes (DataFile()), Build1());
}

//==============================================================================
TEST_F (CatalogProductFilesTest, ImagesAndSoundsAreStoredByTheirContent)
{
    // One picture is encoded in both formats, so the same width of 5 proves that either file was
    // really decoded.
    juce::Image image (juce::Image::RGB, 5, 4, true);
    juce::MemoryOutputStream jpeg, png;
    juce::JPEGImageFormat().writeImageToStream (image, jpeg);
    juce::PNGImageFormat().writeImageToStream (image, png);

    struct Case { const char* id; juce::MemoryBlock data; bool stored; };
    // The last row carries a valid PNG, so its id alone can be the reason for the refusal. The GIF
    // row is refused although it begins with a genuine GIF signature.
    const Case cases[] = {
        { "png_1", png.getMemoryBlock(), true },
        { "jpeg_1", jpeg.getMemoryBlock(), true },
        { "gif_1", juce::MemoryBlock ("GIF89a\x01\x00\x01\x00", 10), false },
        { "text_1", juce::MemoryBlock ("hello", 5), false },
        { "../escape", png.getMemoryBlock(), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (catalog.SaveImage (c.id, c.data), c.stored) << c.id;
        juce::Image loaded;

        if (c.stored)
        {
            EXPECT_TRUE (catalog.GetImage (c.id, loaded, false)) << c.id;
            EXPECT_EQ (loaded.getWidth(), 5) << c.id << ": a JPEG under the .png name loads by its content";
        }
        else
        {
            EXPECT_FALSE (catalog.GetImageFolder().getChildFile (juce::String (c.id) + ".png").exists()) << c.id << ": no empty file";
        }
    }

    // One level above the image folder, where the id with the climbing path would have put its
    // file.
    EXPECT_FALSE (catalog.GetCacheFolder().getChildFile ("escape.png").exists());

    juce::MemoryInputStream sound ("ID3 sound bytes", 15, false);
    EXPECT_TRUE (catalog.SaveSound ("snd-1", sound));
    // The size equals the 15 bytes of the stream, so the sound was written whole.
    EXPECT_EQ (catalog.GetSoundFolder().getChildFile ("snd-1.mp3").getSize(), 15);
}

TEST_F (CatalogProductFilesTest, CachedImagesAreReadThroughTheBoundedDecoder)
{
    // What an older version (or anything else) left in the cache under an image's name.
    struct Case { const char* id; juce::MemoryBlock bytes; };
    // Decoded at four bytes a pixel, a picture of 60000 by 60000 would take about 14.4 GB, so it
    // has to be refused before its pixels are allocated. The last row is shorter than the eight
    // bytes of a PNG signature.
    const Case cases[] = {
        { "png_60000", TestImages::PngClaiming (60000, 60000) },
        { "jpeg_65000", TestImages::JpegClaiming (65000, 65000) },
        { "png_crc", TestImages::PngWithBadChecksum() },
        { "png_cut", juce::MemoryBlock ("\x89PNG\n", 5) },
    };

    for (const auto& c : cases)
    {
        const auto file = catalog.GetImageFolder().getChildFile (juce::String (c.id) + ".png");
        // Written straight into the folder, because SaveImage() checks content and could refuse
        // these bytes before they reached the cache.
        ASSERT_TRUE (ReplaceFileWith (file, c.bytes));
        juce::Image loaded;

        // With true as the last argument the content is not decoded, so even a damaged file counts
        // as present. This has to come before the real load, which removes the file.
        EXPECT_TRUE (catalog.GetImage (c.id, loaded, true)) << c.id << ": a check only looks for the file";
        EXPECT_FALSE (catalog.GetImage (c.id, loaded, false)) << c.id;
        EXPECT_FALSE (loaded.isValid()) << c.id;
        EXPECT_FALSE (file.exists()) << c.id << ": removed, so the fault is not met again at the next start";
        EXPECT_FALSE (catalog.GetImage (c.id, loaded, false)) << c.id;
        // Counted after the second load, so one entry shows that the repeated request found no
        // file and did not report the fault again.
        EXPECT_EQ (log->Count ("the cached image " + juce::String (c.id) + ".png is refused"), 1) << c.id;
    }

    // A picture stored again under its id is read again, not answered from memory.
    juce::Image loaded;
    // The two pictures under this id differ in width, 5 and then 7, so an answer from memory would
    // be noticed.
    ASSERT_TRUE (catalog.SaveImage ("cover", TestImages::Encode (juce::PNGImageFormat(), TestImages::Gradient (juce::Image::RGB, 5, 4))));
    ASSERT_TRUE (catalog.GetImage ("cover", loaded, false));
    EXPECT_EQ (loaded.getWidth(), 5);
    ASSERT_TRUE (catalog.SaveImage ("cover", TestImages::Encode (juce::PNGImageFormat(), TestImages::Gradient (juce::Image::RGB, 7, 2))));
    ASSERT_TRUE (catalog.GetImage ("cover", loaded, false));
    EXPECT_EQ (loaded.getWidth(), 7);
}

TEST_F (CatalogProductFilesTest, DeletingTheCacheKeepsTheProductsAndTheEngine)
{
    ASSERT_TRUE (ReplaceFileWith (DataFile(), Build1()));
    Engine (1, 1);
    catalog.SetCatalogUpdateDate ("2024-01-01");
    ASSERT_TRUE (catalog.SaveSound ("snd-1", juce::MemoryBlock ("abc", 3)));
    // Leaves a partial download behind, so that the Downloads folder exists and its removal can be
    // checked.
    ASSERT_TRUE (catalog.AppendToUnfinishedDownloadFile (Engine (1, 1), "abc", 3));

    catalog.DeleteCache();

    EXPECT_FALSE (catalog.GetSoundFolder().exists());
    EXPECT_FALSE (catalog.GetCacheFolder ("Downloads").exists());
    EXPECT_TRUE (catalog.GetCatalogFile (false).existsAsFile()) << "written again";
    // The products stay in memory and the file is written again from them; only the update date is
    // emptied.
    EXPECT_EQ (catalog.GetNumProducts(), 1);
    EXPECT_TRUE (catalog.GetCatalogUpdateDate().isEmpty());
    EXPECT_TRUE (LoadsAsEngineData (DataFile())) << "the engine is no cache";

    // A second catalog has nothing in memory, so what it reports proves what the rewritten file
    // contains.
    Catalog reader;
    reader.ReadCatalog();
    EXPECT_EQ (reader.GetNumProducts(), 1);
    EXPECT_TRUE (reader.GetCatalogUpdateDate().isEmpty());
}

//==============================================================================
namespace
{
class CatalogPresetProductTest : public PresetFixture
{
protected:
    // Every pack uses the same id, so a later call replaces the earlier entry, its name and build
    // numbers included. The file path is left unset and is filled in by a successful import.
    CatalogProduct Pack (const juce::String& name, int installed, int onServer)
    {
        CatalogProduct product;
        product.productID = "12";
        product.name = name;
        product.productType = "presets";
        product.revisionNumber = installed;
        product.compatibleBuild = onServer;
        catalog.SetProduct (product);
        return product;
    }

    bool Store (const CatalogProduct& product, const juce::MemoryBlock& zip)
    {
        juce::MemoryInputStream in (zip, false);
        return catalog.SaveProductFiles (product, in, true, {});
    }

    // The length comes from strlen, so the terminating zero is not part of the preset's bytes.
    static juce::MemoryBlock Preset (const char* text) { return juce::MemoryBlock (text, strlen (text)); }

    Catalog catalog;
};
}

TEST_F (CatalogPresetProductTest, APresetPackIsImportedAsAFactoryCollection)
{
    // The first folder in the zip carries the collection's name, the same one the product has.
    const auto pack = ZipOf ({ { "Warm Pads/Pads/Soft.velmarpreset", Preset ("soft") } });
    ASSERT_TRUE (Store (Pack ("Warm Pads", 0, 2), pack));

    CatalogProduct stored;
    // The product passed to Store() was a separate copy, so the results have to be read from the
    // catalog. The import set the path and raised the build from 0 to 2, which matches the
    // server's 2, so no further download is due.
    catalog.GetProduct ("12", stored);
    EXPECT_EQ (stored.filePath, factory.getChildFile ("Warm Pads").getFullPathName());
    EXPECT_EQ (stored.revisionNumber, 2);
    EXPECT_TRUE (factory.getChildFile ("Warm Pads").isDirectory());
    EXPECT_FALSE (catalog.NeedsToDownload (stored, false, false));

    // A pack that cannot be unpacked whole leaves the installed one and its build.
    const auto broken = ZipOf ({ { "Warm Pads/Pads/Soft.velmarpreset", Preset ("new") }, { "../../evil.velmarpreset", Preset ("x") } });
    EXPECT_FALSE (Store (Pack ("Warm Pads", 2, 3), broken));
    catalog.GetProduct ("12", stored);
    // Still 2 and not the 3 on offer, so the pack will be asked for again.
    EXPECT_EQ (stored.revisionNumber, 2);
    EXPECT_TRUE (factory.getChildFile ("Warm Pads").isDirectory());
    EXPECT_FALSE (root.getChildFile ("evil.velmarpreset").exists());

    // A collection name from the server that would climb out is refused.
    EXPECT_FALSE (Store (Pack ("..", 0, 1), pack));
    // The zip is the one that imported well above, so the refusal can only come from the product's
    // name.
    EXPECT_FALSE (Store (Pack ("../Escaped", 0, 1), pack));
    EXPECT_FALSE (factory.getParentDirectory().getChildFile ("Escaped").exists());
}
}
