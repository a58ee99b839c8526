// Update prompts and the replacement of the running engine by a downloaded build, with the demo
// engine's builds 1 and 2 as a plug-in instance runs them.
#include <gtest/gtest.h>

#include "TestPaths.h"
#include "EditorFixture.h"
#include "RecordingPresenter.h"
#include "KxHost.h"
#include "KxModule.h"
#include "DemoEngineProbe.h"
#include "controls/KxKnob.h"
#include "core/AutoParameter.h"
#include "gui/KxContainer.h"
#include "midi/MPEAssignmentManager.h"
#include "online/KxInternet.h"
#include "online/CatalogTestProducts.h"
#include "presets/PresetManager.h"
#include "windows/AboutBox.h"
#include "windows/KxToolbar.h"
#include "windows/WebStatusNoticeWindow.h"

namespace ModuleUpdateTests
{
using namespace GuiTest;

namespace
{
constexpr int none = 0, install = 1, website = 2;

struct CheckCase
{
    const char* name;
    int mode;                   // UpdateMode
    bool available;             // the installed plug-in product has a newer usable build
    bool showOnToolbar;         // bShouldShowUpdatesOnToolbar
    bool askFlag;               // KxInternet::bAskAboutUpdates before
    int askedBefore;            // lastPluginBuildNumWeAskedAbout before (lastInstallerBuildWeAskedAbout is 5)
    int installerOnServer;      // the installer's revisionNumberOnServer (its compatibleBuild is 5)
    bool questionOpen;          // a question is on screen already
    // expected
    bool itemShown;             // the toolbar item afterwards (it is shown before every case)
    int question;
    int downloads;
    int pluginAsked, installerAsked;
    bool askFlagAfter;
    int failedBuild = 0;        // failedPluginBuild: the engine build installed once that would not bind
};

const CheckCase checkCases[] = {
    { "NeverNotAvailable", 2, false, true, false, -1, 5, false, true, none, 0, -1, 5, false },
    { "NeverAvailable", 2, true, true, true, -1, 5, false, true, none, 0, -1, 5, true },
    { "AutomaticNotAvailable", 0, false, true, false, -1, 5, false, false, none, 0, -1, 5, false },
    { "AutomaticDownloads", 0, true, true, false, -1, 5, false, true, none, 1, 2, 5, false },
    { "AutomaticAsksAboutANewInstaller", 0, true, true, false, 2, 6, false, true, website, 1, 2, 6, false },
    { "AutomaticUnderAnOpenQuestion", 0, true, true, false, -1, 6, true, true, none, 0, -1, 5, false },
    { "AutomaticHiddenItem", 0, true, false, false, -1, 5, false, false, none, 1, 2, 5, false },
    { "AutomaticLeavesTheBuildThatWouldNotBind", 0, true, true, false, -1, 5, false, true, none, 0, 2, 5, false, 2 },
    { "AutomaticTakesABuildAfterTheOneThatFailed", 0, true, true, false, -1, 5, false, true, none, 1, 2, 5, false, 1 },
    { "AskWithoutFlag", 1, true, true, false, -1, 5, false, true, none, 0, -1, 5, false },
    { "AskNewBuilds", 1, true, true, true, -1, 5, false, true, install, 0, -1, 5, false },
    { "AskBuildsAskedBefore", 1, true, true, true, 2, 5, false, true, none, 0, 2, 5, false },
    { "AskUnderAnOpenQuestion", 1, true, true, true, -1, 5, true, true, none, 0, -1, 5, true },
};

void PrintTo (const CheckCase& c, std::ostream* out) { *out << c.name; }

juce::MemoryBlock Bytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Build 2 of the demo engine, changed: "corrupt" flips one byte of its code, "unsigned" drops
    its signature block. */
juce::MemoryBlock Build2 (const juce::String& change)
{
    const auto original = Bytes (juce::File (TestPaths::demoBuild2DataFile));

    if (change.isEmpty())
        return original;

    auto tree = juce::ValueTree::readFromData (original.getData(), original.getSize());

    if (change == "corrupt")
    {
        juce::MemoryBlock code (*tree["code"].getBinaryData());
        code[code.getSize() / 2] = (char) (code[code.getSize() / 2] ^ 0x5a);
        tree.setProperty ("code", code, nullptr);
    }
    else if (change == "unsigned")
    {
        tree.removeProperty ("libraryLoader", nullptr);
    }

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

class ModuleUpdateTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        presenter = UseRecordingPresenter (*root);
        heldClient = std::make_unique<CatalogTest::ScopedHeldClient>();
        TestSupport::PumpMessages (50);
    }

    void TearDown() override
    {
        heldClient.reset();
        Catalog().GetPluginDataFileUpdate().deleteFile();
        Catalog().GetPluginDataFileBackup().deleteFile();
        EditorTest::TearDown();
    }

    std::unique_ptr<CatalogTest::ScopedHeldClient> heldClient;

    ::Catalog& Catalog() { return KxInternet::GetInstance()->GetCatalog(); }
    KxContainer& Panel() { return *root->GetContainer(); }

    void PlaceUpdate (const juce::MemoryBlock& bytes)
    {
        // Beside the installed engine data, where a download puts it (also while no instance runs).
        const auto update = TestSupport::GetPluginDataFile().getSiblingFile ("plugindatafile_update");
        ASSERT_TRUE (update.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    /** The state the instance runs with before the update: engine volume, zoom, layout "B",
        and a host parameter bound to the control "badge". */
    void RunWithState()
    {
        TestSupport::SetEngineVolume (*processor, 0.3);
        OpenEditor();
        root->SetZoom (1.2, true);
        processor->GetCore()->module->Dispatch (nullptr, DemoEngineProbe::selectLayout, 0.0, 0, 0, 0, "B");
        TestSupport::PumpMessages (50);

        auto badge = Panel().FindControlByName ("badge");
        ASSERT_NE (badge, nullptr);
        parameter = new AutoParameter ("Badge", {}, badge.get());
        processor->addParameter (parameter);
        parameter->SetControl (badge.get());
        oldBadgeId = badge->GetControlId();

        // A knob turned away from its default, with the host parameter of its automation index.
        auto* attack = dynamic_cast<KxKnob*> (Panel().FindControlByName ("attack").get());
        ASSERT_NE (attack, nullptr);
        attack->SetValue (attackValue, true, true, false);
        attackParameter = attack->GetAutoParameter();
        ASSERT_NE (attackParameter, nullptr);
        processor->GetCore()->mpeManager->AssignControl (*attack, 1, 0, 0);
        zoomBefore = root->GetZoom();
        EXPECT_NEAR (zoomBefore, 1.2, 0.01);

        // A size of its own, which only a replaced engine's layout takes back.
        root->SetEditorSize (ownSize.x, ownSize.y, zoomBefore);
    }

    /** The editor's size: the panel's content plus the toolbar, zoomed. */
    void ExpectSize (juce::Point<int> content, const std::string& where)
    {
        EXPECT_EQ (Panel().contentSize.getWidth(), content.x) << where;
        EXPECT_EQ (Panel().contentSize.getHeight(), content.y) << where;
        ASSERT_NE (editor, nullptr);
        EXPECT_NEAR (editor->getWidth(), content.x * zoomBefore, 1.0) << where;
        EXPECT_NEAR (editor->getHeight(), (content.y + 37) * zoomBefore, 1.0) << where;
    }

    /** What must have survived, whichever engine runs now. */
    void ExpectStateKept (const std::string& where)
    {
        ASSERT_NE (processor->GetCore()->module, nullptr) << where;
        EXPECT_EQ (EngineCounters().volume, 0.3) << where << ": the engine's own state";
        EXPECT_NEAR (root->GetZoom(), zoomBefore, 1e-3) << where << ": the zoom is read back from the window size";
        EXPECT_EQ (processor->GetCore()->host->GetSelectedLayoutName(), "B") << where;

        // The host keeps the same parameter object, now driving the running engine's control.
        auto badge = Panel().FindControlByName ("badge");
        ASSERT_NE (badge, nullptr) << where;
        EXPECT_TRUE (processor->getParameters().contains (parameter)) << where;
        EXPECT_EQ (badge->GetAutoParameter(), parameter) << where;
        EXPECT_TRUE (parameter->isMetaParameter()) << where << ": bound to a live control";
        EXPECT_EQ (parameter->getName (100), "Badge") << where;

        // The knob of the new engine shows the value, the engine has it, and the host's parameter
        // of its automation index is still the same object.
        auto* attack = dynamic_cast<KxKnob*> (Panel().FindControlByName ("attack").get());
        ASSERT_NE (attack, nullptr) << where;
        EXPECT_DOUBLE_EQ (attack->getValue(), attackValue) << where;
        DemoEngineProbe::KnobState knobs {};
        processor->GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readKnobs, 0.0, 0, 0, 0, &knobs);
        EXPECT_DOUBLE_EQ (knobs.values[DemoEngineProbe::attackKnob], attackValue) << where << ": the engine hears the kept value";
        EXPECT_EQ (attack->GetAutoParameter(), attackParameter) << where;
        EXPECT_TRUE (processor->getParameters().contains (attackParameter)) << where;
        MPEAssignment assignment;
        EXPECT_TRUE (processor->GetCore()->mpeManager->GetAssignmentForControl (*attack, assignment)) << where << ": MPE finds the knob again";
        EXPECT_EQ (assignment.paramType, 1) << where;

        // And a project saved now holds the engine's state, not an empty one.
        juce::ValueTree saved ("savedState");
        root->SavePluginStateToValueTree (saved);
        EXPECT_TRUE (saved.getChildWithName ("pt").getChildWithName ("pd").isValid()) << where << ": " << saved.toXmlString();
        EXPECT_FALSE (root->HasFailedState()) << where;
    }

    RecordingPresenter* presenter = nullptr;
    AutoParameter* parameter = nullptr;
    AutoParameter* attackParameter = nullptr;
    static constexpr double attackValue = 0.75;
    int oldBadgeId = 0;
    double zoomBefore = 0.0;
    const juce::Point<int> ownSize { 520, 330 };
    const juce::Point<int> layoutBSize { DemoEngineProbe::layoutBWidth, DemoEngineProbe::layoutBHeight };
};
}

//==============================================================================
class UpdateCheckTest : public ModuleUpdateTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P (UpdateCheckTest, ShowsAsksAndDownloadsAsTheModeSays)
{
    const auto& c = GetParam();
    auto& prefs = *KxPrefs::GetInstance();
    prefs.UpdateMode = c.mode;
    prefs.bShouldShowUpdatesOnToolbar = c.showOnToolbar;
    prefs.lastPluginBuildNumWeAskedAbout = c.askedBefore;
    prefs.lastInstallerBuildWeAskedAbout = 5;
    prefs.failedPluginBuild = c.failedBuild;
    KxInternet::GetInstance()->bAskAboutUpdates = c.askFlag;

    CatalogTest::SetPluginProduct (c.available ? 1 : 2, 2);

    CatalogProduct installer;
    installer.productID = prefs.winInstallerProductId;
    installer.revisionNumberOnServer = c.installerOnServer;
    installer.compatibleBuild = 5;
    Catalog().SetProduct (installer);

    root->GetToolbar().ShowUpdateButton (true);

    if (c.questionOpen)
        root->ShowMessage ("other", "Other", "Open", 1, true, {}, false, {});

    const auto shownBefore = presenter->shown.size();
    root->CheckForUpdates();

    EXPECT_EQ (root->GetToolbar().IsShowingUpdateButton(), c.itemShown);
    const auto* asked = presenter->shown.size() > shownBefore ? &presenter->shown.back() : nullptr;
    EXPECT_EQ (asked == nullptr ? none : asked->request.title == "Install updates?" ? install : website, c.question);

    if (asked != nullptr)
    {
        EXPECT_EQ (asked->request.dialogId, "askToUpdate");
        EXPECT_EQ (asked->request.kind, DialogPresenter::Request::Kind::yesNo);
    }

    EXPECT_EQ (CatalogTest::TakeQueuedDownloads(), c.downloads);
    EXPECT_EQ (prefs.lastPluginBuildNumWeAskedAbout, c.pluginAsked);
    EXPECT_EQ (prefs.lastInstallerBuildWeAskedAbout, c.installerAsked);
    EXPECT_EQ (KxInternet::GetInstance()->bAskAboutUpdates, c.askFlagAfter);
}

INSTANTIATE_TEST_SUITE_P (Modes, UpdateCheckTest, ::testing::ValuesIn (checkCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (ModuleUpdateTest, Build2ReplacesBuild1AndTheStateComesAlong)
{
    RunWithState();
    const auto before = EngineCounters();
    PlaceUpdate (Build2 ({}));

    TestSupport::CapturingLogger log;
    root->actionListenerCallback ("plugin_updated");
    EXPECT_EQ (presenter->closeAllCalls, 1) << "dialogs close at once";
    EXPECT_EQ (EngineCounters().initCalls, before.initCalls) << "the replacement waits a second";
    TestSupport::PumpMessagesUntil ([this] { return Panel().GetBuildNumber() == 2; });
    TestSupport::PumpMessages (50);

    EXPECT_TRUE (log.Contains (juce::String (DemoEngineProbe::buildLinePrefix) + "2"));
    EXPECT_EQ (Panel().GetBuildNumber(), 2);
    EXPECT_NE (Panel().FindControlByName ("badge")->GetControlId(), oldBadgeId) << "a new control of the new engine";
    ExpectStateKept ("build 2");
    ExpectSize (layoutBSize, "sized by the selected layout");

    EXPECT_EQ (Bytes (TestSupport::GetPluginDataFile()), Bytes (juce::File (TestPaths::demoBuild2DataFile)));
    EXPECT_FALSE (Catalog().GetPluginDataFileUpdate().exists());
    EXPECT_FALSE (Catalog().GetPluginDataFileBackup().exists());
    EXPECT_TRUE (root->GetStatusNotice().GetText().contains ("has been installed"));
}

TEST_F (ModuleUpdateTest, AnUpdateThatCannotRunLeavesBuild1RunningWithItsStateAndItsFile)
{
    struct Case { const char* name; juce::MemoryBlock update; bool engineRestarted; };
    const Case cases[] = {
        { "corrupt", Build2 ("corrupt"), false },
        { "unsigned", Build2 ("unsigned"), false },
        // Signed and sound, but its library has no GetModule: the previous build comes back.
        { "unbindable", Bytes (TestSupport::GetLifecycleDataFile ("lifecycle-engine-no-get")), true },
    };

    RunWithState();
    const auto build1 = Bytes (TestSupport::GetPluginDataFile());

    for (const auto& c : cases)
    {
        auto* moduleBefore = processor->GetCore()->module;
        PlaceUpdate (c.update);

        TestSupport::CapturingLogger log;
        EXPECT_FALSE (root->InstallModuleUpdate (false)) << c.name;
        TestSupport::PumpMessages (50);

        EXPECT_EQ (processor->GetCore()->module != moduleBefore, c.engineRestarted) << c.name;
        EXPECT_EQ (log.Contains (juce::String (DemoEngineProbe::buildLinePrefix) + "1"), c.engineRestarted) << c.name;
        EXPECT_EQ (Panel().GetBuildNumber(), 1) << c.name;
        ExpectStateKept (c.name);
        ExpectSize (c.engineRestarted ? layoutBSize : ownSize, c.name);

        EXPECT_EQ (Bytes (TestSupport::GetPluginDataFile()), build1) << c.name << ": build 1 stays in place";
        EXPECT_FALSE (Catalog().GetPluginDataFileUpdate().exists()) << c.name;
        EXPECT_FALSE (Catalog().GetPluginDataFileBackup().exists()) << c.name;
        EXPECT_EQ (presenter->Find ("startupError"), nullptr) << c.name << ": the running engine is no start-up error";
    }
}

// The download recorded build 2 before anyone knew it would bind. When it will not, build 1
// comes back and the catalog, the About box and the title name build 1 again; the update stays on
// offer and the user hears that it could not be installed.
TEST_F (ModuleUpdateTest, ABuildThatWillNotBindLeavesBuild1NamedAndTheUpdateOnOffer)
{
    RunWithState();
    CatalogTest::SetPluginProduct (2, 2);
    PlaceUpdate (Bytes (TestSupport::GetLifecycleDataFile ("lifecycle-engine-no-get")));

    TestSupport::CapturingLogger log;
    EXPECT_FALSE (root->InstallModuleUpdate (false));
    TestSupport::PumpMessages (50);

    ASSERT_EQ (Panel().GetBuildNumber(), 1);
    EXPECT_EQ (Catalog().GetPluginProduct().revisionNumber, 1);
    EXPECT_TRUE (log.Contains ("Build loaded was not the same as what was in the file. File was 1 and db was 2 this has been corrected."));
    EXPECT_TRUE (log.Contains ("Module Velmar Build: 1"));

    processor->GetCore()->host->ShowAboutBox();
    ASSERT_NE (root->GetAboutBox(), nullptr);
    EXPECT_EQ (root->GetAboutBox()->GetBuildNumber().getText(), "1");

    EXPECT_TRUE (root->AreUpdatesAvailable());
    EXPECT_TRUE (root->GetToolbar().IsShowingUpdateButton()) << "\"Update Available!\" stays";
    EXPECT_EQ (root->GetStatusNotice().GetText(), "The update of Velmar could not be installed; the version before it runs on.");
}

TEST_F (ModuleUpdateTest, AnUpdateThatNeverTookTheFilesPlaceIsNotReportedAsInstalled)
{
    // blocked: a folder with something in it lies where the running build is kept aside, so the
    // move cannot start; kept: the update waits for the next attempt.
    struct Case { const char* name; juce::MemoryBlock update; bool blocked; bool kept; };
    const Case cases[] = {
        { "move fails", Build2 ({}), true, true },
        { "empty update", {}, false, false },
    };

    RunWithState();
    const auto build1 = Bytes (TestSupport::GetPluginDataFile());
    const auto blocker = Catalog().GetPluginDataFileBackup();

    for (const auto& c : cases)
    {
        const auto update = Catalog().GetPluginDataFileUpdate();

        if (c.update.isEmpty())
        {
            ASSERT_TRUE (update.deleteFile() && update.create()) << c.name;
        }
        else
        {
            PlaceUpdate (c.update);
        }

        if (c.blocked)
        {
            ASSERT_TRUE (blocker.getChildFile ("held").create()) << c.name;
        }

        TestSupport::CapturingLogger log;
        EXPECT_FALSE (root->InstallModuleUpdate (false)) << c.name;
        TestSupport::PumpMessages (50);
        blocker.deleteRecursively();

        // Build 1 came back from its own file, with the state.
        EXPECT_TRUE (log.Contains (juce::String (DemoEngineProbe::buildLinePrefix) + "1")) << c.name;
        EXPECT_EQ (Panel().GetBuildNumber(), 1) << c.name;
        ExpectStateKept (c.name);
        ExpectSize (layoutBSize, c.name);
        EXPECT_EQ (Bytes (TestSupport::GetPluginDataFile()), build1) << c.name;
        EXPECT_EQ (update.existsAsFile(), c.kept) << c.name;

        const auto notice = root->GetStatusNotice().GetText();
        EXPECT_EQ (notice, "The update of Velmar could not be installed; the version before it runs on.") << c.name;
        EXPECT_EQ (presenter->Find ("startupError"), nullptr) << c.name;
    }
}

// The download recorded build 2 as installed; when it cannot take the data file's place, build 1
// comes back from its own file and the catalog names build 1 again, with build 2 still on offer.
TEST_F (ModuleUpdateTest, AnUpdateThatCannotBeMovedInLeavesTheRecordNamingBuild1)
{
    // folder: something lies where the running build is kept aside; size limit: a nearly full
    // disk, with room for the engine's library as it loads but not for a whole copy of its data file.
    struct Case { const char* name; bool folder; bool sizeLimit; };
    const Case cases[] = {
        { "folder in the way", true, false },
        { "file size limit", false, true },
    };

    RunWithState();
    const auto build1 = Bytes (TestSupport::GetPluginDataFile());
    const auto blocker = Catalog().GetPluginDataFileBackup();
    const auto tree = juce::ValueTree::readFromData (build1.getData(), build1.getSize());
    ASSERT_NE (tree["code"].getBinaryData(), nullptr);
    const auto codeSize = (long) tree["code"].getBinaryData()->getSize();
    const auto fileSize = (long) build1.getSize();
    ASSERT_LT (codeSize, fileSize);

    for (const auto& c : cases)
    {
        auto* moduleBefore = processor->GetCore()->module;
        CatalogTest::SetPluginProduct (2, 2);
        PlaceUpdate (Build2 ({}));

        if (c.folder)
        {
            ASSERT_TRUE (blocker.getChildFile ("held").create()) << c.name;
        }

        TestSupport::CapturingLogger log;
        {
            TestSupport::FileSizeLimit limit;

            if (c.sizeLimit)
                limit.Set (codeSize + (fileSize - codeSize) / 2);

            EXPECT_FALSE (root->InstallModuleUpdate (false)) << c.name;
        }
        TestSupport::PumpMessages (50);
        blocker.deleteRecursively();

        EXPECT_TRUE (log.Contains ("Attempted to copy the update file and failed.")) << c.name << ": the move itself failed";
        ASSERT_NE (processor->GetCore()->module, moduleBefore) << c.name << ": the engine was loaded again";
        ASSERT_TRUE (log.Contains (juce::String (DemoEngineProbe::buildLinePrefix) + "1")) << c.name << ": build 1 runs";
        ASSERT_EQ (Panel().GetBuildNumber(), 1) << c.name;
        EXPECT_EQ (Bytes (TestSupport::GetPluginDataFile()), build1) << c.name;

        const auto record = Catalog().GetPluginProduct();
        EXPECT_EQ (record.revisionNumber, 1) << c.name << ": the record names the build that runs";
        EXPECT_EQ (record.compatibleBuild, 2) << c.name;
        EXPECT_TRUE (log.Contains ("File was 1 and db was 2 this has been corrected.")) << c.name;
        EXPECT_TRUE (root->AreUpdatesAvailable()) << c.name << ": build 2 is still on offer";
        Catalog().GetPluginDataFileUpdate().deleteFile();
    }
}

// The same at start-up: the update waiting beside build 1 cannot take its place, build 1 runs and
// the record names it.
TEST_F (ModuleUpdateTest, AnUpdateThatCannotBeMovedInAtStartUpLeavesTheRecordNamingBuild1)
{
    CloseEditor();
    CatalogTest::SetPluginProduct (2, 2);
    processor.reset();
    TestSupport::InstallDemoEngine();
    const auto build1 = Bytes (TestSupport::GetPluginDataFile());
    PlaceUpdate (Build2 ({}));
    // Before the first instance the catalog knows no data file yet, so no backup path either.
    const auto blocker = TestSupport::GetPluginDataFile().getSiblingFile ("plugindatafile_backup");
    ASSERT_TRUE (blocker.getChildFile ("held").create());

    TestSupport::CapturingLogger log;
    processor = TestSupport::CreateProcessor();
    root = processor->GetCore()->guiManager.get();
    blocker.deleteRecursively();

    EXPECT_TRUE (log.Contains ("Attempted to copy the update file and failed.")) << "the move itself failed";
    ASSERT_NE (processor->GetCore()->module, nullptr);
    ASSERT_TRUE (log.Contains (juce::String (DemoEngineProbe::buildLinePrefix) + "1"));
    EXPECT_EQ (Bytes (TestSupport::GetPluginDataFile()), build1);
    EXPECT_EQ (Catalog().GetPluginProduct().revisionNumber, 1) << "the record names the build that runs";
    EXPECT_TRUE (log.Contains ("File was 1 and db was 2 this has been corrected."));
}

TEST_F (ModuleUpdateTest, NothingIsReplacedOnTheDeveloperPath)
{
    KxPrefs::GetInstance()->LoadPluginLocally = true;
    PlaceUpdate (Build2 ({}));
    auto* module = processor->GetCore()->module;

    EXPECT_FALSE (root->InstallModuleUpdate (true));
    EXPECT_FALSE (root->InstallModuleUpdate (false));
    EXPECT_EQ (presenter->closeAllCalls, 0) << "not even the dialogs";
    EXPECT_EQ (processor->GetCore()->module, module);
    EXPECT_TRUE (Catalog().GetPluginDataFileUpdate().existsAsFile());
    KxPrefs::GetInstance()->LoadPluginLocally = false;
}

TEST_F (ModuleUpdateTest, AnUpdateWaitingAtStartUpIsInstalledOnlyWhenItRuns)
{
    // installed: it took the installed file's place for a while (code that fails its check never does).
    struct Case { const char* name; juce::MemoryBlock update; int buildRunning; bool installed; };
    const Case cases[] = {
        { "build 2", Build2 ({}), 2, true },
        { "corrupt", Build2 ("corrupt"), 1, false },
        { "unsigned", Build2 ("unsigned"), 1, false },
        { "unbindable", Bytes (TestSupport::GetLifecycleDataFile ("lifecycle-engine-no-get")), 1, true },
    };

    for (const auto& c : cases)
    {
        CloseEditor();
        processor.reset();
        TestSupport::InstallDemoEngine();
        const auto build1 = Bytes (TestSupport::GetPluginDataFile());
        PlaceUpdate (c.update);

        TestSupport::CapturingLogger log;
        processor = TestSupport::CreateProcessor();
        root = processor->GetCore()->guiManager.get();

        ASSERT_NE (processor->GetCore()->module, nullptr) << c.name;
        EXPECT_TRUE (log.Contains (DemoEngineProbe::buildLinePrefix + juce::String (c.buildRunning))) << c.name;
        EXPECT_EQ (Panel().GetBuildNumber(), c.buildRunning) << c.name;
        EXPECT_EQ (Bytes (TestSupport::GetPluginDataFile()),
                   c.buildRunning == 2 ? Bytes (juce::File (TestPaths::demoBuild2DataFile)) : build1) << c.name;
        EXPECT_FALSE (Catalog().GetPluginDataFileUpdate().exists()) << c.name;
        EXPECT_FALSE (Catalog().GetPluginDataFileBackup().exists()) << c.name;
        EXPECT_TRUE (root->startupErrorTitle.isEmpty()) << c.name;
        EXPECT_EQ (log.Contains ("Updated plugin successfully replaced!"), c.installed) << c.name;
    }
}

TEST_F (ModuleUpdateTest, ActionMessagesReachTheirHandlers)
{
    struct Case
    {
        const char* message;
        bool updateNeeded;          // the installed plug-in product has a newer build
        // expected
        bool passedOn;              // sent on through the editor root's own broadcaster
        bool itemShown;             // "Update Available!" (shown before every case)
        int downloads;
        bool catalogRequested;      // the store listing asked for
        int dialogsClosed;
    };

    const Case cases[] = {
        { "Showing_Modal_Dialog", false, true, true, 0, false, 0 },
        { "Closing Modal Dialog", false, true, true, 0, false, 0 },
        { "all_product_downloads_done", false, false, false, 0, false, 0 },
        { "all_product_downloads_done", true, false, true, 0, false, 0 },
        { "full_user_catalog_received", true, false, true, 1, false, 0 },
        { "full_catalog_received", false, false, true, 0, true, 0 },
        { "plugin_updated", false, false, true, 0, false, 1 },
        { "something_else", true, false, true, 0, false, 0 },
    };

    auto& prefs = *KxPrefs::GetInstance();
    prefs.UpdateMode = 0;
    TestSupport::HeardMessages heard;
    root->addActionListener (&heard);

    for (const auto& c : cases)
    {
        CatalogTest::SetPluginProduct (c.updateNeeded ? 1 : 2, 2);
        // The previous case's cancelled downloads end in the client's "all_product_downloads_done",
        // which the root hears as in the product: let it arrive before the item is shown again.
        TestSupport::PumpMessages (20);
        root->GetToolbar().ShowUpdateButton (true);
        heard.messages.clear();
        presenter->closeAllCalls = 0;
        const auto requestsBefore = KxInternet::GetInstance()->GetPendingRequests();

        root->actionListenerCallback (c.message);
        TestSupport::PumpMessages (20);

        EXPECT_EQ (heard.messages.contains (c.message), c.passedOn) << c.message;
        EXPECT_EQ (root->GetToolbar().IsShowingUpdateButton(), c.itemShown) << c.message;
        EXPECT_EQ (CatalogTest::TakeQueuedDownloads(), c.downloads) << c.message;
        const auto requested = KxInternet::GetInstance()->GetPendingRequests();
        EXPECT_EQ (requested.contains ("catalog:" + prefs.storeProductId) && ! requestsBefore.contains ("catalog:" + prefs.storeProductId),
                   c.catalogRequested) << c.message;
        EXPECT_EQ (presenter->closeAllCalls, c.dialogsClosed) << c.message;
    }

    root->removeActionListener (&heard);
}

TEST_F (ModuleUpdateTest, TheUpdateButtonAndTheSettingsPageAskOrDownload)
{
    struct Case
    {
        const char* name;
        int mode;
        bool viaButton;             // AskToUpdate; else CheckForUpdatesNow
        // expected
        bool installQuestion;
        int downloads;
        bool productListRequested;
        bool waitingUpdateDropped;
        int failedBuild = 0;        // failedPluginBuild: asked for, even that build comes
    };

    const Case cases[] = {
        { "ButtonAutomatic", 0, true, false, 1, false, false },
        { "ButtonAsk", 1, true, true, 0, false, false },
        { "ButtonNever", 2, true, true, 0, false, false },
        { "SettingsAutomatic", 0, false, false, 1, false, false },
        { "SettingsAsk", 1, false, false, 0, true, true },
        { "SettingsNever", 2, false, false, 0, false, true },
        { "ButtonAutomaticAfterTheBuildFailed", 0, true, false, 1, false, false, 2 },
        { "SettingsAutomaticAfterTheBuildFailed", 0, false, false, 1, false, false, 2 },
    };

    auto& prefs = *KxPrefs::GetInstance();

    for (const auto& c : cases)
    {
        prefs.UpdateMode = c.mode;
        prefs.failedPluginBuild = c.failedBuild;
        CatalogTest::SetPluginProduct (1, 2);
        PlaceUpdate (Build2 ({}));
        presenter->shown.clear();
        const auto requestsBefore = KxInternet::GetInstance()->GetPendingRequests().size();

        if (c.viaButton)
            root->AskToUpdate();
        else
            root->CheckForUpdatesNow();

        EXPECT_EQ (presenter->Find ("askToUpdate") != nullptr, c.installQuestion) << c.name;
        EXPECT_EQ (CatalogTest::TakeQueuedDownloads(), c.downloads) << c.name;
        EXPECT_EQ (KxInternet::GetInstance()->GetPendingRequests().size() > requestsBefore, c.productListRequested) << c.name;
        EXPECT_EQ (! Catalog().GetPluginDataFileUpdate().exists(), c.waitingUpdateDropped) << c.name;
        root->OnDialogResult ("closed", DialogPresenter::cancel, {}, {});
    }
}

TEST_F (ModuleUpdateTest, WhenNoEngineComesBackTheHostKeepsTheStateUntilOneDoes)
{
    RunWithState();
    const auto build1 = Bytes (TestSupport::GetPluginDataFile());

    // The engine data itself was replaced by code that verifies but will not run, so there is no
    // earlier build to go back to.
    TestSupport::InstallDataFile (TestSupport::GetLifecycleDataFile ("lifecycle-engine-no-get"));
    EXPECT_FALSE (root->InstallModuleUpdate (false));
    ASSERT_EQ (processor->GetCore()->module, nullptr);
    EXPECT_EQ (processor->GetCore()->mpeManager->GetAssignmentCount(), 0) << "no assignment names a control of the engine that went";

    // A project saved now still holds the engine's state.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    EXPECT_TRUE (root->HasFailedState());
    ASSERT_TRUE (TestSupport::GetPluginDataFile().replaceWithData (build1.getData(), build1.getSize()));

    // The engine data arrives again; the state reaches the engine that comes with it.
    root->actionListenerCallback ("plugin_downloaded");
    TestSupport::PumpMessages (100);
    ASSERT_NE (processor->GetCore()->module, nullptr);
    EXPECT_EQ (EngineCounters().volume, 0.3);
    EXPECT_FALSE (root->HasFailedState());

    // And what the host saved in between restores it too.
    TestSupport::SetEngineVolume (*processor, 1.0);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    TestSupport::PumpMessages (100);
    EXPECT_EQ (EngineCounters().volume, 0.3);
}

TEST_F (ModuleUpdateTest, UnloadingTheEngineLeavesNoAssignmentAndANewPreset)
{
    RunWithState();
    ASSERT_EQ (processor->GetCore()->mpeManager->GetAssignmentCount(), 1);
    root->GetPresetManager()->SetCurrentPresetInfo ([] { PresetInfo i; i.name = i.displayName = "Kept"; return i; }());

    root->Unload();
    EXPECT_EQ (processor->GetCore()->mpeManager->GetAssignmentCount(), 0);
    EXPECT_EQ (root->GetPresetManager()->GetCurrentPresetIndex(), -1);
    EXPECT_EQ (root->GetPresetManager()->GetCurrentPreset().name, "");
}
}
