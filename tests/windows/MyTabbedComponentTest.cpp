// The lower panel's tab component: when its change message comes and where its tab bar sits.
#include <gtest/gtest.h>

#include "windows/MyTabbedComponent.h"

namespace
{
struct CountingListener : juce::ChangeListener
{
    // Counts deliveries only; which tab is current has to be asked of the component itself.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

void AddTabs (juce::TabbedComponent& tabs, int count)
{
    // The final true hands each new component to the tab component, which deletes it with its tab.
    for (int i = 0; i < count; ++i)
        tabs.addTab ("Tab " + juce::String (i), juce::Colours::grey, new juce::Component(), true);
}
}

TEST (MyTabbedComponent, ChangesWithinOneTurnOfTheLoopGiveOneLaterMessage)
{
    MyTabbedComponent tabs;
    AddTabs (tabs, 3);
    CountingListener listener;
    // Registered after the tabs are added, so that changes made while filling the bar are not
    // counted.
    tabs.addChangeListener (&listener);

    tabs.setCurrentTabIndex (1);
    tabs.setCurrentTabIndex (2);
    EXPECT_EQ (listener.calls, 0) << "delivered by the message loop, not by the change";

    // Delivers what is pending at once, without running the message loop. The moves to tab 1 and
    // tab 2 have merged into one call.
    tabs.dispatchPendingMessages();
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 2) << "the listener asks for the final tab";

    tabs.setCurrentTabIndex (2);
    tabs.dispatchPendingMessages();
    EXPECT_EQ (listener.calls, 1) << "no change, no message";
    // The listener is declared after the tabs and so destroyed before them; it must be
    // unregistered while it still exists.
    tabs.removeChangeListener (&listener);
}

TEST (MyTabbedComponent, WithoutListenersATabChangeSendsNothing)
{
    MyTabbedComponent tabs;
    AddTabs (tabs, 2);
    tabs.setCurrentTabIndex (1);

    // A listener that arrives afterwards hears of no change that happened before it.
    CountingListener listener;
    // Registered after the change but before the dispatch, so a message left pending by that
    // change would reach it and be counted.
    tabs.addChangeListener (&listener);
    tabs.dispatchPendingMessages();
    EXPECT_EQ (listener.calls, 0);
    tabs.removeChangeListener (&listener);
}

TEST (MyTabbedComponent, TheTabBarSitsSixPixelsRightAndKeepsItsSize)
{
    for (const int width : { 200, 640 })
    {
        // The stock JUCE component serves as the reference: it gets the same depth, tabs and
        // bounds, so any difference comes from MyTabbedComponent.
        juce::TabbedComponent plain (juce::TabbedButtonBar::TabsAtTop);
        MyTabbedComponent tabs;

        for (juce::TabbedComponent* t : { &plain, static_cast<juce::TabbedComponent*> (&tabs) })
        {
            t->setTabBarDepth (25);
            AddTabs (*t, 2);
            t->setBounds (0, 0, width, 300);
        }

        // Only the position moves, not the width. At a width of 200 the plain bar spans 0 to 200
        // and the shifted one 6 to 206, which is why its right edge lies outside the component.
        const auto expected = plain.getTabbedButtonBar().getBounds().translated (6, 0);
        EXPECT_EQ (tabs.getTabbedButtonBar().getBounds(), expected) << width;
        EXPECT_GT (tabs.getTabbedButtonBar().getRight(), tabs.getWidth()) << "a full-width bar reaches past the edge";
    }
}
