/*
 * Builds the side panel in one of two forms: a tab component with a MIDI tab and, by setting, an
 * MPE tab, or the MIDI content alone. Selections go through the tab component, whose change
 * message returns to changeListenerCallback; there the old content is told to stop, the new one to
 * start, and the index is stored in the preferences. A selection made off screen waits for
 * handleAsyncUpdate, which reads the stored index.
 */
#include "TabbedPanel.h"

#include "ControlMappingManager.h"
#include "MPEAssignmentManager.h"
#include "SideTabs.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "windows/MyTabbedComponent.h"

namespace
{
const juce::Colour panelBackground (0xff24192fu);
const juce::Colour tabColour (0xffd3d3d3u);
}

TabbedPanel::TabbedPanel (KxCore& owner) : core (owner)
{
    if (! IsMPEModeSetting())
    {
        singleTabMode = true;
        singleTab = std::make_unique<ControllerMapTab> (core);
        addAndMakeVisible (*singleTab);

        // No tab activation starts the meters in this form.
        if (auto* mappings = core.mappingManager.get())
            mappings->SetMeterTimerRunning (true);
    }
    else
    {
        BuildTabbedForm();
    }

    // Runs resized(), which replaces the provisional bounds given in BuildTabbedForm.
    setSize (600, 400);
}

TabbedPanel::~TabbedPanel()
{
    cancelPendingUpdate();

    // Unhooked before the tabs are deleted further down, so no change message reaches a panel that
    // is half gone.
    if (tabs != nullptr)
        tabs->removeChangeListener (this);

    if (auto* mappings = core.mappingManager.get())
        mappings->SetLearnMode (false);

    if (auto* mpe = core.mpeManager.get(); mpe != nullptr && mpe->IsShowingControls())
        mpe->SetShowControls (false);   // repaints every control

    if (auto* mappings = core.mappingManager.get())
        mappings->SetMeterTimerRunning (false);

    tabs.reset();
    singleTab.reset();
}

bool TabbedPanel::IsMPEModeSetting()
{
    auto* prefs = KxPrefs::GetInstanceIfExists();
    return prefs != nullptr && prefs->bMPEFeature && prefs->bMPEMode;
}

void TabbedPanel::BuildTabbedForm()
{
    tabs = std::make_unique<MyTabbedComponent>();
    addAndMakeVisible (*tabs);
    tabs->setTabBarDepth (25);
    tabs->addTab (TRANS ("MIDI"), tabColour, new ControllerMapTab (core), true);

    // Added second, so its index is 1; SetMPEMode and GetMPETab rely on that, and GetMidiTab on
    // MIDI being 0. The last argument hands the content to the tab component, which deletes it.
    if (IsMPEModeSetting())
        tabs->addTab (TRANS ("MPE"), tabColour, new MPETab (core), true);

    // JUCE selects the first tab as soon as it is added. Going back to -1 makes a later choice of
    // tab 0 a real change that the listener hears.
    tabs->setCurrentTabIndex (-1);
    tabs->setBounds (0, 0, 200, 837);
    tabs->addChangeListener (this);
    tabs->setColour (juce::TabbedComponent::backgroundColourId, panelBackground);
}

void TabbedPanel::SetMPEMode (bool on)
{
    if (tabs != nullptr)
        tabs->removeChangeListener (this);

    // Contents go without hearing that their tab stops being current.
    tabs.reset();
    singleTab.reset();
    singleTabMode = false;
    // Without this the next change message would look up the old index among the new contents and
    // deactivate one that was not active.
    activeTab = -1;

    if (on)
    {
        BuildTabbedForm();

        if (tabs->getCurrentTabIndex() != 1)
        {
            if (isShowing())
            {
                tabs->setCurrentTabIndex (1);
            }
            else
            {
                // The index is not carried along: handleAsyncUpdate selects whatever
                // lastTabShowing holds by then.
                pendingTab = true;
                triggerAsyncUpdate();
            }
        }
    }
    else
    {
        singleTabMode = true;
        singleTab = std::make_unique<ControllerMapTab> (core);
        addAndMakeVisible (*singleTab);
    }

    // The panel's own size has not changed, so JUCE would not lay out the new child by itself.
    resized();
}

void TabbedPanel::SetCurrentTab (int index)
{
    if (singleTabMode || tabs == nullptr || index == tabs->getCurrentTabIndex())
        return;

    if (isShowing())
    {
        tabs->setCurrentTabIndex (index);
    }
    else
    {
        pendingTab = true;
        triggerAsyncUpdate();
    }
}

int TabbedPanel::GetCurrentTab() const noexcept
{
    return tabs != nullptr ? tabs->getCurrentTabIndex() : 0;
}

void TabbedPanel::handleAsyncUpdate()
{
    if (! pendingTab)
        return;

    pendingTab = false;

    // The form may have changed since the update was queued; without tabs the request simply
    // lapses.
    if (tabs != nullptr)
        tabs->setCurrentTabIndex (KxPrefs::GetInstance()->lastTabShowing);
}

void TabbedPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (tabs == nullptr || source != tabs.get())
        return;

    // The tab that was active hears it first. It is the panel's own record: the setting may
    // already name the new tab when a deferred selection arrives.
    if (auto* events = dynamic_cast<TabPanelEvents*> (tabs->getTabContentComponent (activeTab)))
        events->TabDeactivated();

    // Going from MIDI to MPE, content 0 has been deactivated by now, activeTab turns from 0 to 1,
    // and content 1 is activated below. On a first selection activeTab was -1, which finds no
    // content, so only the activation happens.
    activeTab = tabs->getCurrentTabIndex();
    KxPrefs::GetInstance()->lastTabShowing = activeTab;

    if (auto* events = dynamic_cast<TabPanelEvents*> (tabs->getTabContentComponent (activeTab)))
        events->TabActivated();
}

ControllerMapTab* TabbedPanel::GetMidiTab() const
{
    if (singleTab != nullptr)
        return singleTab.get();

    return tabs != nullptr ? dynamic_cast<ControllerMapTab*> (tabs->getTabContentComponent (0)) : nullptr;
}

MPETab* TabbedPanel::GetMPETab() const
{
    return tabs != nullptr ? dynamic_cast<MPETab*> (tabs->getTabContentComponent (1)) : nullptr;
}

void TabbedPanel::RefreshMPETab()
{
    if (auto* tab = singleTabMode ? nullptr : GetMPETab())
        tab->Refresh();
}

void TabbedPanel::resized()
{
    if (tabs != nullptr)
        tabs->setBounds (getLocalBounds());
    else if (singleTab != nullptr)
        singleTab->setBounds (getLocalBounds());
}

void TabbedPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);
}
