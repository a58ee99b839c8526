// The editor root's deferred tasks in their order, and the application's session across starts.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "RecordingPresenter.h"
#include "midi/ControlMappingManager.h"
#include "online/KxInternet.h"
#include "presets/PresetManager.h"
#include "windows/KxToolbar.h"

using namespace GuiTest;

namespace
{
/** Writes each dialog it is given to the run log, so its place among the other tasks shows. */
class LoggingPresenter : public RecordingPresenter
{
public:
    // The line is written before the request is passed on, into the same log the other tasks write
    // to. The base class then records the request.
    void Show (const Request& request, Closed onClosed) override
    {
        juce::Logger::writeToLog ("dialog shown: " + request.dialogId);
        RecordingPresenter::Show (request, std::move (onClosed));
    }
};

/** The first line holding each text, in the order of the texts; -1 where one is missing. */
std::vector<int> PlacesOf (const juce::StringArray& lines, const std::vector<juce::String>& texts)
{
    std::vector<int> places;

    for (const auto& text : texts)
    {
        int place = -1;

        for (int i = 0; i < lines.size() && place < 0; ++i)
            if (lines[i].contains (text))
                place = i;

        places.push_back (place);
    }

    return places;
}

// File content that is no tree makes a read log "Global mappings not read from" with the file's
// path, so the log tells whether and when that file was read. The ASSERT leaves this helper but
// not the calling test.
void BreakGlobalMappingsFile (bool application)
{
    const auto file = ControlMappingManager::GetGlobalMappingsFile (application);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("not a tree"));
}

class DeferredTasksTest : public EditorTest
{
protected:
    void SetUp() override
    {
        // First, because UsePresenter dereferences the root.
        EditorTest::SetUp();
        UsePresenter();
    }

    // Apart from SetUp, since a test that replaces the processor gets a new root and has to give
    // that one a presenter too.
    void UsePresenter()
    {
        presenter = UseRecordingPresenter<LoggingPresenter> (*root);
    }

    void TearDown() override
    {
        // Both files go, whichever the test wrote: they lie on disk and a broken one would
        // otherwise meet the next test.
        for (const bool application : { true, false })
            ControlMappingManager::GetGlobalMappingsFile (application).deleteFile();

        KxInternet::GetInstance()->GetCatalog().GetCacheFolder().deleteRecursively();
        EditorTest::TearDown();
    }

    // Not owned here. It belongs to the root it was made for and must be fetched again when root
    // changes.
    LoggingPresenter* presenter = nullptr;
};
}

TEST_F (DeferredTasksTest, PendingTasksRunInTheirFixedOrder)
{
    // The plug-in's own start-up tasks are done first.
    TestSupport::PumpMessages (50);
    // Lives to the end of the test, so the tasks below run as the application's.
    const TestSupport::ScopedApplication application;
    auto& prefs = *KxPrefs::GetInstance();
    auto& presets = *root->GetPresetManager();

    // A preset file for the last-preset task, and broken mappings files that report their reading.
    const auto last = TestSupport::GetTestRoot().getChildFile ("Last.velmarpreset");
    PresetInfo lastInfo;
    lastInfo.location = last.getFullPathName();
    ASSERT_TRUE (presets.SavePreset (lastInfo, false, true));
    BreakGlobalMappingsFile (true);
    BreakGlobalMappingsFile (false);

    KxInternet::Notification notice;
    notice.id = "n1";
    notice.title = "News";
    KxInternet::GetInstance()->SetNotifications ({ notice });

    PresetInfo a, b;
    a.name = "A"; b.name = "B";
    // Two presets, so that index 1, requested below, exists. With the root dirty and bAskToSave
    // set, that request is expected to end in a dialog.
    presets.ShowPresetList ({ a, b });
    prefs.bAskToSave = true;
    prefs.LoadLastPresetStandalone = true;
    prefs.LastPresetLoadedForStandalone = last.getFullPathName();

    // Raised in an order other than the one they run in.
    TestSupport::CapturingLogger log;
    root->RestoreStandaloneSession();
    root->SetStartupError ("Broken", "Start-up failed");
    root->SetDirty (true, false);
    root->RequestProgramChange (1);
    root->bDoDelayedZoom = true;
    root->bShowServerNotification = true;
    // The last task's line marks the end of the run.
    TestSupport::PumpMessagesUntil ([&log] { return log.Contains ("Global mappings not read from"); });
    TestSupport::PumpMessages (50);

    // The notice has no picture: its task runs and says it shows nothing.
    const auto places = PlacesOf (log.GetLines(), { "Notification without a picture; not shown",
                                                    "Doing delayed zoom of",
                                                    "dialog shown: programChangeSwitchDirty",
                                                    "dialog shown: startupError",
                                                    "Loading preset file " + last.getFullPathName(),
                                                    "Global mappings not read from " + ControlMappingManager::GetGlobalMappingsFile (true).getFullPathName() });

    // Checked apart from the order, because a missing line gives -1 and places such as -1, 3, 5
    // would still count as sorted.
    for (size_t i = 0; i < places.size(); ++i)
        EXPECT_GE (places[i], 0) << "task " << i << " ran";

    EXPECT_TRUE (std::is_sorted (places.begin(), places.end())) << ::testing::PrintToString (places);
    // Both files are broken, so reading the plug-ins' one would have left a line with its name.
    EXPECT_FALSE (log.Contains ("controllers-new-plugins")) << "the application reads only its own mappings";

    // Each ran once and was cleared.
    log.GetLines();
    const auto shownBefore = presenter->shown.size();
    // Sets the tasks off once more with nothing newly raised; a task that was not cleared would
    // show its dialog again or load the preset a second time.
    root->actionListenerCallback ("APP_NEW_COMMAND_LINE");
    TestSupport::PumpMessages (50);
    EXPECT_EQ (presenter->shown.size(), shownBefore);
    // The log has been capturing since before the first run, so 1 is that run's load.
    EXPECT_EQ (log.Count ("Loading preset file "), 1);
    // The preferences are a shared instance, so the setting is put back.
    prefs.bAskToSave = false;
}

TEST_F (DeferredTasksTest, EngineTasksWaitForAnEngineAndAStateRestoredMeanwhileKeepsItsOwnMappings)
{
    // An instance that starts without its engine gets a project's state before the engine arrives.
    CloseEditor();
    processor.reset();
    // Removed after the old processor is gone and before the new one is made, which therefore
    // starts without a module.
    TestSupport::RemoveDemoEngine();
    processor = TestSupport::CreateProcessor();
    ASSERT_EQ (processor->GetCore()->module, nullptr);
    // The old root went with its processor, so the pointer is renewed before UsePresenter uses it.
    root = processor->GetCore()->guiManager.get();
    UsePresenter();
    BreakGlobalMappingsFile (false);

    juce::ValueTree saved ("savedState");
    {
        // The engine is there just long enough for a second processor to write a state with volume
        // 0.5. The processor under test still has none, as the failed state below shows.
        TestSupport::InstallDemoEngine();
        auto donor = TestSupport::CreateProcessor();
        ASSERT_NE (donor->GetCore()->module, nullptr);
        TestSupport::SetEngineVolume (*donor, 0.5);
        donor->GetCore()->guiManager->SavePluginStateToValueTree (saved);
        TestSupport::RemoveDemoEngine();
    }

    root->LoadPluginStateFromValueTree (saved);
    // Without an engine the state cannot be applied and is kept for later.
    ASSERT_TRUE (root->HasFailedState());

    TestSupport::CapturingLogger log;
    TestSupport::PumpMessages (50);
    EXPECT_TRUE (root->HasFailedState()) << "nothing to apply it to yet";

    TestSupport::InstallDemoEngine();
    // Brings in the engine; the waiting state is then applied while messages are pumped.
    ASSERT_TRUE (root->LoadModuleCode());
    TestSupport::PumpMessages (100);

    EXPECT_FALSE (root->HasFailedState());
    EXPECT_TRUE (log.Contains ("Loading Failed Plugin State"));
    EXPECT_EQ (EngineCounters().volume, 0.5) << "the project's state reached the engine";
    EXPECT_FALSE (log.Contains ("controllers-new-plugins"))
        << "the restore ran first and took the place of the plug-ins' global mappings";
}

TEST_F (DeferredTasksTest, MidiFlashesTheLearnButtonOnlyWhileTheEditorShows)
{
    auto* button = dynamic_cast<MIDIButton*> (root->GetToolbar().FindItem (KxToolbar::midiLearnItemId));
    // The cast gives null for a missing item as well as for one of another type.
    ASSERT_NE (button, nullptr);

    root->NotifyMidiReceived();
    TestSupport::PumpMessages (100);
    EXPECT_EQ (button->GetFlashCount(), 0) << "no editor";

    OpenEditor().setVisible (true);
    editor->addToDesktop (0);
    TestSupport::PumpMessages (50);
    root->NotifyMidiReceived();
    TestSupport::PumpMessagesUntil ([button] { return button->GetFlashCount() > 0; });
    // Two notifications were sent by now, so a count of 1 also says that the one without an editor
    // is not made up for later.
    EXPECT_EQ (button->GetFlashCount(), 1);
    editor->removeFromDesktop();
}

TEST_F (DeferredTasksTest, TheApplicationBringsAnUnsavedStateBackUnsavedAndASavedOneClean)
{
    struct Case { bool dirty; bool expectSessionFile; };

    for (const auto c : { Case { true, true }, Case { false, false } })
    {
        {
            // Spans both the end of the first processor and the start of the second, since each
            // has to act as the application.
            const TestSupport::ScopedApplication application;
            auto& prefs = *KxPrefs::GetInstance();
            prefs.LoadLastPresetStandalone = true;

            const auto saved = TestSupport::GetTestRoot().getChildFile ("Saved.velmarpreset");
            PresetInfo info;
            info.name = "Saved";
            info.location = saved.getFullPathName();
            // 0.25 goes into the preset file and 0.75, in the dirty case, stays in the engine
            // alone. The volume after the restart thus tells which state came back.
            TestSupport::SetEngineVolume (*processor, 0.25);
            ASSERT_TRUE (root->GetPresetManager()->SavePreset (info, false, true));
            root->GetPresetManager()->SetCurrentPreset (info);

            if (c.dirty)
            {
                TestSupport::SetEngineVolume (*processor, 0.75);
                root->SetDirty (true, false);
            }

            // The application ends (which remembers the session) and starts again.
            CloseEditor();
            // The old processor must be gone before the new one is made: its end stores the
            // session that the new one picks up.
            processor.reset();
            processor = TestSupport::CreateProcessor();
            root = processor->GetCore()->guiManager.get();
            // The session is restored by a deferred task, so messages have to run before anything
            // is checked.
            TestSupport::PumpMessages (100);

            const juce::File stored (KxPrefs::GetInstance()->LastPresetLoadedForStandalone);
            EXPECT_EQ (stored.getFileName(), c.expectSessionFile ? "LastSession.preset" : "Saved.velmarpreset");
            EXPECT_EQ (EngineCounters().volume, c.dirty ? 0.75 : 0.25) << "dirty " << c.dirty;
            EXPECT_EQ (root->IsDirty(), c.dirty);
            // The name stays "Saved" even where the content came from LastSession.preset.
            EXPECT_EQ (root->GetPresetManager()->GetCurrentPreset().name, "Saved");
        }

        // Processors made while the application scope lived are the application's: let them go as such.
        RestartInstance();
    }
}
