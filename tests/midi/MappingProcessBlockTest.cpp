// Mapped notes are taken out of the block's MIDI before the engine runs; everything else keeps
// its order and position.
#include <gtest/gtest.h>

#include "DemoEngineProbe.h"
#include "MappingTestSupport.h"
#include "TestSupport.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/ControlMappingManager.h"

namespace
{
class MappedBlock : public TestSupport::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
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

    core.mappingManager->AddMapping (MappingTest::Midi ("attack", attack->GetControlId(), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 1),
                                                       0.1, 0.9));
    core.mappingManager->AddMapping (MappingTest::Midi ("attack", attack->GetControlId(), juce::MidiMessage::controllerEvent (1, 7, 0)));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 3);   // mapped: taken
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 3);          // mapped: still passed on
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 40);                     // mapped: taken
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 41);

    buffer.clear();
    processor->processBlock (buffer, midi);

    const auto counters = TestSupport::ReadEngineCounters (*processor);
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
