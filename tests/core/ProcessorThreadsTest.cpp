// The host's threads meet the processor at once: the audio thread runs blocks while the message
// thread restores state and changes the tempo, and a host thread saves and asks for programs.
// Run under ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KxHost.h"
#include "TestSupport.h"
#include "controls/SoundTestData.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "helpers/RecordingEngine.h"
#include "presets/PresetManager.h"

// This thread plays the message thread: it restores, sets the tempo, fills the preset list and
// pumps messages while the two threads below run. The checks at the end prove only that both of
// them made progress. The main subject is the absence of data races and crashes along the way.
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
            // The note walks through 60 to 71 with the block count, so block 13 plays 61. Both
            // event positions, 10 and 20, lie inside the 256 samples of the block.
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

    // At least 150 rounds run, and more until both threads have done 20 passes, so a slow machine
    // still gets real overlap. The break further down ends the loop after round 5001, so a stalled
    // thread shows up as a failed expectation and not as an endless wait.
    for (int i = 0; i < 150 || blocks.load() < 20 || saves.load() < 20; ++i)
    {
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        // The tempo climbs from 90 to 149 and starts over: round 59 sets 149 and round 60 sets 90
        // again.
        processor->GetCore()->SetTempo (90.0 + i % 60);

        juce::Array<PresetInfo> list;
        // The list length cycles through 1, 2 and 3, so it keeps changing while the host thread
        // asks for the count and for name 1.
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

    // Both threads use the processor through references, so they must have ended before it is
    // reset. A std::thread destroyed while still joinable would also terminate the program.
    stop = true;
    audio.join();
    host.join();

    EXPECT_GE (blocks.load(), 20);
    EXPECT_GE (saves.load(), 20);

    processor.reset();
    TestSupport::RemoveDemoEngine();
}

namespace
{
/** An instance with the demo engine whose blocks run on a thread of their own while it lives. */
class PlayingInstance
{
public:
    PlayingInstance()
    {
        TestSupport::InstallDemoEngine();
        processor = TestSupport::CreateProcessor();
        processor->prepareToPlay (48000.0, 256);
    }

    ~PlayingInstance()
    {
        // The order matters: the thread calls into the processor, so it is joined first, and the
        // processor goes before the engine it was created with is removed.
        Stop();
        processor.reset();
        TestSupport::RemoveDemoEngine();
    }

    void Start()
    {
        // Call this once per instance. Assigning over a thread that is still joinable terminates
        // the program, and the stop flag is not cleared again, so a start after Stop would run no
        // block.
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 256);

            while (! stop.load())
            {
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                buffer.clear();
                processor->processBlock (buffer, midi);
                ++blocks;
            }
        });
    }

    void Stop()
    {
        stop = true;

        // After a join the thread is no longer joinable, so a test can call Stop itself and the
        // destructor can call it again.
        if (audio.joinable())
            audio.join();
    }

    std::unique_ptr<KxpluginAudioProcessor> processor;
    std::atomic<int> blocks { 0 };

private:
    std::atomic<bool> stop { false };
    std::thread audio;
};
}

TEST (ProcessorThreads, PrepareChangesTheRateAndPortsWhileBlocksPlay)
{
    // The application's own transport reads the rate prepareToPlay stores.
    const TestSupport::ScopedApplication application;
    PlayingInstance instance;
    ASSERT_NE (instance.processor->GetCore()->module, nullptr);
    instance.Start();

    for (int i = 0; i < 200 || instance.blocks.load() < 20; ++i)
    {
        // The rounds give 44100/128, 96000/256, 44100/384, 96000/128 and so on, through all six
        // pairs. The playing thread keeps sending 256 samples, so some of its blocks are larger
        // than the size just prepared.
        instance.processor->prepareToPlay (i % 2 == 0 ? 44100.0 : 96000.0, 128 + i % 3 * 128);

        if (i > 20000)
            break;
    }

    instance.Stop();
    EXPECT_GE (instance.blocks.load(), 20);
}

TEST (ProcessorThreads, SoundsReadTheHostRateWhileAHostThreadPreparesNewRates)
{
    PlayingInstance instance;
    auto& host = *instance.processor->GetCore()->host;
    ASSERT_NE (instance.processor->GetCore()->module, nullptr);
    instance.Start();

    RecordingEngine::RecordingControl record ("sound");
    const int sound = host.CreateSound (&record);
    const auto wav = SoundTestData::MakeWav (48000.0, 1, 500);
    std::atomic<bool> stop { false };

    std::thread hostThread ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            instance.processor->prepareToPlay (i % 2 == 0 ? 44100.0 : 48000.0, 256);
    });

    // Each load converts the sound to the rate the host runs at; the demo engine's sound timer
    // hands it the new rates meanwhile.
    for (int i = 0; i < 100; ++i)
    {
        host.LoadSoundData (sound, wav.getData(), (int) wav.getSize());
        TestSupport::PumpMessages (1);
    }

    stop = true;
    hostThread.join();
    instance.Stop();
    // The host was given the address of a local that is destroyed before the instance is, so the
    // control is deleted while both still exist.
    host.DeleteControl (sound);

    // Both threads have been joined, so nothing prepares a new rate during this read. Which of the
    // two rates came last depends on when the stop flag was seen.
    const double rate = host.sampleRate;
    EXPECT_TRUE (rate == 44100.0 || rate == 48000.0) << rate;
}

TEST (ProcessorThreads, StatesSetFromAHostThreadAreRestoredOnceTheLatest)
{
    PlayingInstance instance;
    auto& processor = *instance.processor;
    ASSERT_NE (processor.GetCore()->module, nullptr);

    std::vector<juce::MemoryBlock> states;

    for (int i = 1; i <= 50; ++i)
    {
        // Multiples of 1/64 are exact in binary floating point, so the final comparison needs no
        // tolerance. The last state holds 50/64 = 0.78125.
        TestSupport::SetEngineVolume (processor, i / 64.0);
        processor.getStateInformation (states.emplace_back());
    }

    // The engine is moved away from the saved values, so a volume of 50/64 at the end can only
    // come from a restored state.
    TestSupport::SetEngineVolume (processor, 1.0);
    TestSupport::CapturingLogger log;
    instance.Start();

    std::atomic<int> mismatches { 0 };
    std::thread host ([&]
    {
        for (const auto& state : states)
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);

            if (saved != state)
                ++mismatches;
        }
    });
    // This thread waits here without pumping messages, so no restore can run on it between a set
    // and the save that follows it.
    host.join();

    EXPECT_EQ (mismatches.load(), 0) << "a save before the restore hands back the pending state";
    TestSupport::PumpMessagesUntil ([&] { return log.Contains ("GuiManager::LoadPluginStateFromValueTree() Exit"); });
    // Pumping goes on after the first restore so that a second one, had it been queued, would run
    // and be counted.
    TestSupport::PumpMessages (50);
    instance.Stop();

    EXPECT_EQ (log.Count ("GuiManager::LoadPluginStateFromValueTree() Enter"), 1);
    EXPECT_EQ (TestSupport::ReadEngineCounters (processor).volume, 50 / 64.0);
}
