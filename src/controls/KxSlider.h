#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>

#include "KxValueControl.h"
#include "SliderDrawing.h"
#include "SliderRangeCopy.h"

/** The linear value control, horizontal or vertical: a JUCE slider without a text box, drawn from
    skin images by its own look, edited by the user as KxValueControl describes.

    Threads: the widget and every setter belong to the message thread. The value mappings, the
    current value and the host-side value setters without a widget update may be called from any
    thread: they read a copy of the range and of the enabled state kept on the message thread. */
class KxSlider : public juce::Slider,
                 public KxValueControl,
                 private juce::Slider::Listener
{
public:
    explicit KxSlider (KxCore* core);
    ~KxSlider() override;

    /** 0 horizontal, anything else vertical. */
    void SetStyle (int style);
    bool IsVertical() const noexcept { return drawing.vertical; }

    //==============================================================================
    // Range. The engine's numbers are kept; a range with max <= min keeps a non-empty range on
    // the widget, whose value then stays at min.

    /** steps <= 0 continuous, 1 two positions, n > 1 that many. The value becomes def without
        notification; double-click and alt-click return to def. A bound that is not finite is
        ignored. */
    void SetRange (double min, double max, double def, int steps);
    /** Skew factor > 0 and finite; anything else is ignored. No repaint. */
    void SetSkew (double skew, bool symmetric);
    void SetSkewFromMidpoint (double value);
    /** Drag distance for the full range: the slider's length along its travel x factor, kept
        within 25..1000 pixels. */
    void SetSensitivity (double factor);
    void SetRelativeDrag (bool on) { setSliderSnapsToMousePosition (! on); }

    double GetEngineMin() const;
    double GetEngineMax() const;
    double GetEngineInterval() const;
    /** A value as the engine hears it: on the engine's step grid, within its range. Any thread. */
    double SnapForEngine (double value) const;
    /** Any thread. The widget's skewed mapping of a position 0..1. */
    double SkewedProportionToValue (double proportion) const;

    //==============================================================================
    // Drawing options.
    void SetHandleSize (int width, int height);
    void SetTrackWidth (int pixels);
    void SetTrackStartInset (int pixels) { drawing.trackStartInset = juce::jmax (0, pixels); }
    void SetTrackEndInset (int pixels) { drawing.trackEndInset = juce::jmax (0, pixels); }
    void SetHandleOffsets (int atMin, int atMax);
    void SetTravelMargins (int top, int bottom);
    void SetHitPathEnabled (bool on);
    void SetHitPathInsets (int left, int right, int top, int bottom);
    void RebuildHitPath();
    const juce::Path& GetHitPath() const noexcept { return hitPath; }
    /** The built-in look in place of a skin; the slider takes the track picture's size. */
    void LoadBuiltInSkin();
    /** A track and a handle picture of the caller's (bytes that stay in place) in place of a skin;
        the slider takes the track's size. */
    void LoadImages (const void* track, int trackSize, const void* handle, int handleSize);
    const SliderDrawing& GetDrawing() const noexcept { return drawing; }
    /** What the next paint hands to the drawing. */
    SliderDrawing::Frame MakeFrame() const;
    bool IsHovered() const noexcept { return hover; }

    //==============================================================================
    // KxComponent.
    juce::String GetTypeName() const override { return IsVertical() ? "vert-slider" : "horiz-slider"; }
    bool HasState() const override { return true; }
    bool IsValueControl() const override { return true; }
    bool IsContinuous() const override { return true; }
    bool HasValueTooltip() const override { return true; }
    bool HasContextMenu() const override { return true; }
    /** Any thread without a widget update. Ignored while the mouse is held on the slider. */
    void SetValue (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification) override;
    /** Any thread without a widget update. Ignored while disabled or held. */
    void SetNormalizedValue (double proportion, bool updateWidget, bool notifyModule, bool announce) override;
    /** Linear over the engine's range, neither snapped nor skewed. */
    double ProportionToValue (double proportion) const override;
    double ValueToProportion (double value) const override;
    double GetNormalizedValue() const override;
    double GetValue() const override { return shared.GetValue(); }
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    void OnSkinUnloaded() override;
    int GetHighlightShape (juce::Rectangle<int>* rect, juce::Path* path) const override;

    //==============================================================================
    // juce::Slider.
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void visibilityChanged() override;
    void enablementChanged() override;
    void parentHierarchyChanged() override;
    void resized() override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

protected:
    double GetWidgetValue() const override { return juce::Slider::getValue(); }

private:
    class Look;

    void sliderValueChanged (juce::Slider*) override;
    double LimitToRange (double value) const;
    void PutValueSilently (double value);

    std::unique_ptr<Look> look;
    SliderDrawing drawing;
    juce::Path hitPath;
    bool hover = false;
    bool learnPress = false;

    SliderRangeCopy shared;

    JUCE_DECLARE_NON_COPYABLE (KxSlider)
};
