#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KxCore;

/** The MIDI Learn item (id 14) with its activity LED. */
class MIDIButton : public juce::Component
{
public:
    MIDIButton();
    /** Lights the LED for that many milliseconds. Message thread. */
    void FlashLed (int milliseconds);
    int GetFlashCount() const noexcept { return flashes; }

private:
    int flashes = 0;
};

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

    /** Adds the item "Update Available!" (id 24) at the end when absent, or removes it. */
    void ShowUpdateButton (bool show);
    bool IsShowingUpdateButton() const noexcept { return showingUpdateButton; }
    /** Removes every engine-supplied item (ids from 10000 up); the next one gets 10000 again. */
    void RemoveGenericItems();
    /** Takes the next engine item id (10000 .. 10500); -1 when they are used up. */
    int TakeGenericItemId();
    /** The item with that id, or null (14: the MIDI Learn item). */
    juce::Component* FindItem (int itemId);

    static constexpr int midiLearnItemId = 14, updateItemId = 24, firstGenericItemId = 10000, lastGenericItemId = 10500;

    void paint (juce::Graphics&) override;

    static constexpr int height = 37;

private:
    KxCore& core;
    bool showingMPEButton = false;
    bool showingUpdateButton = false;
    int nextGenericItemId = firstGenericItemId;
    MIDIButton midiButton;
};
