#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class KxCore;
class ControllerMapTab;
class MPETab;
class MyTabbedComponent;

/** The side panel at the left of the engine's panel: the "MIDI" tab with the mapping table and,
    in MPE mode, the "MPE" tab with the MPE table. With MPE mode off it shows the MIDI tab's
    content alone, without a tab bar, and the table's meters run from the start.

    MPE mode here is the product's MPE feature together with the "bMPEMode" setting. A tab
    selected while the panel is not on screen is selected by a deferred update, from
    "lastTabShowing". Destroying the panel ends MIDI learn, MPE highlighting and the meter timer.
    Message thread. */
class TabbedPanel : public juce::Component,
                    public juce::AsyncUpdater,
                    public juce::ChangeListener
{
public:
    explicit TabbedPanel (KxCore& core);
    ~TabbedPanel() override;

    /** Rebuilds the tabs from scratch: on, the tabbed form (MPE tab with the setting), selecting
        the MPE tab; off, the MIDI tab alone. */
    void SetMPEMode (bool on);
    /** Selects a tab now when showing, else at the deferred update; nothing without a tab bar. */
    void SetCurrentTab (int index);
    /** The tab bar's current index (-1 none), 0 without a tab bar. */
    int GetCurrentTab() const noexcept;
    /** Shows the MPE assignments and pitch-bend settings again after a change. */
    void RefreshMPETab();

    bool IsSingleTabMode() const noexcept { return singleTabMode; }
    /** The MIDI tab's content, and the MPE tab's (null without it). */
    ControllerMapTab* GetMidiTab() const;
    MPETab* GetMPETab() const;
    MyTabbedComponent* GetTabs() const noexcept { return tabs.get(); }

    void handleAsyncUpdate() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    static constexpr int width = 390;

private:
    void BuildTabbedForm();
    static bool IsMPEModeSetting();

    KxCore& core;
    bool pendingTab = false;
    std::unique_ptr<MyTabbedComponent> tabs;
    int activeTab = -1;   // the tab whose content heard TabActivated last
    bool singleTabMode = false;
    std::unique_ptr<ControllerMapTab> singleTab;

    JUCE_DECLARE_NON_COPYABLE (TabbedPanel)
};
