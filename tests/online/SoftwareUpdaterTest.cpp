/*
 * Checks how a newer version of the program is recognised, how its downloaded installer is found
 * or dropped, and which download page is opened. The version comparison and the slug are tested as
 * static functions; the other tests put products straight into the client's catalog and let the
 * updater read them. Stored() reads the entry back, since dropping an installer changes the
 * catalog as well as the disk. Pages go to a replaced launcher that records its arguments, so no
 * browser starts.
 */
#include <gtest/gtest.h>

#include "StoreClientFixture.h"
#include "core/KxCore.h"
#include "gui/WebPage.h"
#include "online/SoftwareUpdater.h"

namespace
{
using StoreClientTest::StoreClientFixture;

class SoftwareUpdaterTest : public StoreClientFixture
{
protected:
    void SetUp() override
    {
        StoreClientFixture::SetUp();
        // The catalog is reached through the client instance, so the client is started before the
        // updater is made.
        StartClient();
        updater = std::make_unique<SoftwareUpdater> (core);
        // The launcher is shared by the whole program, so the old one is kept for TearDown().
        // Returning true reports the page as opened.
        previousLauncher = SetWebPageLauncher ([this] (const juce::StringArray& args) { opened.add (args.joinIntoString (" ")); return true; });
    }

    void TearDown() override
    {
        // The test's launcher captures this fixture and must not stay in place after the fixture
        // is gone.
        SetWebPageLauncher (previousLauncher);
        updater.reset();
        StoreClientFixture::TearDown();
    }

    Catalog& GetCatalog() { return KxInternet::GetInstance()->GetCatalog(); }

    CatalogProduct Installer (const juce::String& releaseBuild, int revision, int revisionOnServer, const juce::String& path)
    {
        CatalogProduct p;
        p.productID = "7094";    // the Windows installer: this is not macOS
        p.release_build = releaseBuild;
        p.revisionNumber = revision;
        p.revisionNumberOnServer = revisionOnServer;
        p.filePath = path;
        return p;
    }

    CatalogProduct Stored()
    {
        CatalogProduct p;
        GetCatalog().GetProduct ("7094", p);
        return p;
    }

    juce::File CachedInstaller()
    {
        // The file lies in the product's own download folder, the place from which the updater may
        // delete. The name is fixed, so a File object from an earlier call also refers to the
        // rewritten file.
        auto file = GetCatalog().GetProductDownloadFolder ("7094").getChildFile ("installer.bin");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("installer");
        return file;
    }

    KxCore core { nullptr };
    std::unique_ptr<SoftwareUpdater> updater;
    WebPageLauncher previousLauncher;
    juce::StringArray opened;
};
}

TEST (SoftwareUpdaterVersions, ServerVersionIsNewerOnlyWhenBothHaveThreeNumbers)
{
    struct Case { const char* server; const char* current; bool newer; };
    // Exactly three pieces are needed on both sides, and they are compared as numbers: 1.1.10
    // against 1.1.2 comes down to 10 > 2, where text would put "10" before "2".
    const Case cases[] = {
        { "1.1.10", "1.1.2", true },     // numbers, not text
        { "1.2", "1.1.2", false },       // two pieces
        { "1.1.2.0", "1.1.2", false },   // four pieces
        { "1.1.2", "1.1.2", false },
        { "1.0.9", "1.1.2", false },
        { "2.0.0", "1.1.2", true },
        { "1.1.3b", "1.1.2", true },     // read like atoi
        { "1.2.", "1.1.2", true },       // empty patch is 0
        { "1.1.", "1.1.2", false },
        { " 1.1.3", "1.1.2", true },
        { "", "1.1.2", false },
        { "2.0.0", "1.1", false },       // the running version must parse too
    };

    for (const auto& c : cases)
        EXPECT_EQ (SoftwareUpdater::IsNewerVersion (c.server, c.current), c.newer) << c.server << " vs " << c.current;

    EXPECT_EQ (SoftwareUpdater::MakeProductSlug ("Velmar Pro"), "velmar-pro");
}

TEST_F (SoftwareUpdaterTest, UpdateAvailableNeedsTheInstallerWithAReleaseBuild)
{
    EXPECT_FALSE (updater->IsUpdateAvailable()) << "no installer in the catalog";
    GetCatalog().SetProduct (Installer ({}, 0, 0, {}));
    EXPECT_FALSE (updater->IsUpdateAvailable());
    // Without a release build there is nothing to compare, so the comparison is not even logged.
    EXPECT_FALSE (log->Contains ("Current version ="));

    GetCatalog().SetProduct (Installer ("1.1.10", 0, 0, {}));
    EXPECT_TRUE (updater->IsUpdateAvailable());
    EXPECT_TRUE (log->Contains ("Current version = 1.1.2 Server version = 1.1.10"));
}

TEST_F (SoftwareUpdaterTest, InstallerOnDiskIsFoundAndAStaleOneForgotten)
{
    // A newer version whose installer was downloaded.
    const auto file = CachedInstaller();
    // Version 1.2.0 is newer than the running 1.1.2, and revision 5 matches the server's 5, so the
    // file on disk is current.
    GetCatalog().SetProduct (Installer ("1.2.0", 5, 5, file.getFullPathName()));
    EXPECT_TRUE (updater->IsInstallerDownloaded());
    EXPECT_TRUE (log->Contains ("An update was found on the hard drive."));

    // The remembered file is gone: not downloaded, nothing changed.
    file.deleteFile();
    EXPECT_FALSE (updater->IsInstallerDownloaded());
    EXPECT_EQ (Stored().filePath, file.getFullPathName());

    // A newer revision on the server: the old installer goes.
    CachedInstaller();
    // Revision 5 is behind the server's 6. The file and its path go, but the stored revision stays
    // 5, so the entry still differs from the server's.
    GetCatalog().SetProduct (Installer ("1.2.0", 5, 6, file.getFullPathName()));
    EXPECT_FALSE (updater->IsInstallerDownloaded());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (Stored().filePath, "");
    EXPECT_EQ (Stored().revisionNumber, 5);

    // No newer version: the remembered installer is deleted and the revisions made equal.
    CachedInstaller();
    // The version equals the running one, so no update is due; the stored revision takes the
    // server's 7.
    GetCatalog().SetProduct (Installer ("1.1.2", 5, 7, file.getFullPathName()));
    EXPECT_FALSE (updater->IsInstallerDownloaded());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (Stored().filePath, "");
    EXPECT_EQ (Stored().revisionNumber, 7);
}

TEST_F (SoftwareUpdaterTest, AFileOutsideTheInstallerCacheIsNeverDeleted)
{
    // This file is outside the product's download folder. The entry has no newer version, the case
    // that deleted the cached file in the test above; here just the path is cleared.
    const auto outside = root.getChildFile ("precious.txt");
    outside.replaceWithText ("keep");
    GetCatalog().SetProduct (Installer ("1.1.2", 1, 2, outside.getFullPathName()));

    EXPECT_FALSE (updater->IsInstallerDownloaded());
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (Stored().filePath, "") << "forgotten all the same";
}

TEST_F (SoftwareUpdaterTest, DownloadPageIsTheListingsAddressElseTheMakersProductPage)
{
    // With no listing to supply an address, the page is built from this name's slug, velmar-pro.
    KxPrefs::GetInstance()->productFolderName = "Velmar Pro";
    updater->OpenDownloadPage();
    ASSERT_EQ (opened.size(), 1);
    // The launcher's arguments were joined with spaces, so the leading space checks that the
    // address is the whole last argument.
    EXPECT_TRUE (opened[0].endsWith (" https://www.zembraaudio.com/products/velmar-pro/download")) << opened[0];

    // The listing is found by this id, so it must match the product put into the catalog below.
    KxPrefs::GetInstance()->storeProductId = "7100";
    CatalogProduct listing;
    listing.productID = "7100";
    listing.downloadURL = "https://example.com/get";
    GetCatalog().SetProduct (listing);
    updater->OpenDownloadPage();
    ASSERT_EQ (opened.size(), 2);
    EXPECT_TRUE (opened[1].endsWith (" https://example.com/get")) << opened[1];

    listing.downloadURL = "file:///etc/passwd";
    GetCatalog().SetProduct (listing);
    updater->OpenDownloadPage();
    // The count stays at 2: the file address is not opened, and the product page is not opened in
    // its place.
    EXPECT_EQ (opened.size(), 2) << "refused by the web-page helper";
}
