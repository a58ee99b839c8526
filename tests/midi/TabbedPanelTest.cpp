// The side panel: its forms with and without MPE mode, which tab is active and what that starts
// and stops, and the choices its tabs keep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "TestSupport.h"
#include "controls/ControlFixture.h"
#include "gui/GuiManager.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEAssignmentManager.h"
#include "midi/SideTabs.h"
#include "midi/TabbedPanel.h"
#include "windows/MyTabbedComponent.h"

using namespace ControlTest;

namespace
{
/** An undo step that does nothing, to see which transaction a step lands in. */
struct NoStep : public juce::UndoableAction
{
    // The undo manager keeps an action only when perform() returns true, so this result is what
    // makes the empty step show up in a transaction.
    bool perform() override { return true; }
    bool undo() override { return true; }
};

/** A page that writes down what its tab tells it. */
struct RecordingPage : juce::Component, TabPanelEvents
{
    // The log is held by reference and belongs to the test. Pages that share one list show the
    // order of events between them, not just their own.
    RecordingPage (const juce::String& pageName, juce::StringArray& heardLog) : name (pageName), heard (heardLog) {}
    void TabActivated() override { heard.add (name + " on"); }
    void TabDeactivated() override { heard.add (name + " off"); }

    juce::String name;
    juce::StringArray& heard;
};

class SidePanel : public ControlFixture
{
protected:
    // This body runs before the base fixture is torn down, so the panel closes while the core it
    // works on still exists.
    ~SidePanel() override
    {
        Root().ShowTabWindow (false, 0, false);
        // The tests and the tab changes alter these preferences. They are put back after the panel
        // has closed, so the next test starts on the MIDI tab with highlighting on and global
        // mappings.
        prefs->lastTabShowing = 0;
        prefs->bShowMPEHighlitedControls = true;
        prefs->bNewMappingsAreGlobal = true;
    }

    GuiManager& Root() { return *core.guiManager; }
    // Looked up on each call instead of being kept, because a hide followed by a show can bring a
    // different panel. The result is dereferenced unchecked, so the panel has to be open.
    TabbedPanel& Panel() { return *Root().GetTabWindow(); }
    ControlMappingManager& Mappings() { return *core.mappingManager; }
    MPEAssignmentManager& Mpe() { return *core.mpeManager; }

    /** Opens or switches the panel as the editor's commands do; the panel is off screen, so the
        selection arrives with its deferred update, and the tab change message after it. */
    void Show (int tab)
    {
        Root().ShowTabWindow (true, tab, false);
        // Selecting the tab is what queues the change message, so this has to run before the
        // delivery; the other way round there would be nothing to deliver yet.
        Panel().handleUpdateNowIfNeeded();
        DeliverTabChange();
    }

    // In the single-tab form GetTabs() is null and this does nothing, which lets Show() serve both
    // forms of the panel.
    void DeliverTabChange()
    {
        if (auto* tabs = Panel().GetTabs())
            tabs->dispatchPendingMessages();
    }
};
}

TEST_F (SidePanel, WithoutMPEModeTheMidiTabFillsThePanelAndItsMetersRun)
{
    for (const bool feature : { false, true })
    {
        // The product ships without the feature: its "bMPEMode" counts as off.
        std::unique_ptr<TestSupport::ScopedMPEFeature> mpe;

        // The two passes reach the single-tab form for opposite reasons: here the feature exists
        // with its mode off, in the other pass the preference is on but the feature is absent. The
        // pointer is declared outside the branch so that the feature lasts for the whole pass.
        if (feature)
            mpe = std::make_unique<TestSupport::ScopedMPEFeature> (false);
        else
            prefs->bMPEMode = true;

        Show (0);
        EXPECT_TRUE (Panel().IsSingleTabMode());
        EXPECT_EQ (Panel().GetTabs(), nullptr);
        EXPECT_NE (Panel().GetMidiTab(), nullptr);
        // Equal bounds mean that no tab bar takes any of the panel's space.
        EXPECT_EQ (Panel().GetMidiTab()->getBounds(), Panel().getLocalBounds());
        EXPECT_EQ (Panel().GetCurrentTab(), 0);
        EXPECT_TRUE (Mappings().IsMeterTimerRunning());

        Root().ShowTabWindow (false, 0, false);
        EXPECT_FALSE (Mappings().IsMeterTimerRunning());
        // The pass without the feature switched this on by hand; it must not leak into the next
        // pass.
        prefs->bMPEMode = false;
    }
}

TEST_F (SidePanel, ActivatingATabStartsAndStopsWhatBelongsToIt)
{
    const TestSupport::ScopedMPEFeature mpe;
    prefs->bShowMPEHighlitedControls = true;

    // The rows run in order on one panel, each starting from the state the row before left. That
    // is how the fourth row can show that learning, stopped by the MPE tab in the third, does not
    // come back with the MIDI tab.
    struct Step { const char* what; int tab; bool learnBefore; bool learning, meters, highlighting; };
    const Step steps[] = {
        { "MIDI first", 0, false, false, true, false },
        { "learning on the MIDI tab", 0, true, true, true, false },
        { "MPE stops learning and the meters, highlights", 1, false, false, false, true },
        { "back to MIDI: learning stays off", 0, false, false, true, false },
        { "MPE again", 1, false, false, false, true },
    };

    for (const auto& s : steps)
    {
        // Learning is switched on before the tab is chosen. In the second row tab 0 is already
        // active, so choosing it again deactivates nothing and learning has to survive.
        if (s.learnBefore)
            Mappings().SetLearnMode (true);

        Show (s.tab);
        // This has to be an assertion: in single-tab mode GetTabs() is null, and the next line
        // would dereference it.
        ASSERT_FALSE (Panel().IsSingleTabMode());
        EXPECT_EQ (Panel().GetTabs()->getNumTabs(), 2) << s.what;
        EXPECT_EQ (Panel().GetCurrentTab(), s.tab) << s.what;
        EXPECT_EQ (prefs->lastTabShowing.load(), s.tab) << s.what;
        EXPECT_EQ (Mappings().IsLearnMode(), s.learning) << s.what;
        EXPECT_EQ (Mappings().IsMeterTimerRunning(), s.meters) << s.what;
        EXPECT_EQ (Mpe().IsShowingControls(), s.highlighting) << s.what;
    }

    // Hiding the panel ends what it started.
    Show (0);
    // Learning and the meters both run here, so hiding the panel has two things to end. The MPE
    // tab then gets the same check for its highlighting.
    Mappings().SetLearnMode (true);
    Root().ShowTabWindow (false, 0, false);
    EXPECT_FALSE (Mappings().IsLearnMode());
    EXPECT_FALSE (Mappings().IsMeterTimerRunning());
    Show (1);
    EXPECT_TRUE (Mpe().IsShowingControls());
    Root().ShowTabWindow (false, 0, false);
    EXPECT_FALSE (Mpe().IsShowingControls());
}

TEST_F (SidePanel, APageHearsItsTabGoBeforeTheNextPageHearsItsTabCome)
{
    const TestSupport::ScopedMPEFeature mpe;
    Show (0);
    auto& tabs = *Panel().GetTabs();
    juce::StringArray heard;
    // Passing true hands the page to the tab component, which deletes it. The indexes continue
    // after MIDI at 0 and MPE at 1.
    tabs.addTab ("A", juce::Colours::grey, new RecordingPage ("A", heard), true);      // 2
    tabs.addTab ("B", juce::Colours::grey, new RecordingPage ("B", heard), true);      // 3
    tabs.addTab ("plain", juce::Colours::grey, new juce::Component(), true);           // 4: no TabPanelEvents

    struct Step
    {
        const char* what;
        std::vector<int> selected;      // within one turn of the message loop
        juce::StringArray heard;
    };

    // The rows follow on from each other, starting with MIDI active. The MIDI page does not write
    // to the list, so the first row shows just A's arrival.
    const Step steps[] = {
        { "MIDI to A", { 2 }, { "A on" } },
        { "A to B", { 3 }, { "A off", "B on" } },
        { "B to a page without events", { 4 }, { "B off" } },
        { "from that page to A", { 2 }, { "A on" } },
        { "A, then B and the plain page at once: only the first and the last count", { 3, 4 }, { "A off" } },
        { "plain, then A and B at once", { 2, 3 }, { "B on" } },
    };

    for (const auto& s : steps)
    {
        heard.clear();

        // Selections made in one turn merge into a single pending change message. With A active,
        // choosing 3 and then 4 tells A that it goes, while B, passed over in between, hears
        // nothing.
        for (const int tab : s.selected)
            tabs.setCurrentTabIndex (tab);

        EXPECT_TRUE (heard.isEmpty()) << s.what << ": nothing before the message loop turns";
        DeliverTabChange();
        EXPECT_EQ (heard, s.heard) << s.what << ": " << heard.joinIntoString (", ");
        // The index is stored for the plain page too, although that page has no events to receive.
        EXPECT_EQ (prefs->lastTabShowing.load(), s.selected.back()) << s.what;
    }

    // Back to MIDI: its page starts its meters again.
    heard.clear();
    tabs.setCurrentTabIndex (0);
    DeliverTabChange();
    // The last row left B active, so its departure is the one entry expected.
    EXPECT_EQ (heard, juce::StringArray ({ "B off" }));
    EXPECT_TRUE (Mappings().IsMeterTimerRunning());
}

TEST_F (SidePanel, MPEModeSwitchedOnOffScreenSelectsTheStoredTabLater)
{
    const TestSupport::ScopedMPEFeature mpe (false);
    Show (0);
    ASSERT_TRUE (Panel().IsSingleTabMode());

    prefs->bMPEMode = true;
    // Off screen the stored tab wins, so 0 is expected below. The on-screen test stores the same 0
    // and still expects the MPE tab.
    prefs->lastTabShowing = 0;
    Root().SetMPEMode (true);
    EXPECT_FALSE (Panel().IsSingleTabMode());
    EXPECT_EQ (Panel().GetCurrentTab(), -1) << "nothing selected until the deferred update";
    Panel().handleUpdateNowIfNeeded();
    EXPECT_EQ (Panel().GetCurrentTab(), 0) << "the stored tab";

    Root().SetMPEMode (false);
    EXPECT_TRUE (Panel().IsSingleTabMode());
    EXPECT_EQ (Panel().GetMPETab(), nullptr);
    // With the mode off there is no MPE tab, so the call has to cope with a null one.
    Panel().RefreshMPETab();   // nothing to refresh
}

TEST_F (SidePanel, MPEModeSwitchedOnOnScreenSelectsTheMPETab)
{
    // A desktop window needs a display. GTEST_SKIP leaves the test at once, so nothing below runs
    // without one.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    const TestSupport::ScopedMPEFeature mpe;
    // A JUCE component counts as showing only when it and its parents are visible and the topmost
    // one has a window, hence all three calls.
    Root().setSize (800, 600);
    Root().addToDesktop (juce::ComponentPeer::windowIsTemporary);
    Root().setVisible (true);
    prefs->lastTabShowing = 0;

    Root().ShowTabWindow (true, 0, false);
    EXPECT_EQ (Panel().GetCurrentTab(), 0) << "on screen: at once";

    Root().SetMPEMode (true);
    EXPECT_EQ (Panel().GetCurrentTab(), 1);
    // Even on screen only the selection is immediate; what the tab starts still waits for the
    // change message.
    DeliverTabChange();
    EXPECT_TRUE (Mpe().IsShowingControls());

    Root().ShowTabWindow (false, 0, false);
    Root().removeFromDesktop();
}

TEST_F (SidePanel, TheMPETabShowsAndStoresTheHighlightChoice)
{
    const TestSupport::ScopedMPEFeature mpe;
    prefs->bShowMPEHighlitedControls = false;
    Show (1);

    auto& tab = *Panel().GetMPETab();
    EXPECT_FALSE (Mpe().IsShowingControls());
    EXPECT_EQ (tab.GetShowButton().getButtonText(), "Show");

    // triggerClick() posts the click instead of running it, so messages must be pumped before its
    // effect can be seen. The pump's result is not used; the expectation after it is what fails
    // the test.
    tab.GetShowButton().triggerClick();
    TestSupport::PumpMessagesUntil ([&] { return Mpe().IsShowingControls(); });
    EXPECT_TRUE (Mpe().IsShowingControls());
    EXPECT_TRUE (prefs->bShowMPEHighlitedControls);
    EXPECT_EQ (tab.GetShowButton().getButtonText(), "Hide");

    // The pitch-bend controls follow the manager, and edit it with undo.
    Mpe().SetPitchBendRange (24, false, false);
    Panel().RefreshMPETab();
    EXPECT_EQ (tab.GetBendRangeSlider().getValue(), 24.0);
    EXPECT_TRUE (tab.GetPitchBendSwitch().getToggleState());

    tab.GetPitchBendSwitch().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (Mpe().UsesPitchBend());
    EXPECT_FALSE (tab.GetBendRangeSlider().isEnabled());
    EXPECT_EQ (Undo().getUndoDescription(), "Use MPE Pitch Range");

    // The switch was turned off just above, so this also shows that setting a range turns pitch
    // bend back on. The synchronous notification runs the tab's handler before the call returns.
    tab.GetBendRangeSlider().setValue (36.0, juce::sendNotificationSync);
    EXPECT_EQ (Mpe().GetPitchBendRange(), 36);
    EXPECT_TRUE (Mpe().UsesPitchBend());
    EXPECT_TRUE (tab.GetPitchBendSwitch().getToggleState()) << "the manager's refresh ticks the switch";
    EXPECT_EQ (Undo().getUndoDescription(), "Set MPE Pitch Range");
}

TEST_F (SidePanel, TheMidiTabKeepsTheNewMappingTypeAndNamesTheLearnStep)
{
    Show (0);
    auto* tab = Panel().GetMidiTab();
    ASSERT_NE (tab, nullptr);
    EXPECT_EQ (tab->GetMappingTypeBox().getSelectedId(), 1);

    tab->GetMappingTypeBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (prefs->bNewMappingsAreGlobal);

    Root().ShowTabWindow (false, 0, false);
    Show (0);
    // The tab is fetched again because the earlier pointer belongs to the panel that was hidden.
    tab = Panel().GetMidiTab();
    EXPECT_EQ (tab->GetMappingTypeBox().getSelectedId(), 2) << "a new panel starts with \"Preset\"";

    // "MIDI Learn" opens the transaction the learned steps go into; "Stop Learning" opens none.
    auto& learn = tab->GetLearnButton();
    EXPECT_EQ (learn.getButtonText(), "MIDI Learn");
    learn.triggerClick();
    TestSupport::PumpMessagesUntil ([this] { return Mappings().IsLearnMode(); });
    EXPECT_TRUE (Mappings().IsLearnMode());
    EXPECT_EQ (learn.getButtonText(), "Stop Learning");
    Undo().perform (new NoStep());
    EXPECT_EQ (Undo().getUndoDescription(), "MIDI Learn");
    // The list has one entry per transaction. If stopping began a new one, the next step would
    // land there and the count would be one higher.
    const int steps = Undo().getUndoDescriptions().size();

    learn.triggerClick();
    TestSupport::PumpMessagesUntil ([this] { return ! Mappings().IsLearnMode(); });
    EXPECT_EQ (learn.getButtonText(), "MIDI Learn");
    // Beginning a transaction adds nothing to the list until an action is performed, so a second
    // empty step is needed to make an unwanted one visible.
    Undo().perform (new NoStep());
    EXPECT_EQ (Undo().getUndoDescriptions().size(), steps) << "no new transaction";
}
