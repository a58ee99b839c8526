#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

#include "windows/SafeDialog.h"

class KxCore;
class KxKeyboard;
class KxMidiMessageListener;
class GuiManager;
class ColorComponent;
class YellowSlider;
class SpecialMTKFrame;
class MTKScrollbarLF;

/** The typing-keyboard window ("QWERTY Keyboard"): a scrolling piano keyboard of all 128 notes
    played from two rows of the computer keyboard, with velocity, pitch-bend and modulation
    sliders, sustain, reset, octave and step buttons. It lives in a non-modal SafeDialog over the
    editor root, steps aside while a modal dialog of that editor or the preset browser is open, and
    sends everything it plays as MIDI to the target GuiManager gives it while it is shown.

    The editor root makes one on first use and keeps it; nothing of it is stored in the settings.
    Message thread only. */
class MTK : public juce::Component,
            public SafeDialogListener,
            public juce::Button::Listener,
            public juce::Slider::Listener,
            public juce::ComponentListener,
            public juce::ActionListener,
            public juce::KeyListener,
            public juce::ScrollBar::Listener,
            public juce::Timer,
            public juce::AsyncUpdater
{
public:
    explicit MTK (KxCore& core);
    ~MTK() override;

    //==============================================================================
    // Showing.

    /** Shows the dialog (centred the first time, else where it was last), listens to the editor
        root's and the preset manager's messages and to the editor root's keys. Nothing when
        showing. */
    void Show();
    /** Closes the dialog and stops listening; notes held by computer keys are released. Nothing
        when hidden. */
    void Hide();
    /** Shows the window at the next turn of the message loop; it counts as showing meanwhile. */
    void ShowDeferred() { triggerAsyncUpdate(); }
    /** Shown, taken away by a modal dialog or the preset browser, or about to be shown. */
    bool IsShowing() const;
    /** Whether a modal dialog or the preset browser has taken the window away. */
    bool IsSuspended() const noexcept { return suspended; }
    /** Where the notes, bends and modulation go; null sends nothing. */
    void SetMidiOutput (KxMidiMessageListener* output);
    KxMidiMessageListener* GetMidiOutput() const;

    //==============================================================================
    // Playing.

    /** Velocity 90, octave 5, keys laid out from C, sliders back, sustain off. */
    void Reset();
    /** Binds the computer keys from the note start % 12 on: white keys to the lower row, black
        keys to the upper-row key right of the white key before them. */
    void LayoutKeys (int start);
    /** Moves the layout one semitone down (-1) or up (+1), crossing octaves; refused below note 0
        and above note 108. */
    void StepKeys (int direction);
    /** Octave within 0..8; the keys held are released first, so none sticks. */
    void ShiftOctave (int direction);
    void SetSustain (bool on);
    void ShowControls (bool show);
    /** Channel 1 pitch bend for -1..1; only with a MIDI target. */
    void SendPitchBend (float bend);
    /** Channel 1 modulation (controller 1) for 0..1; only with a MIDI target and a new value. */
    void SendModulation (float modulation);
    void ScrollToMappedKeys();
    void SizeKeyboard();

    int GetOctave() const noexcept { return octave; }
    int GetVelocity() const noexcept { return velocity; }
    float GetModulation() const noexcept { return modulation; }
    float GetBendCurrent() const noexcept { return bendCurrent; }
    float GetBendTarget() const noexcept { return bendTarget; }
    bool IsSustainLocked() const noexcept { return sustainLocked; }
    bool AreControlsShown() const;
    KxKeyboard& GetKeyboard() noexcept { return *keyboard; }
    juce::Viewport& GetViewport() noexcept { return *viewport; }
    juce::ScrollBar& GetScrollBar() noexcept { return *scrollBar; }
    juce::Component& GetKeyboardBox();
    juce::Slider& GetVelocitySlider();
    juce::Slider& GetBendSlider();
    juce::Slider& GetModSlider();
    juce::Button& GetSustainButton() noexcept { return *sustainButton; }
    SafeDialog* GetDialog() const noexcept { return dialog.getComponent(); }
    juce::Rectangle<int> GetLastBounds() const noexcept { return lastBounds; }

    /** Tests replace the physical key state and the layout (default: JUCE's key state and
        modifiers, Platform::getLayoutKeyCodes). */
    void SetKeyStateSource (std::function<bool (int)> isKeyDown, std::function<juce::ModifierKeys()> modifiers);
    void SetLayoutSource (std::function<juce::Array<int> (const juce::Array<int>&)> layout);

    /** The 11 scan codes of the upper row (Q .. [ on a US layout) and of the lower row (A .. '). */
    static const juce::Array<int>& UpperRowScanCodes();
    static const juce::Array<int>& LowerRowScanCodes();

    //==============================================================================
    // SafeDialogListener.
    juce::Rectangle<int> GetSafeDialogMaximumBounds() override;
    juce::Rectangle<int> GetSafeDialogMinimumBounds() override;
    bool CanResizeSafeDialogVertically() override { return false; }
    bool CanResizeSafeDialogHorizontally() override { return true; }
    void SafeDialogBoundsChanged (const juce::Rectangle<int>& contentArea) override;
    bool SafeDialogClosing (const juce::String& dialogId) override;

    // juce::Component.
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // Listeners.
    void actionListenerCallback (const juce::String& message) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void handleAsyncUpdate() override;

    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void timerCallback() override;

    static constexpr const char* dialogId = "MTK";
    static constexpr const char* title = "QWERTY Keyboard";

private:
    void BuildChildren();
    void SetUpKeyboard();
    void AddControlKeys();
    void StartListening();
    void StopListening();
    void ShowDialogAt (juce::Rectangle<int> bounds);
    void KeepDialogReachable();
    void RememberDialogBounds();
    void SyncScrollBar();
    void SetSustainArtwork (bool on);
    void GlideTo (float target);
    int CountModalDialogsOfEditor() const;
    void ReleaseKeysInUse();

    KxCore& core;
    GuiManager* gui;

    std::unique_ptr<ColorComponent> controlsPanel, separator;
    std::unique_ptr<juce::ImageComponent> controlsArtwork, leftArrowPanel, rightArrowPanel;
    std::unique_ptr<juce::ImageButton> expandButton, collapseButton;
    std::unique_ptr<ColorComponent> collapsedStrip, keyboardBox;
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<juce::ScrollBar> scrollBar;
    std::unique_ptr<SpecialMTKFrame> keyboardFrame;
    std::unique_ptr<KxKeyboard> keyboard;
    std::unique_ptr<YellowSlider> velocitySlider;
    std::unique_ptr<juce::Label> velocityLabel, velocityAmountLabel;
    std::unique_ptr<YellowSlider> bendSlider;
    std::unique_ptr<juce::Label> bendLabel;
    std::unique_ptr<YellowSlider> modSlider;
    std::unique_ptr<juce::Label> modLabel;
    std::unique_ptr<juce::ImageButton> sustainButton, resetButton;
    std::unique_ptr<juce::ImageButton> octaveButtons[2], stepButtons[2];
    juce::Font font;
    std::unique_ptr<MTKScrollbarLF> scrollBarLookAndFeel;
    juce::Component::SafePointer<SafeDialog> dialog;

    juce::Rectangle<int> lastBounds;
    bool suspended = false;
    juce::Array<juce::KeyPress> controlKeys;
    bool sustainLocked = false;
    juce::Array<bool> controlKeyDown;
    float bendCurrent = 0.0f, bendTarget = 0.0f;
    float modulation = 0.0f;
    int octave = 5;
    int velocity = 90;

    std::function<bool (int)> keyIsDown;
    std::function<juce::ModifierKeys()> currentModifiers;
    std::function<juce::Array<int> (const juce::Array<int>&)> layoutSource;

    JUCE_DECLARE_NON_COPYABLE (MTK)
};
