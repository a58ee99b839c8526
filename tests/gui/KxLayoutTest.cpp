// Layouts: made, filled and selected by name through the host, applied to the panel's controls
// and size, and kept free of controls that go away.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EditorFixture.h"
#include "KxHost.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/GuiTestControls.h"
#include "gui/KxComponentContainer.h"
#include "gui/KxContainer.h"
#include "gui/KxLayout.h"

using namespace GuiTest;

namespace
{
class LayoutFixture : public ::testing::Test
{
protected:
    LayoutFixture()
    {
        // The host comes first because `Host()` dereferences it. The controls are registered
        // before the layouts are filled, since an id that matches no control adds no entry.
        core.CreateHost (9);
        one = &AddControl();
        two = &AddControl();

        // Layouts A (800 x 500) with control one and B (600 x 400) with control two.
        Host().CreateLayout ("A", 800, 500);
        Host().CreateLayout ("B", 600, 400);
        // gtest's ASSERT macros cannot be used in a constructor, so EXPECT is used here.
        EXPECT_TRUE (Host().AddControlToLayout ("A", one->GetControlId(), 10, 20));
        EXPECT_TRUE (Host().AddControlToLayout ("B", two->GetControlId(), 30, 40));
    }

    KxContainer& Panel() { return *core.guiManager->GetContainer(); }
    KxHost& Host() { return *core.host; }

    TestControl& AddControl()
    {
        // The vector holds pointers, so the returned reference, like `one` and `two`, stays valid
        // when more controls are added and the vector grows.
        controls.push_back (std::make_unique<TestControl> (&core));
        Panel().RegisterControl (controls.back().get());
        Panel().addAndMakeVisible (controls.back().get());
        return *controls.back();
    }

    // Declared before `controls` and therefore destroyed after them, so the panel still exists
    // while its controls go away.
    KxCore core { nullptr };
    std::vector<std::unique_ptr<TestControl>> controls;
    TestControl* one = nullptr;
    TestControl* two = nullptr;
};

class Layout : public LayoutFixture {};
class LayoutThreads : public LayoutFixture {};
}

TEST_F (Layout, SelectingALayoutShowsAndPlacesItsControlsHidesTheRestAndSizesThePanel)
{
    auto& loose = AddControl();

    struct Case { const char* name; bool oneVisible, twoVisible; juce::Rectangle<int> panel; };

    // B comes first and A second, so each of the two controls is seen both hidden and shown, and
    // the panel has to grow back from 600 x 400 to 800 x 500.
    for (const auto& c : { Case { "B", false, true, { 600, 400 } }, Case { "A", true, false, { 800, 500 } } })
    {
        Host().SelectLayout (c.name);
        EXPECT_EQ (one->isVisible(), c.oneVisible) << c.name;
        EXPECT_EQ (two->isVisible(), c.twoVisible) << c.name;
        EXPECT_FALSE (loose.isVisible()) << "controls of no layout are hidden too";
        EXPECT_EQ (Panel().getLocalBounds(), c.panel) << c.name << ": the size is kept, not fitted to a screen";
        EXPECT_EQ (Panel().contentSize, c.panel) << c.name;
    }

    EXPECT_EQ (one->getBounds(), juce::Rectangle<int> (10, 20, 40, 30)) << "moved, its size kept";

    Host().SelectLayout ("B");
    EXPECT_EQ (two->getBounds(), juce::Rectangle<int> (30, 40, 40, 30));
}

TEST_F (Layout, OnlyANewNameOfAtMost1023BytesIsSelected)
{
    Host().SelectLayout ("B");
    // Hidden by hand as a marker: if selecting "B" again applied the layout, the control would
    // become visible.
    two->setVisible (false);
    Host().SelectLayout ("B");
    EXPECT_FALSE (two->isVisible()) << "the same name again does nothing";

    Host().SelectLayout (nullptr);
    Host().SelectLayout ("");
    EXPECT_EQ (Host().GetSelectedLayoutName(), "B");

    // One name on each side of the limit. The longer one is refused outright, not shortened, so
    // "B" stays selected after it.
    const std::string longest (1023, 'x'), tooLong (1024, 'y');
    Host().SelectLayout (tooLong.c_str());
    EXPECT_EQ (Host().GetSelectedLayoutName(), "B");
    Host().SelectLayout (longest.c_str());
    EXPECT_EQ (Host().GetSelectedLayoutName(), juce::String (longest)) << "remembered without a layout";
    EXPECT_EQ (std::string (Host().selectedLayoutName), longest);
}

TEST_F (Layout, AddingToLayoutsNeedsTheLayoutButNotTheControl)
{
    EXPECT_FALSE (Host().AddControlToLayout ("C", one->GetControlId(), 0, 0));
    // The result only says whether the layout was found. No control has this id, so the call
    // succeeds but the layout still has one entry.
    EXPECT_TRUE (Host().AddControlToLayout ("A", one->GetControlId() + 1000, 0, 0));
    EXPECT_EQ (Panel().FindLayout ("A")->GetNumControls(), 1);

    // The first position stays.
    EXPECT_TRUE (Host().AddControlToLayout ("A", one->GetControlId(), 99, 99));
    Host().SelectLayout ("A");
    EXPECT_EQ (one->getPosition(), juce::Point<int> (10, 20));

    // A duplicate name adds a second layout; lookups find the first.
    EXPECT_EQ (Host().CreateLayout ("A", 300, 300), 1);
    // A and B from the fixture plus the second A. The width of 800 below shows that the lookup did
    // not return the new one, which is 300 wide.
    EXPECT_EQ (Panel().GetNumLayouts(), 3);
    EXPECT_EQ (Panel().FindLayout ("A")->GetWidth(), 800);
}

TEST_F (Layout, ControlsInsideAComponentContainerAreLeftToIt)
{
    // Created with `new` and ended by `KxComponent::Destroy` at the end of the test. The controls
    // put into it remain owned by the fixture's vector.
    auto* container = new KxComponentContainer (&core);
    Panel().RegisterControl (container);
    Panel().addAndMakeVisible (container);
    auto& held = AddControl();
    container->AddChildControl (&held);

    Host().AddControlToLayout ("B", held.GetControlId(), 5, 5);
    EXPECT_FALSE (Panel().FindLayout ("B")->ContainsControl (&held)) << "not added while inside a container";

    // Put into a container after it was added: the next update drops its entry.
    container->AddChildControl (two);
    Host().SelectLayout ("B");
    EXPECT_FALSE (Panel().FindLayout ("B")->ContainsControl (two));
    // `held` is in no layout, yet it is not hidden as a loose control directly on the panel would
    // be.
    EXPECT_TRUE (held.isVisible()) << "its visibility stays the container's";
    EXPECT_FALSE (container->isVisible()) << "the container itself belongs to no layout";

    KxComponent::Destroy (container);
}

TEST_F (Layout, UnregisteredAndDeletedControlsLeaveEveryLayout)
{
    // Control one is now in both layouts, so the test can show that unregistering clears every
    // layout and not just the first match.
    Host().AddControlToLayout ("B", one->GetControlId(), 1, 1);
    ASSERT_TRUE (Panel().FindLayout ("A")->ContainsControl (one));
    ASSERT_TRUE (Panel().FindLayout ("B")->ContainsControl (one));

    Panel().UnregisterControl (one);
    EXPECT_FALSE (Panel().FindLayout ("A")->ContainsControl (one));
    EXPECT_FALSE (Panel().FindLayout ("B")->ContainsControl (one));

    // Not kept in the fixture's vector, because `DeleteControl` destroys it by id and the vector
    // would then delete it a second time.
    auto* doomed = new TestControl (&core);
    Panel().RegisterControl (doomed);
    Host().AddControlToLayout ("B", doomed->GetControlId(), 2, 2);
    // The two entries are control two and `doomed`; control one left this layout when it was
    // unregistered.
    EXPECT_EQ (Panel().FindLayout ("B")->GetNumControls(), 2);
    Host().DeleteControl (doomed->GetControlId());
    EXPECT_EQ (Panel().FindLayout ("B")->GetNumControls(), 1);

    Host().SelectLayout ("B");   // walks the entries: nothing deleted is reached
    EXPECT_TRUE (two->isVisible());
}

TEST_F (Layout, DeletedLayoutsAreGoneButTheirNameStaysSelected)
{
    Host().SelectLayout ("B");
    Host().DeleteLayout ("B");
    Host().DeleteLayout ("");
    Host().DeleteLayout (nullptr);
    EXPECT_EQ (Panel().FindLayout ("B"), nullptr);
    EXPECT_NE (Panel().FindLayout ("A"), nullptr);
    EXPECT_FALSE (Host().AddControlToLayout ("B", two->GetControlId(), 0, 0));
    EXPECT_EQ (Host().GetSelectedLayoutName(), "B");

    // Made again, the same name is not selected again.
    Host().CreateLayout ("B", 500, 300);
    // "B" still counts as the selected name, so this call sees no change and does nothing. The
    // panel keeps the 600 of the deleted layout and does not take the new 500.
    Host().SelectLayout ("B");
    EXPECT_EQ (Panel().getWidth(), 600);
}

TEST (LayoutProgramFile, HostsThatResizeLaterAreRecognisedByTheProgramFilesName)
{
    // Upper and lower case do not matter, but the place in the name does: "aaxplugin.so" contains
    // the word without ending in it and is not matched.
    for (const auto& [name, second] : { std::pair { "Velmar.aaxplugin", true }, { "VELMAR.AAXPLUGIN", true },
                                        { "Velmar.vst3", false }, { "aaxplugin.so", false } })
        EXPECT_EQ (KxLayout::NeedsSecondUpdate (name), second) << name;
}

TEST_F (LayoutThreads, LayoutsSelectedFromEngineThreadsApplyOnTheMessageThread)
{
    OnOtherThread ([&] { Host().SelectLayout ("B"); });
    // The name changes at once, on the calling thread, while showing and placing controls waits
    // until the message thread runs.
    EXPECT_EQ (Host().GetSelectedLayoutName(), "B");
    EXPECT_TRUE (one->isVisible()) << "nothing changes on the engine's thread";

    TestSupport::PumpMessages (50);
    EXPECT_FALSE (one->isVisible());
    EXPECT_TRUE (two->isVisible());
    EXPECT_EQ (two->getPosition(), juce::Point<int> (30, 40));
    EXPECT_EQ (Panel().contentSize, juce::Rectangle<int> (600, 400));

    // Engines build and switch layouts while the message thread reads the selected name and
    // adds, applies and deletes layouts.
    std::atomic<bool> done { false };
    // The thread uses the fixture and `done` by reference, so it must be joined before the test
    // returns. The loop below uses EXPECT only, since an ASSERT would leave early and destroy a
    // running thread, which terminates the program.
    std::thread engine ([&]
    {
        for (int i = 0; i < 100; ++i)
        {
            Host().SelectLayout (i % 2 ? "A" : "B");
            Host().CreateLayout ("T", 400, 300);
            // The result is not checked, because the message thread may delete "T" between the two
            // calls and the layout is then not found.
            Host().AddControlToLayout ("T", one->GetControlId(), i, i);
        }

        done = true;
    });

    while (! done)
    {
        // The engine only ever selects "A" or "B", so any other text would mean the name was read
        // while it was half written.
        const auto name = Host().GetSelectedLayoutName();
        EXPECT_TRUE (name == "A" || name == "B") << name;
        Panel().ApplyLayout ("T");
        Host().DeleteLayout ("T");
        TestSupport::PumpMessages (1);
    }

    engine.join();
    // Runs what the engine thread still left in the queue while the panel and its controls exist.
    TestSupport::PumpMessages (20);
}

//==============================================================================
// The demo engine's panel: a container with two pages and two layouts.
namespace
{
class DemoPanel : public EditorTest
{
protected:
    DemoEngineProbe::PanelIds ReadIds()
    {
        // Zeroed first, so ids the engine does not fill in stay 0 instead of holding random
        // values.
        DemoEngineProbe::PanelIds ids {};
        processor->GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readPanelIds, 0.0, 0, 0, 0, &ids);
        return ids;
    }

    KxComponent* Control (int id) { return root->GetContainer()->FindControlById (id).get(); }
    // Dereferences the lookup without a check, so the id must belong to a registered control.
    juce::Component* Widget (int id) { return Control (id)->GetComponent(); }

    void Dispatch (int opcode, const char* text)
    {
        processor->GetCore()->module->Dispatch (nullptr, opcode, 0.0, 0, 0, 0, text);
    }
};

class DemoPanelThreads : public DemoPanel {};
}

TEST_F (DemoPanelThreads, PagesAndLayoutsSwitchFromAnEngineThread)
{
    const auto ids = ReadIds();
    ASSERT_NE (Control (ids.pages), nullptr);
    auto* pages = dynamic_cast<KxComponentContainer*> (Control (ids.pages));
    ASSERT_NE (pages, nullptr);
    EXPECT_EQ (pages->GetNumGroups(), 2);
    // The starting state is checked first, so that the later result is known to come from the
    // switch.
    EXPECT_TRUE (Widget (ids.pageOne)->isVisible());
    EXPECT_FALSE (Widget (ids.pageTwo)->isVisible());

    // Both commands are sent from the same engine thread, and nothing is checked until the message
    // thread has had time to run.
    OnOtherThread ([&] { Dispatch (DemoEngineProbe::showPage, "two"); Dispatch (DemoEngineProbe::selectLayout, "B"); });
    TestSupport::PumpMessages (50);

    EXPECT_FALSE (Widget (ids.pageOne)->isVisible());
    // `isVisible()` reports a component's own flag, not its parents'. Page two can therefore count
    // as visible although layout B hides the container around it.
    EXPECT_TRUE (Widget (ids.pageTwo)->isVisible());
    EXPECT_FALSE (Widget (ids.pages)->isVisible()) << "layout B holds only the badge";
    EXPECT_TRUE (Widget (ids.badge)->isVisible());
    EXPECT_EQ (Widget (ids.badge)->getPosition(), juce::Point<int> (DemoEngineProbe::layoutBBadgeX, DemoEngineProbe::layoutBBadgeY));
    EXPECT_EQ (root->GetContainer()->contentSize, juce::Rectangle<int> (DemoEngineProbe::layoutBWidth, DemoEngineProbe::layoutBHeight));
}

TEST_F (DemoPanel, LayoutAFitsTheOpenEditorToThePanelSize)
{
    const auto ids = ReadIds();
    auto& editor = OpenEditor();
    // B is selected first so that choosing A is a real change, as selecting the current name again
    // does nothing. It also provides the smaller editor to compare with.
    Dispatch (DemoEngineProbe::selectLayout, "B");
    // `getBounds()` returns a copy, so this keeps the size under layout B while `editor` itself
    // goes on to change.
    const auto smallEditor = editor.getBounds();
    Dispatch (DemoEngineProbe::selectLayout, "A");

    EXPECT_TRUE (Widget (ids.pages)->isVisible());
    EXPECT_EQ (Widget (ids.pages)->getPosition(), juce::Point<int> (0, DemoEngineProbe::pagesY));
    EXPECT_EQ (Widget (ids.badge)->getPosition(), juce::Point<int> (DemoEngineProbe::badgeX, DemoEngineProbe::badgeY));
    EXPECT_EQ (root->GetContainer()->getLocalBounds(), juce::Rectangle<int> (panelW, panelH));
    EXPECT_GT (editor.getWidth(), smallEditor.getWidth()) << "the open editor follows the layout's size";
    EXPECT_GT (editor.getHeight(), smallEditor.getHeight());
}
