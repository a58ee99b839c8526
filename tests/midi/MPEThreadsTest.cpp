// The engine's MPE delivery on its own thread against the message thread's edits: assignments
// made, changed, sorted, saved, loaded and removed, and controls deleted while values arrive (run
// under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "KxHost.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/GuiTestControls.h"
#include "gui/KxContainer.h"
#include "midi/MPEAssignmentManager.h"

namespace MPEThreadsTests
{
using namespace GuiTest;

namespace
{
struct MpeRecord : public FakeModuleControl
{
    MpeRecord() { mpeChannelValues = values; }

    double values[16] {};
};

/** A control with its engine record; the record outlives the control, as the engine's does. */
struct Assigned
{
    explicit Assigned (KxCore& core, const juce::String& name) : control (std::make_unique<TestControl> (&core))
    {
        control->moduleControl = &record;
        control->SetName (name);
        core.guiManager->GetContainer()->RegisterControl (control.get());
    }

    ~Assigned() { control.reset(); }

    MpeRecord record;
    std::unique_ptr<TestControl> control;
};
}

TEST (MpeThreads, ControlsDeletedWhileTheEngineDeliversValues)
{
    KxCore core { nullptr };
    core.CreateHost (9);
    auto& mpe = *core.mpeManager;

    std::vector<std::unique_ptr<Assigned>> kept;

    for (int i = 0; i < 4; ++i)
    {
        kept.push_back (std::make_unique<Assigned> (core, "kept" + juce::String (i)));
        mpe.AssignControl (*kept.back()->control, i % 3, i % 2, 0);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };

    std::thread engine ([&]
    {
        juce::Random random (7);

        while (! stop.load())
        {
            const int dimension = random.nextInt (4);
            core.host->SetMPEValue (dimension, random.nextInt (16), random.nextDouble() * 2.0 - 1.0,
                                    random.nextDouble(), random.nextInt (8) == 0);
            ++calls;
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        // A control that comes, is assigned and changed, and goes while values arrive.
        auto passing = std::make_unique<Assigned> (core, "passing");
        mpe.AssignControl (*passing->control, round % 3, 1, 0);
        MPEAssignment changed;
        changed.paramType = (round + 1) % 3;
        changed.curve = 0.5f;
        mpe.SetAssignment (*passing->control, changed, round % 2 == 0);

        if (round % 4 == 0)
            mpe.SortAssignments (1 + round % 6, round % 8 == 0);

        if (round % 3 == 0)
            passing->control.reset();   // deleted while still assigned
        else
            mpe.RemoveAssignment (*passing->control, true);

        if (round % 25 == 0)
        {
            juce::ValueTree tree ("mpe");
            mpe.Save (tree);
            mpe.Load (tree);
        }

        if (round % 50 == 0)
            core.guiManager->GetUndoManager().undo();
    }

    // The engine goes on until it has certainly met the edits.
    while (calls.load() < 2000)
        std::this_thread::yield();

    stop = true;
    engine.join();

    for (const auto& k : kept)
        for (double v : k->record.values)
            EXPECT_TRUE (v >= -1.0 && v <= 1.0) << v;

    EXPECT_GE (mpe.GetAssignmentCount(), 4);
    mpe.ClearAll (false);
}
}
