#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

#include "KxDisplayControl.h"
#include "gui/SkinImageSet.h"

/** The indicator lamp: a brightness 0..1 from the engine, shown as skin images (off, on and
    optional steps between, or a cross-fade of off and on) or, until it has images, as a drawn
    glossy ellipse. It can flash once for a time or blink with a period whose on phases line up
    with multiples of the period on the millisecond counter.

    Message thread only; values from other threads arrive through the update queue. */
class KxLED : public juce::Component,
              public KxDisplayControl,
              public juce::SettableTooltipClient,
              public juce::MultiTimer
{
public:
    static constexpr int blinkTimer = 1;
    static constexpr int blinkTickMs = 40;
    /** The shortest on phase of a blink after the first. */
    static constexpr juce::uint32 minimumOnPhaseMs = 100;

    explicit KxLED (KxCore* core);
    ~KxLED() override;

    /** SVG text or an encoded image for off and for on (a null block or a size of 0 or less is
        skipped); the LED takes the off image's size. The bytes are copied. */
    void SetImages (const char* offData, int offSize, const char* onData, int onSize);
    /** Lights the LED at its on value for that long, ending any blink. */
    void Flash (int milliseconds);
    /** On for onTimeMs of every periodMs; a period or on-time of 0 or less is refused. */
    void Blink (int periodMs, int onTimeMs);
    /** Ends a flash or blink and turns the LED off. */
    void StopBlink();
    /** The drawn look's base colour (ARGB). */
    void SetColour (juce::uint32 argb);

    /** What a paint shows: 0 the off images, 1..n a step image, n + 1 the on images, -1 a
        cross-fade of off and on (no step images, a value strictly between 0 and 1). */
    int GetShownImage() const { return ShownImageFor ((int) stepImages.size(), value); }
    /** The same for that many step images and that value. */
    static int ShownImageFor (int stepCount, double value);
    bool IsDrawnLook() const noexcept { return drawnLook; }
    size_t GetStepCount() const noexcept { return stepImages.size(); }
    double GetOnValue() const noexcept { return onValue; }
    int GetOnTime() const noexcept { return onTime; }
    int GetPeriod() const noexcept { return period; }
    juce::uint32 GetNextSwitch() const noexcept { return nextSwitch; }
    juce::uint32 GetNextPeriodStart() const noexcept { return nextPeriodStart; }
    float GetBorder() const noexcept { return border; }
    const juce::ColourGradient* GetOnGradient() const noexcept { return onGradient.get(); }
    const juce::ColourGradient* GetOffGradient() const noexcept { return offGradient.get(); }

    //==============================================================================
    // KxComponent.
    juce::String GetTypeName() const override { return "led"; }
    /** Clamped to 0..1; a value that is not a number is ignored. Non-zero values become the on
        value. */
    void SetValue (double value, bool updateWidget, bool notifyModule, bool unused) override;
    double GetValue() const override { return value; }
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    void OnSkinUnloaded() override;

    //==============================================================================
    // juce.
    void timerCallback (int timerId) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

protected:
    /** The millisecond counter the flash and blink times are taken from. */
    virtual juce::uint32 Now() const { return juce::Time::getMillisecondCounter(); }

private:
    /** The border and both gradients for the current size and colour. */
    void UpdateGradients();
    void LoadImageBlock (SkinImageSet& images, juce::MemoryBlock& copy, const char* data, int size);

    SkinImageSet onImages;
    std::vector<std::unique_ptr<SkinImageSet>> stepImages;
    SkinImageSet offImages;
    juce::uint32 colour = 0xFFFF0000;
    bool drawnLook = true;
    float border = 0.1f;
    std::unique_ptr<juce::ColourGradient> onGradient, offGradient;
    double value = 0.0;
    double onValue = 1.0;
    int onTime = 10;
    int period = 20;
    juce::uint32 nextSwitch = 0;
    juce::uint32 nextPeriodStart = 0;
    bool flash = false;
    juce::MemoryBlock offBytes, onBytes;   // SVG drawings are read where their bytes lie

    JUCE_DECLARE_NON_COPYABLE (KxLED)
};
