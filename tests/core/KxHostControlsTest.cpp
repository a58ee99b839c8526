// The host's operations on controls by id: what each reaches, and that an engine thread acting on
// a control never meets it half-deleted.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "KxHost.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/GuiTestControls.h"
#include "gui/KxContainer.h"

using namespace GuiTest;

namespace
{
// Builds a core with no processor, and a host on it, before each test body; Panel() and Host()
// dereference what CreateHost and the core set up, so they rely on this having run.
class HostControlsFixture : public ::testing::Test
{
protected:
    HostControlsFixture() { core.CreateHost (9); }

    KxContainer& Panel() { return *core.guiManager->GetContainer(); }
    KxHost& Host() { return *core.host; }

    /** A registered control the test owns. */
    TestControl& AddControl()
    {
        // Held by unique_ptr, so a reference handed out earlier stays valid when the vector grows.
        controls.push_back (std::make_unique<TestControl> (&core));
        Panel().RegisterControl (controls.back().get());
        return *controls.back();
    }

    KxCore core { nullptr };
    // Declared after the core, so the controls are destroyed first, while the core they point to
    // still exists.
    std::vector<std::unique_ptr<TestControl>> controls;
};
}

class HostControls : public HostControlsFixture {};
class HostControlsThreads : public HostControlsFixture {};

TEST_F (HostControls, TransparencyIsTheWidgetsMissingAlphaClampedToOne)
{
    auto& control = AddControl();

    // Alpha is 1 - transparency, held between 0 and 1: 0.25 gives 0.75, 2.0 would give -1 and ends
    // at 0, and -1.0 would give 2 and ends at 1.
    for (const auto& [transparency, alpha] : { std::pair { 0.25, 0.75f }, { 2.0, 0.0f }, { -1.0, 1.0f }, { 0.0, 1.0f } })
    {
        Host().SetControlTransparency (control.GetControlId(), transparency);
        EXPECT_NEAR (control.getAlpha(), alpha, 1.0f / 255.0f) << transparency;   // JUCE keeps alpha as a byte
    }
}

TEST_F (HostControls, ChildRelationsNeedBothControls)
{
    auto& parent = AddControl();
    auto& child = AddControl();
    const int unknown = child.GetControlId() + 1000;

    EXPECT_TRUE (Host().AddChildControl (parent.GetControlId(), child.GetControlId()));
    EXPECT_EQ (child.getParentComponent(), &parent);

    EXPECT_FALSE (Host().RemoveChildControl (parent.GetControlId(), unknown));
    EXPECT_FALSE (Host().RemoveChildControl (unknown, child.GetControlId()));
    // Both failed removals must leave the existing relation as it was.
    EXPECT_EQ (child.getParentComponent(), &parent);

    EXPECT_TRUE (Host().RemoveChildControl (parent.GetControlId(), child.GetControlId()));
    EXPECT_EQ (child.getParentComponent(), nullptr);
}

TEST_F (HostControls, ValueEnableAndPlaceReachTheControlOnTheMessageThreadAndQueueElsewhere)
{
    auto& control = AddControl();
    const int id = control.GetControlId();

    Host().SetControlValue (id, 0.5, false);
    Host().SetControlEnabled (id, false);
    Host().SetControlPosition (id, 7, 9);
    Host().SetControlSize (id, 33, 22);
    // On the message thread the calls take effect before they return, so no Tick comes first. Size
    // is set after position and must keep it.
    EXPECT_EQ (control.applied, (std::vector<juce::String> { "value 0.5" }));
    EXPECT_FALSE (control.isEnabled());
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (7, 9, 33, 22));

    OnOtherThread ([&] { Host().SetControlValue (id, 0.25, false); Host().SetControlEnabled (id, true); });
    EXPECT_FALSE (control.isEnabled()) << "applied by the update queue, not the engine's thread";
    Tick();
    EXPECT_EQ (control.applied.back(), "value 0.25");
    EXPECT_TRUE (control.isEnabled());
}

TEST_F (HostControls, DeleteControlDeletesOnTheMessageThreadOnly)
{
    // Not kept in the fixture's list: DeleteControl frees the object, and a unique_ptr would free
    // it again.
    auto* control = new TestControl (&core);
    Panel().RegisterControl (control);
    const juce::WeakReference<KxComponent> watch (control);
    const int id = control->GetControlId();

    OnOtherThread ([&] { Host().DeleteControl (id); });
    EXPECT_NE (watch.get(), nullptr) << "deleted later, on the message thread";

    TestSupport::PumpMessages (50);
    EXPECT_EQ (watch.get(), nullptr);
    EXPECT_EQ (Panel().FindControlById (id), nullptr);

    auto* second = new TestControl (&core);
    Panel().RegisterControl (second);
    const juce::WeakReference<KxComponent> watchSecond (second);
    // Called on the message thread, so the control is gone on return, without pumping messages.
    Host().DeleteControl (second->GetControlId());
    EXPECT_EQ (watchSecond.get(), nullptr);

    Host().DeleteControl (id);   // unknown by now: nothing
}

TEST_F (HostControlsThreads, AnEngineThreadActsOnControlsWhileTheMessageThreadDeletesThem)
{
    // The engine thread works through the per-control operations on one id; the message thread
    // keeps making controls of that id and deleting them, both directly and through the host.
    auto& parent = AddControl();
    const int parentId = parent.GetControlId();
    // Every round gives its new control this one id, so the engine thread can aim at it however
    // often the object behind it changes.
    const int id = TestControl (&core).GetControlId() + 1;

    std::atomic<bool> done { false };
    std::atomic<int> hits { 0 };

    std::thread engine ([&]
    {
        int n = 0;

        while (! done)
        {
            // The counter varies every argument. At n = 7 the value is 0.07, the control is
            // enabled and visible, sits at (7, 7), measures 17 by 17 and has z-order 1.
            const double v = (double) (++n % 100) / 100.0;
            Host().SetControlValue (id, v, true);
            Host().SetControlEnabled (id, (n & 1) != 0);
            Host().SetControlVisible (id, (n & 2) != 0);
            Host().SetControlPosition (id, n % 50, n % 30);
            Host().SetControlSize (id, 10 + n % 20, 10 + n % 10);
            Host().SetControlTransparency (id, v);
            Host().SetControlZOrder (id, n % 3);
            Host().AddChildControl (parentId, id);

            // The id is read through the held use, so the message thread must not free the control
            // until the use ends.
            if (auto use = Panel().UseControlById (id))
                if (use->GetControlId() == id)
                    ++hits;
        }
    });

    // Runs at least 300 rounds, and further until the engine thread has caught a live control, so
    // the test can't pass without the two having met.
    for (int round = 0; round < 300 || hits.load() == 0; ++round)
    {
        auto* control = new TestControl (&core);
        control->SetControlId (id, true);
        Panel().RegisterControl (control);
        std::this_thread::yield();

        // Even rounds delete by id through the host, odd rounds run the destructor directly; both
        // must keep out the engine thread.
        if (round % 2 == 0)
            Host().DeleteControl (id);
        else
            delete control;

        // Applies updates queued for a control that may be gone by now; they must cope with
        // finding none.
        Tick();
    }

    // Raised before the join, since the engine thread loops until it sees it. The last Tick then
    // drains what was queued after the final round.
    done = true;
    engine.join();
    Tick();

    EXPECT_GT (hits.load(), 0);
    EXPECT_EQ (Panel().FindControlById (id), nullptr);
}
