#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/KxComponent.h"
#include "gui/SkinImageSet.h"
#include "windows/ColorPicker.h"

class Cable;
class CableMgr;
class KxMultiJack;

/** A patch point: holds the id of its one cable, tells the engine when that cable comes or goes,
    paints its state image with the plug of its cable, and turns the user's mouse actions into
    calls on the panel's cable manager, which it joins when built and leaves when destroyed.
    Types come in partner pairs (0/1 audio, 2/3 MIDI, 4/5 poly). Message thread only. */
class KxJack : public juce::Component,
               public KxComponent
{
public:
    explicit KxJack (KxCore* core, int jackType = 0);
    /** Leaves the cable manager. A cable still plugged in goes too (no undo step), so none is
        drawn to a jack that no longer exists. */
    ~KxJack() override;

    //==============================================================================
    // The jack type's table.
    static juce::String TypeNameOf (int jackType);
    static int PartnerTypeOf (int jackType);
    /** 0 audio, 1 MIDI, 2 poly. */
    static int CableKindOf (int jackType);

    int GetJackType() const noexcept { return jackType; }
    /** Creation only: the type chooses skin, partner and cable kind. */
    void SetJackType (int type) noexcept { jackType = type; }
    int GetPartnerType() const { return PartnerTypeOf (jackType); }

    //==============================================================================
    /** The cable layer attaches (id > 0) or detaches (0) a cable end. The engine hears of it
        through KxModule (module API 2 and later) or through the jack's own record (earlier). */
    void SetCableId (int newCableId, bool withUndo);
    int GetCableId() const noexcept { return cableId; }
    /** The cable the manager holds under cableId, or null. */
    Cable* GetCable() const;
    /** The jack's parent when it is a platter. */
    KxMultiJack* GetMultiJack() const;
    int GetPlugSize() const noexcept { return plugSize; }
    bool IsHovered() const noexcept { return isHovered; }
    bool IsDraggingCable() const noexcept { return isDraggingCable; }

    //==============================================================================
    // The right-click menu.
    enum MenuItem { colourItem = 1, disconnectItem = 2 };
    /** The colour palette as the one item of a submenu; a press on a swatch and the release return
        colourItem. The palette is also handed back in picker, to be read when the menu returns. */
    static juce::PopupMenu ColourSubmenu (juce::ReferenceCountedObjectPtr<PopupColorPicker>& picker);
    /** Colour submenu and "Disconnect Cable", as the jack's state asks; picker as above. */
    juce::PopupMenu BuildMenu (juce::ReferenceCountedObjectPtr<PopupColorPicker>& picker);
    /** Shows the menu at a point in jack coordinates; returns at once. */
    virtual void ShowMenu (juce::Point<int> position);
    /** What a menu result does: colour for the cable or the global colour, or a disconnection. */
    void ApplyMenuResult (int result, bool randomColour, juce::Colour colour);

    //==============================================================================
    // KxComponent.
    void UnloadAndDelete() override;
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    juce::String GetTypeName() const override { return TypeNameOf (jackType); }
    /** Skins are looked up under the type name ("jack", "midijack", "polyjack"). */
    juce::Uuid LookupSkinId (const juce::String& skinName) const override;

    //==============================================================================
    // juce.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;

    static constexpr int initialPlugSize = 15;

private:
    CableMgr* Manager() const;
    bool IsEnabledWithParents() const;
    juce::Point<float> ToCableLayer (const juce::MouseEvent& e) const;
    void TellEngineConnected (Cable& cable);
    void TellEngineDisconnected();

    int jackType = 0;
    bool isDraggingCable = false;
    int cableId = 0;
    SkinImageSet images;
    bool isHovered = false;
    int plugSize = initialPlugSize;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KxJack)
    JUCE_DECLARE_NON_COPYABLE (KxJack)
};

/** Shows a cable menu at a screen point through the owner's editor (its dialog presenter), or as
    a plain menu when the owner has none; returns at once. */
void ShowCableMenuAt (KxComponent& owner, const juce::PopupMenu& menu, juce::Point<int> screen,
                      std::function<void (int)> onClosed);

/** Shows the cable menu of a jack or platter at a point in its coordinates, without a nested
    loop: the owner's BuildMenu makes it, and when it returns, the result and the palette's colour
    and random flag reach the owner's ApplyMenuResult while the owner still exists. */
template <class Owner>
void ShowCableMenu (Owner& owner, juce::Point<int> position)
{
    juce::ReferenceCountedObjectPtr<PopupColorPicker> picker;
    auto menu = owner.BuildMenu (picker);
    juce::WeakReference<Owner> self (&owner);

    ShowCableMenuAt (owner, menu, owner.localPointToGlobal (position), [self, picker] (int result)
    {
        if (auto* o = self.get())
            o->ApplyMenuResult (result, picker->GetPicker().IsRandom(), picker->GetPicker().GetColour());
    });
}
