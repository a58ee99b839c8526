// The demo engine in a real editor window (under Xvfb in the test command): a knob learned from
// its menu shows as a row of the side panel's mapping table, and the table's cells edit it.
#include <gtest/gtest.h>

#include <cstdlib>
#include "DemoEditor.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/ControlContextMenu.h"
#include "UserInput.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/ControlMappingManager.h"
#include "midi/ControllerMinMaxKnob.h"
#include "midi/SideTabs.h"
#include "midi/TabbedPanel.h"
#include "midi/TableCells.h"
#include "windows/KxToolbar.h"
#include "gui/RecordingPresenter.h"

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

    // The range knobs edit the mapping, not an engine value: a right-click opens only their own
    // menu, none of a panel control's learn or value items.
    for (const int column : { ControlMappingManager::minColumn, ControlMappingManager::maxColumn })
    {
        SCOPED_TRACE (column);
        auto* cell = dynamic_cast<ControlKnobContainer*> (table.getCellComponent (column, 0));
        ASSERT_NE (cell, nullptr);
        auto& rangeKnob = cell->GetKnob();
        const auto at = demo.editor->getLocalPoint (&rangeKnob, rangeKnob.getLocalBounds().getCentre()).toFloat();
        TestSupport::ClickInWindow (*demo.editor, at, juce::ModifierKeys::rightButtonModifier);
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] { return UserInput::OpenMenu() != nullptr; }));
        juce::StringArray items;

        for (auto* item : UserInput::OpenMenu()->getChildren())
            if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
                items.add (handler->getTitle());

        EXPECT_EQ (items, juce::StringArray ({ "Edit Value", "Return To Default Value" }));
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] { return UserInput::OpenMenu() == nullptr; }));
        EXPECT_FALSE (core.mappingManager->IsLearnMode());
    }

    root.ShowTabWindow (false, 0, true);
    EXPECT_FALSE (core.mappingManager->IsMeterTimerRunning());
}

// The MIDI side panel as the user meets it, every step a mouse event from the window system: the
// toolbar's MIDI item opens the panel, "MIDI Learn" arms learning and a click on a knob makes it
// the target, a right-click on another knob learns that one from its menu, controllers then move
// both knobs, and each mapping is a row of the table.
TEST (DemoSidePanel, TheToolbarLearnButtonAndAKnobsMenuLearnKnobsThatControllersThenMove)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    ControlTest::DemoEditor demo;
    ASSERT_TRUE (demo.IsOpen());
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return demo.editor->isShowing(); }));
    auto& core = demo.Core();
    auto& root = *core.guiManager;
    auto& mappings = *core.mappingManager;
    demo.processor->prepareToPlay (48000.0, 256);
    // What an earlier test in this process left in the plug-ins' global mapping file.
    mappings.ClearMappingList();

    const auto press = [&] (juce::Component& widget, juce::ModifierKeys button)
    {
        TestSupport::ClickInWindow (*demo.editor, demo.editor->getLocalPoint (&widget, widget.getLocalBounds().getCentre()).toFloat(), button);
    };
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto controller = [&] (int number, int value)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
        demo.processor->processBlock (buffer, midi);
    };

    auto* item = root.GetToolbar().FindItem (KxToolbar::midiLearnItemId);
    ASSERT_NE (item, nullptr);
    ASSERT_TRUE (item->isShowing());
    press (*item, left);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return root.IsTabWindowShowing(); })) << "the toolbar item opens the panel";
    auto* tab = root.GetTabWindow()->GetMidiTab();
    ASSERT_NE (tab, nullptr);
    auto& table = tab->GetTable();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return tab->GetLearnButton().isShowing(); }));

    // "MIDI Learn" arms learning; a click on a knob chooses it, and a controller is learned.
    press (tab->GetLearnButton(), left);
    ASSERT_TRUE (mappings.IsLearnMode());
    EXPECT_EQ (tab->GetLearnButton().getButtonText(), "Stop Learning");

    auto attack = root.GetContainer()->FindControlByName ("attack");
    auto cutoff = root.GetContainer()->FindControlByName ("cutoff");
    ASSERT_NE (attack, nullptr);
    ASSERT_NE (cutoff, nullptr);
    press (*attack->GetComponent(), left);
    EXPECT_EQ (mappings.GetLearnTargetId(), attack->GetControlId());
    controller (74, 64);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return table.getNumRows() == 1; }));
    EXPECT_TRUE (mappings.IsLearnMode()) << "learning stays on";

    press (tab->GetLearnButton(), left);
    EXPECT_FALSE (mappings.IsLearnMode());
    EXPECT_EQ (tab->GetLearnButton().getButtonText(), "MIDI Learn");

    // A right-click on another knob opens its menu; its "MIDI Learn" learns the next controller.
    auto* presenter = UseRecordingPresenter (root);
    presenter->menuAnswer = ControlContextMenu::midiLearn;
    press (*cutoff->GetComponent(), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (presenter->menus.size(), 1u) << "the knob's menu";
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return mappings.IsLearnMode(); }));
    controller (75, 0);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return table.getNumRows() == 2 && ! mappings.IsLearnMode(); }));

    // Controllers move the knobs they were learned for (once the audio thread's copy of the
    // mappings has followed the list).
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&]
    {
        controller (74, 127);
        controller (75, 127);
        return attack->GetNormalizedValue() > 0.999 && cutoff->GetNormalizedValue() > 0.999;
    }, 5000)) << attack->GetNormalizedValue() << " " << cutoff->GetNormalizedValue();

    juce::StringArray rows;

    for (int row = 0; row < table.getNumRows(); ++row)
    {
        auto* value = dynamic_cast<CellContainer*> (table.getCellComponent (ControlMappingManager::valueColumn, row));
        ASSERT_NE (value, nullptr);
        rows.add (mappings.GetMappings()[(size_t) row].GetData().controlName + " "
                  + dynamic_cast<MyComboBox*> (value->GetHeldComponent())->getText().upToFirstOccurrenceOf (" ", false, false));
    }

    EXPECT_EQ (rows, (juce::StringArray { "attack 74", "cutoff 75" }));
    root.ShowTabWindow (false, 0, true);
}
