// A host thread that restores and saves state without pause while the user opens and closes the
// editor: the message thread keeps running its other work between restores, the host's calls
// never wait for it, and the last state the host gave is the one in force.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "HangGuard.h"
#include "gui/EditorFixture.h"

namespace
{
using ProcessorStateThreads = GuiTest::EditorTest;

constexpr int restores = 200;
constexpr int editorCycles = 20;
// Only a hang goes past these.
constexpr juce::uint32 boundMs = 60000;

/** Waits for a thread that may be stuck: past the bound the process ends, as a hung test would
    never leave. */
void JoinWithinBound (std::thread& thread, const std::atomic<bool>& finished, const char* what)
{
    if (! TestSupport::PumpMessagesUntil ([&] { return finished.load(); }, 2 * (int) boundMs))
    {
        std::fprintf (stderr, "%s did not return within %u ms\n", what, boundMs);
        std::abort();
    }

    thread.join();
}
}

TEST_F (ProcessorStateThreads, RestoresFromAHostThreadLeaveTheEditorResponsiveAndTheLastStateWins)
{
    std::vector<juce::MemoryBlock> states;

    for (int i = 1; i <= restores; ++i)
    {
        TestSupport::SetEngineVolume (*processor, i / 256.0);
        processor->getStateInformation (states.emplace_back());
    }

    TestSupport::SetEngineVolume (*processor, 1.0);

    // The host keeps restoring, in turn, until the editor has opened and closed often enough.
    // Only progress is counted: a loaded machine just takes longer, a held thread never ends.
    std::atomic<bool> hostFinished { false }, editorDone { false };
    std::atomic<int> restored { 0 }, last { -1 };
    TestSupport::HangGuard guard ("the host's restores beside the editor's cycles");

    std::thread host ([&]
    {
        for (int i = 0; i < restores || ! editorDone.load(); ++i)
        {
            const auto& state = states[(size_t) (i % restores)];
            processor->setStateInformation (state.getData(), (int) state.getSize());
            last = i % restores;
            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            ++restored;
        }

        hostFinished = true;
    });

    for (int cycle = 0; cycle < editorCycles; ++cycle)
    {
        // The host's calls never wait for the message thread: they go on while it runs no loop.
        const int before = restored.load();

        while (restored.load() < before + 2)
            std::this_thread::yield();

        // On screen, as a host shows it; every cycle ends while the host keeps restoring.
        auto& editor = OpenEditor();
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor.setVisible (true);
        TestSupport::PumpMessages (20);
        CloseEditor();
        TestSupport::PumpMessages (20);
        guard.Progress();
    }

    editorDone = true;
    JoinWithinBound (host, hostFinished, "the host thread's state calls");

    ASSERT_GE (restored.load(), restores);
    const double lastVolume = (last.load() + 1) / 256.0;
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return TestSupport::ReadEngineCounters (*processor).volume == lastVolume; }))
        << "volume " << TestSupport::ReadEngineCounters (*processor).volume << ", expected " << lastVolume;
}
