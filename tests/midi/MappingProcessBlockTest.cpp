// Mapped notes are taken out of the block's MIDI before the engine runs; everything else keeps
// its order and position.
#include <gtest/gtest.h>

#include "DemoEngineProbe.h"
#include "MappingTestSupport.h"
#include "TestSupport.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/ControlContextMenu.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/ControlMappingManager.h"
#include "presets/PresetManager.h"

namespace
{
// Sends whole blocks through the processor with mappings registered in the mapping manager, then
// reads the engine's counters to see which events got past the mappings, and the "attack" knob to
// see what they did. The fixture prepares the processor and sizes a stereo buffer to the same 256
// samples, so a test only fills in MIDI and calls processBlock. Learning also needs the message
// loop pumped before its end shows. The preset test runs no block: it writes the mapping list to
// value trees and loads one back.
class MappedBlock : public TestSupport::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so the tests can use the processor
        // without checking it again.
        ASSERT_NE (processor, nullptr);
        processor->prepareToPlay (48000.0, blockSize);
        buffer.setSize (2, blockSize);
    }

    static constexpr int blockSize = 256;
    juce::AudioBuffer<float> buffer;
};
}

TEST_F (MappedBlock, AMappedNoteIsConsumedAndTheOtherEventsKeepTheirOrder)
{
    auto& core = *processor->GetCore();
    auto* panel = core.guiManager->GetContainer();
    auto attack = panel->FindControlByName ("attack");
    ASSERT_NE (attack, nullptr);

    // The range 0.1 to 0.9 makes the note's two ends visible: note-on sets 0.9 and note-off 0.1.
    // The mapping holds channel 1, yet the note-on below comes on channel 2 and is still taken, so
    // the channel does not count in the match.
    core.mappingManager->AddMapping (MappingTest::Midi ("attack", attack->GetControlId(), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 1),
                                                       0.1, 0.9));
    core.mappingManager->AddMapping (MappingTest::Midi ("attack", attack->GetControlId(), juce::MidiMessage::controllerEvent (1, 7, 0)));

    juce::MidiBuffer midi;
    // Three events share sample 3, so their positions alone cannot tell whether the order was kept
    // when the first of them is taken out.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 3);   // mapped: taken
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 3);          // mapped: still passed on
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 40);                     // mapped: taken
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 41);

    buffer.clear();
    processor->processBlock (buffer, midi);

    const auto counters = TestSupport::ReadEngineCounters (*processor);
    // Six events go in and the two for note 64 are taken, which leaves four. A wrong count stops
    // the test before the loop compares the entries.
    ASSERT_EQ (counters.midiEventCount, 4);

    struct Expected { int status, data1; juce::int64 sample; };
    const Expected expected[] = { { 0x90, 60, 0 }, { 0xB0, 7, 3 }, { 0x90, 62, 3 }, { 0x90, 67, 41 } };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (counters.midiEvents[i].status, expected[i].status) << i;
        EXPECT_EQ (counters.midiEvents[i].data1, expected[i].data1) << i;
        EXPECT_EQ (counters.midiEvents[i].sampleIndex, expected[i].sample) << i;
    }

    // In order: the note set the maximum, the controller 1.0, the note-off the minimum.
    EXPECT_NEAR (attack->GetNormalizedValue(), 0.1, 1e-9);
}

TEST_F (MappedBlock, ADemoKnobIsLearnedFromItsMenuAndThenFollowsItsController)
{
    auto& core = *processor->GetCore();
    auto attack = core.guiManager->GetContainer()->FindControlByName ("attack");
    ASSERT_NE (attack, nullptr);

    // The menu action only arms learning for this knob; the mapping appears once a controller
    // arrives in a block.
    ControlContextMenu::Act (*attack, ControlContextMenu::midiLearn);
    ASSERT_TRUE (core.mappingManager->IsLearnMode());

    juce::MidiBuffer midi;
    // Learned on channel 4 with value 0, then played on channel 1 below: the mapping follows
    // controller 74 whatever the channel.
    midi.addEvent (juce::MidiMessage::controllerEvent (4, 74, 0), 5);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 6);
    buffer.clear();
    processor->processBlock (buffer, midi);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).midiEventCount, 1) << "the learned controller is taken";

    // Learn mode ends through the message loop, not inside processBlock, so the messages must be
    // pumped first. The wait's result is not checked here; the next line reports a timeout.
    TestSupport::PumpMessagesUntil ([&core] { return ! core.mappingManager->IsLearnMode(); });
    EXPECT_FALSE (core.mappingManager->IsLearnMode()) << "one-shot learning ends with the learned controller";
    EXPECT_EQ (core.mappingManager->GetNumMappings(), 1);
    EXPECT_EQ (core.guiManager->GetUndoManager().getUndoDescription(), "MIDI Learn");

    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 127), 0);
    processor->processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (attack->GetNormalizedValue(), 1.0);
    // The counter runs on across blocks: one note from the first block plus this controller makes
    // 2.
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).midiEventCount, 2) << "a mapped controller still reaches the engine";

    ASSERT_TRUE (core.guiManager->GetUndoManager().undo());
    EXPECT_EQ (core.mappingManager->GetNumMappings(), 0);
}

TEST_F (MappedBlock, PresetsKeepTheirOwnMappingsAndStatesAllOfThem)
{
    auto& core = *processor->GetCore();
    auto& mappings = *core.mappingManager;
    auto& presets = *core.guiManager->GetPresetManager();
    auto attack = core.guiManager->GetContainer()->FindControlByName ("attack");
    ASSERT_NE (attack, nullptr);
    const int id = attack->GetControlId();
    const auto cc = [] (int n) { return juce::MidiMessage::controllerEvent (1, n, 0); };

    // The last four arguments are minimum, maximum, curve and the global flag: controller 1 is
    // global, controller 2 belongs to the preset.
    mappings.AddMapping (MappingTest::Midi ("attack", id, cc (1), 0.0, 1.0, 0.0, true));
    mappings.AddMapping (MappingTest::Midi ("attack", id, cc (2), 0.2, 0.4, 0.5, false));

    juce::ValueTree preset ("main"), state ("main");
    // Only the last argument differs between the two calls; true writes the global mappings as
    // well.
    ASSERT_TRUE (presets.WritePresetToValueTree (preset, {}, false, false));
    ASSERT_TRUE (presets.WritePresetToValueTree (state, {}, false, true));
    EXPECT_EQ (preset.getChildWithName ("mappings").getNumChildren(), 1) << "a preset keeps its own mappings";
    EXPECT_EQ (state.getChildWithName ("mappings").getNumChildren(), 2) << "a state keeps all";

    // Loading a preset replaces the preset mappings and keeps the global ones.
    mappings.ClearMappingList();
    // Controllers 5 and 6 differ from the saved 1 and 2, so the list after loading shows where
    // each entry came from: 5 stays as global, 6 goes, and 2 comes from the preset and is added at
    // the end.
    mappings.AddMapping (MappingTest::Midi ("attack", id, cc (5), 0.0, 1.0, 0.0, true));
    mappings.AddMapping (MappingTest::Midi ("attack", id, cc (6), 0.0, 1.0, 0.0, false));
    ASSERT_TRUE (presets.LoadPreset (preset, false));

    juce::StringArray texts;

    for (const auto& m : mappings.GetMappings())
        texts.add (m.GetDescription() + (m.GetData().isGlobal ? " global" : ""));

    EXPECT_EQ (texts, juce::StringArray ({ "MIDI CC 5 global", "MIDI CC 2" }));
    EXPECT_DOUBLE_EQ (mappings.GetMappings()[1].GetData().curve, 0.5);
    mappings.ClearMappingList();
}
