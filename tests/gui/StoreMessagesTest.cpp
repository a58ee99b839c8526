// The editor root hears the store client and its catalog as the product runs them, against the
// local test server: a downloaded engine build replaces the running one, one that will not bind
// is not fetched again by itself, and a whole catalog without the store listing leads to the
// request for that one product.
#include <gtest/gtest.h>

#include "KxModule.h"
#include "UserInput.h"
#include "core/SettingsFile.h"
#include "gui/KxContainer.h"
#include "online/DownloadTestData.h"
#include "online/StoreEditorFixture.h"
#include "windows/KxToolbar.h"
#include "windows/KxToolbarItemFactory.h"
#include "windows/WebStatusNoticeWindow.h"

namespace StoreMessagesTests
{
namespace
{
using namespace DownloadTestData;

/** Hears the catalog after the editor root (which registered first) and notes the build the
    panel runs when "plugin_updated" arrives. */
struct UpdateHeard : juce::ActionListener
{
    explicit UpdateHeard (KxContainer& p) : panel (p) {}

    void actionListenerCallback (const juce::String& message) override
    {
        if (message == "plugin_updated")
            buildWhenHeard = panel.GetBuildNumber();
    }

    KxContainer& panel;
    int buildWhenHeard = -1;
};

class StoreMessagesTest : public StoreClientTest::StoreEditorTest
{
protected:
    KxContainer& Panel() { return *root->GetContainer(); }
    Catalog& TheCatalog() { return KxInternet::GetInstance()->GetCatalog(); }

    /** A new instance whose store client signs in to the test server as the product's start-up
        does, with the editor on screen; recordBuild1: the catalog first records build 1 as
        installed, as a cache file from an earlier run would. */
    void StartAgainstTheServer (bool recordBuild1)
    {
        CloseEditor();
        processor.reset();
        processor = TestSupport::CreateProcessor();
        root = processor->GetCore()->guiManager.get();

        if (recordBuild1)
            EngineProduct (TheCatalog(), 1, 1);

        root->setSize (800, 600);
        auto& shown = OpenEditor();
        shown.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        shown.setVisible (true);
        TestSupport::PumpMessages (50);
        UseTestServer();
        KxInternet::GetInstance()->Start (root, true, true, true);
    }

    int EngineDownloads() const
    {
        int count = 0;

        for (const auto& path : server.GetPaths())
            count += path.startsWith ("/api/products/7093/builds/") ? 1 : 0;

        return count;
    }
};
}

TEST_F (StoreMessagesTest, ADownloadedBuildReplacesTheRunningEngine)
{
    OpenEditor();
    TestSupport::PumpMessages (50);
    ASSERT_EQ (Panel().GetBuildNumber(), 1);
    ASSERT_EQ (Bytes (juce::File (TheCatalog().GetPluginDataFile())), Build1());
    KxPrefs::GetInstance()->UpdateMode = 0;

    auto& client = *KxInternet::GetInstance();
    UpdateHeard heard (Panel());
    TheCatalog().addActionListener (&heard);
    server.Script ("/api/products/7093/builds/latest/download", StoreTestServer::Download (Build2()));
    root->GetToolbar().ShowUpdateButton (true);

    ASSERT_TRUE (client.DownloadProduct (EngineProduct (TheCatalog(), 1, 2)));
    const bool replaced = TestSupport::PumpMessagesUntil ([this] { return Panel().GetBuildNumber() == 2; });
    TestSupport::PumpMessages (50);
    TheCatalog().removeActionListener (&heard);

    ASSERT_TRUE (replaced) << "the stored update never reached the running engine";
    EXPECT_EQ (heard.buildWhenHeard, 1) << "the replacement waits after \"plugin_updated\"";
    ASSERT_NE (processor->GetCore()->module, nullptr);
    EXPECT_EQ (Bytes (TestSupport::GetPluginDataFile()), Build2());
    EXPECT_FALSE (TheCatalog().GetPluginDataFileUpdate().exists());
    EXPECT_TRUE (root->GetStatusNotice().GetText().contains ("has been installed"));
    EXPECT_FALSE (root->GetToolbar().IsShowingUpdateButton()) << "nothing is left to update once the downloads are done";
}

TEST_F (StoreMessagesTest, AWholeCatalogWithoutTheStoreListingAsksForIt)
{
    struct Case
    {
        const char* name;
        const char* listing;       // the catalog's products
        // expected
        bool listingRequested;     // the one-product request for the store listing
    };

    const Case cases[] = {
        { "WithoutTheListing", R"([{"id": 10, "name": "A"}, {"id": 11, "name": "B"}])", true },
        { "WithTheListing", R"([{"id": 10, "name": "A"}, {"id": 7097, "name": "Velmar", "type": "software"}])", false },
    };

    const auto listingPath = "/api/products/" + KxPrefs::GetInstance()->storeProductId;
    ASSERT_EQ (listingPath, "/api/products/7097");
    server.Script (listingPath, ReplyWithBody (R"({"data": {"id": 7097, "name": "Velmar", "type": "software"}})"));
    auto& client = *KxInternet::GetInstance();

    for (const auto& c : cases)
    {
        server.Script ("/api/products", ReplyWithBody (juce::String (R"({"data": )") + c.listing
                                                                        + R"(, "meta": {"current_page": 1, "last_page": 1}})"));
        const auto before = server.GetPaths().size();
        client.RequestCatalog (nullptr, {});

        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return server.GetPaths().size() > before; })) << c.name;
        // The listing request, when it comes, follows the merged catalog.
        TestSupport::PumpMessagesUntil ([&] { return server.GetPaths().contains (listingPath); }, c.listingRequested ? 20000 : 1000);
        TestSupport::PumpMessages (50);

        // The next case's request must not meet this one's listing reply still being merged.
        if (c.listingRequested)
            TestSupport::PumpMessagesUntil ([&] { CatalogProduct store; return TheCatalog().GetProduct ("7097", store) >= 0; });

        juce::StringArray paths;

        for (int i = before; i < server.GetPaths().size(); ++i)
            paths.add (server.GetPaths()[i]);

        EXPECT_TRUE (paths.contains ("/api/products")) << c.name << ": " << paths.joinIntoString (",");
        EXPECT_EQ (paths.contains (listingPath), c.listingRequested) << c.name << ": " << paths.joinIntoString (",");
    }
}

TEST_F (StoreMessagesTest, AFirstDownloadedEngineStartsInTheOpenEditor)
{
    // An instance that found no engine data.
    CloseEditor();
    processor.reset();
    TestSupport::RemoveDemoEngine();
    processor = TestSupport::CreateProcessor();
    root = processor->GetCore()->guiManager.get();
    OpenEditor();
    TestSupport::PumpMessages (50);
    ASSERT_EQ (processor->GetCore()->module, nullptr);

    // The last instance took the client with it; this one was made anew.
    UseTestServer();
    auto& client = *KxInternet::GetInstance();
    server.Script ("/api/products/7093/builds/latest/download", StoreTestServer::Download (Build1()));

    ASSERT_TRUE (client.DownloadProduct (EngineProduct (TheCatalog(), 0, 1)));
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([this] { return processor->GetCore()->module != nullptr; }))
        << "the first engine data never reached the editor";
    TestSupport::PumpMessages (50);

    EXPECT_EQ (Panel().GetBuildNumber(), 1);
    EXPECT_EQ (Bytes (TestSupport::GetPluginDataFile()), Build1());
    EXPECT_TRUE (root->GetToolbar().isVisible()) << "the loaded engine brings the toolbar";
}

// Automatic updates: build 2 verifies but will not bind, so build 1 comes back. The next start's
// library offers build 2 again; it is not fetched by itself, yet the user can still ask for it.
TEST_F (StoreMessagesTest, AnUpdateThatWillNotBindIsFetchedOnceOverTwoStarts)
{
    const juce::String engine (R"({"id": 7093, "name": "Velmar engine", "type": "plugins", "current_build": 2, "compatible_build": 2})");
    server.Script ("/api/products", ReplyWithBody (R"({"data": [)" + engine + R"(], "meta": {"current_page": 1, "last_page": 1}})"));
    server.Script ("/api/library", ReplyWithBody (R"({"data": [)" + engine + R"(], "meta": {"current_page": 1, "last_page": 1}})"));
    server.Script ("/api/products/7093/builds/latest/download",
                   StoreTestServer::Download (Bytes (TestSupport::GetLifecycleDataFile ("lifecycle-engine-no-get"))));
    const auto build1 = Build1();
    const juce::String notice ("The update of Velmar could not be installed; the version before it runs on.");

    // First start: build 1 runs and is recorded; the library's build 2 is fetched and rolled back.
    StartAgainstTheServer (true);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return root->GetStatusNotice().GetText() == notice; }))
        << server.GetPaths().joinIntoString (",");
    TestSupport::PumpMessages (100);
    ASSERT_EQ (Panel().GetBuildNumber(), 1);
    EXPECT_EQ (Bytes (TestSupport::GetPluginDataFile()), build1);
    EXPECT_EQ (EngineDownloads(), 1);
    EXPECT_EQ (KxPrefs::GetInstance()->failedPluginBuild, 2);
    EXPECT_EQ (SettingsFile (KxPrefs::GetInstance()->GetSettingsFile()->getFile()).getIntValue ("failedPluginBuild"), 2)
        << "written at once: the process may end before the settings are saved";

    // Second start: the same offer finds the failed build remembered.
    TestSupport::CapturingLogger log;
    StartAgainstTheServer (false);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return log.Contains ("would not bind when it was installed"); }))
        << server.GetPaths().joinIntoString (",");
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return server.GetPaths().contains ("/api/notifications"); }));
    TestSupport::PumpMessages (200);
    EXPECT_EQ (EngineDownloads(), 1) << server.GetPaths().joinIntoString (",");
    EXPECT_EQ (Panel().GetBuildNumber(), 1);

    // "Update Available!" stays, and pressing it fetches the build again.
    auto& toolbar = root->GetToolbar();
    ASSERT_TRUE (toolbar.IsShowingUpdateButton());
    auto* button = toolbar.FindItem (KxToolbarItemFactory::updateId);
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (button->isShowing());
    UserInput::Click (*button);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return EngineDownloads() == 2; })) << server.GetPaths().joinIntoString (",");
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return root->GetStatusNotice().GetText() == notice; }));
    TestSupport::PumpMessages (100);
    EXPECT_EQ (Panel().GetBuildNumber(), 1);
}
}
