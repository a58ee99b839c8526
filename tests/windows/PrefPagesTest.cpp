// The built-in settings pages in an instance with the demo engine: which controls each shows in
// which product, what their edits write, the restart notice, refused preset folders, and
// "Clear Cache" against the local store server.
#include <gtest/gtest.h>

#include "HeardPrefs.h"
#include "gui/EditorFixture.h"
#include "gui/RecordingPresenter.h"
#include "online/StoreTestServer.h"
#include "core/KxCore.h"
#include "core/TimeStampLogger.h"
#include "gui/KxContainer.h"
#include "online/KxInternet.h"
#include "online/SoftwareUpdater.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"
#include "windows/prefs/AccountPrefs.h"
#include "windows/prefs/CablePrefPage.h"
#include "windows/prefs/GeneralPrefs.h"
#include "windows/prefs/InterfacePrefs.h"

namespace
{
// Searches direct children only, and the first child with the name decides: if it has another type
// the cast gives null and the search stops. The default type suits checks of visibility, position
// or enablement; ask for the concrete type to reach a value.
template <typename Type = juce::Component>
Type* Child (juce::Component& page, const juce::String& name)
{
    for (auto* child : page.getChildren())
        if (child->getName() == name)
            return dynamic_cast<Type*> (child);

    return nullptr;
}

/** A user's click on a toggle: its state flips and the page hears the click. */
void Toggle (juce::Component& page, const juce::String& name, bool on)
{
    auto* button = Child<juce::Button> (page, name);
    // A fatal assertion leaves this helper only, so the calling test goes on with its next line
    // after a failure here.
    ASSERT_NE (button, nullptr) << name;
    // The synchronous notification runs the page's listeners before this returns, so a test can
    // check the setting on its next line. JUCE ignores a call that asks for the state the button
    // already has: no click is sent then, so each test must start from the opposite state.
    button->setToggleState (on, juce::sendNotificationSync);
}

// Calls the page's listener directly instead of going through the button, which suits buttons
// without a toggle state. The cast to a reference throws if the page is not a button listener.
void Click (juce::Component& page, const juce::String& name)
{
    auto* button = Child<juce::Button> (page, name);
    ASSERT_NE (button, nullptr) << name;
    dynamic_cast<juce::Button::Listener&> (page).buttonClicked (button);
}

// Runs the pages against the processor and editor root made by the base fixture, and records the
// dialogs they ask for. A test sets the settings first and builds its page afterwards, because the
// page takes its starting state from them.
class PrefPagesTest : public GuiTest::EditorTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the recording presenter is put into the root it
        // provides.
        EditorTest::SetUp();
        presenter = UseRecordingPresenter (*root);
    }

    KxCore* Core() { return processor->GetCore(); }
    KxPrefs& Prefs() { return *KxPrefs::GetInstance(); }
    // Counts the recorded requests with this id since the test began. The count grows through the
    // whole test, so a second notice is checked as 2, or against a number taken just before the
    // edit.
    int Shown (const juce::String& dialogId) const
    {
        return (int) std::count_if (presenter->shown.begin(), presenter->shown.end(),
                                    [&] (const auto& s) { return s.request.dialogId == dialogId; });
    }

    RecordingPresenter* presenter = nullptr;
};
}

TEST_F (PrefPagesTest, InterfaceShowsMPEAndOpenGLOnlyWhereTheProductHasThem)
{
    // The first two fields are the product's features, the other three what the page must show.
    // The y position is checked even for a hidden option: only the row with OpenGL alone moves it,
    // from 297 up by 26 to 271.
    struct Case { bool mpe, openGL; bool mpeShown, openGLShown; int openGLY; };
    const Case cases[] = {
        { false, false, false, false, 297 },
        { false, true,  false, true,  271 },    // OpenGL takes the place of the absent MPE option
        { true,  false, true,  false, 297 },
        { true,  true,  true,  true,  297 },
    };

    for (const auto& c : cases)
    {
        Prefs().bMPEFeature = c.mpe;
        Prefs().bOpenGLFeature = c.openGL;
        // A new page for each row, built after both feature flags are set, so that no layout
        // carries over from the row before.
        InterfacePrefs page (Core());
        EXPECT_EQ (Child (page, "useMPE")->isVisible(), c.mpeShown) << c.mpe << c.openGL;
        EXPECT_EQ (Child (page, "useOpenGL")->isVisible(), c.openGLShown) << c.mpe << c.openGL;
        EXPECT_EQ (Child (page, "useOpenGL")->getY(), c.openGLY) << c.mpe << c.openGL;
    }
}

TEST_F (PrefPagesTest, AHiddenThemeBoxWritesNoThemeAndAShownOneSelectsTheCurrentTheme)
{
    HeardPrefs heard;
    // A name that is in neither theme list of this test, so any write by the page would be visible
    // as a change.
    Prefs().activeTheme = "Mine";
    {
        InterfacePrefs page (Core());     // the demo engine has no themes
        EXPECT_FALSE (Child (page, "themeDrop")->isVisible());
        EXPECT_FALSE (Child (page, "themelabel")->isVisible());
        // Lets posted messages arrive while the page still exists. Without this wait the two
        // checks below could pass merely because a late write or broadcast had not been delivered
        // yet.
        TestSupport::PumpMessages (100);
    }
    EXPECT_EQ (Prefs().activeTheme, "Mine");
    EXPECT_FALSE (heard.messages.contains (KxPrefs::prefsChangedMessage));

    juce::ValueTree info ("info"), names ("themeNames");
    // Two themes, with the second as the default. The current theme "Mine" is not among them, so
    // the box has to settle on "Light" and not on the first entry "Dark".
    names.setProperty ("name0", "Dark", nullptr).setProperty ("name1", "Light", nullptr).setProperty ("default_theme", "Light", nullptr);
    info.appendChild (names, nullptr);
    // The container must know the themes before the next page is built, since that page fills its
    // box from them.
    root->GetContainer()->ReadThemeInfo (info);

    InterfacePrefs page (Core());
    auto* box = Child<juce::ComboBox> (page, "themeDrop");
    EXPECT_TRUE (box->isVisible());
    EXPECT_EQ (box->getNumItems(), 2);
    // Waits instead of checking at once, as the new theme may be written only when messages are
    // handled. The same listener heard nothing in the first half, so the message below belongs to
    // this change.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return Prefs().activeTheme == "Light"; })) << "the default theme, announced";
    EXPECT_TRUE (heard.messages.contains (KxPrefs::prefsChangedMessage));
}

TEST_F (PrefPagesTest, TheRestartNoticeComesOnlyForARealChangeOfOpenGL)
{
    Prefs().bOpenGLFeature = true;
    // The value the first page loads, and against which it judges its edits: on differs from it
    // and brings a notice, off again equals it and brings none.
    Prefs().UseOpenGL = false;
    {
        InterfacePrefs page (Core());
        Toggle (page, "useOpenGL", true);
        ASSERT_EQ (Shown ("restart_norvane"), 1);
        EXPECT_EQ (presenter->Find ("restart_norvane")->request.title, "Restart of Velmar Required");
        EXPECT_TRUE (presenter->Find ("restart_norvane")->request.text.contains ("Warning: If your computer"));
        EXPECT_TRUE (Prefs().UseOpenGL);

        Toggle (page, "useOpenGL", false);    // back to what was loaded
        // Still 1: the setting is written back, but the running program already has this state, so
        // there is nothing to restart for.
        EXPECT_EQ (Shown ("restart_norvane"), 1);
        EXPECT_FALSE (Prefs().UseOpenGL);
    }

    // The opposite start needs a page of its own, built after the write, because the comparison is
    // with the value found at construction. Now switching off is the real change, and the count
    // goes from 1 to 2.
    Prefs().UseOpenGL = true;
    InterfacePrefs page (Core());
    Toggle (page, "useOpenGL", false);
    ASSERT_EQ (Shown ("restart_norvane"), 2);
    // The whole text is compared here: switching off brings the plain sentence, without the
    // warning that switching on adds.
    EXPECT_EQ (presenter->Find ("restart_norvane")->request.text, "This change will be made when Velmar is restarted.");
}

TEST_F (PrefPagesTest, InterfaceEditsWriteTheirSettings)
{
    InterfacePrefs page (Core());
    // "Center Value" and "Edit Value" are two choices of one boolean: the first clears
    // DoubleClickToEdit and the second sets it. Checking both in turn shows that each writes its
    // own side.
    Toggle (page, "Center Value", true);
    EXPECT_FALSE (Prefs().DoubleClickToEdit);
    Toggle (page, "Edit Value", true);
    EXPECT_TRUE (Prefs().DoubleClickToEdit);
    Toggle (page, "askToSavePresets", true);
    EXPECT_TRUE (Prefs().bAskToSave);

    auto* delay = Child<juce::Slider> (page, "Tooltip delay time");
    // 15 lies halfway between two steps, and the slider rounds it up to 20 before the page reads
    // it.
    delay->setValue (15, juce::sendNotificationSync);
    EXPECT_EQ (Prefs().tooltipDelayMils, 20) << "steps of 10";

    auto* knobs = Child<juce::ComboBox> (page, "Knob Style");
    // This is an item id, not an index; the page has to turn it into the matching JUCE slider
    // style.
    knobs->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (Prefs().KnobStyle, juce::Slider::Rotary);
}

TEST_F (PrefPagesTest, GeneralShowsTheStartUpPresetOptionOnlyInTheApplicationAndTheLogFolderWhileLogging)
{
    struct Case { bool application, logging; };

    // The two rows set the flags in opposite ways, so a control that followed the wrong flag would
    // fail in both.
    for (const auto c : { Case { false, true }, Case { true, false } })
    {
        std::unique_ptr<TestSupport::ScopedApplication> application;

        if (c.application)
            application = std::make_unique<TestSupport::ScopedApplication>();

        // Both the setting and the application scope are in place before the page is built. The
        // scope is declared first, so it also outlives the page.
        Prefs().LoggingOn = c.logging;
        GeneralPrefs page (Core());
        EXPECT_EQ (Child (page, "Load Last Preset")->isVisible(), c.application);
        EXPECT_EQ (Child (page, "Show Log Folder")->isEnabled(), c.logging);
    }

    // The last row left logging off and its application scope has ended. The toggle below is
    // therefore a real change, and it has to start the log and enable the folder button on a page
    // that is already open.
    GeneralPrefs page (Core());
    Toggle (page, "Log File", true);
    EXPECT_TRUE (Prefs().LoggingOn);
    EXPECT_TRUE (IsSessionLogRunning());
    EXPECT_TRUE (Child (page, "Show Log Folder")->isEnabled());
}

TEST_F (PrefPagesTest, RefusedTypedPresetFoldersLeaveNothingOnDisk)
{
    const auto factory = GetFactoryPresetFolder();
    ASSERT_TRUE (factory.createDirectory());
    // A link outside the factory folder that leads into it. A path through it looks acceptable as
    // text, yet its folders would be made inside the factory folder.
    const auto outside = TestSupport::GetTestRoot().getChildFile ("links");
    outside.createDirectory();
    const auto link = outside.getChildFile ("to-factory");
    link.deleteFile();
    ASSERT_TRUE (factory.createSymbolicLink (link, true));

    GeneralPrefs page (Core());
    auto* label = Child<juce::Label> (page, "Preset Folder Edit");
    const auto before = label->getText();

    // The second field is the topmost folder that making the typed path would create. For
    // "Mine/Sub" that is "Mine", so a clean-up that removed only "Sub" would still fail. An empty
    // file means there is nothing to check, as the factory folder itself exists.
    struct Case { juce::String typed; juce::File mustNotExist; };
    const Case cases[] = {
        { factory.getChildFile ("Mine/Sub").getFullPathName(), factory.getChildFile ("Mine") },
        { link.getChildFile ("Linked/Sub").getFullPathName(), factory.getChildFile ("Linked") },   // seen only once made
        { factory.getFullPathName(), {} },
        { "relative/folder", juce::File::getCurrentWorkingDirectory().getChildFile ("relative") },
    };

    for (const auto& c : cases)
    {
        // Taken for each row, so every refusal must add exactly one message of its own.
        const int messages = Shown ("invalid_folder");
        label->setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (Shown ("invalid_folder"), messages + 1) << c.typed;
        // The refused text must not stay in the label: it goes back to the folder in use.
        EXPECT_EQ (label->getText(), GetPresetRootFolder().getFullPathName()) << c.typed;

        if (c.mustNotExist != juce::File())
            EXPECT_FALSE (c.mustNotExist.exists()) << c.typed;
    }

    EXPECT_EQ (label->getText(), before);

    // An accepted folder is made and becomes the user folder.
    const auto mine = TestSupport::GetTestRoot().getChildFile ("typed presets/Mine");
    // Neither "typed presets" nor "Mine" has to exist beforehand, so the page may have to make
    // more than one level.
    label->setText (mine.getFullPathName(), juce::sendNotificationSync);
    EXPECT_TRUE (mine.isDirectory());
    EXPECT_EQ (PresetDB::GetInstance()->GetUserPresetFolder(), mine);
    // The preset database is a singleton and keeps its folder after this test, so the default goes
    // back in.
    PresetDB::GetInstance()->SetUserPresetFolder (GetPresetRootFolder().getFullPathName());
    link.deleteFile();
}

TEST_F (PrefPagesTest, ClearCacheEmptiesOurCacheAndLogsAndRestartsTheStoreClient)
{
    StoreTestServer server;
    auto& client = *KxInternet::GetInstance();
    // The local server goes in as the second address, and the switch on the next line makes the
    // client use that one. Both come before the start, so that no request goes to the default
    // address.
    client.SetServerAddresses (KxInternet::defaultStoreServerAddress, server.GetAddress());
    client.SetUseTestServer (true);
    auto account = client.GetAccountInfo();
    account.accessToken = "tok-clear-cache";
    // A real time, so that the reset to an empty time after the clearing can be seen.
    account.lastCatalogCheck = juce::Time::getCurrentTime();
    client.SetAccountInfo (account);
    ASSERT_TRUE (client.IsReady());

    // Quiet means no queued action, no open request and all three listings complete. An empty
    // queue alone could also be the gap between two steps of the sequence.
    const auto settled = [&client] {
        return client.GetActionList().isEmpty() && client.GetPendingRequests().isEmpty() && client.IsCatalogComplete()
            && client.IsUserProductsComplete() && client.IsStoreViewComplete();
    };

    client.Start (nullptr, false, false, false);
    // The first request is awaited before the quiet state, because a client that has not sent
    // anything yet could look quiet too.
    ASSERT_TRUE (server.WaitForRequests (1));
    ASSERT_TRUE (TestSupport::PumpMessagesUntil (settled));
    // The editor asks once for the store's own listing, which the first run merged: the second
    // run's catalog already holds it.
    const auto withoutListing = [] (juce::StringArray paths)
    {
        paths.removeString ("/api/products/" + KxPrefs::GetInstance()->storeProductId);
        return paths;
    };
    const auto firstRun = withoutListing (server.GetPaths());
    // The unfiltered count, kept beside the filtered list. The count marks where the second run
    // begins in the server's log, while the list says what that run must contain.
    const auto firstRunCount = server.GetPaths().size();

    auto& catalog = client.GetCatalog();
    // From here to the click the test plants files that must go and files that must stay. Each is
    // asserted to exist first, or a missing file would count as cleared.
    const auto cachedImage = catalog.GetImageFolder().getChildFile ("12.png");
    ASSERT_TRUE (cachedImage.replaceWithText ("picture"));
    const auto dataFile = juce::File (catalog.GetPluginDataFile());
    ASSERT_TRUE (dataFile.existsAsFile());
    const auto oldLog = GetLogsFolder (Prefs()).getChildFile ("2020-01-01_00-00-00.txt");
    ASSERT_TRUE (oldLog.replaceWithText ("an old run"));
    // The maker's folder holds other products' files, and logs of its own: they stay.
    const auto otherProduct = juce::File (Prefs().GetMakerFolder()).getChildFile ("Other/Logs/keep.txt");
    const auto makersLog = juce::File (Prefs().GetMakerFolder()).getChildFile ("Logs/keep.txt");
    ASSERT_TRUE (otherProduct.create());
    ASSERT_TRUE (makersLog.create());

    GeneralPrefs page (Core());
    // The file checks follow without pumping messages, so the clearing has to be finished when the
    // click returns.
    Click (page, "Clear Cache");

    EXPECT_FALSE (cachedImage.exists());
    EXPECT_FALSE (oldLog.exists());
    EXPECT_FALSE (dataFile.exists()) << "the engine data goes with the plug-in files";
    EXPECT_TRUE (otherProduct.exists());
    EXPECT_TRUE (makersLog.exists());
    EXPECT_TRUE (catalog.GetCatalogFile (false).existsAsFile()) << "written again";
    EXPECT_EQ (client.GetAccountInfo().lastCatalogCheck, juce::Time());
    ASSERT_NE (presenter->Find ("delCacheFiles"), nullptr);
    EXPECT_EQ (presenter->Find ("delCacheFiles")->request.title, "Cleared Cache!");

    // The client starts again: the server sees the same sequence once more.
    ASSERT_TRUE (server.WaitForRequests ((size_t) (firstRunCount + firstRun.size()))) << server.GetPaths().joinIntoString (" ");
    ASSERT_TRUE (TestSupport::PumpMessagesUntil (settled));
    auto again = server.GetPaths();
    // Cut before filtering: the count includes the listing, so removing that path first would
    // shift the border between the runs.
    again.removeRange (0, firstRunCount);
    again = withoutListing (again);
    EXPECT_EQ (again, firstRun) << firstRun.joinIntoString (" ") << " | " << again.joinIntoString (" ");

    // A cache file that cannot be written again is reported, not passed over as cleared.
    {
        // The limit lasts for this block only. At 8 bytes the catalog file cannot be written in
        // full, while the quiet wait and the restoring below run without the limit.
        TestSupport::FileSizeLimit limit;
        limit.Set (8);
        Click (page, "Clear Cache");
    }
    EXPECT_EQ (presenter->Find ("delCacheFiles")->request.title, "Unable To Clear Cache!");
    // The failed clearing must also come to rest before the account is taken away, or open
    // requests could run on into the next test.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil (settled));

    // The client is a singleton, so the test server and the token must not outlive this test. The
    // demo engine is installed again because its data file was deleted by the clearing.
    KxInternet::GetInstance()->SetUseTestServer (false);
    account.accessToken.clear();
    KxInternet::GetInstance()->SetAccountInfo (account);
    TestSupport::InstallDemoEngine();
}

TEST_F (PrefPagesTest, CablesPageEditsTheCableSettingsWithTheFeatureOn)
{
    TestSupport::ScopedCablesFeature cables;
    // A reference, so the checks below read the page's writes directly.
    auto& settings = Prefs().cableSettings;
    // There is no separate on/off setting: a speed of zero is what makes the toggle start off and
    // its slider and label start disabled.
    settings.animationSpeed = 0.0;
    settings.transButCurJack = true;

    CablePrefPage page (Core());
    EXPECT_FALSE (Child<juce::Button> (page, "Show Signal Animation")->getToggleState());
    EXPECT_FALSE (Child (page, "Signal Animation")->isEnabled());
    EXPECT_FALSE (Child (page, "Speed Label")->isEnabled());

    Toggle (page, "Show Signal Animation", true);
    // Switching on takes the speed from the slider, and switching off writes zero again.
    EXPECT_DOUBLE_EQ (settings.animationSpeed, Child<juce::Slider> (page, "Signal Animation")->getValue());
    EXPECT_TRUE (Child (page, "Signal Animation")->isEnabled());
    Toggle (page, "Show Signal Animation", false);
    EXPECT_DOUBLE_EQ (settings.animationSpeed, 0.0);

    // JUCE switches the other buttons of a radio group off with a notification too. The setting
    // started as true, so false shows that this choice was written and the partner's own click did
    // not put the old value back.
    Toggle (page, "All Cables", true);
    EXPECT_FALSE (settings.transButCurJack) << "the partner switched off by the group writes nothing";
    Toggle (page, "3DCables", false);
    EXPECT_FALSE (settings.threeD);
    Child<juce::Slider> (page, "Cable Thickness")->setValue (0.5, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (settings.thickness, 0.5);
}

TEST_F (PrefPagesTest, AccountStatusSaysNoUpdateOnlyAfterACheckAndTheToolbarItemFollowsTheMode)
{
    AccountPrefs page (root, Core(), &root->GetSoftwareUpdater());
    EXPECT_EQ (page.GetStatusText(), "") << "nothing to report yet";

    Click (page, "check for update");
    // The result comes later, through messages. Until then the text must not claim that there is
    // no update.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return page.GetStatusText() == "No Update Found."; }));

    // Starts from a third value, so both toggles below are real changes: "Do Not Install Updates"
    // stores 2 and "Ask Before Updating" stores 1.
    Prefs().UpdateMode = 0;
    Toggle (page, "Do Not Install Updates", true);
    EXPECT_EQ (Prefs().UpdateMode, 2);
    Toggle (page, "Ask Before Updating", true);
    EXPECT_EQ (Prefs().UpdateMode, 1);
    Toggle (page, "Show Notifications", false);
    EXPECT_FALSE (Prefs().bLocalWantsNotifications);
    // Switching notifications off changes the local wish and also marks that the server's answer
    // is still awaited.
    EXPECT_TRUE (Prefs().bAwaitingMessageFromServer);
}

TEST_F (PrefPagesTest, AccountStatusTellsOfAnInstallerReadyOnDisk)
{
    auto& catalog = KxInternet::GetInstance()->GetCatalog();
    CatalogProduct installer;
    installer.productID = root->GetSoftwareUpdater().GetInstallerProductId();
    ASSERT_TRUE (installer.productID.isNotEmpty());
    installer.release_build = "9.0.0";
    // The local and the server revision are equal, so the file on disk counts as the current
    // installer and not as an old one.
    installer.revisionNumber = installer.revisionNumberOnServer = 3;
    auto file = catalog.GetProductDownloadFolder (installer.productID).getChildFile ("setup.bin");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("x"));
    installer.filePath = file.getFullPathName();
    // Stored before the page is built, because its constructor already works out the status; no
    // check is clicked here.
    catalog.SetProduct (installer);

    AccountPrefs page (root, Core(), &root->GetSoftwareUpdater());
    EXPECT_EQ (page.GetStatusText(), "Update Ready To Install.");

    // The catalog entry stays and only the file goes. The update is then still known but can no
    // longer be installed from disk, so the text falls back when the status is worked out again.
    file.deleteFile();
    page.UpdateStatus();
    EXPECT_EQ (page.GetStatusText(), "Update Found!");
}
