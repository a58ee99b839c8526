// The editor root: commands, dirty tracking, the settings broadcast, the MPE mode and the
// application object.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EditorFixture.h"
#include "GuiTestControls.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "controls/CableMgr.h"
#include "core/KxCore.h"
#include "gui/KxContainer.h"
#include "midi/TabbedPanel.h"
#include "presets/PresetManager.h"
#include "standalone/KxStandaloneFilterApp.h"

using namespace GuiTest;

namespace
{
/** One undoable edit, as a control's value change adds it. */
void Edit (juce::UndoManager& undo)
{
    // perform() must report success, or JUCE's UndoManager would discard the step and there would
    // be no edit to notice.
    struct Step : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    // Without a new transaction, successive edits would be collected into one undo step. The
    // manager takes ownership of the action passed to it.
    undo.beginNewTransaction();
    undo.perform (new Step());
}

/** A control that counts the repaints it is asked for. */
struct RepaintCountingControl : TestControl
{
    using TestControl::TestControl;

    // Counts the request and then passes it on, so the control still repaints as the base class
    // does.
    void Repaint (juce::Rectangle<int> area, bool forceQueued) override
    {
        ++repaints;
        TestControl::Repaint (area, forceQueued);
    }

    int repaints = 0;
};

/** A knob: the engine's rotary control on a juce::Slider. */
struct TestKnob : juce::Slider, KxComponent
{
    // The slider is the first base and is therefore complete when KxComponent receives the pointer
    // to this object.
    explicit TestKnob (KxCore* core) : KxComponent (core, this) {}
    juce::String GetTypeName() const override { return "knob"; }
};
}

TEST (EditorWithCables, TheCablesCommandHidesAndShowsTheCables)
{
    // Must exist before the processor is created, because the panel gets its cable layer at that
    // time. Being a local declared first, it also outlasts the processor.
    const TestSupport::ScopedCablesFeature cablesOn;
    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    auto& root = *processor->GetCore()->guiManager;
    auto& commands = root.GetCommandManager();

    auto* cables = root.GetContainer()->GetCableMgr();
    ASSERT_NE (cables, nullptr);
    // The false makes the command run at once instead of through the message loop, so its effect
    // can be checked on the next line.
    EXPECT_TRUE (commands.invokeDirectly (GuiManager::cmdCables, false));
    EXPECT_FALSE (cables->IsShowingCables());
    EXPECT_TRUE (commands.invokeDirectly (GuiManager::cmdCables, false));
    EXPECT_TRUE (cables->IsShowingCables());

    // The processor goes before the demo engine it was created with is removed.
    processor.reset();
    TestSupport::RemoveDemoEngine();
}

TEST_F (EditorTest, CommandKeysAndEnablement)
{
    auto& commands = root->GetCommandManager();
    auto* keys = commands.getKeyMappings();
    // The Ctrl key on Windows and Linux, the Command key on macOS.
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto ctrlShift = ctrl | juce::ModifierKeys::shiftModifier;

    struct Case { juce::CommandID id; juce::KeyPress key; };
    const Case cases[] = {
        { GuiManager::cmdNewPresetAsk, juce::KeyPress ('n', ctrl, 0) },
        { GuiManager::cmdNewPreset, juce::KeyPress ('n', ctrlShift, 0) },
        { GuiManager::cmdSavePreset, juce::KeyPress ('s', ctrl, 0) },
        { GuiManager::cmdSavePresetOver, juce::KeyPress ('s', ctrlShift, 0) },
        { GuiManager::cmdUndo, juce::KeyPress ('z', ctrl, 0) },
        { GuiManager::cmdRedo, juce::KeyPress ('y', ctrl, 0) },
        { GuiManager::cmdMidiMapping, juce::KeyPress ('2', ctrl, 0) },
        { GuiManager::cmdMpeMapping, juce::KeyPress ('1', ctrl, 0) },
        { GuiManager::cmdZoomDefault, juce::KeyPress ('0') },
        { GuiManager::cmdZoomIn, juce::KeyPress ('=', ctrl, 0) },
        { GuiManager::cmdZoomOut, juce::KeyPress ('-', ctrl, 0) },
        { GuiManager::cmdNextPreset, juce::KeyPress (juce::KeyPress::rightKey, ctrl, 0) },
        { GuiManager::cmdPreviousPreset, juce::KeyPress (juce::KeyPress::leftKey, ctrl, 0) },
        { GuiManager::cmdQwertyKeyboard, juce::KeyPress ('k', ctrl, 'k') },
        { GuiManager::cmdCables, juce::KeyPress ('d', ctrl, 0) },
        { GuiManager::cmdPanic, juce::KeyPress ('m', ctrl, 'm') },
    };

    // Looks up the command from the key, as a real key press does. A text character of 0 in a JUCE
    // KeyPress matches whatever character the mapping names, so most cases leave it out.
    for (const auto& c : cases)
        EXPECT_EQ (keys->findCommandForKeyPress (c.key), c.id) << c.key.getTextDescription();

    // Asks the root itself for the command's current flags, so each answer reflects the state at
    // that moment.
    const auto isActive = [&] (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        root->getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };

    EXPECT_FALSE (isActive (GuiManager::cmdSavePreset)) << "clean state";
    // Saving needs only unsaved changes. Saving over needs a preset location as well, which is why
    // it becomes active only after SetCurrentPreset(); the path is not required to exist for that.
    root->SetDirty (true, false);
    EXPECT_TRUE (isActive (GuiManager::cmdSavePreset));
    EXPECT_FALSE (isActive (GuiManager::cmdSavePresetOver)) << "dirty, but never saved";
    PresetInfo located;
    located.location = "/somewhere/a.velmarpreset";
    root->GetPresetManager()->SetCurrentPreset (located);
    EXPECT_TRUE (isActive (GuiManager::cmdSavePresetOver));

    EXPECT_FALSE (isActive (GuiManager::cmdUndo)) << "nothing to undo";
    // The product has no cable layer: the command finds nothing to hide.
    EXPECT_EQ (root->GetContainer()->GetCableMgr(), nullptr);
    EXPECT_FALSE (commands.invokeDirectly (GuiManager::cmdCables, false));

    // Compared with the count before the command, so that earlier dispatches do not matter.
    const int panics = EngineCounters().dispatchCounts[(int) KxModuleOpcode::Panic];
    EXPECT_TRUE (commands.invokeDirectly (GuiManager::cmdPanic, false));
    EXPECT_EQ (EngineCounters().dispatchCounts[(int) KxModuleOpcode::Panic], panics + 1);

    commands.invokeDirectly (GuiManager::cmdQwertyKeyboard, false);
    EXPECT_TRUE (root->IsQwertyKeyboardShowing());
    commands.invokeDirectly (GuiManager::cmdQwertyKeyboard, false);
    EXPECT_FALSE (root->IsQwertyKeyboardShowing());
}

TEST_F (EditorTest, MappingCommandsSwitchTabsBeforeClosing)
{
    auto& commands = root->GetCommandManager();
    const TestSupport::ScopedMPEFeature mpe;
    root->SetMPEMode (true);

    // The editor is not on screen: the panel selects its tab a moment later.
    commands.invokeDirectly (GuiManager::cmdMpeMapping, false);
    ASSERT_TRUE (root->IsTabWindowShowing());
    // Tab 1 is MPE and tab 0 is MIDI. The wait is needed before the next command, because what a
    // mapping command does depends on the current tab: it switches if another tab is in front and
    // closes the window if its own is.
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([this] { return root->GetCurrentTab() == 1; }));

    commands.invokeDirectly (GuiManager::cmdMidiMapping, false);
    EXPECT_TRUE (root->IsTabWindowShowing()) << "an open MPE tab switches to MIDI instead of closing";
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([this] { return root->GetCurrentTab() == 0; }));

    // The same command as before, but now its own tab is in front, so this time the window closes.
    commands.invokeDirectly (GuiManager::cmdMidiMapping, false);
    EXPECT_FALSE (root->IsTabWindowShowing());
}

TEST_F (EditorTest, ZoomViewportScrollAnimationArrivesInTenTicks)
{
    // The panel is four times as wide and as high as the root, which leaves room to scroll to
    // every position used below without being held back at an edge.
    root->setSize (400, 300);
    root->GetContainer()->setSize (1600, 1200);
    root->EnableZoomViewport (true);
    ASSERT_NE (root->GetZoomViewport(), nullptr);
    EXPECT_EQ (root->GetZoomViewport()->getName(), "ccview");
    EXPECT_EQ (root->GetZoomViewport()->getViewedComponent(), root->GetContainer());

    root->ScrollZoomViewport (500, 300, false);
    EXPECT_EQ (root->GetZoomViewport()->getViewPosition(), juce::Point<int> (500, 300));

    // Driven tick by tick (the timer would do the same every 15 ms).
    root->ScrollZoomViewport (100, 200, true);

    // The move is 400 pixels left and 100 up. No messages are pumped in this loop, so the timer
    // cannot add ticks of its own and the count stays exact.
    for (int tick = 1; tick <= 9; ++tick)
        root->StepScrollAnimation();

    EXPECT_NE (root->GetZoomViewport()->getViewPosition(), juce::Point<int> (100, 200)) << "nine ticks";
    root->StepScrollAnimation();
    EXPECT_EQ (root->GetZoomViewport()->getViewPosition(), juce::Point<int> (100, 200)) << "the tenth arrives";

    // Switching the viewport off must hand the panel back to the root as a direct child, not leave
    // it without a parent.
    root->EnableZoomViewport (false);
    EXPECT_EQ (root->GetZoomViewport(), nullptr);
    EXPECT_EQ (root->GetContainer()->getParentComponent(), root);
}


TEST_F (EditorTest, TheFirstEditAfterANewPresetIsSwallowedWhenMessagesRunBetween)
{
    // Without the message loop between, JUCE merges the new preset's own undo-history
    // notification with the edit's; with it, they arrive apart.
    for (const bool messagesBetween : { false, true })
    {
        auto& undo = root->GetUndoManager();
        Edit (undo);
        // The undo manager announces its changes through the message loop, so the dirty flag
        // follows an edit only once messages have run.
        TestSupport::PumpMessages (30);
        ASSERT_TRUE (root->IsDirty()) << "an edit marks the state dirty";

        // The command clears the flag before it returns; no messages are needed for the check
        // below.
        ASSERT_TRUE (root->GetCommandManager().invokeDirectly (GuiManager::cmdNewPreset, false));
        EXPECT_FALSE (root->IsDirty()) << "a new preset is clean";

        if (messagesBetween)
            TestSupport::PumpMessages (50);

        // This edit is the swallowed one. The wait after it gives its notification time to arrive,
        // so a clean state here is not just a state that has yet to be updated.
        Edit (undo);
        TestSupport::PumpMessages (50);
        EXPECT_FALSE (root->IsDirty()) << "the first change after a new preset is swallowed; messages between: " << messagesBetween;

        Edit (undo);
        TestSupport::PumpMessages (50);
        EXPECT_TRUE (root->IsDirty()) << "the second one counts; messages between: " << messagesBetween;
    }
}

TEST_F (EditorTest, SaveThatWritesNothingIsNotHandledAndKeepsTheStateDirty)
{
    // A preset that cannot be written: neither save command may claim it.
    for (const auto command : { GuiManager::cmdSavePreset, GuiManager::cmdSavePresetOver })
    {
        Edit (root->GetUndoManager());
        TestSupport::PumpMessages (30);
        ASSERT_TRUE (root->IsDirty());
        PresetInfo located;
        // A plain file stands where the preset's folder would have to be, so neither creating the
        // folder nor writing the preset can succeed.
        const auto blocker = TestSupport::GetTestRoot().getChildFile ("not-a-folder");
        ASSERT_TRUE (blocker.replaceWithText ("x"));
        located.location = blocker.getChildFile ("a.velmarpreset").getFullPathName();
        // The location is needed too: without one, saving over would be disabled and would not get
        // as far as writing.
        root->GetPresetManager()->SetCurrentPreset (located);

        // Made anew for each command, so the second cannot pass on the message of the first.
        TestSupport::CapturingLogger log;
        EXPECT_FALSE (root->GetCommandManager().invokeDirectly (command, false)) << command;
        // Lets any late notification arrive before the dirty flag is checked again.
        TestSupport::PumpMessages (30);
        EXPECT_TRUE (root->IsDirty()) << command;
        EXPECT_TRUE (log.Contains ("SavePreset() not saved")) << command;
    }
}

TEST_F (EditorTest, SettingsBroadcastAppliesTheKnobStyleAndRepaintsEveryControl)
{
    auto* core = processor->GetCore();
    auto& panel = *root->GetContainer();
    RepaintCountingControl first (core), second (core);
    TestKnob knob (core);

    // The list is typed with the common base because the three controls have different classes.
    for (KxComponent* control : std::initializer_list<KxComponent*> { &first, &second, &knob })
        panel.RegisterControl (control);

    auto* prefs = KxPrefs::GetInstance();
    prefs->KnobStyle = juce::Slider::Rotary;
    // The broadcast reaches the root through the message loop, hence the pumping before the
    // checks.
    prefs->NotifyPrefsChanged();
    TestSupport::PumpMessages (50);

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::Rotary);
    // Exactly one, counted since the control was made: one broadcast asks each control for one
    // repaint, and the second broadcast below brings the count to 2.
    EXPECT_EQ (first.repaints, 1);
    EXPECT_EQ (second.repaints, 1);

    // A second, different style shows that the knob follows each change and not only the first.
    prefs->KnobStyle = juce::Slider::RotaryHorizontalDrag;
    prefs->NotifyPrefsChanged();
    TestSupport::PumpMessages (50);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalDrag);
    EXPECT_EQ (first.repaints, 2);
}

TEST_F (EditorTest, SettingsBroadcastAfterAnInstanceWasDeletedReachesOnlyTheLiveOnes)
{
    // Two instances share the settings; the first one's editor root is gone when it is sent.
    auto second = TestSupport::CreateProcessor();
    RepaintCountingControl control (second->GetCore());
    second->GetCore()->guiManager->GetContainer()->RegisterControl (&control);

    // The first instance has to be gone before the broadcast is sent, so that the delivery finds
    // only the second one listening.
    processor.reset();
    KxPrefs::GetInstance()->NotifyPrefsChanged();
    TestSupport::PumpMessages (50);
    EXPECT_EQ (control.repaints, 1);

    // The fixture gets a live processor back, and its root pointer is renewed because the old one
    // pointed into the deleted instance. The control is a local and so is destroyed before this
    // processor.
    processor = std::move (second);
    root = processor->GetCore()->guiManager.get();
}

TEST_F (EditorTest, MpeModeChangeRepaintsEveryControl)
{
    auto* core = processor->GetCore();
    // The panel is given the controls' addresses. Holding them by pointer keeps those addresses
    // valid while the vector grows.
    std::vector<std::unique_ptr<RepaintCountingControl>> controls;

    for (int i = 0; i < 3; ++i)
    {
        controls.push_back (std::make_unique<RepaintCountingControl> (core));
        root->GetContainer()->RegisterControl (controls.back().get());
    }

    const int mpeOpcodes = EngineCounters().dispatchCounts[(int) KxModuleOpcode::MpeMode];

    // Switching on and off are two changes, so the engine hears the opcode twice and each control
    // is repainted twice. No messages are pumped: both happen within SetMPEMode().
    for (const bool on : { true, false })
    {
        root->SetMPEMode (on);
        EXPECT_EQ (root->IsMPEMode(), on);
    }

    EXPECT_EQ (EngineCounters().dispatchCounts[(int) KxModuleOpcode::MpeMode], mpeOpcodes + 2);

    for (auto& control : controls)
        EXPECT_EQ (control->repaints, 2);
}

TEST (StandaloneApp, FoundOnlyWhereTheApplicationObjectRuns)
{
    EXPECT_EQ (GetStandaloneApp(), nullptr) << "a plug-in has no application object";

    const TestSupport::ScopedApplication application;
    EXPECT_EQ (GetStandaloneApp(), nullptr) << "the application's code without its object";

    {
        // The inner block limits the object's life, so the last check sees the state after its
        // destruction and a pointer left behind would be noticed.
        KxStandaloneFilterApp app;
        EXPECT_EQ (GetStandaloneApp(), &app);
    }

    EXPECT_EQ (GetStandaloneApp(), nullptr);
}
