// A knob of the demo engine's panel dragged with the mouse in a real editor window (under Xvfb in
// the test command): while the button is held the knob's value bubble shows, and its text follows
// the value as the drag changes it. The same for a range knob of the MIDI panel's mapping table.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "UserInput.h"
#include "controls/DemoEditor.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/ControlContextMenu.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"
#include "gui/KxToolTip.h"
#include "midi/ControlMappingManager.h"
#include "midi/ControllerMinMaxKnob.h"
#include "midi/SideTabs.h"
#include "midi/TabbedPanel.h"
#include "midi/TableCells.h"

namespace
{
class DemoKnobDragBubble : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        ASSERT_TRUE (demo.WaitUntilShowing());

        // The display's own pointer, buttons up, keeps out of this window while the test's mouse
        // drags in it: a crossing would let the button go mid-drag. It rests where windows open
        // (where other tests open theirs, and move it), so this one goes just right of there.
        const auto opened = demo.editor->getScreenBounds();
        demo.editor->setTopLeftPosition (opened.getRight(), opened.getY());
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([this]
        {
            auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
            return under == nullptr || ! (under == demo.editor.get() || demo.editor->isParentOf (under));
        }, 10000)) << "the pointer left the editor";

        knob = demo.Core().guiManager->GetContainer()->FindControlByName ("tune");
        ASSERT_NE (knob, nullptr);

        // Only the drag brings the bubble up here: the display's own pointer rests meanwhile, and
        // the bubble of a resting pointer would take over after the hover delay.
        demo.Core().guiManager->GetToolTipManager().SetHoverDelay (600000);
    }

    void TearDown() override
    {
        KxPrefs::GetInstance()->bShowTooltipsOnMouseDown = onMouseDownBefore;
    }

    KxToolTip* Bubble (KxComponent* control = nullptr)
    {
        return demo.Core().guiManager->GetToolTipManager().FindTooltip (control != nullptr ? control : knob.get());
    }

    bool Shown (KxComponent* control = nullptr) { auto* tip = Bubble (control); return tip != nullptr && tip->IsShowing(); }

    /** What the bubble says for the knob's value now: its name and the engine's text for the value. */
    juce::String TextForValue() const
    {
        const double v = knob->GetValue();
        return "tune \n" + juce::String (v > 0.0 ? "+" : "") + juce::String (v, 1) + " ct";
    }

    ControlTest::DemoEditor demo;
    juce::WeakReference<KxComponent> knob;
    const bool onMouseDownBefore = KxPrefs::GetInstance()->bShowTooltipsOnMouseDown;
};
}

TEST_F (DemoKnobDragBubble, WithTheSettingsAsTheyComeTheBubbleShowsWhileTheKnobIsDraggedAndFollowsItsValue)
{
    const auto& prefs = *KxPrefs::GetInstance();
    ASSERT_TRUE (prefs.bShowTooltipsOnMouseDown) << "on by default";

    auto& widget = *knob->GetComponent();
    const auto centre = widget.getLocalBounds().getCentre();
    const double before = knob->GetValue();
    ASSERT_FALSE (Shown());

    UserInput::HeldButton mouse (widget, centre);
    juce::StringArray seen;

    // Upwards, a few pixels at a time: each step moves the value and the bubble's text with it.
    for (int step = 1; step <= 4; ++step)
    {
        mouse.MoveTo (centre.translated (0, -6 * step));
        const double value = knob->GetValue();
        ASSERT_NE (value, before) << "step " << step << ": the drag moves the knob";

        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([this] { return Shown(); })) << "step " << step;
        EXPECT_TRUE (Bubble()->IsMouseDownMode()) << "step " << step << ": shown for the held button";
        EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return Bubble()->GetBubbleText() == TextForValue(); }))
            << "step " << step << ": [" << Bubble()->GetBubbleText() << "] for " << TextForValue();
        seen.addIfNotAlreadyThere (Bubble()->GetBubbleText());
    }

    EXPECT_GE (seen.size(), 3) << "the text changed along the drag: " << seen.joinIntoString (" | ");

    mouse.Release();
    ASSERT_NE (Bubble(), nullptr);
    EXPECT_FALSE (Bubble()->IsMouseDownMode()) << "the button was let go";
}

TEST_F (DemoKnobDragBubble, WithBubblesOnMouseDownSwitchedOffADragShowsNone)
{
    KxPrefs::GetInstance()->bShowTooltipsOnMouseDown = false;
    auto& widget = *knob->GetComponent();
    const auto centre = widget.getLocalBounds().getCentre();
    const double before = knob->GetValue();

    UserInput::HeldButton mouse (widget, centre);

    for (int step = 1; step <= 4; ++step)
        mouse.MoveTo (centre.translated (0, -6 * step));

    TestSupport::PumpMessages (300);
    EXPECT_NE (knob->GetValue(), before) << "the drag moved the knob";
    EXPECT_FALSE (Shown());
}

// The mapping table's range knob is a knob of its own kind: no panel menu, no learning, but the
// knob's value bubble, which shows the range as a percentage while the user drags it.
TEST_F (DemoKnobDragBubble, ARangeKnobOfTheMappingTableShowsItsPercentageWhileDragged)
{
    auto& core = demo.Core();
    auto& root = *core.guiManager;
    auto& mappings = *core.mappingManager;
    demo.processor->prepareToPlay (48000.0, 256);
    mappings.ClearMappingList();

    // A row for the tune knob: learned from its menu and a controller.
    root.GetCommandManager().invokeDirectly (GuiManager::cmdMidiMapping, false);
    auto* tab = root.GetTabWindow()->GetMidiTab();
    ASSERT_NE (tab, nullptr);
    ControlContextMenu::Act (*knob, ControlContextMenu::midiLearn);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return mappings.IsLearnMode(); }));
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), 0);
    demo.processor->processBlock (buffer, midi);
    auto& table = tab->GetTable();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return table.getNumRows() == 1 && ! mappings.IsLearnMode(); }));

    auto* cell = dynamic_cast<ControlKnobContainer*> (table.getCellComponent (ControlMappingManager::maxColumn, 0));
    ASSERT_NE (cell, nullptr);
    auto& range = cell->GetKnob();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return range.isShowing(); }));
    const double before = range.getValue();
    const auto centre = range.getLocalBounds().getCentre();
    ASSERT_FALSE (Shown (&range));

    // Downwards: the maximum starts at 100 %.
    UserInput::HeldButton mouse (range, centre);
    juce::StringArray seen;

    for (int step = 1; step <= 3; ++step)
    {
        mouse.MoveTo (centre.translated (0, 6 * step));
        ASSERT_NE (range.getValue(), before) << "step " << step << ": the drag moves the range knob";
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return Shown (&range); })) << "step " << step;
        const auto percent = juce::String (range.getValue() * 100.0, 1) + "%";
        EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return Bubble (&range)->GetBubbleText().endsWith (percent); }))
            << "step " << step << ": [" << Bubble (&range)->GetBubbleText() << "] for " << percent;
        seen.addIfNotAlreadyThere (Bubble (&range)->GetBubbleText());
    }

    EXPECT_GE (seen.size(), 2) << seen.joinIntoString (" | ");
    mouse.Release();
    EXPECT_FALSE (Shown()) << "the tune knob itself showed nothing";
    root.ShowTabWindow (false, 0, true);
}
