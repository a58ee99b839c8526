// A host thread saving the panel's state while the message thread makes and deletes controls:
// the save never reaches a control that is being freed, and holds every control that stays.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "controls/ControlFixture.h"

using namespace ControlTest;

namespace
{
using PanelStateThreads = ControlFixture;
}

TEST_F (PanelStateThreads, HostSavesWhileControlsComeAndGoReachOnlyLiveControls)
{
    constexpr int kept = 8;

    for (int i = 0; i < kept; ++i)
        ASSERT_GT (Host().CreateKnob (&Record ("kept" + std::to_string (i)), 0.0, 1.0, 0.5), 0);

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, missing { 0 };

    std::thread host ([&]
    {
        while (! stop.load())
        {
            juce::ValueTree pd ("pd");
            Panel().SaveState (pd);

            for (int i = 0; i < kept; ++i)
                if (! pd.hasProperty (juce::Identifier ("kept" + juce::String (i))))
                    ++missing;

            ++saves;
        }
    });

    for (int i = 0; i < 300 || saves.load() < 20; ++i)
    {
        // Several at a time, so that saves often find some of them in the table.
        int ids[4] {};

        for (auto& id : ids)
            id = Host().CreateKnob (&Record ("passing"), 0.0, 1.0, 0.25);

        for (const auto id : ids)
            KxComponent::Destroy (Panel().FindControlById (id).get());

        if (i > 20000)
            break;
    }

    stop = true;
    host.join();
    EXPECT_EQ (missing.load(), 0);
    EXPECT_EQ (Panel().CopyControlTable().size(), kept);
}
