#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "KxDisplayControl.h"
#include "MeterLevel.h"
#include "gui/SkinImageSet.h"

/** The needle meter: a "base" image with a needle drawn from a pivot below the meter, its angles,
    colour and width from the skin's "needle" section. Every level change takes two ticks of its
    50 ms timer; each needle move repaints the box the old and new needles span.

    Message thread only; levels from other threads arrive through the update queue. */
class KxAnalogVUMeter : public juce::Component,
                        public KxDisplayControl,
                        public juce::SettableTooltipClient,
                        private juce::Timer
{
public:
    static constexpr int tickMs = 50;
    static constexpr int moveSteps = 2;
    /** Degrees to radians as the skins were drawn for: 3.14 / 180. */
    static constexpr float radiansPerDegree = 0.017444445f;

    explicit KxAnalogVUMeter (KxCore* core);
    ~KxAnalogVUMeter() override;

    /** The engine's level; a level that is not a finite number is ignored. */
    void SetLevel (float level);
    /** Steps the level and moves the needle; without force only a showing meter whose level
        changed moves it. Returns the repainted area (empty for none). */
    juce::Rectangle<int> UpdateNeedle (bool force);

    /** The pivot of a meter of that size: (width / 2, 1.2 x height). */
    static juce::Point<float> PivotFor (int width, int height);
    /** The needle's tip at that angle (radians, y downwards) in a meter of that size. */
    static juce::Point<float> TipFor (float angle, int width, int height);
    /** The box between the pivot (truncated) and a tip. */
    static juce::Rectangle<int> NeedleBox (juce::Point<float> pivot, juce::Point<float> tip);

    float GetShownLevel() const noexcept { return shownLevel; }
    juce::Point<float> GetTip() const noexcept { return tip; }
    float GetStartAngle() const noexcept { return startAngle; }
    float GetEndAngle() const noexcept { return endAngle; }
    juce::uint32 GetNeedleColour() const noexcept { return needleColour; }
    int GetBorderSize() const noexcept { return borderSize; }

    //==============================================================================
    // KxComponent.
    juce::String GetTypeName() const override { return "analog-vumeter"; }
    /** Ignored unless updateWidget is set. */
    void SetValue (double value, bool updateWidget, bool notifyModule, bool unused) override;
    double GetValue() const override { return level.GetTarget(); }
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    void OnSkinUnloaded() override;

    //==============================================================================
    // juce.
    void paint (juce::Graphics& g) override;
    void resized() override { UpdateNeedle (true); }
    void visibilityChanged() override;

private:
    void timerCallback() override { UpdateNeedle (false); }

    SkinImageSet baseImages;
    float shownLevel = 0.0f;
    float drawnLevel = -1.0f;
    float startAngle = 0.0f;
    float endAngle = 0.0f;
    juce::uint32 needleColour = 0;
    int borderSize = 0;
    juce::Point<float> tip;
    MeterLevel level { moveSteps };

    JUCE_DECLARE_NON_COPYABLE (KxAnalogVUMeter)
};
