// The demo engine through the host services: its starts counted in a plug-in property shared by
// every instance, and its volume changes recorded as undo steps.
#include <gtest/gtest.h>

#include "KxHost.h"
#include "KxModuleOpcode.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/PluginPropertiesFile.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

namespace
{
class DemoEngineServices : public TestSupport::EngineTest
{
protected:
    void SetUp() override
    {
        PluginPropertiesFile::GetDefaultPath().deleteFile();
        EngineTest::SetUp();
    }

    void TearDown() override
    {
        EngineTest::TearDown();
        PluginPropertiesFile::GetDefaultPath().deleteFile();
    }

    /** The MIDI master-volume message, as the host would pass it in a block. */
    void SendVolume (double volume)
    {
        const int value = juce::roundToInt (volume * 16383.0);
        const juce::uint8 sysex[] = { 0xf0, 0x7f, 0x7f, 0x04, 0x01, (juce::uint8) (value & 0x7f), (juce::uint8) (value >> 7), 0xf7 };
        juce::MidiBuffer midi;
        midi.addEvent (sysex, (int) sizeof (sysex), 0);
        juce::AudioBuffer<float> buffer (2, 32);
        processor->processBlock (buffer, midi);
    }

    /** One tick of the engine's panel timer (timer 0), as the host's message loop gives it. */
    void PanelTimerTick() { processor->GetCore()->moduleTimer.timerCallback (0); }
};
}

TEST_F (DemoEngineServices, EveryInstanceCountsItsStartInTheSharedPropertyAndHearsTheOthers)
{
    auto& first = *processor->GetCore();
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).startsSeen, 1);
    EXPECT_EQ (first.host->GetPluginProperty (DemoEngineProbe::startsProperty), juce::var (1));

    auto second = TestSupport::CreateProcessor();
    ASSERT_NE (second->GetCore()->module, nullptr);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*second).startsSeen, 2);

    // The first instance's watch sees the second's write and tells its engine.
    first.guiManager->GetContainer()->timerCallback (1001);
    const auto counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.dispatchCounts[KxModuleOpcode::PluginPropertiesChanged], 1);
    EXPECT_EQ (counters.startsSeen, 2);
}

TEST_F (DemoEngineServices, AVolumeChangeBecomesAnUndoStepTheEditorCanUndoAndRedo)
{
    auto& undo = processor->GetCore()->guiManager->GetUndoManager();
    processor->prepareToPlay (48000.0, 32);

    SendVolume (0.5);
    EXPECT_FALSE (undo.canUndo()) << "recorded on the message thread, at the panel timer";

    PanelTimerTick();
    PanelTimerTick();
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).undoStepsRecorded, 1);
    EXPECT_EQ (undo.getUndoDescription(), DemoEngineProbe::volumeUndoName);

    ASSERT_TRUE (undo.undo());
    EXPECT_DOUBLE_EQ (TestSupport::ReadEngineCounters (*processor).volume, 1.0);
    PanelTimerTick();
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).undoStepsRecorded, 1) << "an undo is no new change";

    ASSERT_TRUE (undo.redo());
    EXPECT_NEAR (TestSupport::ReadEngineCounters (*processor).volume, 0.5, 1.0e-4);

    // A loaded state is no edit.
    TestSupport::SetEngineVolume (*processor, 0.25);
    PanelTimerTick();
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).undoStepsRecorded, 1);
}
