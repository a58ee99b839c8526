// The panel's control table: sorted by id, found by id from any thread, left by deleted controls.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "GuiTestControls.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

using namespace GuiTest;

namespace
{
class ControlTableFixture : public ::testing::Test
{
protected:
    KxContainer& Panel() { return *core.guiManager->GetContainer(); }

    // Reads by index until GetControlAt returns null past the last control, so the result also
    // shows that the table has no gaps.
    std::vector<int> TableIds()
    {
        std::vector<int> ids;

        for (int i = 0;; ++i)
        {
            auto control = Panel().GetControlAt (i);

            if (control == nullptr)
                return ids;

            ids.push_back (control->GetControlId());
        }
    }

    KxCore core { nullptr };
};
}

class ControlTable : public ControlTableFixture {};
// The same fixture under a second suite name, so a gtest filter can pick the threaded test alone.
class ControlTableThreads : public ControlTableFixture {};

TEST_F (ControlTable, KeepsControlsSortedByIdAndFindsThem)
{
    std::vector<std::unique_ptr<TestControl>> controls;

    // Out of order and with 3 twice: two controls may share an id.
    for (int id : { 5, 3, 9, 3 })
    {
        controls.push_back (std::make_unique<TestControl> (&core));
        controls.back()->SetControlId (id, true);
        Panel().RegisterControl (controls.back().get());
    }

    EXPECT_EQ (TableIds(), (std::vector<int> { 3, 3, 5, 9 }));
    EXPECT_EQ (Panel().GetControlAt (-1), nullptr);

    // Which of the two is found is left open, so the id is compared and not the address.
    auto three = Panel().FindControlById (3);
    ASSERT_NE (three, nullptr);
    EXPECT_EQ (three->GetControlId(), 3);
    EXPECT_EQ (Panel().FindControlById (9).get(), controls[2].get());
    EXPECT_EQ (Panel().FindControlById (4), nullptr);

    // The control with id 5. Nothing unregisters it; its destruction does.
    controls[0].reset();
    EXPECT_EQ (TableIds(), (std::vector<int> { 3, 3, 9 })) << "a deleted control leaves the table";
    EXPECT_EQ (Panel().FindControlById (5), nullptr);
}

TEST_F (ControlTable, LookingUpAnUnknownHighIdKeepsItFromNewControls)
{
    TestControl probe (&core);
    // The lookup must come before next is made: it is what lifts the following ids above this one.
    const int unknown = probe.GetControlId() + 5000;

    EXPECT_EQ (Panel().FindControlById (unknown), nullptr);

    TestControl next (&core);
    EXPECT_GT (next.GetControlId(), unknown);
}

TEST_F (ControlTableThreads, EngineThreadsFindControlsWhileTheMessageThreadAddsAndRemovesOthers)
{
    TestControl stable (&core);
    Panel().RegisterControl (&stable);
    const int stableId = stable.GetControlId();

    std::atomic<bool> done { false };
    std::atomic<int> misses { 0 };

    // Until the join below, nothing may leave the test early: destroying a joinable std::thread
    // ends the process. For that reason no ASSERT stands in between.
    std::thread engine ([&]
    {
        while (! done)
        {
            auto found = Panel().FindControlById (stableId);

            if (found == nullptr)
                ++misses;
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        // Destroyed at the end of each round, so 200 rounds of 5 make 1000 additions and as many
        // removals around the stable control.
        std::vector<std::unique_ptr<TestControl>> transient;

        for (int i = 0; i < 5; ++i)
        {
            transient.push_back (std::make_unique<TestControl> (&core));
            Panel().RegisterControl (transient.back().get());
        }
    }

    // Must precede the join, as the thread loops until it sees the flag.
    done = true;
    engine.join();

    EXPECT_EQ (misses.load(), 0);
    EXPECT_EQ (TableIds(), std::vector<int> { stableId });
}
