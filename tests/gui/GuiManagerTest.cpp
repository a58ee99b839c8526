#include <gtest/gtest.h>

#include "DemoEngineProbe.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "TestSupport.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/KxpluginAudioProcessorEditor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/TabbedPanel.h"
#include "presets/PresetManager.h"

namespace
{
constexpr int panelW = DemoEngineProbe::panelWidth;
constexpr int panelH = DemoEngineProbe::panelHeight;

class EditorTest : public TestSupport::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NE (processor, nullptr);
        root = processor->GetCore()->guiManager.get();
    }

    void TearDown() override
    {
        CloseEditor();
        EngineTest::TearDown();
    }

    KxpluginAudioProcessorEditor& OpenEditor()
    {
        editor.reset (static_cast<KxpluginAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        return *editor;
    }

    void CloseEditor()
    {
        if (editor != nullptr)
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    int EngineOpcodeCount (KxModuleOpcode opcode)
    {
        DemoEngineProbe::Counters counters {};
        processor->GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readCounters, 0.0, 0, 0, 0, &counters);
        return counters.dispatchCounts[(int) opcode];
    }

    std::unique_ptr<KxpluginAudioProcessorEditor> editor;
    GuiManager* root = nullptr;
};
}

TEST (EditorSizing, ScreenFitKeepsTheAspectRatio)
{
    struct Case { int w, h, tab; double ratio; juce::Rectangle<int> area; int expectedW, expectedH; bool fitted; };
    const Case cases[] = {
        // A 1200 x 800 panel with the toolbar on a 1024 x 768 user area.
        { 1200, 837, 0, 1200.0 / 837.0, { 0, 0, 1024, 768 }, 1014, 707, true },
        // A tall panel is limited by the height instead.
        { 600, 1400, 0, 600.0 / 1400.0, { 0, 0, 1024, 768 }, 316, 738, true },
        // Fits: unchanged.
        { 800, 537, 0, 800.0 / 537.0, { 0, 0, 1024, 768 }, 800, 537, false },
        // The tab window's width is not counted when testing the width.
        { 1400, 537, 390, 1400.0 / 537.0, { 0, 0, 1024, 768 }, 1400, 537, false },
    };

    for (const auto& c : cases)
    {
        bool fitted = false;
        const auto size = KxpluginAudioProcessorEditor::FitToUserArea (c.w, c.h, c.tab, c.ratio, c.area, fitted);
        EXPECT_EQ (size, juce::Point<int> (c.expectedW, c.expectedH)) << c.w << " x " << c.h;
        EXPECT_EQ (fitted, c.fitted) << c.w << " x " << c.h;
    }

    // The panel's own fit: 1920 x 1200 with aspect 1.6 on a 1920 x 1080 user area.
    EXPECT_EQ (KxContainer::FitToArea (1.6, 1920 - 15, 1080 - 30), juce::Point<int> (1680, 1050));
}

TEST (EditorSizing, ZoomStepsStayWithinFiftyAndOneHundredFiftyPercent)
{
    struct Case { double from; bool in; double to; };
    const Case cases[] = {
        { 1.0, true, 1.1 },  { 1.47, true, 1.5 }, { 1.5, true, 1.5 },  { 0.994, true, 1.09 },
        { 1.0, false, 0.9 }, { 0.55, false, 0.5 }, { 0.5, false, 0.5 }, { 0.56, false, 0.5 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (GuiManager::StepZoom (c.from, c.in), c.to) << c.from << (c.in ? " in" : " out");
}

TEST_F (EditorTest, ContentSizeSetsTheSizeBounds)
{
    root->GetContainer()->SetInitialSize (1000, 600, true);

    for (const bool tab : { false, true })
    {
        root->ShowTabWindow (tab, 0, false);
        EXPECT_EQ (root->GetSafeDialogMinimumBounds(), juce::Rectangle<int> (0, 0, 450, 270));
        EXPECT_EQ (root->GetSafeDialogMaximumBounds(), juce::Rectangle<int> (0, 0, 2090, 1057));
    }
}

TEST_F (EditorTest, InitialSizeIsFittedToTheScreenButTheContentSizeIsKept)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr || display->userArea != juce::Rectangle<int> (0, 0, 1920, 1080))
        GTEST_SKIP() << "needs the test command's 1920 x 1080 screen";

    TestSupport::CapturingLogger log;
    auto* container = root->GetContainer();

    // 1920 x 1200 with the toolbar: aspect 1920 / 1237; t = 1227 > h1 = 1050.
    container->SetInitialSize (1920, 1200, false);
    EXPECT_EQ (container->contentSize, juce::Rectangle<int> (0, 0, 1920, 1200));
    EXPECT_EQ (container->getWidth(), 1629);
    EXPECT_EQ (container->getHeight(), 1050);
    EXPECT_TRUE (log.Contains ("Setting plugin content size to 1920 x 1200"));
    EXPECT_TRUE (log.Contains ("KxContainer::SetInitialSize() Initial show and fx window was bigger than screen -> resizing to 1629 x 1050"));

    // 1100 - 30 is not above 1080 and 1920 is not above 1920: no fitting.
    container->SetInitialSize (1920, 1100, false);
    EXPECT_EQ (container->getWidth(), 1920);
    EXPECT_EQ (container->getHeight(), 1100);
}

TEST_F (EditorTest, TabWindowAddsItsWidthToTheDefaultSize)
{
    EXPECT_EQ (root->GetDefaultWidth(), panelW);
    EXPECT_DOUBLE_EQ (root->GetAspectRatio(), (double) panelW / (panelH + 37));

    root->ShowTabWindow (true, 1, false);
    EXPECT_EQ (root->GetDefaultWidth(), panelW + 390);
    EXPECT_DOUBLE_EQ (root->GetAspectRatio(), (double) (panelW + 390) / (panelH + 37));
    EXPECT_TRUE (root->bShowTab);
    EXPECT_EQ (root->lastTab, 1);

    root->ShowTabWindow (false, 0, false);
    EXPECT_EQ (root->GetCurrentTab(), 2) << "hidden";
}

TEST_F (EditorTest, EditorOpensAtTheContentSizeAndGrowsByTheTabWindow)
{
    auto& e = OpenEditor();
    EXPECT_EQ (e.getWidth(), panelW);
    EXPECT_EQ (e.getHeight(), panelH + 37);
    EXPECT_GT (EngineOpcodeCount (KxModuleOpcode::EditorResized), 0) << "the engine hears the size";

    // The shell hears the tab window through an action message.
    root->GetCommandManager().invokeDirectly (GuiManager::cmdMidiMapping, false);
    TestSupport::PumpMessages (50);
    ASSERT_TRUE (root->IsTabWindowShowing());
    EXPECT_EQ (e.getWidth(), panelW + 390);
    EXPECT_EQ (e.getHeight(), panelH + 37);

    root->GetCommandManager().invokeDirectly (GuiManager::cmdMidiMapping, false);
    TestSupport::PumpMessages (50);
    EXPECT_FALSE (root->IsTabWindowShowing());
    EXPECT_EQ (e.getWidth(), panelW);
}

TEST_F (EditorTest, PluginEditorOpensAtTheRememberedZoom)
{
    root->zoom = 1.5;
    auto& e = OpenEditor();
    EXPECT_EQ (e.getWidth(), (int) (panelW * 1.5));
    EXPECT_EQ (e.getHeight(), (int) ((panelH + 37) * 1.5));
    EXPECT_NEAR (root->GetZoom(), 1.5, 0.01) << "the root is scaled to the editor";
}

TEST_F (EditorTest, ZoomCommandsResizeTheEditorAndAreRemembered)
{
    auto& e = OpenEditor();
    root->GetCommandManager().invokeDirectly (GuiManager::cmdZoomIn, false);
    EXPECT_EQ (e.getWidth(), juce::roundToInt (panelW * 1.1));
    EXPECT_NEAR (root->GetZoom(), 1.1, 0.01);
    EXPECT_NEAR (KxPrefs::GetInstance()->lastPluginZoom, 1.1, 1e-9);

    root->GetCommandManager().invokeDirectly (GuiManager::cmdZoomDefault, false);
    EXPECT_EQ (e.getWidth(), panelW);
    EXPECT_EQ (e.getHeight(), panelH + 37);
}

TEST_F (EditorTest, CommandKeysAndEnablement)
{
    auto& commands = root->GetCommandManager();
    auto* keys = commands.getKeyMappings();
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

    for (const auto& c : cases)
        EXPECT_EQ (keys->findCommandForKeyPress (c.key), c.id) << c.key.getTextDescription();

    const auto isActive = [&] (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        root->getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };

    EXPECT_FALSE (isActive (GuiManager::cmdSavePreset)) << "clean state";
    root->SetDirty (true, false);
    EXPECT_TRUE (isActive (GuiManager::cmdSavePreset));
    EXPECT_FALSE (isActive (GuiManager::cmdSavePresetOver)) << "dirty, but never saved";
    PresetInfo located;
    located.location = "/somewhere/a.velmarpreset";
    root->GetPresetManager()->SetCurrentPreset (located);
    EXPECT_TRUE (isActive (GuiManager::cmdSavePresetOver));

    EXPECT_FALSE (isActive (GuiManager::cmdUndo)) << "nothing to undo";
    EXPECT_FALSE (commands.invokeDirectly (GuiManager::cmdCables, false)) << "no cable layer: unhandled";

    const int panics = EngineOpcodeCount (KxModuleOpcode::Panic);
    EXPECT_TRUE (commands.invokeDirectly (GuiManager::cmdPanic, false));
    EXPECT_EQ (EngineOpcodeCount (KxModuleOpcode::Panic), panics + 1);

    commands.invokeDirectly (GuiManager::cmdQwertyKeyboard, false);
    EXPECT_TRUE (root->IsQwertyKeyboardShowing());
    commands.invokeDirectly (GuiManager::cmdQwertyKeyboard, false);
    EXPECT_FALSE (root->IsQwertyKeyboardShowing());
}

TEST_F (EditorTest, MappingCommandsSwitchTabsBeforeClosing)
{
    auto& commands = root->GetCommandManager();
    root->SetMPEMode (true);

    commands.invokeDirectly (GuiManager::cmdMpeMapping, false);
    ASSERT_TRUE (root->IsTabWindowShowing());
    EXPECT_EQ (root->GetCurrentTab(), 1);

    commands.invokeDirectly (GuiManager::cmdMidiMapping, false);
    EXPECT_TRUE (root->IsTabWindowShowing()) << "an open MPE tab switches to MIDI instead of closing";
    EXPECT_EQ (root->GetCurrentTab(), 0);

    commands.invokeDirectly (GuiManager::cmdMidiMapping, false);
    EXPECT_FALSE (root->IsTabWindowShowing());
}

TEST_F (EditorTest, UndoChangeAfterANewPresetDoesNotMarkDirty)
{
    struct Step : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    root->SetDirty (true, false);
    root->GetCommandManager().invokeDirectly (GuiManager::cmdNewPreset, false);
    EXPECT_FALSE (root->IsDirty()) << "a new preset is clean";

    auto& undo = root->GetUndoManager();
    undo.beginNewTransaction();
    undo.perform (new Step());
    TestSupport::PumpMessages (50);
    EXPECT_FALSE (root->IsDirty()) << "the first change after a new preset is swallowed";

    undo.beginNewTransaction();
    undo.perform (new Step());
    TestSupport::PumpMessages (50);
    EXPECT_TRUE (root->IsDirty());
}

TEST_F (EditorTest, ZoomViewportScrollAnimationArrivesInTenTicks)
{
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

    for (int tick = 1; tick <= 9; ++tick)
        root->StepScrollAnimation();

    EXPECT_NE (root->GetZoomViewport()->getViewPosition(), juce::Point<int> (100, 200)) << "nine ticks";
    root->StepScrollAnimation();
    EXPECT_EQ (root->GetZoomViewport()->getViewPosition(), juce::Point<int> (100, 200)) << "the tenth arrives";

    root->EnableZoomViewport (false);
    EXPECT_EQ (root->GetZoomViewport(), nullptr);
    EXPECT_EQ (root->GetContainer()->getParentComponent(), root);
}

TEST_F (EditorTest, OpeningAndClosingTheEditorFiftyTimes)
{
    for (int i = 0; i < 50; ++i)
    {
        auto& e = OpenEditor();
        EXPECT_EQ (root->getParentComponent(), &e);
        CloseEditor();
        EXPECT_EQ (root->getParentComponent(), nullptr) << "the root survives, detached";

        // Messages to the closed editor's listeners must find nothing left behind.
        root->GetContainer()->SetInitialSize (panelW, panelH, false);
        root->ShowTabWindow (i % 2 == 0, 0, true);
        TestSupport::PumpMessages (5);
    }

    EXPECT_NE (processor->GetCore()->guiManager, nullptr);
}

TEST (EditorWithoutEngine, OpensAt700By450AndSendsNoResize)
{
    TestSupport::RemoveDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    ASSERT_EQ (processor->GetCore()->module, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 450);
    processor->editorBeingDeleted (editor.get());
    editor.reset();
}
