#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A tabbed component that announces every change of its current tab to its change listeners.
    The message arrives later, from the message loop, so several changes within one turn of the
    loop give one callback; a listener asks for the current tab itself. Without listeners nothing
    is sent. The tab bar sits 6 pixels right of where the tabbed component puts it. Message thread. */
class MyTabbedComponent : public juce::TabbedComponent,
                          public juce::ChangeBroadcaster
{
public:
    MyTabbedComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

    void resized() override
    {
        juce::TabbedComponent::resized();
        auto& bar = getTabbedButtonBar();
        bar.setTopLeftPosition (bar.getPosition().translated (barOffset, 0));
    }

    void currentTabChanged (int, const juce::String&) override { sendChangeMessage(); }

    static constexpr int barOffset = 6;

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
