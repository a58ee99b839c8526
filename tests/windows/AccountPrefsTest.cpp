// The Account settings page in a window of its own on a running instance, its buttons clicked as
// a user clicks them: the notification wish reaching the store, the account's web page, the
// toolbar's update item following the mode and what is available, and the status line following
// an installer download, also one that ends while nobody asked.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "UserInput.h"
#include "core/KxCore.h"
#include "core/TimeStampLogger.h"
#include "online/SoftwareUpdater.h"
#include "online/StoreEditorFixture.h"
#include "windows/KxToolbar.h"
#include "windows/prefs/AccountPrefs.h"

namespace
{
using Ids = KxToolbarItemFactory;

class AccountPage : public StoreClientTest::StoreEditorTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        StoreEditorTest::SetUp();
        Prefs().bAwaitingMessageFromServer = false;
        Prefs().UpdateMode = 1;
        Prefs().bShouldShowUpdatesOnToolbar = true;
    }

    void TearDown() override
    {
        page.reset();
        StoreEditorTest::TearDown();
    }

    KxPrefs& Prefs() { return *KxPrefs::GetInstance(); }
    KxInternet& Client() { return *KxInternet::GetInstance(); }
    SoftwareUpdater& Updater() { return root->GetSoftwareUpdater(); }

    /** A new page, shown in a window of its own. */
    AccountPrefs& OpenPage()
    {
        page.reset();
        page = std::make_unique<AccountPrefs> (root, processor->GetCore(), &Updater());
        page->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        page->setVisible (true);
        TestSupport::PumpMessages (50);
        return *page;
    }

    juce::Button& Control (const juce::String& name)
    {
        for (auto* child : page->getChildren())
            if (child->getName() == name)
                if (auto* button = dynamic_cast<juce::Button*> (child))
                    return *button;

        ADD_FAILURE() << "no button " << name;
        static juce::TextButton none;
        return none;
    }

    /** The installer in the catalog: a newer release than the running one, or the same. */
    CatalogProduct ListInstaller (bool newer)
    {
        CatalogProduct installer;
        installer.productID = Updater().GetInstallerProductId();
        installer.name = "Installer";
        installer.productType = "software";
        installer.release_build = newer ? "9.0.0" : Prefs().productVersion;
        installer.revisionNumber = installer.revisionNumberOnServer = 3;
        installer.compatibleBuild = 3;
        Client().GetCatalog().SetProduct (installer);
        return installer;
    }

    bool UpdateItemShown() { return root->GetToolbar().IndexOfItem (Ids::updateId) >= 0; }

    std::unique_ptr<AccountPrefs> page;
};
}

TEST_F (AccountPage, ShowNotificationsSendsTheChoiceToTheStore)
{
    Prefs().bLocalWantsNotifications = true;
    OpenPage();
    auto& toggle = Control ("Show Notifications");
    ASSERT_TRUE (toggle.getToggleState());

    TestSupport::CapturingLogger log;
    UserInput::Click (toggle);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_FALSE (Prefs().bLocalWantsNotifications);
    EXPECT_TRUE (log.Contains ("Update Show Notifications to -> 0"));

    // The worker takes the request to the store's settings address.
    Client().Start (nullptr, false, false, false);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([this] { return server.GetPaths().contains ("/api/me/settings"); }))
        << server.GetPaths().joinIntoString (" ");

    for (const auto& request : server.GetRequests())
        if (request.path == "/api/me/settings")
            EXPECT_EQ (request.body.toString(), "{\"notifications\": false}");
}

TEST_F (AccountPage, ViewAccountSettingsOpensTheStoresSettingsPage)
{
    ASSERT_TRUE (Client().IsReady());
    OpenPage();
    auto& button = Control ("viewAccount");
    EXPECT_TRUE (button.isEnabled());
    UserInput::Click (button);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], Client().GetServerURL() + "/my/settings");
    EXPECT_TRUE (opened[0].startsWith (server.GetAddress()));
}

TEST_F (AccountPage, ShowUpdatesOnToolbarShowsTheItemOnlyWhenAskingAndSomethingIsNew)
{
    struct Case { int mode; bool available, on, shown; };
    const Case cases[] = {
        { 1, true,  true,  true },
        { 1, true,  false, false },
        { 1, false, true,  false },
        { 0, true,  true,  false },     // installed by itself: nothing to announce
        { 2, true,  true,  false },
    };

    for (const auto& c : cases)
    {
        ListInstaller (c.available);
        ASSERT_EQ (root->AreUpdatesAvailable(), c.available);
        Prefs().UpdateMode = c.mode;
        Prefs().bShouldShowUpdatesOnToolbar = ! c.on;
        root->GetToolbar().ShowUpdateButton (! c.shown);
        OpenPage();

        auto& toggle = Control ("Show Updates On Toolbar");
        ASSERT_EQ (toggle.getToggleState(), ! c.on);
        UserInput::Click (toggle);
        EXPECT_EQ (Prefs().bShouldShowUpdatesOnToolbar, c.on) << c.mode << c.available << c.on;
        EXPECT_EQ (UpdateItemShown(), c.shown) << c.mode << c.available << c.on;
    }

    // Choosing "Never" leaves a shown item; choosing "Ask" with the option on shows it.
    ListInstaller (true);
    Prefs().UpdateMode = 1;
    Prefs().bShouldShowUpdatesOnToolbar = true;
    root->GetToolbar().ShowUpdateButton (true);
    OpenPage();
    UserInput::Click (Control ("Do Not Install Updates"));
    EXPECT_EQ (Prefs().UpdateMode, 2);
    EXPECT_TRUE (UpdateItemShown());
    root->GetToolbar().ShowUpdateButton (false);
    UserInput::Click (Control ("Ask Before Updating"));
    EXPECT_EQ (Prefs().UpdateMode, 1);
    EXPECT_TRUE (UpdateItemShown());
    root->GetToolbar().ShowUpdateButton (false);
}

TEST_F (AccountPage, WhileTheInstallerDownloadsTheStatusCountsAndCheckingWaits)
{
    StoreTestServer::Reply stall;
    stall.stallBeforeHeaders = true;
    server.SetDefaultReply (stall);
    const auto installer = ListInstaller (true);
    ASSERT_TRUE (Client().DownloadProduct (installer));
    ASSERT_TRUE (Client().IsProductDownloading (installer.productID));

    OpenPage();
    auto& check = Control ("check for update");
    EXPECT_EQ (page->GetStatusText(), "Downloading...(0%)");
    EXPECT_FALSE (check.isEnabled());
    UserInput::Click (check);
    EXPECT_EQ (page->GetStatusText(), "Downloading...(0%)") << "a disabled button does nothing";

    // The download goes; the page's own timer sees it.
    Client().CancelDownloads();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return check.isEnabled(); }));
    EXPECT_EQ (page->GetStatusText(), "Update Found!");
}

TEST_F (AccountPage, AnInstallerDownloadThatEndsElsewhereRefreshesTheShownPage)
{
    auto installer = ListInstaller (true);
    OpenPage();
    ASSERT_EQ (page->GetStatusText(), "Update Found!");

    // The store client saves the installer and says so; the page, idle, hears it through the
    // updater.
    const auto file = Client().GetCatalog().GetProductDownloadFolder (installer.productID).getChildFile ("setup.bin");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("installer"));
    installer.filePath = file.getFullPathName();
    Client().GetCatalog().SetProduct (installer);
    Client().sendActionMessage ("downloaded_file_" + installer.productID);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([this] { return page->GetStatusText() == "Update Ready To Install."; }));

    // A page that is not on screen is not refreshed; the updater going leaves it alone.
    file.deleteFile();
    page->setVisible (false);
    Client().sendActionMessage ("download_failed_file_" + installer.productID);
    TestSupport::PumpMessages (100);
    EXPECT_EQ (page->GetStatusText(), "Update Ready To Install.");
}
