#include "TabbedPanel.h"

TabbedPanel::TabbedPanel (KxCore& owner, bool mpeMode) : core (owner)
{
    addAndMakeVisible (tabs);
    SetMPEMode (mpeMode);
}

void TabbedPanel::SetMPEMode (bool on)
{
    const int current = tabs.getCurrentTabIndex();
    tabs.clearTabs();
    const auto background = juce::Colour (0xff262a2e);
    tabs.addTab ("MIDI", background, new juce::Component ("midiTable"), true);

    if (on)
        tabs.addTab ("MPE", background, new juce::Component ("mpeTable"), true);

    tabs.setCurrentTabIndex (juce::jlimit (0, tabs.getNumTabs() - 1, current));
}

void TabbedPanel::RefreshMPETab()
{
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        if (auto* content = tabs.getTabContentComponent (i); content != nullptr && content->getName() == "mpeTable")
            content->repaint();
}

void TabbedPanel::SetCurrentTab (int index)
{
    // A tab that does not exist (MPE while not in MPE mode) would leave no tab selected.
    if (! juce::isPositiveAndBelow (index, tabs.getNumTabs()))
        return;

    if (isShowing() || getParentComponent() != nullptr)
        tabs.setCurrentTabIndex (index);
    else
        pendingTab = index;
}

int TabbedPanel::GetCurrentTab() const noexcept
{
    return tabs.getCurrentTabIndex();
}

void TabbedPanel::resized()
{
    tabs.setBounds (getLocalBounds());

    if (pendingTab >= 0)
    {
        tabs.setCurrentTabIndex (pendingTab);
        pendingTab = -1;
    }
}
