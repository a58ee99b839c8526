// The demo engine in a real editor window (under Xvfb in the test command): a knob learned from
// its menu shows as a row of the side panel's mapping table, and the table's cells edit it.
#include <gtest/gtest.h>

#include <cstdlib>
#include "DemoEditor.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/ControlContextMenu.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/ControlMappingManager.h"
#include "midi/ControllerMinMaxKnob.h"
#include "midi/SideTabs.h"
#include "midi/TabbedPanel.h"
#include "midi/TableCells.h"

TEST (DemoSidePanel, ALearnedKnobShowsAsARowOfTheMappingTable)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    ControlTest::DemoEditor demo;
    ASSERT_TRUE (demo.IsOpen());
    auto& core = demo.Core();
    auto& root = *core.guiManager;
    demo.processor->prepareToPlay (48000.0, 256);

    // The toolbar's MIDI mapping command opens the panel at the left of the engine's panel.
    root.GetCommandManager().invokeDirectly (GuiManager::cmdMidiMapping, false);
    ASSERT_TRUE (root.IsTabWindowShowing());
    auto& panel = *root.GetTabWindow();
    EXPECT_TRUE (panel.isShowing());
    EXPECT_EQ (panel.getX(), 0);
    EXPECT_EQ (panel.getWidth(), GuiManager::tabWindowWidth);
    EXPECT_TRUE (panel.IsSingleTabMode()) << "the product ships without MPE";

    auto* tab = panel.GetMidiTab();
    ASSERT_NE (tab, nullptr);
    auto& table = tab->GetTable();
    EXPECT_EQ (table.getNumRows(), 0);

    // Learn the attack knob from its menu and a controller.
    auto attack = root.GetContainer()->FindControlByName ("attack");
    ASSERT_NE (attack, nullptr);
    ControlContextMenu::Act (*attack, ControlContextMenu::midiLearn);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return tab->GetLearnButton().getButtonText() == "Stop Learning"; }));

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), 0);
    demo.processor->processBlock (buffer, midi);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return table.getNumRows() == 1 && ! core.mappingManager->IsLearnMode(); }));

    EXPECT_EQ (tab->GetLearnButton().getButtonText(), "MIDI Learn");
    auto* typeCell = dynamic_cast<CellContainer*> (table.getCellComponent (ControlMappingManager::typeColumn, 0));
    ASSERT_NE (typeCell, nullptr);
    auto* type = dynamic_cast<MyComboBox*> (typeCell->GetHeldComponent());
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->getText(), "CC");
    EXPECT_TRUE (type->isShowing());

    auto* valueCell = dynamic_cast<CellContainer*> (table.getCellComponent (ControlMappingManager::valueColumn, 0));
    ASSERT_NE (valueCell, nullptr);
    EXPECT_EQ (dynamic_cast<MyComboBox*> (valueCell->GetHeldComponent())->getText(), "74 (Sound Brightness)");

    // The name column shows the knob's name and a meter of its value: the row is drawn on screen.
    TestSupport::PumpMessages (100);
    EXPECT_EQ (core.mappingManager->GetRowLevel (0), (int) (attack->GetNormalizedValue() * 35));
    const auto shot = table.createComponentSnapshot (table.getLocalBounds());
    const int rowY = table.getHeader().getHeight() + 18;
    EXPECT_EQ (shot.getPixelAt (120, rowY), juce::Colour (0xff5a5a5au)) << "a global row";

    // Moving the controller moves the knob, and the row's meter follows.
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 127), 0);
    demo.processor->processBlock (buffer, midi);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return core.mappingManager->GetRowLevel (0) == 35; }));

    // The Max cell limits what the controller reaches.
    auto* max = dynamic_cast<ControlKnobContainer*> (table.getCellComponent (ControlMappingManager::maxColumn, 0));
    ASSERT_NE (max, nullptr);
    auto& knob = max->GetKnob();
    knob.startedDragging();
    knob.setValue (0.5, juce::sendNotificationSync);
    knob.stoppedDragging();
    core.mappingManager->sliderDragEnded (&knob);
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 127), 0);
    demo.processor->processBlock (buffer, midi);
    EXPECT_NEAR (attack->GetNormalizedValue(), 0.5, 1e-9);
    EXPECT_EQ (root.GetUndoManager().getUndoDescription(), "Mapped MIDI Control Changed");

    root.ShowTabWindow (false, 0, true);
    EXPECT_FALSE (core.mappingManager->IsMeterTimerRunning());
}
