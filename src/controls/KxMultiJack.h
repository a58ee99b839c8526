#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/KxComponent.h"
#include "gui/SkinImageSet.h"
#include "windows/ColorPicker.h"

class Cable;
class CableMgr;
class KxJack;

/** A platter: one patch point on the panel standing for a set of sub-jacks of one type. Closed
    it looks like one jack, its sub-jacks hidden at its origin so their cables end at it; opened
    it grows into a circle on which each sub-jack faces the far end of its cable.

    The sub-jacks are ordinary jacks the engine creates and hands over (AddJack); their index in
    the platter's list is how saved cables and undo steps name them. The engine is asked for one
    more sub-jack when all are busy and takes a freed one back when more than six are present and
    at least two are free (AddPlatterJack, RemovePlatterJack, called from KxJack::SetCableId).

    Timers: 10 opens the platter when a dragged cable rests on it for 2 s, 11 steps the open and
    close animation every 40 ms, 12 closes the open platter once the mouse left it, 13 deletes
    given-back sub-jacks 200 ms later (their removal runs inside their own SetCableId).

    Message thread only; no lock is taken. */
class KxMultiJack : public juce::Component,
                    public KxComponent,
                    public juce::MultiTimer,
                    public juce::ComponentListener,
                    public juce::SettableTooltipClient
{
public:
    explicit KxMultiJack (KxCore* core, int jackType = 0);
    /** Lets the sub-jacks go without deleting them (the engine deletes its controls); deletes
        those already given back and still waiting. */
    ~KxMultiJack() override;

    enum TimerId { dwellTimer = 10, animationTimer = 11, closeWatchTimer = 12, deleteTimer = 13 };
    static constexpr int dwellMs = 2000, animationStepMs = 40, closeWatchMs = 200, touchCloseWatchMs = 2200, deleteDelayMs = 200;
    /** A platter never gives sub-jacks back below this count. */
    static constexpr int keptJacks = 6;
    /** A press must move further than this (whole pixels) before a closed platter drags. */
    static constexpr int dragThreshold = 2;

    int GetJackType() const noexcept { return jackType; }
    /** Creation only. */
    void SetJackType (int type) noexcept { jackType = type; }

    //==============================================================================
    // Sub-jacks, in list order. Entries whose jack no longer exists are skipped by every search.

    /** Appends the jack hidden at the platter's origin; on a skinned platter the jack takes the
        first sub-jack's size and the platter's skin. */
    virtual void AddJack (KxJack* jack);
    int GetNumJacks() const noexcept { return jacks.size(); }
    int IndexOfJack (const KxJack* jack) const;
    KxJack* GetJack (int index) const;
    KxJack* GetJackById (int controlId) const;
    int CountConnectedJacks() const;
    bool HasConnectedJack() const { return GetFirstConnectedJack() != nullptr; }
    KxJack* GetFirstConnectedJack() const;
    /** The first free sub-jack, else a new one from the engine (with undo); null when the engine
        makes none. */
    KxJack* GetFreeJack();
    /** The partner type of the first sub-jack; only meaningful while there is one. */
    int GetPartnerType() const;
    /** Moves the entry to a new index; false for the current index or one outside the list. */
    bool MoveJack (KxJack* jack, int newIndex);
    /** Sub-jacks given back and waiting for timer 13. */
    int GetNumPendingDeletes() const noexcept { return pendingDeletes.size(); }

    //==============================================================================
    // Growing and shrinking through the engine's record (slots 51 and 52).

    /** Asks the engine for one more sub-jack, which it adds during the call; null when it made
        none or one this platter does not hold. */
    KxJack* AddPlatterJack (bool withUndo);
    /** The engine drops its side of the sub-jack; on its consent the jack forgets the engine's
        record, leaves the platter, the control table and the cable layer's jacks, a cable it
        still holds is deleted (no undo step; only the other end is told), and the jack is
        deleted by timer 13. False for an id the platter does not hold or when the engine
        refuses. */
    bool RemovePlatterJack (int jackControlId, bool withUndo);
    /** Asks the engine for sub-jacks until n were asked for (a saved cable naming a higher index). */
    void EnsureJackCount (int n);

    //==============================================================================
    // Opening and closing (KxMultiJackMotion.cpp).

    void Open (bool touch);
    void Close();
    /** The closed bounds grown for the sub-jacks, in the cable layer. */
    juce::Rectangle<int> GetOpenBounds() const;
    /** One animation step: bounds toward the target, then the sub-jacks on their circle. */
    void AnimateStep();
    /** Places the sub-jacks on the circle, each facing its cable's far end. */
    void LayOutJacks();

    bool IsOpen() const noexcept { return isOpen; }
    bool IsAnimating() const noexcept { return isAnimating; }
    bool IsHovered() const noexcept { return isHovered; }
    bool IsDraggingCable() const noexcept { return isDraggingCable; }
    KxJack* GetDragJack() const noexcept { return dragJack.get(); }
    juce::Rectangle<int> GetHomeBounds() const noexcept { return homeBounds; }
    juce::Rectangle<int> GetTargetBounds() const noexcept { return targetBounds; }

    //==============================================================================
    // Calls from the cable layer.

    /** A dragged cable resting on (on) or leaving (off) the platter. */
    void SetDragHover (bool on);
    /** Every connected sub-jack's cable repaints, then the platter. */
    void RepaintCables();
    /** Every connected sub-jack's cable follows the platter's new place. */
    void RelayoutCables();
    /** Set while connect mode greys platters of the wrong type; the platter stays usable. */
    void SetGreyedByConnectMode (bool greyed) noexcept { greyedByConnectMode = greyed; }
    bool IsGreyedByConnectMode() const noexcept { return greyedByConnectMode; }

    //==============================================================================
    // The right-click menu.
    enum MenuItem { colourItem = 1, disconnectItem = 2 };
    juce::PopupMenu BuildMenu (juce::ReferenceCountedObjectPtr<PopupColorPicker>& picker);
    /** Shows the menu at a point in platter coordinates; returns at once. */
    void ShowMenu (juce::Point<int> position);
    void ApplyMenuResult (int result, bool randomColour, juce::Colour colour);

    //==============================================================================
    // KxComponent.
    void UnloadAndDelete() override;
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    juce::String GetTypeName() const override;
    void SetName (const juce::String& newName) override;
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
    void visibilityChanged() override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void resized() override;
    void moved() override;
    void timerCallback (int timerId) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    juce::String getTooltip() override;

    static constexpr juce::uint32 backgroundColour = 0xff3d3d3d, outlineColour = 0xff8f8f8e, centreColour = 0xff232323;

protected:
    /** Wall-clock milliseconds for the animation. */
    virtual juce::int64 NowMs() const;
    /** The mouse position in platter coordinates, for the timers' checks. */
    virtual juce::Point<int> MousePosition() const;

private:
    CableMgr* Manager() const;
    bool IsEnabledWithParents() const;
    /** Greyed by connect mode, or enabled with every parent. */
    bool IsUsable() const;
    /** A rectangle in the platter's parent into the cable layer, and back. */
    juce::Rectangle<int> ParentToLayer (juce::Rectangle<int> r) const;
    juce::Rectangle<int> LayerToParent (juce::Rectangle<int> r) const;
    juce::Rectangle<int> HomeInLayer() const;
    juce::Point<float> ToCableLayer (const KxJack& from, const juce::MouseEvent& e) const;
    void ForEachJack (const std::function<void (KxJack&)>& visit) const;
    void DeletePendingJacks();
    /** Hands a sub-jack step (0 added, 1 removed) to the undo history once it can replay it. */
    void RecordJackStep (int kind, KxJack& jack);

    SkinImageSet closedImages, platterImages;
    bool greyedByConnectMode = false;
    bool isHovered = false;
    bool isOpen = false;
    bool isAnimating = false;
    juce::Array<juce::WeakReference<KxJack>> jacks;
    juce::Array<juce::WeakReference<KxJack>> pendingDeletes;
    int jackType = 0;
    juce::Rectangle<int> homeBounds, startBounds, targetBounds;
    juce::int64 animationStartMs = 0;
    bool isDraggingCable = false;
    juce::WeakReference<KxJack> dragJack;
    bool openedByPress = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KxMultiJack)
    JUCE_DECLARE_NON_COPYABLE (KxMultiJack)
};
