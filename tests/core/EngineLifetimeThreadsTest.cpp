// A host restores from its own thread while the message thread binds, replaces, shuts down or
// saves the engine: the restore never reaches an engine that is freed, shut down or not yet
// started, neither thread waits for the other for ever, and the audio thread's loading flag ends
// as the engine's state says.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "HangGuard.h"
#include "KxHost.h"
#include "LifecycleJournal.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "presets/PresetManager.h"

namespace
{
using EngineLifetimeThreads = TestSupport::EngineTest;

/** Plays a block with a note and returns how many samples the engine ran. */
long PlayBlock (KxpluginAudioProcessor& processor)
{
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    const auto before = TestSupport::ReadEngineCounters (processor).processSampleCalls;
    processor.processBlock (buffer, midi);
    return (long) (TestSupport::ReadEngineCounters (processor).processSampleCalls - before);
}

/** The processor's saved state with an engine blob in it, so a restore gives the engine SetState. */
juce::MemoryBlock SavedStateWithEngineBlob (KxpluginAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    auto state = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    auto pt = state.getOrCreateChildWithName ("pt", nullptr);
    auto pd = pt.getOrCreateChildWithName ("pd", nullptr);
    const char blob[] = "engine state";
    pd.setProperty ("ModuleStateData", juce::var (juce::MemoryBlock (blob, sizeof (blob))), nullptr);

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream stream (bytes, false);
    state.writeToStream (stream);
    return bytes;
}

/** The lifecycle engine, bound by the start-up, writing its calls into a journal the test owns. */
class LifecycleEngineThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        journalVariable = std::make_unique<TestSupport::ScopedAddressInEnv> (LifecycleJournal::environmentVariable, &journal);
        TestSupport::InstallDataFile (TestSupport::GetLifecycleDataFile ("lifecycle-engine"));
        processor = TestSupport::CreateProcessor();
        ASSERT_NE (processor->GetCore()->module, nullptr);
    }

    void TearDown() override
    {
        processor.reset();
        TestSupport::RemoveDemoEngine();
        journalVariable.reset();
    }

    LifecycleJournal::Journal journal {};
    std::unique_ptr<TestSupport::ScopedAddressInEnv> journalVariable;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};
}

// The message thread binds the engine again and again, and in turn shuts it down, unloads it and
// loads it from the data file as a store update does, while a host restores without pause. Then
// the last engine plays: the flag is down and the block's note reaches it.
TEST_F (EngineLifetimeThreads, AHostThreadRestoringWhileTheEngineIsReboundAndReplacedNeverReachesAFreedEngine)
{
    auto& core = *processor->GetCore();
    auto* container = core.guiManager->GetContainer();
    const auto dataFile = TestSupport::GetPluginDataFile().getFullPathName();
    const auto saved = SavedStateWithEngineBlob (*processor);

    std::atomic<bool> stop { false };
    std::atomic<int> started { 0 }, restores { 0 };
    TestSupport::HangGuard guard ("restores beside bindings");

    std::thread host ([&]
    {
        while (! stop.load())
        {
            ++started;
            processor->setStateInformation (saved.getData(), (int) saved.getSize());
            ++restores;
            guard.Progress();
        }
    });

    constexpr int changes = 200;
    int bound = 0;

    for (int i = 0; i < changes; ++i)
    {
        if (i % 2 == 0)
        {
            bound += container->LoadCodeRezFile (dataFile) ? 1 : 0;
        }
        else
        {
            core.ShutDownModule();
            container->UnloadModule();
            bound += container->LoadModuleFromCodeFile() ? 1 : 0;
        }

        guard.Progress();

        // The next change starts while a restore is under way.
        const int seen = restores.load();

        while (restores.load() == seen || started.load() == restores.load())
            std::this_thread::yield();
    }

    stop = true;
    host.join();

    EXPECT_EQ (bound, changes);
    ASSERT_NE (core.module, nullptr);
    EXPECT_FALSE (core.host->isLoading);
    EXPECT_EQ (PlayBlock (*processor), 256) << "the bound engine plays";
}

// After the engine's Shutdown a host restores from its own thread: the engine gets no call, and
// no block reaches it.
TEST_F (LifecycleEngineThreads, ARestoreAfterShutdownNeverReachesTheEngine)
{
    auto& core = *processor->GetCore();
    const auto saved = SavedStateWithEngineBlob (*processor);
    core.ShutDownModule();
    ASSERT_EQ (journal.callsAfterShutdown, 0);

    std::thread host ([&] { processor->setStateInformation (saved.getData(), (int) saved.getSize()); });
    host.join();

    const auto& first = journal.firstCallAfterShutdown;
    EXPECT_EQ (journal.callsAfterShutdown, 0) << "first: event " << first.event << ", value " << first.value;
    EXPECT_TRUE (core.host->isLoading);
}

// The engine's SetState asks the message thread for a call while the message thread saves the
// instance and loads presets: both go on, and every call the engine asked for ran.
TEST_F (LifecycleEngineThreads, AnEngineWaitingForTheMessageThreadInsideARestoreNeverDeadlocksASave)
{
    journal.setStateCallsMessageThread = 1;
    auto* gui = processor->GetCore()->guiManager.get();
    auto* presets = gui->GetPresetManager();
    ASSERT_NE (presets, nullptr);

    const auto saved = SavedStateWithEngineBlob (*processor);
    juce::ValueTree preset ("preset");
    presets->WritePresetToValueTree (preset, presets->GetCurrentPreset(), false, false);

    constexpr int restores = 200;
    std::atomic<bool> done { false };
    TestSupport::HangGuard guard ("a restore whose engine waits for the message thread beside saves");

    std::thread host ([&]
    {
        for (int i = 0; i < restores; ++i)
        {
            processor->setStateInformation (saved.getData(), (int) saved.getSize());
            guard.Progress();
        }

        done = true;
    });

    int saves = 0;

    while (! done.load())
    {
        juce::MemoryBlock bytes;
        processor->getStateInformation (bytes);
        presets->LoadPreset (preset, false);
        ++saves;
        guard.Progress();
    }

    host.join();
    EXPECT_GT (saves, 0);
    EXPECT_EQ (journal.messageThreadCalls, restores);
    TestSupport::PumpMessages (50);
}
