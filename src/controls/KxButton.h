#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <atomic>
#include <functional>

#include "gui/KxComponent.h"
#include "gui/SkinImageSet.h"

/** The momentary push button: value 1 while pressed, 0 otherwise. It draws the skin section
    "button" for its state and, when the engine switches content on, a content image and a line of
    text over it. Held, it can repeat; marked drag-press, a drag from it tells the other drag-press
    buttons it passes over. The base of the toggle.

    Everything belongs to the message thread. A button without an engine record (made by the
    host itself) draws, presses and repeats but tells no engine. */
class KxButton : public juce::Button,
                 public KxComponent,
                 public juce::DragAndDropContainer,
                 private juce::Timer
{
public:
    explicit KxButton (KxCore* core);
    ~KxButton() override;

    /** Milliseconds of wall-clock time; tests put in their own. */
    using Clock = std::function<juce::int64()>;
    void SetClock (Clock newClock) { clock = std::move (newClock); }

    //==============================================================================
    // The engine's settings.
    virtual void SetDragPress (bool on) { dragPress = on; }
    bool IsDragPress() const noexcept { return dragPress; }
    /** Sets the has-content flag from the content image sets. */
    virtual void RefreshHasContentImages();

    /** Shares a set's images as the ones the button draws: for the host's own buttons, which
        have no skin section. */
    void CopySkinImages (const SkinImageSet& images);

    /** The content image of state 0 from a skin or image name; an unknown name does nothing. */
    void SetOverlay (const juce::String& imageName);
    /** The content image of a state 0..3 from a name; an unknown name clears states 1..3. */
    void SetStateImage (const juce::String& imageName, int state);
    /** A stored resource into the content set of a state 0..3; the null id clears the state. */
    void SetStateContentImage (const juce::Uuid& id, int state);
    /** On: the first repeat 500 ms after the press, then every 150 ms. */
    void SetAutoRepeat (bool on);
    bool IsAutoRepeat() const noexcept { return repeatFirstDelay > 0; }
    void SetShowContent (bool on);
    bool IsShowingContent() const noexcept { return showContent; }
    /** A width of 0 stops using the area (the rectangle is kept). */
    void SetContentArea (juce::Rectangle<int> area);
    bool UsesContentArea() const noexcept { return useContentArea; }
    juce::Rectangle<int> GetContentArea() const noexcept { return contentArea; }
    void SetFont (const juce::String& typeface, int height, bool bold, bool italic);
    const juce::Font& GetFont() const noexcept { return font; }
    void SetText (const juce::String& newText);
    juce::String GetText() const { return text; }
    /** An engine justification code (0..15). */
    void SetTextJustificationCode (int code);
    juce::Justification GetTextJustification() const noexcept { return justification; }
    void SetTextColour (juce::uint32 argb);
    /** Index 0..4; others are ignored. */
    void SetStateTextColour (juce::uint32 argb, int index);
    juce::uint32 GetStateTextColour (int index) const { return textColours[(size_t) juce::jlimit (0, 4, index)]; }
    /** The text colour drawn in a button state 0..3. */
    virtual juce::Colour TextColourForState (int state) const;
    /** Starts an operating-system drag of one existing file, copy only. Outside a mouse gesture
        the drag starts at the button's next drag. False for a missing file or a refused drag. */
    bool DragFile (const juce::String& path);
    bool HasPendingFileDrag() const noexcept { return pendingDragFile.isNotEmpty(); }
    /** Whether the window system took the last file drag this button started. */
    bool LastFileDragStarted() const noexcept { return lastFileDragStarted; }

    //==============================================================================
    /** Whether the button holds a press (or the host side set 1). */
    bool IsPressed() const noexcept { return pressed; }
    /** 0 normal, 1 mouse over, 2 pressed, 3 disabled. */
    virtual int GetDrawState (bool highlighted, bool down) const;
    /** The content image set drawn in a state, or null. */
    virtual const SkinImageSet* ContentSetForState (int state) const;
    const SkinImageSet& GetContentImages (int state) const { return contentImages[(size_t) juce::jlimit (0, 4, state)]; }
    const SkinImageSet& GetSkinImages() const noexcept { return skinImages; }
    bool HasContent() const noexcept { return hasContent; }
    /** The drag-press buttons the current drag has entered, this one first. */
    const juce::Array<juce::WeakReference<KxComponent>>& GetDragList() const noexcept { return dragList; }

    /** One tick of the repeat timer at the clock's time; the timer calls it. Returns the delay
        until the next tick, 0 when repeating stopped. */
    int RepeatTick();
    /** The delay the repeat timer was last started with (0 when it is not running). */
    int GetRepeatTimerDelay() const noexcept { return repeatTimerDelay; }

    //==============================================================================
    // KxComponent.
    void UnloadAndDelete() override;
    void CollectExtraResources (juce::Array<NorvResource*>& list) override;
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    void OnSkinUnloaded() override;
    juce::Uuid LookupSkinId (const juce::String& skinName) const override;
    juce::String GetTypeName() const override { return "button"; }
    bool HasValueTooltip() const override { return valueTooltip; }
    void SetValue (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification) override;
    double GetNormalizedValue() const override { return value; }
    double GetValue() const override { return value; }
    double ProportionToValue (double proportion) const override { return proportion; }
    double ValueToProportion (double v) const override { return v; }
    bool HasState() const override { return false; }
    bool IsValueControl() const override { return false; }
    bool IsContinuous() const override { return false; }
    bool IsInRadioGroup() const override { return false; }
    bool IsStepped() const override { return false; }
    bool HasContextMenu() const override { return true; }
    bool InterceptsMouseClicks() const override { return true; }

    bool valueTooltip = true;

    //==============================================================================
    // juce.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    bool hitTest (int x, int y) override;
    juce::String getTooltip() override;

protected:
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Whether the button and its parent take input. */
    bool IsEnabledWithParent() const;
    /** False while the engine's file browser is open: the host and the engine then hear nothing. */
    bool EngineListens() const;
    void TellEngineValue (double v);
    bool OfferAsLearnTarget (const juce::MouseEvent& e);
    void PaintLearnOverlay (juce::Graphics& g);
    /** The release of a press the button holds. */
    virtual void ReleasePress (const juce::MouseEvent& e);
    /** A release while the button or its parent is disabled: the press lets go without a click,
        so the engine and the host do not keep a button held that nobody holds. */
    virtual void LetGoWhileDisabled();
    /** The end of a press as the engine and the host hear it. */
    void EndPress();
    /** The pointer left after a popup click: back to the normal look, repainted. */
    void OpenMenuOnRelease (const juce::MouseEvent& e);
    /** Draws a chosen content set and the text in a colour, as show content asks. */
    void PaintContent (juce::Graphics& g, const SkinImageSet* set, int state, juce::Colour colour);
    /** A content image from a name: the id under "overlay", else under "image" when asked. */
    juce::Uuid LookupContentId (const juce::String& imageName, bool alsoAsImage) const;
    /** The null id clears the set and its id; another loads the stored resource and sets the
        has-content flag. True when an image was loaded. */
    bool PutContentImage (SkinImageSet& set, juce::Uuid& storedId, const juce::Uuid& id);
    static void AddResources (const juce::Uuid* ids, size_t count, juce::Array<NorvResource*>& list);
    /** Loads the stored resource into a set; false when the store lacks it. */
    static bool LoadContent (SkinImageSet& set, const juce::Uuid& id);

    juce::int64 Now() const { return clock(); }

    SkinImageSet skinImages;
    std::array<SkinImageSet, 5> contentImages;
    std::array<juce::Uuid, 4> contentIds {};
    std::array<juce::uint32, 5> textColours { 0xFF000000u, 0, 0, 0, 0 };
    juce::int64 pressTime = 0;
    bool pressed = false;
    bool hasContent = false;
    bool showContent = false;
    std::atomic<double> value { 0.0 };   // read by latching MIDI mappings on the audio thread

private:
    void timerCallback() override;
    void StartRepeat();
    void StopRepeat();
    void UpdateDragGroup (const juce::MouseEvent& e);

    Clock clock;
    juce::String text, fontName;
    juce::Font font;
    float fontHeight = 0.0f;
    juce::Justification justification { juce::Justification::centred };
    bool useContentArea = false;
    juce::Rectangle<int> contentArea;
    bool dragPress = false;
    juce::Array<juce::WeakReference<KxComponent>> dragList;
    juce::String pendingDragFile;
    bool lastFileDragStarted = false;

    int repeatFirstDelay = 0, repeatInterval = 0;
    int repeatTimerDelay = 0;
    juce::int64 repeatDue = 0, lastRepeat = 0;
    int clicksWhileHeld = 0;
    bool releasing = false;

    JUCE_DECLARE_NON_COPYABLE (KxButton)
};
