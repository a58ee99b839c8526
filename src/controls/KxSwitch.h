#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>
#include <vector>

#include "KxValueControl.h"
#include "gui/SkinImageSet.h"

/** The multi-position switch: a linear JUCE slider without a text box whose value is the index of
    the position shown, 0 to N-1, where N is the number of "state<i>" sections its skin supplies.
    A click steps it back and forth between the ends, a drag moves it along its direction, the
    wheel (when the settings allow) steps it, an alt-click returns it to its default position.

    Threads: the widget and every setter belong to the message thread. The current value, the
    position count and the value mappings may be read from any thread. */
class KxSwitch : public juce::Slider,
                 public KxValueControl,
                 private juce::Slider::Listener
{
public:
    /** Mouse travel for the whole range until the engine changes it. */
    static constexpr int defaultDragExtent = 40;

    explicit KxSwitch (KxCore* core);
    ~KxSwitch() override;

    /** The position shown first (and the default position), before the skin gives the range. */
    void SetInitialPosition (int position);
    /** Drag extent = factor x 40 pixels, kept within 5..1000 (5 for a factor that is not a
        positive number). */
    void SetSensitivity (double factor);
    /** The default value and the alt-click value; the current position stays. A position outside
        the range makes the alt-click a plain click. */
    void SetDefaultPosition (int position);
    /** N: 0 until a skin with a "state0" section is loaded. Any thread. */
    int GetPositionCount() const noexcept { return positionCount.load (std::memory_order_acquire); }
    /** The direction the next click steps in: +1 or -1. */
    int GetClickDirection() const noexcept { return clickDirection; }

    //==============================================================================
    // KxComponent.
    juce::String GetTypeName() const override { return "switch"; }
    bool HasState() const override { return true; }
    bool IsValueControl() const override { return true; }
    bool IsContinuous() const override { return false; }
    bool IsInRadioGroup() const override { return false; }
    bool HasValueTooltip() const override { return true; }
    bool HasContextMenu() const override { return true; }
    bool IsStepped() const override { return true; }
    int GetNumSteps() const override { return GetPositionCount(); }
    bool InterceptsMouseClicks() const override { return true; }
    void SaveState (juce::ValueTree& tree) override;
    void LoadState (const juce::ValueTree& tree) override;
    /** Rounded to a position, halves to even. Ignored while the mouse is held on the switch. */
    void SetValue (double value, bool updateWidget, bool notifyModule, bool unused) override;
    /** Ignored while the switch or its parent is disabled or the mouse is held on it. */
    void SetNormalizedValue (double proportion, bool updateWidget, bool notifyModule, bool announce) override;
    /** Any thread. trunc(p x L + start), L the length of the range. */
    double ProportionToValue (double proportion) const override;
    /** Any thread. (v - start) / L, kept within 0..1. */
    double ValueToProportion (double value) const override;
    double GetNormalizedValue() const override { return ValueToProportion (GetValue()); }
    double GetValue() const override { return currentValue.load (std::memory_order_acquire); }
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    void OnSkinUnloaded() override;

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

    /** Draws the image of the shown position in the state the switch is in, then the learn
        overlay. */
    void DrawPosition (juce::Graphics& g);

protected:
    double GetWidgetValue() const override { return juce::Slider::getValue(); }

private:
    class Look;

    void sliderValueChanged (juce::Slider*) override;
    /** Takes the widget's range and value into the copies other threads read. */
    void Publish();
    void PutValueSilently (double value);
    /** A value from the host side onto the widget: announced (not told back to the engine) or
        silent. */
    void PutValueFromHost (double value, bool announce);
    /** Any thread. The position nearest a value, within the range. */
    double NearestPosition (double value) const;
    void StepByClick();
    void ResetToFirstPosition();

    std::unique_ptr<Look> look;
    std::vector<std::unique_ptr<SkinImageSet>> positionImages;
    std::atomic<int> positionCount { 0 };
    std::atomic<double> currentValue { 0.0 }, rangeStart { 0.0 }, rangeEnd { 1.0 };
    bool mouseOver = false;
    int clickDirection = 1;
    bool pressReachedSlider = false;

    JUCE_DECLARE_NON_COPYABLE (KxSwitch)
};
