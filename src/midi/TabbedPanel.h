#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KxCore;

/** The side window with the MIDI mapping table and, in MPE mode, the MPE table. */
class TabbedPanel : public juce::Component
{
public:
    TabbedPanel (KxCore& core, bool mpeMode);

    /** Selects a tab now when showing, else remembers it for later. */
    void SetCurrentTab (int index);
    int GetCurrentTab() const noexcept;
    /** Rebuilds the tabs: MIDI always, MPE only in MPE mode. */
    void SetMPEMode (bool on);
    /** Shows the MPE assignments and pitch-bend settings again after a change. */
    void RefreshMPETab();

    void resized() override;

    static constexpr int width = 390;

private:
    KxCore& core;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    int pendingTab = -1;
};
