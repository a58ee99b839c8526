#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "KxDisplayControl.h"
#include "MeterLevel.h"
#include "gui/SkinImageSet.h"

/** The bar meter: a "base" image with a "signal" image revealed from the bottom up in proportion
    to the level (from the top down when the skin says "signalReversed"). A rising level shows at
    the next tick of its 50 ms timer, a falling one takes three ticks; each tick repaints only the
    strip between the old and the new level.

    Message thread only; levels from other threads arrive through the update queue. */
class KxVUMeter : public juce::Component,
                  public KxDisplayControl,
                  public juce::SettableTooltipClient,
                  private juce::Timer
{
public:
    static constexpr int tickMs = 50;
    static constexpr int fallSteps = 3;

    explicit KxVUMeter (KxCore* core);
    ~KxVUMeter() override;

    /** The engine's level; a level that is not a finite number is ignored. */
    void SetLevel (float level);
    /** One timer tick: steps the level and repaints what changed; returns that area (empty when
        nothing was repainted). */
    juce::Rectangle<int> Tick();

    /** The strip a change from the drawn to the shown level repaints in a meter of that size;
        empty when both truncate to the same pixel row. Levels are taken within 0..1. */
    static juce::Rectangle<int> RepaintArea (int width, int height, float shown, float drawn, bool reversed);

    float GetShownLevel() const noexcept { return shownLevel; }
    bool IsReversed() const noexcept { return reversed; }

    //==============================================================================
    // KxComponent.
    juce::String GetTypeName() const override { return "vert-vumeter"; }
    /** Ignored unless updateWidget is set. */
    void SetValue (double value, bool updateWidget, bool notifyModule, bool unused) override;
    double GetValue() const override { return level.GetTarget(); }
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    void OnSkinUnloaded() override;

    //==============================================================================
    // juce.
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    void timerCallback() override { Tick(); }

    SkinImageSet baseImages, signalImages;
    float shownLevel = 0.0f;
    float drawnLevel = 0.0f;
    bool reversed = false;
    MeterLevel level { fallSteps };

    JUCE_DECLARE_NON_COPYABLE (KxVUMeter)
};
