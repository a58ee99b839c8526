#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A tabbed component that announces every change of its current tab to its change listeners,
    before the call that changed it returns. Message thread. */
class MyTabbedComponent : public juce::TabbedComponent,
                          public juce::ChangeBroadcaster
{
public:
    MyTabbedComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

    void currentTabChanged (int, const juce::String&) override { sendSynchronousChangeMessage(); }

private:
    JUCE_DECLARE_NON_COPYABLE (MyTabbedComponent)
};

/** What a tab's content hears when its tab becomes current or stops being current. */
class TabPanelEvents
{
public:
    virtual ~TabPanelEvents() = default;
    virtual void TabActivated() {}
    virtual void TabDeactivated() {}
};
