#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>

#include "KnobDrawing.h"
#include "KxValueControl.h"
#include "SliderRangeCopy.h"

/** The rotary value control: a JUCE slider in a rotary style without a text box, drawn from skin
    images by its own look, edited by the user as KxValueControl describes.

    Threads: the widget and every setter belong to the message thread. The value mappings, the
    current value and the host-side value setters without a widget update may be called from any
    thread (engine threads, the host's automation): they read a copy of the range taken whenever
    the range changes on the message thread. */
class KxKnob : public juce::Slider,
               public KxValueControl,
               private juce::Slider::Listener
{
public:
    explicit KxKnob (KxCore* core);
    ~KxKnob() override;

    //==============================================================================
    // Range. The engine's numbers are kept as given; a range with max <= min keeps a non-empty
    // range on the widget, whose value then stays at min.

    /** The engine's range: steps <= 0 continuous, 1 two positions (min and max), n > 1 that many
        positions. The value becomes def without any notification. A range with a bound that is
        not finite is ignored. */
    void SetRange (double min, double max, double def, bool panLike, int steps);
    /** Skew factor > 0 and finite; anything else is ignored. Repaints. */
    void SetSkew (double skew, bool symmetric);
    /** Skew that puts value at the middle of the travel; only for a value strictly inside the
        range. */
    void SetSkewFromMidpoint (double value);
    /** Degrees; an end not above the start goes round once more. Stops at the ends. */
    void SetRotaryRange (float startDegrees, float endDegrees);
    /** Drag distance for the full range: 250 / sensitivity, kept within 25..1000 pixels (25 for a
        sensitivity that is not a positive number). */
    void SetSensitivity (double sensitivity);
    void SetLinearSteps (bool on) { linearSteps = on; }
    bool HasLinearSteps() const noexcept { return linearSteps; }

    double GetEngineMin() const;
    double GetEngineMax() const;
    double GetInterval() const;

    //==============================================================================
    // Drawing options (the dial ring and layers are KnobDrawing's).

    /** Looks the name up as a "dial-ring" skin; a name the panel does not know changes nothing. */
    void SetDialRing (const juce::String& skinName);
    void SetShowsOwnValue (bool on) { drawing.showsOwnValue = on; }
    /** Kept inside the range; repaints when it changed. */
    void SetDisplayValue (double value);
    double GetDisplayValue() const noexcept { return displayValue; }
    void SetLayerRotation (bool back, bool top, bool toppermost);
    const KnobDrawing& GetDrawing() const noexcept { return drawing; }
    KnobDrawing& GetDrawing() noexcept { return drawing; }
    /** What the next paint hands to the drawing. */
    KnobDrawing::Frame MakeFrame() const;

    //==============================================================================
    // KxComponent.
    juce::String GetTypeName() const override { return "knob"; }
    bool HasState() const override { return true; }
    bool IsValueControl() const override { return true; }
    bool IsContinuous() const override { return true; }
    bool HasValueTooltip() const override { return true; }
    bool HasContextMenu() const override { return true; }
    /** Any thread without a widget update. Ignored while the mouse is held on the knob. */
    void SetValue (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification) override;
    void SetNormalizedValue (double proportion, bool updateWidget, bool notifyModule, bool announce) override;
    /** Any thread. Linear over the engine's range, stepped, without skew. */
    double ProportionToValue (double proportion) const override;
    /** Any thread. The widget's skewed mapping. */
    double ValueToProportion (double value) const override;
    double GetNormalizedValue() const override;
    double GetValue() const override { return shared.GetValue(); }
    bool IsStepped() const override { return GetInterval() > 0.0; }
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    void OnSkinUnloaded() override;
    void CollectExtraResources (juce::Array<NorvResource*>& list) override;

    /** Any thread. The widget's skewed mapping of a position 0..1 (the engine's conversion). */
    double SkewedProportionToValue (double proportion) const;
    /** Limits a value to min..max (max taken as at least min) and, with an interval, to the
        nearest step, halves to even. Any thread. */
    double LimitToRange (double value) const;

    //==============================================================================
    // juce::Slider.
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;

protected:
    double GetWidgetValue() const override { return juce::Slider::getValue(); }

private:
    class Look;

    void sliderValueChanged (juce::Slider*) override;
    /** Applies the engine's range to the widget and publishes the copy other threads read. */
    void ApplyRange (double min, double max, double interval);
    bool IsDegenerate() const;
    /** The knob's own drag of stepped knobs: a position 0..1 (and beyond) to a value, wrapping
        one step past either end. */
    double SteppedMapping (double position) const;
    void FineDrag (const juce::MouseEvent& e);
    void PutValueSilently (double value);

    std::unique_ptr<Look> look;
    KnobDrawing drawing;

    SliderRangeCopy shared;

    bool linearSteps = false;
    bool learnPress = false;
    double displayValue = 0.0;
    double dragValue = 0.0;
    double valueAtPress = 0.0;
    juce::Point<float> pressPosition, lastDragPosition;

    JUCE_DECLARE_NON_COPYABLE (KxKnob)
};
