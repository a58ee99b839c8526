#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <optional>

#include "gui/KxComponent.h"

/** What the value controls (knob, slider, switch) share around a user's edit: the gesture's
    undo step, the order in which a change reaches the engine, the host's automation and the value
    bubble, values set from the host side that are not echoed back to the engine, MIDI-learn target
    clicks, the learn and MPE overlays and the context menu on a popup release.

    The concrete control calls the gesture and change hooks from its widget's callbacks. Message
    thread, except where a method says otherwise. */
class KxValueControl : public KxComponent
{
public:
    KxValueControl (KxCore* core, juce::Component* widget);

    /** Whether the user holds a mouse button on the control. Any thread: values set from the host
        side meanwhile are dropped. */
    bool IsMouseButtonHeld() const noexcept { return mouseButtonHeld.load (std::memory_order_acquire); }

    /** The value under the control's name: the one in force (GetValueInForce). Any thread. */
    void SaveState (juce::ValueTree& tree) override;
    /** Any thread: the value the engine plays. A host thread may have given it to the engine
        before the widget shows it; until the widget does, that value, else GetValue(). */
    double GetValueInForce() const;
    void LoadState (const juce::ValueTree& tree) override;
    void ShowValueInForce() override;
    juce::Uuid LookupSkinId (const juce::String& skinName) const override;
    void UnloadAndDelete() override;

protected:
    /** From the widget's visibility change: a hidden control lets its skin go (when the setting
        says so) and takes it again by its remembered name when shown. */
    void FollowVisibility (bool visible);

    /** The widget's current value. */
    virtual double GetWidgetValue() const = 0;

    /** Gesture start: the start value, the undo transaction "Set <display name>" (when edits are
        recorded), the host's change gesture, and the first-change flag. */
    void BeginValueGesture();
    /** One change of the widget's value: the engine hears it (unless the host side set it), then
        the host's automation, then the value bubble. */
    void ReportValueChange (double value);
    /** Gesture end: one undo step when the value changed (or the preset marked as changed when
        edits are not recorded), then the host's gesture ends. */
    void EndValueGesture();
    /** A release while the control or its parent is disabled still lets go: the widget's open
        drag closes, which ends the gesture as any other (its undo step, the host's gesture), and
        values from the host side reach the control again. A disabled widget changes no value. */
    void LetGoWhileDisabled (juce::Slider& widget, const juce::MouseEvent& e);

    /** Gives the widget a value from the host side (engine, undo, preset, automation) so that its
        change notification does not reach the engine a second time. */
    template <class SetWidget>
    void SetWidgetFromHost (SetWidget&& setWidget)
    {
        programmaticChange = true;
        setWidget();
        // A notification that did not come (the widget kept its value) must not swallow the next
        // user edit.
        programmaticChange = false;
    }

    /** Any thread: the engine's value setter as the host side calls it. Off the message thread
        the value told is the one in force until the widget shows it. */
    void TellEngine (double value, bool firstChangeOfGesture);
    /** Message thread: the widget takes this value from the host side (not told to the engine
        again); a value in force from another thread is then shown. */
    void NoteValueShown (double value);

    /** A left-button press in learn mode offers the control as learn target; true when taken (the
        press then starts no edit). */
    bool OfferAsLearnTarget (const juce::MouseEvent& e);
    /** After the control painted itself: the learn overlay and the MPE overlay. */
    void PaintOverlays (juce::Graphics& g);
    /** Opens the right-click menu at that screen position. */
    virtual void OpenContextMenu (juce::Point<int> screenPosition);

    /** Whether the widget and its parent take input. */
    bool IsEnabledWithParent() const;

    /** The wheel event the widget gets, or none while the settings or the control's enablement
        keep the wheel from the value (it then goes nowhere, not to the parent either). With ctrl
        held the step is divided by the drag extent. */
    std::optional<juce::MouseWheelDetails> WheelForWidget (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel,
                                                           int dragExtent) const;


    std::atomic<bool> mouseButtonHeld { false };
    mutable juce::SpinLock inForceLock;
    double valueInForce = 0.0;
    bool inForceAheadOfWidget = false;   // valueInForce came from another thread, not shown yet
    double startValue = 0.0;
    bool dragging = false;
    bool doubleClicked = false;
    bool programmaticChange = false;
    bool firstChange = false;
    /** The slider passes false to the bubble for the double-click. */
    bool bTooltipKnowsDoubleClick = true;
    /** Whether the engine's own undo switch for this control (slot 40) stops a gesture's step. */
    bool bGestureHonoursUndoFlag = true;
    /** Whether changes stay away from the engine while its file dialog is open. */
    bool bQuietWhileEngineBrowses = false;

    /** Whether the MIDI-mapping manager is waiting for a control to learn. */
    bool IsLearnMode() const;
};
