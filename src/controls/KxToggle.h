#pragma once

#include "KxButton.h"

/** The on/off button: it switches at the mouse press, draws the skin section "buttonDown" while
    on, can carry its own content images and text colours for the on state, and can belong to a
    radio group of toggles on the same parent in which turning one on turns the others off. Its
    value (0 or 1) reaches the engine, the host's automation, the undo history ("Push" steps) and
    presets. A toggle the host makes for itself (no engine record) is none of the panel's state:
    it adds no undo step and leaves the preset unchanged. Message thread, except where a method
    says otherwise. */
class KxToggle : public KxButton
{
public:
    explicit KxToggle (KxCore* core);
    ~KxToggle() override;

    /** The creation settings: the group (0 or less: none) and the initial state, set without any
        notification; the state is also the default value. */
    void Initialise (bool on, int radioGroupId);

    /** The on content image of a state 0..3, looked up as an "overlay" only; an unknown name
        clears states 1..3. */
    void SetOnStateImage (const juce::String& imageName, int state);
    /** A stored resource into the on content set of a state 0..3 (also switching content on);
        the null id clears the state. */
    void SetOnStateContentImage (const juce::Uuid& id, int state);
    /** Only the low eight bits of each part count; index 0..4, others are ignored. */
    void SetOnStateTextColour (int red, int green, int blue, int alpha, int index);
    juce::uint32 GetOnStateTextColour (int index) const { return onTextColours[(size_t) juce::jlimit (0, 4, index)]; }
    const SkinImageSet& GetOnSkinImages() const noexcept { return onSkinImages; }
    /** Shares a set's images as the ones drawn while on (the host's own toggles). */
    void CopyOnSkinImages (const SkinImageSet& images);

    bool IsOn() const { return getToggleState(); }
    /** Any thread: the state the engine plays. A host thread may have given it to the engine
        before the widget shows it; until the widget does, that state, else the widget's. */
    bool IsOnInForce() const;

    //==============================================================================
    // KxButton.
    void SetDragPress (bool on) override;
    void RefreshHasContentImages() override;
    int GetDrawState (bool highlighted, bool down) const override;
    const SkinImageSet* ContentSetForState (int state) const override;
    juce::Colour TextColourForState (int state) const override;

    //==============================================================================
    // KxComponent.
    bool HasState() const override { return true; }
    void LoadState (const juce::ValueTree& tree) override;
    /** The state in force (IsOnInForce) under the control's name. Any thread. */
    void SaveState (juce::ValueTree& tree) override;
    void CollectExtraResources (juce::Array<NorvResource*>& list) override;
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    void OnSkinUnloaded() override;
    juce::String GetTypeName() const override { return "toggle"; }
    void SetValue (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification) override;
    void SetNormalizedValue (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification) override;
    bool IsValueControl() const override { return true; }
    bool IsInRadioGroup() const override { return getRadioGroupId() != 0; }
    /** Off the message thread a toggle without a group tells the engine at once and keeps the
        state for saves; the widget follows at the update queue's tick. A group member's state
        turns the others off, which only the message thread can do: it waits for the tick whole. */
    void SetNormalizedValueThreadSafe (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification) override;
    void SetValueThreadSafe (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification) override;
    void ShowValueInForce() override;

    //==============================================================================
    // juce.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void parentHierarchyChanged() override;

protected:
    void clicked() override;
    void ReleasePress (const juce::MouseEvent& e) override;
    /** The switch made at the press holds: the engine and the host are told the toggle's state
        as at a release, and a radio toggle's gesture ends. */
    void LetGoWhileDisabled() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    /** Keeps the state a host thread saves: the widget belongs to the message thread. */
    void buttonStateChanged() override;

private:
    /** Message thread: the widget shows this state; one in force from another thread is then shown. */
    void NoteStateShown (bool on);
    /** Off the message thread, for a toggle without a group that tells the engine: the state is
        in force at once, the engine hears it and true comes back (the widget's update then
        leaves the engine alone). False elsewhere. */
    bool TellEngineFromHostThread (double value, bool notifyModule);

    mutable juce::SpinLock inForceLock;
    bool onInForce = false;
    bool inForceAheadOfWidget = false;   // onInForce came from another thread, not shown yet
    SkinImageSet onSkinImages;
    std::array<SkinImageSet, 5> onContentImages;
    std::array<juce::Uuid, 4> onContentIds {};
    std::array<juce::uint32, 5> onTextColours { 0xFF000000u, 0, 0, 0, 0 };

    JUCE_DECLARE_NON_COPYABLE (KxToggle)
};
