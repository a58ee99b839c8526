#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "KxToolbarItemFactory.h"
#include "ToolbarItems.h"

class KxCore;
class GuiManager;

/** The editor's toolbar across the top of the editor root. Its items come from its own factory;
    each reports a click as a change message and the toolbar performs the action of the item's id
    (presets, undo and redo, settings, zoom and quality menus, MIDI-mapping and MPE tabs, tempo,
    cable options, typing keyboard, MIDI panic, help, update). UpdateItems refreshes every item from
    the instance's state; the editor root calls it after every change an item shows. Operations that
    look an item up by id take the first item with that id; an absent item makes the step that
    needs it do nothing. Message thread only: the audio thread raises flags in the editor root,
    whose deferred update calls in here. */
class KxToolbar : public juce::Toolbar,
                  public juce::ChangeListener,
                  public juce::Button::Listener
{
public:
    explicit KxToolbar (KxCore& core);
    ~KxToolbar() override;

    /** Replaces all items by the default set, listens to them and to the preset manager, puts
        the command shortcuts into the tooltips and refreshes. */
    void CreateDefaultItems();
    /** Refreshes every item from the current state. */
    void UpdateItems();
    /** An engine load ended (bound or not): the items built while none was bound are refreshed. */
    void MarkEngineReady();
    bool IsEngineReady() const noexcept { return engineReady; }
    /** Performs the action of the item's id. */
    void HandleItemClicked (juce::ToolbarItemComponent* item);
    /** The two popup menus under their item; the answer arrives asynchronously. */
    void ShowOversamplingMenu (juce::ToolbarItemComponent* item);
    void ShowZoomMenu (juce::ToolbarItemComponent* item);
    /** Opens the preset browser under the preset name and gives its list the keyboard focus,
        or closes it. */
    void ShowPresetBrowser (bool show);
    /** Adds the MPE item after MIDI Learn, or removes it. */
    void ShowMPEButton (bool show);
    bool IsShowingMPEButton() const { return IndexOfItem (KxToolbarItemFactory::mpeId) >= 0; }
    /** Appends "Update Available!" at the end, or removes it. */
    void ShowUpdateButton (bool show);
    bool IsShowingUpdateButton() const { return IndexOfItem (KxToolbarItemFactory::updateId) >= 0; }
    /** Puts a component (not owned) into a new generic item after Help and the generic items
        before it; nothing once the generic ids are used up. */
    void AddModuleComponent (juce::Component* component);
    /** Removes every generic item; the next one gets 10000 again. */
    void RemoveGenericItems();
    /** Removes and deletes the first item with that id; false when there is none. */
    bool RemoveItem (int itemId);
    int IndexOfItem (int itemId) const;
    juce::ToolbarItemComponent* FindItem (int itemId) const;
    /** Shows the current preset's name (with "*" when it is an edited factory preset) and the
        modified drawing, and rebuilds the favourite star. */
    void RefreshFavouriteStar();
    /** MIDI arrived: the MIDI Learn item's LED lights for 30 ms. */
    void FlashMidiLed();
    /** Stops listening and deletes every item (the editor shuts down). */
    void ClearItems();

    /** " (" + the command's first default key as displayed + ")", or empty when the command is
        not registered or has no key. displayForm false: the key's own text description. */
    juce::String GetShortcutText (juce::CommandID command, bool displayForm = true) const;
    /** The editor root's zoom in whole percent, from its transform; 100 without one. */
    int GetZoomPercentage() const;

    /** The zoom menu for a zoom of z percent, with the three shortcut texts. */
    static juce::PopupMenu BuildZoomMenu (int z, const juce::String& normalKey, const juce::String& inKey,
                                          const juce::String& outKey);
    /** The percentage a result of the zoom menu chooses at a zoom of z; 0 for none. */
    static int ZoomForMenuResult (int z, int result);
    static juce::PopupMenu BuildOversamplingMenu (int quality);

    juce::DrawableButton* GetFavouriteStar() const noexcept { return favouriteStar.get(); }
    KxToolbarItemFactory& GetFactory() noexcept { return *factory; }

    static constexpr int midiLearnItemId = KxToolbarItemFactory::midiLearnId;
    static constexpr int updateItemId = KxToolbarItemFactory::updateId;
    static constexpr int height = 37;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

private:
    GuiManager* GetRoot() const;
    void ListenToItem (juce::ToolbarItemComponent* item);
    /** Adds the item at the index (-1: the end) unless present, or removes it. */
    void ShowItem (int itemId, bool show, int insertIndex);
    void AfterMenu (int itemId);
    void ApplyQuality (int quality);
    void ApplyZoom (int percentage);
    void OpenHelpPage();
    void LoadPresetWithChooser();

    KxCore& core;
    std::unique_ptr<KxToolbarItemFactory> factory;
    std::unique_ptr<juce::DrawableButton> favouriteStar;
    bool favouriteStarIsOn = false;
    bool engineReady = false;
    bool updatePending = false;   // built before an engine load ended
    std::unique_ptr<juce::FileChooser> chooser;
};

/** The favourite star of the preset name: "fav", 15 x 15, tooltip "Unfavorite" or "Set As
    Favorite". */
std::unique_ptr<juce::DrawableButton> CreateFavouriteStarButton (bool favourite);
