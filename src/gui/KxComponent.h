#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>

#include "ControlSkin.h"
#include "ThreadSafeNorvaneComponentManager.h"

class KxCore;
class KxModuleControl;
class NorvResource;
class AutoParameter;
struct MPEAssignment;
class KxControlUse;

/** The host side of every control the engine creates: it decorates the control's JUCE widget
    (handed to the constructor, may be null) and keeps what all controls share: the engine's
    record, names, the process-wide control id, the skin and theme skins.

    Thread rule: the value, position, size, transparency, z-order, child, enable, visible, skin,
    host-notification and repaint operations may be called from any thread. On the message thread,
    or holding its lock, they act at once; elsewhere they queue a job that the update queue applies on the message
    thread, a newer job of the same kind replacing a waiting one. A knob's or slider's new value
    still reaches the engine at once, on the calling thread. Everything else is for the message
    thread. */
class KxComponent : public juce::AsyncUpdater
{
public:
    /** Takes the next control id. A given widget stops wanting keyboard focus and gets the id as
        its component id. */
    KxComponent (KxCore* core, juce::Component* component);
    ~KxComponent() override;

    //==============================================================================
    // Virtual operations, in slot order (slot 0 is the destructor).
    void handleAsyncUpdate() override;
    virtual void UnloadAndDelete();
    virtual bool HasState() const;
    virtual void LoadState (const juce::ValueTree& tree);
    virtual void SaveState (juce::ValueTree& tree);
    virtual void CollectResources (juce::Array<NorvResource*>& list);
    virtual void CollectExtraResources (juce::Array<NorvResource*>& list);
    virtual void LoadSkinImages (ControlSkin& loadedSkin);
    virtual void OnSkinUnloaded();
    virtual void UnloadSkin();
    virtual juce::String GetTypeName() const;
    virtual void SetName (const juce::String& newName);
    virtual void SetDisplayName (const juce::String& newName);
    /** The engine record's text; the engine may delete the control meanwhile (see EngineCall). */
    virtual juce::String GetValueText() const;
    virtual bool HasValueTooltip() const;
    virtual void SetValue (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification);
    virtual void SetNormalizedValue (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification);
    virtual void SetDoublePropertyValue (double value, const juce::String& propertyName, bool updateWidget, bool notifyModule);
    virtual double ProportionToValue (double proportion) const;
    virtual double ValueToProportion (double value) const;
    virtual double GetNormalizedValue() const;
    virtual double GetValue() const;
    virtual bool IsValueControl() const;
    virtual bool IsContinuous() const;
    virtual bool IsInRadioGroup() const;
    virtual bool HasContextMenu() const;
    /** A value typed into the control's value editor goes to its engine (a NaN or infinite one
        does not). The engine may delete the control meanwhile: check IsRetired after the call. */
    virtual void OnValueTextEntered (double value, const juce::String& text);
    virtual void SetSize (int width, int height);
    virtual void SetPosition (int x, int y);
    virtual bool AddChildControl (KxComponent* other);
    virtual bool RemoveChildControl (KxComponent* other);
    virtual bool IsStepped() const;
    virtual int GetNumSteps() const;
    virtual bool IsMouseEnabled() const;
    virtual bool InterceptsMouseClicks() const;
    virtual void NotifyHost();
    virtual void Repaint (juce::Rectangle<int> area, bool forceQueued);
    virtual void SetNormalizedValueThreadSafe (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification);
    virtual void SetValueThreadSafe (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification);
    virtual void SetDoublePropertyValueThreadSafe (double value, const juce::String& propertyName, bool updateWidget, bool notifyModule);
    virtual juce::Uuid LookupSkinId (const juce::String& skinName) const;
    /** Message thread: a value another thread queued for the widget, which a later value told
        to the engine on the message thread (the user's, an undo's, a preset's) overtook, gives
        way to it. A control that keeps a value in force shows that value if a host thread put it
        ahead of the widget since; others keep what they show. */
    virtual void ShowValueInForce();

    /** How many values the message thread has told the engine for this control, other than by
        applying queued updates. Any thread. */
    juce::uint32 GetTellsOnMessageThread() const noexcept { return tellsOnMessageThread.load (std::memory_order_acquire); }
    /** 0 with the widget's local bounds in rect; 1 from overrides that give a path; 2 for nothing. */
    virtual int GetHighlightShape (juce::Rectangle<int>* rect, juce::Path* path) const;
    /** Message thread: a text the engine set from another thread arrives; only labels show it. */
    virtual void SetTextFromQueue (const juce::String& text, bool quiet);

    //==============================================================================
    // Deletion while engine threads act. An engine thread reaches a control only through
    // KxContainer::UseControlById, which holds a use of it for the operation (a use queues a job
    // or tells the engine, nothing that waits). Deleting a control first retires it: it leaves
    // the panel's table, so no new use can start, and the deleting thread waits for the uses under
    // way. Only the message thread waits, never an engine thread.

    /** Message thread, before any part of the control is destroyed: concrete controls call it
        first in their destructors (Destroy does it for them); the base destructor calls it too.
        Calling it again does nothing. */
    void RetireFromEngineThreads();
    /** Message thread: retires the control, then deletes it. A control that is telling its
        engine something (an EngineCall lives) is retired at once, drops its engine record and is
        hidden, but is freed only once the message loop runs again: an engine may delete a
        control from inside the notification the control sends it. */
    static void Destroy (KxComponent* control);
    /** Whether the control has been retired: it is on its way out and tells the engine nothing. */
    bool IsRetired() const noexcept { return retired; }
    /** The value the engine record holds, asked under an EngineCall; 0 without a record. The
        engine may delete the control meanwhile: check IsRetired after the call. */
    double AskEngineValue();
    /** Whether a call the control made into its engine is under way (an EngineCall lives). */
    bool IsStillInEngineCall() const noexcept { return engineCalls.load (std::memory_order_acquire) != 0; }

    /** Any thread. Held around every call a control makes into its engine (values, mouse,
        notifications, MPE): while one lives, a deletion of the control waits for it to end. */
    class EngineCall
    {
    public:
        explicit EngineCall (const KxComponent& c) noexcept : control (c) { control.engineCalls.fetch_add (1, std::memory_order_relaxed); }
        ~EngineCall() { control.engineCalls.fetch_sub (1, std::memory_order_release); }

    private:
        const KxComponent& control;
        JUCE_DECLARE_NON_COPYABLE (EngineCall)
    };
    /** Any thread: the calling thread holds a use of a control while some control's retirement
        waits for its uses to end. A wait for the message thread must not start or go on then:
        the message thread may be the one waiting, for this thread's use. */
    static bool MustNotWaitForMessageThread() noexcept;
    //==============================================================================
    // Host automation (plug-ins only: in the application the index is only stored and the host
    // operations do nothing). Message thread, except where a method says otherwise.

    /** Whether host automation drives this control. Any thread. */
    bool HasAutomationParameter() const noexcept { return GetAutoParameter() != nullptr; }
    /** The control's parameter, or null. Any thread; only the message thread may keep it. */
    AutoParameter* GetAutoParameter() const noexcept { return automationParameter.load (std::memory_order_acquire); }
    /** Stores the index; the first time, in the plug-ins, the control also gets its own
        parameter named by its display name, replacing any it held. */
    void SetAutomationIndex (int index);
    int GetAutomationIndex() const noexcept { return automationIndex; }
    /** Takes the parameter; the previous one is deleted unless it is the same or the processor
        owns it. */
    void SetAutoParameter (AutoParameter* parameter);
    /** Hands the parameter back without deleting it and clears the link. */
    AutoParameter* ReleaseAutoParameter() noexcept;
    /** Mouse down and up of buttons and toggles: a gesture around the user's edit. */
    void BeginParameterGesture();
    void EndParameterGesture();
    /** Tells the host the control's normalised value when it differs from the parameter's,
        optionally inside its own gesture. */
    void SendValueToHost (bool withGesture);

    //==============================================================================
    // The MPE link. The manager sets the assignment on the message thread; the thread that
    // delivers the engine's MPE values writes the per-channel values, one such call at a time.

    /** Copies the assignment into the engine's control record (null switches MPE off). Message
        thread. */
    void SetMPEAssignment (const MPEAssignment* assignment);
    /** Whether an assignment is held. Any thread. */
    bool HasMPEAssignment() const noexcept { return bMPEAssigned.load (std::memory_order_acquire); }
    /** The engine's per-channel modulation for channel 0..15, only while an assignment is held:
        clear sets it to 0 and leaves the marker. Otherwise a value that differs from the stored
        one (compared before clamping, so an out-of-range value is written each time), or any
        value when forced, is stored clamped to -1..1 and the channel is marked changed (1, or 2
        when forced). Any thread. */
    void SetMPEChannelValue (int channel, double value, bool force, bool clear);

    //==============================================================================
    // Control ids: one process-wide counter from 100.
    static int NextControlId() noexcept;
    /** Raises the counter to id + 1 when id is at or above it. */
    static void ReserveControlId (int id) noexcept;
    void SetControlId (int id, bool alsoComponentId);
    int GetControlId() const noexcept { return controlId.load (std::memory_order_relaxed); }

    //==============================================================================
    // Mouse forwarding to the engine's control, from the concrete control's mouse callbacks.
    void ForwardMouseMove (const juce::MouseEvent& e);
    void ForwardMouseDrag (const juce::MouseEvent& e);
    void ForwardMouseDown (const juce::MouseEvent& e);
    void ForwardMouseUp (const juce::MouseEvent& e);
    void ForwardMouseDoubleClick (const juce::MouseEvent& e);
    void ForwardMouseExit (const juce::MouseEvent& e);

    /** Message thread. The control's right-click menu at that screen position, shown without
        a nested loop (see ControlContextMenu); learnItemsOnly leaves out the value and MPE items,
        as the MIDI mapping table asks. */
    void ShowContextMenu (juce::Point<int> screenPosition, bool learnItemsOnly = false);

    void SetMouseEnabled (bool enabled);
    void ApplyInterceptsMouseClicks();
    void SetMouseWhenDisabled (bool enabled) { bMouseWhenDisabled = enabled; }

    //==============================================================================
    void SetEnabled (bool enabled);
    /** Does nothing while the control sits in the toolbar. */
    void SetVisible (bool visible);
    /** t in 0..1 (clamped): 0 opaque, 1 invisible. */
    void SetTransparency (double transparency);
    /** Re-inserts the widget at that child index of its parent (-1 = on top). */
    void SetZOrder (int index);
    double GetScale() const;
    void SetScale (double scale);
    bool IsVisibleOnScreen() const;
    /** Message thread. Whether one of the widget's first 50 ancestors is a component container. */
    bool IsInsideComponentContainer() const;

    //==============================================================================
    // Skins and themes.
    bool HasSkin() const noexcept { return bHasSkin; }
    /** Loads the skin resource with that id. Off the message thread: queued, and true. */
    bool SetSkinId (const juce::Uuid& id);
    void SetSkinByName (const juce::String& skinName);
    void SetThemeSkin (const juce::String& themeName, const juce::String& skinName);
    /** The skin name recorded for a theme; empty when none. */
    juce::String GetThemeSkin (const juce::String& themeName) const;
    /** Forgets every theme's skin name and the default and current skin names. */
    void ClearSkinNames();
    void ApplyTheme (const juce::String& themeName);
    const ControlSkin& GetSkin() const noexcept { return skin; }
    juce::String GetCurrentSkinName() const { return currentSkinName; }
    juce::String GetDefaultSkinName() const { return defaultSkinName; }

    //==============================================================================
    /** The engine moving the widget without being told back. */
    void SetValueFromModule (double value);

    juce::Component* GetComponent() const noexcept { return component; }
    KxCore* GetCore() const noexcept { return core; }
    juce::String GetName() const { return name; }
    juce::String GetDisplayName() const { return displayName; }

    //==============================================================================
    // Fields other parts of the system set and read.
    KxModuleControl* moduleControl = nullptr;   // the engine's record; null for host-made controls
    bool bInToolbar = false;
    bool bSkipNextUndo = false;
    bool bUndoEnabled = true;
    /** Set by knobs, sliders, switches and buttons: they open the value menu and show value tooltips. */
    bool bStandardValueControl = false;
    bool bHasDefaultValue = false;
    double defaultValue = 0.0;
    juce::String defaultValueText;
    /** Takes part in MIDI learn and host automation (knobs, sliders, switches, buttons). */
    bool bMappable = false;
    /** Set by the engine's value operation (any thread): the next value change shows no bubble. */
    std::atomic<bool> bSuppressTooltipOnce { false };

    /** While one lives, the values this thread sets restore a saved state: a restore is not
        automation, so they reach a control its engine disabled too, and so does the update
        queue's later showing of them on the message thread. Nests. */
    class ScopedStateRestore
    {
    public:
        ScopedStateRestore() noexcept;
        ~ScopedStateRestore();

    private:
        bool previous;
    };

    /** Any thread: whether this thread is inside a ScopedStateRestore. */
    static bool IsRestoringState() noexcept;

protected:
    /** Message thread, from the widget's enablement and parent changes: takes whether the widget
        and its parent are enabled into the copy that other threads read. */
    void UpdateEnabledCopy();
    /** Any thread: the copy UpdateEnabledCopy keeps. Host automation of a disabled slider,
        switch or toggle is ignored on every thread by it. */
    bool IsEnabledForHost() const noexcept { return enabledForHost.load (std::memory_order_acquire); }
    /** Any thread: a host's value applies while the control is enabled, or always in a restore. */
    bool AcceptsHostValue() const noexcept { return IsEnabledForHost() || IsRestoringState(); }

    /** Counts a value told to the engine when on the message thread, outside a queued update:
        host-side widget updates queued before it give way (ShowValueInForce). */
    void CountTellOnMessageThread() noexcept;
    /** SetValueThreadSafe and SetNormalizedValueThreadSafe with the count read before the caller
        told the engine anything. */
    void SetValueThreadSafeAfter (juce::uint32 tellsBefore, double value, bool updateWidget, bool notifyModule,
                                  bool sendWidgetNotification);
    void SetNormalizedValueThreadSafeAfter (juce::uint32 tellsBefore, double value, bool updateWidget, bool notifyModule,
                                            bool sendWidgetNotification);

    /** Set by knobs and sliders: a value from another thread reaches the engine at once. */
    bool bValueReachesModuleAtOnce = false;

    // Host automation and the MPE link; their operations come with automation and MPE support.
    std::atomic<AutoParameter*> automationParameter { nullptr };
    int automationIndex = -1;
    bool bAutomationCreated = false;
    bool bGestureOpen = false;
    std::shared_ptr<MPEAssignment> mpeAssignment;   // owned copy; a shared_ptr so the type may stay incomplete here
    std::atomic<bool> bMPEAssigned { false };       // mpeAssignment is set, for other threads

    ControlSkin skin;

private:
    friend class ThreadSafeNorvaneComponentManager;
    friend class TSUpdateSkin;
    friend class TSUpdaterBase;
    friend class juce::WeakReference<KxComponent>;
    friend class KxControlUse;

    static bool IsMessageThread() noexcept;
    /** Frees a retired control once no EngineCall of it is under way. */
    static void DeleteOnceIdle (KxComponent* control);
    /** Unloads the skin and loads the resource with that id; the job path reloads always. */
    bool LoadSkinFromStore (const juce::Uuid& id, bool repaintOnlyWhenShowing);
    void ReloadSkin (const juce::Uuid& id);
    bool MayForwardMouse (bool evenWhenDisabled) const;

    template <class Job, class... Args>
    void Queue (Args&&... payload);

    KxCore* const core;
    juce::Component* const component;
    juce::String name, displayName;
    std::atomic<int> controlId;
    bool bMouseEnabled = false;
    bool bMouseWhenDisabled = false;
    bool bHasSkin = false;
    juce::HashMap<juce::String, juce::String> themeSkins;
    juce::String defaultSkinName, currentSkinName;

    std::atomic<juce::uint32> tellsOnMessageThread { 0 };
    std::atomic<bool> enabledForHost { true };
    bool applyingQueuedUpdate = false;   // message thread
    std::atomic<int> engineUses { 0 };   // uses held by threads other than the message thread
    mutable std::atomic<int> engineCalls { 0 };  // EngineCall scopes under way
    bool deletionDeferred = false;       // message thread
    bool retired = false;

    juce::WeakReference<KxComponent>::Master masterReference;
    ThreadSafeNorvaneComponentManager* const updateQueue;   // one use held for this control's life
    TSJobSlots jobSlots;

    JUCE_DECLARE_NON_COPYABLE (KxComponent)
};

/** A control held for one operation off the message thread: its deletion waits until the use
    ends. Made by KxContainer::UseControlById inside the table lock; hold it only for the
    operation, and on the thread that took it. On the message thread, where controls are
    deleted, nothing is counted, so an operation there may delete the control it holds. */
class KxControlUse
{
public:
    KxControlUse() noexcept = default;
    KxControlUse (KxControlUse&& other) noexcept;
    KxControlUse& operator= (KxControlUse&& other) noexcept;
    ~KxControlUse() { Release(); }

    KxComponent* get() const noexcept { return control; }
    KxComponent* operator->() const noexcept { return control; }
    explicit operator bool() const noexcept { return control != nullptr; }
    /** Ends the use early; the control may be gone afterwards. */
    void Release() noexcept;

private:
    friend class KxContainer;
    /** Under the table lock, with the control in the table. */
    KxControlUse (KxComponent* found, bool counted) noexcept;

    KxComponent* control = nullptr;
    bool counted = false;

    JUCE_DECLARE_NON_COPYABLE (KxControlUse)
};

/** The two control-editing settings controls read on mouse actions. */
struct ControlEditPrefs
{
    bool addUndoForControls = true;
    bool doubleClickToEdit = true;
};

/** Reads them from the settings, creating the settings object when it does not exist yet. */
ControlEditPrefs GetControlEditPrefs();
