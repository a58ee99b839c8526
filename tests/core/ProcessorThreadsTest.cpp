// The host's threads meet the processor at once: the audio thread runs blocks while the message
// thread restores state and changes the tempo, and a host thread saves and asks for programs.
// Run under ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "presets/PresetManager.h"

TEST (ProcessorThreads, BlocksRunWhileStateIsSavedRestoredAndTheTempoChanges)
{
    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    ASSERT_NE (processor->GetCore()->module, nullptr);
    processor->prepareToPlay (48000.0, 256);

    // The application's own transport reads the tempo the message thread sets.
    const TestSupport::ScopedApplication application;

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, saves { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);

        while (! stop.load())
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + blocks.load() % 12, (juce::uint8) 100), 10);
            midi.addEvent (juce::MidiMessage::programChange (1, 1), 20);
            buffer.clear();
            processor->processBlock (buffer, midi);
            ++blocks;
        }
    });

    std::thread host ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            processor->getNumPrograms();
            processor->getCurrentProgram();
            processor->getProgramName (1);
            ++saves;
        }
    });

    auto* presets = processor->GetCore()->guiManager->GetPresetManager();

    for (int i = 0; i < 150 || blocks.load() < 20 || saves.load() < 20; ++i)
    {
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        processor->GetCore()->SetTempo (90.0 + i % 60);

        juce::Array<PresetInfo> list;
        for (int p = 0; p < 1 + i % 3; ++p)
        {
            PresetInfo info;
            info.displayName = "Preset " + juce::String (p);
            list.add (info);
        }
        presets->ShowPresetList (list);

        TestSupport::PumpMessages (2);

        if (i > 5000)
            break;
    }

    stop = true;
    audio.join();
    host.join();

    EXPECT_GE (blocks.load(), 20);
    EXPECT_GE (saves.load(), 20);

    processor.reset();
    TestSupport::RemoveDemoEngine();
}
