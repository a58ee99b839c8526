#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <memory>
#include <optional>
#include <vector>

#include "FocusKeeper.h"
#include "KxComponent.h"
#include "TooltipClock.h"

class KxToolTipManager;

/** The one-line editor of a value bubble. Return while a mouse button is held over it moves the
    caret to the mouse instead of closing it. */
class KxTooltipLabel : public juce::Label
{
public:
    KxTooltipLabel();
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
};

/** The value bubble of one control: shows the control's display name and value text next to
    its widget, follows the value while it changes, and turns into a value editor on request.
    Made and deleted by its manager. Message thread only; its timers run on the manager's clock. */
class KxToolTip : public juce::BubbleMessageComponent,
                  public juce::MultiTimer,
                  public juce::Label::Listener
{
public:
    KxToolTip (KxToolTipManager& manager, KxComponent& control, juce::Component& parent);
    ~KxToolTip() override;

    /** Showing: added to the parent, listening to the widget's mouse, watched every 100 ms, with
        those modes. Hiding: removed from the parent, timers stopped, texts forgotten. */
    void SetShowing (bool show, bool mouseDown = false, bool hoverMode = false);
    /** Hides the bubble when its control or widget is gone; true when they are. */
    bool HideIfOrphaned();
    /** The number a value editor's text starts with (a decimal comma reads as a point; no number
        reads as 0); empty when it is not finite. */
    static std::optional<double> ParseTypedNumber (const juce::String& text);
    /** Rebuilds the bubble from the display name and the last value text and points it at the widget. */
    void UpdateText();
    /** Opens the value editor in the bubble. */
    void StartEditing();
    /** Fades the bubble out over 250 ms; the bubble itself is invisible at once. */
    void FadeOut();
    /** Ends a fade still running, as the bubble shows again: opaque, and left visible. */
    void StopFading();

    bool IsShowing() const noexcept { return showing; }
    bool IsEditing() const noexcept { return editing; }
    bool IsMouseDownMode() const noexcept { return mouseDownMode; }
    bool IsHoverMode() const noexcept { return hoverMode; }
    KxComponent* GetControl() const { return control.get(); }
    juce::String GetLastText() const { return lastText; }
    juce::String GetBubbleText() const { return bubbleText.getText(); }
    KxTooltipLabel* GetLabel() const noexcept { return label.get(); }

    enum TimerIds { watchTimer = 1, hideTimer = 2, idleTimer = 4 };

    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback (int timerId) override;
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics& g, int width, int height) override;

private:
    void WatchTick();
    bool IsPointerOverWidget() const;
    void Listen (bool on);
    bool IsRunning (int id);
    void Start (int id, int ms);
    void Stop (int id);

    KxToolTipManager& manager;
    juce::WeakReference<KxComponent> control;
    juce::Component::SafePointer<juce::Component> widget;
    juce::Component::SafePointer<juce::Component> parent;
    juce::Component::SafePointer<juce::Component> listenedWidget;   // the widget may go first
    double lastValue = -1.0;
    juce::String lastText;
    juce::AttributedString bubbleText;
    juce::TextLayout layout, nameLayout;
    bool showing = false, mouseDownMode = false, hoverMode = false, armed = false, editing = false;
    juce::Point<int> armPosition;
    std::unique_ptr<KxTooltipLabel> label;
    FocusKeeper focusKeeper;

    JUCE_DECLARE_NON_COPYABLE (KxToolTip)
};

/** Decides when value bubbles show and keeps them: one per editor root. A bubble made for a
    control is reused while it lives; hidden bubbles are deleted by a cleanup every 5 seconds.
    Message thread only; the timers run on the clock (the system clock unless a test gives one). */
class KxToolTipManager : public juce::MultiTimer
{
public:
    explicit KxToolTipManager (juce::Component& parent, TooltipClock& clock = TooltipClock::GetSystemClock());
    ~KxToolTipManager() override;

    /** Shows or refreshes the control's bubble; nothing while suppressed, while a value editor
        is open, or for a control without a value tooltip. */
    void ShowTooltip (KxComponent* control, bool mouseDown, bool hoverMode);
    /** Opens the value editor in the control's bubble, making one when needed. */
    void EditValue (KxComponent* control);
    /** The control under the resting mouse, or null: restarts the hover wait unless the mouse
        is still within 2 pixels over the same control. */
    void TrackHover (KxComponent* control);
    /** Deletes every bubble. */
    void HideAll();
    /** While suppressed nothing new is shown and the cleanup timer stands still. */
    void SetSuppressed (bool suppress);
    void SetHoverDelay (int ms) noexcept { hoverDelay = ms; }
    int GetHoverDelay() const noexcept { return hoverDelay; }
    bool IsValueEditorOpen() const noexcept { return valueEditorOpen; }
    /** The text field of the value editor now open, or null. */
    juce::TextEditor* GetOpenValueField() const;

    /** The control's bubble, oldest first; null when it has none. */
    KxToolTip* FindTooltip (const KxComponent* control) const;
    int GetNumTooltips() const noexcept { return (int) tooltips.size(); }
    TooltipClock& GetClock() noexcept { return clock; }

    enum TimerIds { cleanupTimer = 1, hoverTimer = 2 };
    void timerCallback (int timerId) override;

private:
    friend class KxToolTip;

    KxToolTip* CreateTooltip (KxComponent& control, bool mouseDown, bool hoverMode);

    TooltipClock& clock;
    bool suppressed = false;
    std::vector<std::unique_ptr<KxToolTip>> tooltips;   // oldest first
    juce::Component::SafePointer<juce::Component> parent;
    juce::WeakReference<KxComponent> hoverControl;
    juce::Point<int> hoverPosition;
    int hoverDelay = 700;
    bool valueEditorOpen = false;

    JUCE_DECLARE_NON_COPYABLE (KxToolTipManager)
};
