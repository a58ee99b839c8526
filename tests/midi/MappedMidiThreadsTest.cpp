// A host rendering offline, blocks back to back, with MIDI controllers mapped to the demo's
// knobs: the message thread still has time for the editor, and the knobs end at the last values.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DemoEngineProbe.h"
#include "HangGuard.h"
#include "KxModule.h"
#include "MappingTestSupport.h"
#include "gui/EditorFixture.h"
#include "gui/KxContainer.h"
#include "midi/ControlMappingManager.h"

namespace MappedMidiThreadsTests
{
namespace
{
using MappedMidiThreads = GuiTest::EditorTest;

constexpr int firstController = 20;
constexpr int eventsPerKnob = 4;   // 16 mapped controllers a block
constexpr int editorCycles = 10;

int ControllerValue (int block, int knob, int event) { return (block * 7 + knob * 31 + event * 3) % 128; }
}

TEST_F (MappedMidiThreads, OfflineBlocksWithMappedControllersLeaveTheEditorResponsive)
{
    DemoEngineProbe::KnobState knobs {};
    ASSERT_EQ (processor->GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readKnobs, 0.0, 0, 0, 0, &knobs), 1);
    auto& mappings = *processor->GetCore()->mappingManager;

    for (int k = 0; k < DemoEngineProbe::numKnobs; ++k)
        mappings.AddMapping (MappingTest::Cc (DemoEngineProbe::knobs[k].name, knobs.ids[k], firstController + k));

    processor->prepareToPlay (48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    int lastBlock = -1;   // the audio thread's until it is joined

    const auto render = [&] (int block)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int e = 0; e < eventsPerKnob; ++e)
            for (int k = 0; k < DemoEngineProbe::numKnobs; ++k)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, firstController + k, ControllerValue (block, k, e)), e * 60 + k);

        buffer.clear();
        processor->processBlock (buffer, midi);
    };

    std::thread audio ([&]
    {
        for (int block = 0; ! stop.load(); ++block)
        {
            render (block);
            lastBlock = block;
            ++blocks;
        }
    });

    // Every cycle ends while the blocks go on; a loaded machine only takes longer.
    TestSupport::HangGuard guard ("the editor's cycles beside offline blocks");

    for (int cycle = 0; cycle < editorCycles; ++cycle)
    {
        // On screen, as a host shows it: the knobs draw what reaches them.
        auto& editor = OpenEditor();
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor.setVisible (true);
        TestSupport::PumpMessages (100);
        CloseEditor();
        TestSupport::PumpMessages (20);
        guard.Progress();
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);

    // The knobs take the last value each controller sent.
    auto* panel = root->GetContainer();

    const auto atLastValues = [&]
    {
        for (int k = 0; k < DemoEngineProbe::numKnobs; ++k)
        {
            auto knob = panel->FindControlById (knobs.ids[k]);

            if (knob == nullptr || std::abs (knob->GetNormalizedValue() - ControllerValue (lastBlock, k, eventsPerKnob - 1) / 127.0) > 1.0e-6)
                return false;
        }

        return true;
    };

    EXPECT_TRUE (TestSupport::PumpMessagesUntil (atLastValues));
    mappings.ClearMappingList();
}
}
