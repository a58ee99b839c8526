#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "CableSettings.h"
#include "gui/SkinImageSet.h"

class KxCore;
class KxJack;
class KxMultiJack;
class Cable;
class CableMgrCableDrawer;
class CableMgrSignalDrawer;
class DragCableDrawer;

/** The patch-cable layer of one instance: a child of the panel on top of every control, at the
    panel's origin and size, taking no clicks. It keeps the jacks that registered themselves,
    owns every cable, makes and deletes cables between jacks, knows the jack under the pointer,
    chooses cable colours and runs the animation timers:
    - timer 0 (150 ms) moves the signal dots,
    - timer 1 (the settings' spawn interval) starts dots on the hovered jack's cables,
    - timer 2 (20 or 50 ms) animates the sag.
    Message thread only, but for SaveCables and SaveSettings, which a host's thread may call: it
    gets a copy of the cable list as the message thread last left it (see ScopedCableChange). */
class CableMgr : public juce::Component,
                 public juce::MultiTimer
{
public:
    explicit CableMgr (KxCore* core);
    ~CableMgr() override;

    enum TimerId { signalStepTimer = 0, signalSpawnTimer = 1, sagTimer = 2 };

    //==============================================================================
    // Jacks.
    void AddJack (KxJack* jack);
    void RemoveJack (KxJack* jack);
    KxJack* FindJack (int controlId) const;
    int GetNumJacks() const noexcept { return jacks.size(); }
    KxJack* GetHoverJack() const;
    void SetHoverJack (int jackControlId);
    int GetHoverJackId() const noexcept { return hoverJackId; }

    //==============================================================================
    // Cables.
    Cable* FindCable (int controlId) const;
    Cable* CreateCable (int kind);
    /** A cable from jack A to jack B in the given colour (else a new one). The callers check the
        partner rule and whether the jacks are free; an unregistered jack at either end gives null. */
    Cable* ConnectJacks (int jackIdA, int jackIdB, bool withUndo, const juce::Colour* colour);
    /** Frees both ends and deletes the cable; false when no cable has that id. */
    bool DeleteCable (int cableId, bool withUndo);
    /** Frees every end and deletes every cable, recording no undo step. */
    void RemoveAllCables();
    int GetNumCables() const noexcept { return cables.size(); }
    Cable* GetCable (int index) const noexcept { return cables[index]; }
    /** Every cable follows jacks that moved (each once). */
    void UpdateAllCables();

    //==============================================================================
    // Pointer.

    /** Any control's mouse move: bends nearby cables away when the settings ask for it and ends
        connect mode once Ctrl is up. */
    void HandleMouseMove (const juce::MouseEvent& e);
    /** The same for a point already in the layer's coordinates. */
    void HandlePointerAt (juce::Point<int> point, juce::ModifierKeys mods);
    /** Where the pointer was last seen, in the layer's coordinates. */
    juce::Point<int> GetPointerPosition() const noexcept { return pointer; }

    //==============================================================================
    // Appearance.
    juce::Colour GetNewCableColour() const;
    void SetCableColour (bool random, juce::Colour colour);
    void SetTransparency (double value);
    float GetTransparency() const noexcept { return opacity; }
    bool IsRandomColour() const noexcept { return randomColour; }
    juce::Colour GetCableColour() const noexcept { return cableColour; }
    void SetShowCables (bool show);
    bool IsShowingCables() const noexcept { return showCables; }
    void SetCableThickness (double value);
    void SetAnimationSpeed (double speed, bool store);
    /** The block inside the settings while a processor instance exists, else the layer's own. */
    CableSettings& GetCableSettings() const;
    /** The 20 or 50 ms of timer 2, chosen at construction. */
    int GetSagIntervalMs() const noexcept { return sagIntervalMs; }
    bool IsSpawnRestartPending() const noexcept { return spawnRestartPending; }

    juce::UndoManager& GetUndoManager() const;
    KxCore* GetCore() const noexcept { return core; }

    void RepaintCableArea (Cable* cable, juce::Rectangle<int> area);
    void RepaintSignalArea (juce::Rectangle<int> area);

    const juce::Drawable* GetPlugPicture (int kind) const;
    SkinImageSet& GetSignalDot() noexcept { return signalDot; }
    CableMgrCableDrawer& GetCableDrawer() const noexcept { return *cableDrawer; }
    CableMgrSignalDrawer& GetSignalDrawer() const noexcept { return *signalDrawer; }
    DragCableDrawer& GetDragDrawer() const noexcept { return *dragDrawer; }

    //==============================================================================
    // The cable look kept with the host's project and taken from the settings file.

    /** Appends "cableMgr" with this layer's transparency, colour choice and visibility. Any
        thread that may read the state: it only reads fields. */
    void SaveSettings (juce::ValueTree& state) const;
    /** Reads "cableMgr" back when the state has it; missing or unreadable values keep the
        current ones (a missing colour gives the default yellow). Any thread: off the message
        thread the values are read at once and applied there. */
    void LoadSettings (const juce::ValueTree& state);
    /** Takes the animation speed and thickness from the settings, and in the application also
        the transparency, colours and visibility; then repaints. Message thread. */
    void ApplyPrefs();

    /** Writes a child per cable whose two ends sit on platters, naming each end by its platter
        and its index there. Any thread: the message thread walks the cables themselves, another
        thread (a host saving its project) copies the list the last change left, so it never
        meets cables being replaced. */
    void SaveCables (juce::ValueTree& cablesTree);

    /** Wraps every message-thread change to the cables, their ends or the places of their ends
        on platters: when the outermost one ends, the copy other threads save is made again. */
    class ScopedCableChange
    {
    public:
        explicit ScopedCableChange (CableMgr* mgr) noexcept;
        ~ScopedCableChange();

    private:
        CableMgr* const mgr;
        JUCE_DECLARE_NON_COPYABLE (ScopedCableChange)
    };
    /** Rebuilds the saved cables, growing platters as needed; a cable that cannot be made is
        logged and skipped and the others still load. Message thread. */
    void LoadCables (const juce::ValueTree& cablesTree);

    static constexpr juce::uint32 defaultCableColour = 0xFFF0EB26;
    /** Saved platter indices beyond this are refused: each one asks the engine for a sub-jack. */
    static constexpr int maxSavedPlatterIndex = 255;

    //==============================================================================
    // Dragging and connect mode. The jacks and platters call these from their mouse handlers;
    // every change one drag makes, or connect mode makes while it stays on, lands in one undo
    // transaction "Connect Cable".

    /** Picks up the jack's cable at that end, or starts a new cable from a free jack; with
        allPlatterCables, the other cables of the jack's platter follow the pointer too. */
    void BeginCableDrag (KxJack* jack, juce::Point<float> point, bool allPlatterCables);
    /** The dragged ends follow the pointer, snapping to a partner jack within 10 px of its centre. */
    void DragCable (juce::Point<float> point, const juce::MouseEvent& e);
    /** Drops every dragged cable on the jack or platter under the point; a cable that finds no
        partner there is removed (undoably when it was picked up). */
    void EndCableDrag (juce::Point<float> point);
    /** On begins a "Connect Cable" transaction; off forgets the first end and ungreys platters. */
    void SetConnectMode (bool on);
    bool IsConnectMode() const noexcept { return connectMode; }
    /** The first click chooses the first end; later clicks on partners connect them to it. */
    void ConnectModeClickJack (KxJack* jack);
    void ConnectModeClickPlatter (KxMultiJack* platter);
    /** Disables (on) the closed platters whose type the reference jack (the drag's anchor when
        null) cannot take, or gives every greyed platter back the state the engine asked for. */
    void GreyIncompatiblePlatters (bool on, KxJack* reference);
    /** No cable drag is under way. */
    bool IsIdle() const noexcept { return isIdle; }
    /** Set while an undo step replays a cable change. Platters then neither grow nor shrink by
        themselves: the sub-jack steps recorded in the same transaction replay that. */
    bool IsReplayingUndo() const noexcept { return replayingUndo; }
    void SetReplayingUndo (bool on) noexcept { replayingUndo = on; }
    /** The cable whose loose end follows the pointer, or null. */
    Cable* GetDragCable() const noexcept { return dragCable.get(); }
    /** The jack type of the end connect mode has chosen; noEndType when none. */
    int GetFirstEndType() const noexcept { return firstEndType; }

    static constexpr int noEndType = 6;
    /** How near a partner jack's centre a dragged end snaps, and how far the pointer must move
        before incompatible platters grey. */
    static constexpr int snapDistance = 10, greyDistance = 10;

    //==============================================================================
    // juce.
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;
    void timerCallback (int timerId) override;

    static constexpr int signalStepMs = 150;
    static constexpr int moveAwayDistance = 20;

private:
    /** Hands an undoable cable step to the undo manager, its first perform doing nothing. */
    void RecordCableStep (int mode, int jackIdA, int jackIdB, juce::Colour colour);

    // Dragging (CableMgrDragging.cpp).
    /** The jack or platter under a point of the layer that a dragged cable may land on; a drop
        refuses open platters and opens full ones. */
    KxJack* FindDragTarget (juce::Point<float> point, bool forDrop);
    void DetachForDrag (Cable& cable, KxJack& pickedEnd);
    void PutBackOnCommittedJacks (Cable& cable);
    void DropCable (Cable& cable, juce::Point<float> point, juce::Array<Cable*>& placed);
    void RemoveDroppedCable (Cable& cable);
    /** Connects both when both exist; else the alert, and each platter whose jack is missing opens. */
    void ConnectOrComplain (KxJack* first, KxJack* second, KxMultiJack* platterOfFirst, KxMultiJack* platterOfSecond);
    /** Marks the platter under the pointer so that it opens after a dwell. */
    void HoverPlatterAt (juce::Point<float> point);
    void SetDragAutoScroll (bool on);
    /** The sub-jack a saved cable names, the platter grown to hold it; null (logged) when the
        platter is missing or the index is refused. */
    KxJack* FindSavedEnd (const juce::String& platterName, const juce::var& savedIndex);
    /** The walk SaveCables makes on the message thread. */
    void WriteCables (juce::ValueTree& cablesTree);

    KxCore* const core;
    float opacity = 0.8f;
    bool randomColour = true;
    juce::Colour cableColour { defaultCableColour };
    bool showCables = true;
    juce::OwnedArray<Cable> cables;
    juce::Array<KxJack*> jacks;
    bool isIdle = true;
    bool replayingUndo = false;

    // The cables as the last change left them, for other threads' saves.
    juce::CriticalSection savedCablesLock;
    juce::ValueTree savedCables { "cables" };
    int changeDepth = 0;   // message thread

    // Drag state.
    juce::WeakReference<Cable> dragCable;
    juce::Component::SafePointer<juce::Component> anchorJack;
    bool dragMoved = false;
    bool dragCableIsNew = false;
    juce::Component::SafePointer<juce::Component> lastDragPlatter;
    juce::Point<float> lastDragPoint;

    // Connect mode. At most one of firstJack and firstPlatter is set.
    bool connectMode = false;
    int firstEndType = noEndType;
    juce::WeakReference<KxJack> firstJack;
    juce::WeakReference<KxMultiJack> firstPlatter;
    int hoverJackId = 0;
    juce::Point<int> pointer;
    int sagIntervalMs = 50;
    bool spawnRestartPending = false;
    mutable CableSettings ownSettings;

    std::unique_ptr<CableMgrCableDrawer> cableDrawer;
    std::unique_ptr<CableMgrSignalDrawer> signalDrawer;
    std::unique_ptr<DragCableDrawer> dragDrawer;
    std::unique_ptr<juce::Drawable> audioPlug, midiPlug;
    SkinImageSet signalDot;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CableMgr)
    JUCE_DECLARE_NON_COPYABLE (CableMgr)
};
