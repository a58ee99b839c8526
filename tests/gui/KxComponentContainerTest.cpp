// Component containers: children and named groups, group switching from any thread, and the host
// operations that reach them by id.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KxHost.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/GuiTestControls.h"
#include "gui/KxComponentContainer.h"
#include "gui/KxContainer.h"

using namespace GuiTest;

namespace
{
// Gives each test a core with a host, and one visible container registered in the panel. Controls
// made by AddControl belong to the fixture, while the container is made with new and released
// through Destroy.
class ContainerFixture : public ::testing::Test
{
protected:
    ContainerFixture()
    {
        // Comes first because Host() dereferences core.host without a check.
        core.CreateHost (9);
        container = new KxComponentContainer (&core);
        Panel().RegisterControl (container);
        Panel().addAndMakeVisible (container);
    }

    ~ContainerFixture() override
    {
        // Runs before any member is destroyed, so the container goes while its children and the
        // core still exist.
        KxComponent::Destroy (container);
    }

    KxContainer& Panel() { return *core.guiManager->GetContainer(); }
    KxHost& Host() { return *core.host; }
    int ContainerId() { return container->GetControlId(); }

    /** A registered control the test owns, visible. */
    TestControl& AddControl()
    {
        // Each control lives on the heap, so references handed out earlier stay valid when the
        // vector grows.
        controls.push_back (std::make_unique<TestControl> (&core));
        Panel().RegisterControl (controls.back().get());
        return *controls.back();
    }

    /** Which of the controls are visible, as a text of 0s and 1s. */
    juce::String Visibility (std::initializer_list<TestControl*> list)
    {
        // Digits follow the order of the list: "10" means the first is visible and the second is
        // not. isVisible reads the control's own flag, so a hidden parent does not change the
        // result.
        juce::String result;

        for (auto* c : list)
            result << (c->isVisible() ? "1" : "0");

        return result;
    }

    KxCore core { nullptr };
    KxComponentContainer* container = nullptr;
    // Declared after the core, so the controls are destroyed before the core they point to.
    std::vector<std::unique_ptr<TestControl>> controls;

    KxComponentContainer& Container() { return *container; }
};

// Both suites share the fixture. The second name lets a test filter pick or skip the threaded test
// by itself.
class ComponentContainer : public ContainerFixture {};
class ComponentContainerThreads : public ContainerFixture {};
}

TEST_F (ComponentContainer, ShowGroupShowsItsMembersAndHidesTheOtherChildren)
{
    auto& a = AddControl();
    auto& b = AddControl();
    auto& both = AddControl();
    auto& loose = AddControl();

    Container().AddGroup ("one");
    Container().AddGroup ("two");

    for (auto [control, group] : { std::pair { &a, "one" }, { &b, "two" }, { &both, "one" }, { &both, "two" } })
        Container().AddControlToGroup (control, group);

    Container().AddChildControl (&loose);
    // Only loose was added as a child directly. The other three became children by joining a
    // group, and the control in two groups counts once.
    EXPECT_EQ (Container().GetChildren().size(), 4);
    EXPECT_EQ (a.getParentComponent(), &Container());

    struct Case { const char* group; const char* visible; };

    // Group "one" holds the first and third control, "two" the second and third. The loose one is
    // in no group, so it is hidden by either. The unknown name "none" changes nothing, which is
    // why "0110" stays from the case before.
    for (const auto& c : { Case { "one", "1010" }, Case { "two", "0110" }, Case { "none", "0110" } })
    {
        Container().ShowGroup (c.group);
        EXPECT_EQ (Visibility ({ &a, &b, &both, &loose }), c.visible) << c.group;
    }

    Container().ShowAll();
    EXPECT_EQ (Visibility ({ &a, &b, &both, &loose }), "1111");
}

TEST_F (ComponentContainer, TheFirstGroupOfAVisibleContainerIsShownAtOnce)
{
    auto& child = AddControl();
    Container().AddChildControl (&child);
    child.setVisible (true);

    container->SetVisible (false);
    Container().AddGroup ("first");
    EXPECT_TRUE (child.isVisible()) << "a hidden container shows nothing";

    // Empties the list so that the next AddGroup adds a first group again, this time to a visible
    // container.
    Container().ClearGroups();
    container->SetVisible (true);
    Container().AddGroup ("first");
    EXPECT_FALSE (child.isVisible()) << "the empty first group hides every child";
}

TEST_F (ComponentContainer, GroupsOfOneNameAreFoundFirstAndRemovedTogether)
{
    auto& control = AddControl();
    Container().AddGroup ("a");
    Container().AddGroup ("a");
    Container().AddGroup ("b");
    Container().AddControlToGroup (&control, "a");

    // Names need not be unique: the groups are now "a", "a", "b" at indexes 0 to 2. Index 3 is
    // past the end and gives an empty name.
    EXPECT_TRUE (Container().IsControlInGroup (&control, "a"));
    EXPECT_EQ (Container().GetGroupName (1), "a");
    EXPECT_EQ (Container().GetGroupName (3), "");

    // Removes both groups named "a" in one call, so "b" moves from index 2 to index 0.
    Container().RemoveGroup ("a");
    EXPECT_EQ (Container().GetNumGroups(), 1);
    EXPECT_EQ (Container().GetGroupName (0), "b");
    EXPECT_EQ (Container().GetChildren().size(), 1) << "members stay children";
}

TEST_F (ComponentContainer, RemovingAChildTakesItOutOfEveryGroup)
{
    auto& control = AddControl();
    Container().AddGroup ("a");
    Container().AddGroup ("b");
    Container().AddControlToGroup (&control, "a");
    Container().AddControlToGroup (&control, "b");

    // Leaving one group touches neither the other membership nor the parent. Only
    // RemoveChildControl, further down, ends all of them.
    Container().RemoveControlFromGroup (&control, "a");
    EXPECT_FALSE (Container().IsControlInGroup (&control, "a"));
    EXPECT_TRUE (Container().IsControlInGroup (&control, "b"));

    EXPECT_TRUE (Container().RemoveChildControl (&control));
    EXPECT_FALSE (Container().IsControlInGroup (&control, "b"));
    EXPECT_TRUE (Container().GetChildren().isEmpty());
    EXPECT_EQ (control.getParentComponent(), nullptr);
}

TEST_F (ComponentContainer, ADeletedChildOrMemberLeavesNoEntryBehind)
{
    Container().AddGroup ("a");
    auto& kept = AddControl();
    Container().AddControlToGroup (&kept, "a");

    // The second round adds to lists that have already lost an entry, so it also covers adding
    // after a deletion.
    for (int i = 0; i < 2; ++i)
    {
        // Kept out of the fixture's own list because DeleteControl deletes it. A unique_ptr there
        // would delete it a second time.
        auto* doomed = new TestControl (&core);
        Panel().RegisterControl (doomed);
        Container().AddControlToGroup (doomed, "a");
        Host().DeleteControl (doomed->GetControlId());
    }

    // The arrays compare pointers only, so a stale entry would fail here without being
    // dereferenced.
    EXPECT_EQ (Container().GetChildren(), juce::Array<KxComponent*> { &kept });
    EXPECT_EQ (Container().GetGroupMembers ("a"), juce::Array<KxComponent*> { &kept });

    // Walking the lists after the deletion must not reach the deleted controls.
    Container().ShowGroup ("a");
    Container().ShowAll();
    EXPECT_TRUE (kept.isVisible());
}

TEST_F (ComponentContainer, HostOperationsReachOnlyContainers)
{
    auto& control = AddControl();
    auto& notContainer = AddControl();
    const int id = control.GetControlId();

    Host().AddContainerGroup (ContainerId(), "g");
    Host().AddControlToContainerGroup (ContainerId(), id, "");
    EXPECT_TRUE (Container().GetChildren().isEmpty()) << "an empty group name does nothing at all";

    // Both host operations add a child, and the second finds it already there, so the count stays
    // at one. Called on the message thread, they take effect before they return.
    Host().AddControlToContainer (ContainerId(), id);
    Host().AddControlToContainer2 (ContainerId(), id);
    EXPECT_EQ (Container().GetChildren().size(), 1);

    Host().AddControlToContainerGroup (ContainerId(), id, "g");
    EXPECT_TRUE (Container().IsControlInGroup (&control, "g"));
    Host().RemoveControlFromContainerGroup (ContainerId(), id, "g");
    EXPECT_FALSE (Container().IsControlInGroup (&control, "g"));

    // The target id belongs to a plain control, so both calls are ignored and the control keeps
    // its present parent.
    Host().AddContainerGroup (notContainer.GetControlId(), "x");
    Host().AddControlToContainer (notContainer.GetControlId(), id);
    EXPECT_EQ (control.getParentComponent(), &Container());

    Host().RemoveContainerGroup (ContainerId(), "g");
    EXPECT_EQ (Container().GetNumGroups(), 0);
}

TEST_F (ComponentContainer, CreateContainerRegistersAVisibleChildOfThePanelNamedByTheRecord)
{
    // The created container keeps a pointer to this record. The record is a local and dies before
    // the fixture does, so the container has to be deleted within the test.
    FakeModuleControl record;
    std::strcpy (record.name, "pages");
    std::strcpy (record.displayName, "Pages");

    const int id = Host().CreateContainer (&record);
    auto found = Panel().FindControlById (id);
    ASSERT_NE (found.get(), nullptr);

    auto* created = dynamic_cast<KxComponentContainer*> (found.get());
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->GetName(), "pages");
    EXPECT_EQ (created->GetDisplayName(), "Pages");
    EXPECT_EQ (created->moduleControl, &record);
    EXPECT_EQ (created->getParentComponent(), &Panel());
    EXPECT_TRUE (created->isVisible());

    Host().DeleteControl (id);
    EXPECT_EQ (Panel().FindControlById (id).get(), nullptr);
}

TEST_F (ComponentContainerThreads, GroupsSwitchedFromAnEngineThreadChangeOnTheMessageThreadLatestFirst)
{
    auto& a = AddControl();
    auto& b = AddControl();
    const int idA = a.GetControlId(), idB = b.GetControlId();

    // The groups are requested before their members, and the edits must be carried out in that
    // order, or a member would name a group that does not exist yet.
    OnOtherThread ([&]
    {
        Host().AddContainerGroup (ContainerId(), "one");
        Host().AddContainerGroup (ContainerId(), "two");
        Host().AddControlToContainerGroup (ContainerId(), idA, "one");
        Host().AddControlToContainerGroup (ContainerId(), idB, "two");
    });

    // The other thread has been joined, so its calls have returned, yet no messages have been
    // pumped. The edits can only be waiting.
    EXPECT_EQ (Container().GetNumGroups(), 0) << "group edits are carried to the message thread";
    TestSupport::PumpMessages (50);
    ASSERT_EQ (Container().GetNumGroups(), 2);
    EXPECT_TRUE (Container().IsControlInGroup (&a, "one"));

    // Adding the first group to a visible container hides its children, so both are shown again to
    // start from "11".
    a.setVisible (true);
    b.setVisible (true);

    OnOtherThread ([&]
    {
        Host().ShowContainerGroup (ContainerId(), "one");
        Host().ShowContainerGroup (ContainerId(), "two");
    });

    EXPECT_EQ (Visibility ({ &a, &b }), "11") << "not switched on the engine's thread";
    TestSupport::PumpMessages (50);
    EXPECT_EQ (Visibility ({ &a, &b }), "01") << "only the second request is shown";

    // The switch is worked out on the message thread: membership changed meanwhile counts.
    OnOtherThread ([&] { Host().ShowContainerGroup (ContainerId(), "one"); });
    // Joins the group after the request was made but before it is handled. Had the members been
    // fixed at the time of the request, the result would be "10".
    Container().AddControlToGroup (&b, "one");
    TestSupport::PumpMessages (50);
    EXPECT_EQ (Visibility ({ &a, &b }), "11");

    // Switching pages while the message thread deletes the container: no switch reaches it.
    for (int round = 0; round < 20; ++round)
    {
        auto* doomed = new KxComponentContainer (&core);
        Panel().RegisterControl (doomed);
        doomed->AddGroup ("p");
        // Read before the thread starts, so that the thread uses only the number and never touches
        // the container being destroyed.
        const int doomedId = doomed->GetControlId();

        // Even steps ask for "q", which does not exist, and odd ones for "p". Requests may
        // therefore arrive before, during or after the destruction below.
        std::thread engine ([&] { for (int i = 0; i < 50; ++i) Host().ShowContainerGroup (doomedId, i % 2 ? "p" : "q"); });
        KxComponent::Destroy (doomed);
        // The thread refers to locals of this round, so it must end before they do. Destroying a
        // thread that is still joinable would also terminate the program.
        engine.join();
    }

    // Lets requests still waiting run while the core and panel exist but their containers are
    // gone.
    TestSupport::PumpMessages (20);
}
