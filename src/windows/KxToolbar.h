#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KxCore;

/** The editor's toolbar strip above the panel. Its items (presets, undo, zoom, quality ...)
    are added by the toolbar proper; this strip keeps the place and the refresh entry points. */
class KxToolbar : public juce::Component
{
public:
    explicit KxToolbar (KxCore& core);

    /** Fills the default item set from the settings. */
    void CreateDefaultItems();
    /** Refreshes every item from the current state. */
    void UpdateItems();
    /** Adds or removes the MPE item. */
    void ShowMPEButton (bool show);

    bool IsShowingMPEButton() const noexcept { return showingMPEButton; }

    void paint (juce::Graphics&) override;

    static constexpr int height = 37;

private:
    KxCore& core;
    bool showingMPEButton = false;
};
