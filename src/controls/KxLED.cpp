/*
 * Keeps a lamp's brightness and paints it as a drawn ellipse or from image sets. SetValue clamps
 * the brightness and remembers the last non-zero one, which Flash, Blink and the timer use to
 * light the lamp again. The timer callback compares Now() with nextSwitch and flips the value
 * between zero and that brightness; a flash ends after one flip, a blink goes on. SetColour
 * selects the drawn look, and loading images leaves it.
 */
#include "KxLED.h"

#include <algorithm>
#include <cmath>

#include "gui/ControlSkin.h"

namespace
{
/** Saturation and brightness of the four stops (0, 0.45, 0.75, 1) of the lit and unlit fills. */
constexpr float stopPositions[4] = { 0.0f, 0.45f, 0.75f, 1.0f };
constexpr float onSaturation[4] = { 0.36f, 0.62f, 1.0f, 1.0f };
constexpr float onBrightness[4] = { 0.95f, 1.0f, 0.88f, 0.44f };
constexpr float offBrightness[4] = { 0.45f, 0.5f, 0.38f, 0.0f };

/** Whether the block's first bytes (at most 128, up to a NUL) say it is SVG text. */
bool LooksLikeSvg (const char* data, int size)
{
    // Stopping at a NUL keeps binary data out of the search: a PNG yields just its 8 signature
    // bytes, so it goes to the raster loader.
    const auto* end = data + juce::jmin (size, 128);
    const auto length = std::find (data, end, '\0') - data;
    return juce::String::fromUTF8 (data, (int) length).contains ("svg");
}
}

KxLED::KxLED (KxCore* owner) : KxDisplayControl (owner, this)
{
    onImages.SetOwner (this);
    offImages.SetOwner (this);
    onImages.SetKeepTextures (true);
    offImages.SetKeepTextures (true);
    SetColour (0xFFFF0000);
}

KxLED::~KxLED()
{
    // Engine threads may hold the LED until it has left the table.
    RetireFromEngineThreads();
    stopTimer (blinkTimer);
    stepImages.clear();
}

//==============================================================================
void KxLED::SetValue (double newValue, bool, bool, bool)
{
    // jlimit lets a NaN through, and it would then be kept as the on value, since NaN differs from
    // 0.
    if (std::isnan (newValue))
        return;

    const double clamped = juce::jlimit (0.0, 1.0, newValue);

    // Zero is not remembered: after 0.6 and then 0, the next Flash or Blink still lights the LED
    // at 0.6.
    if (clamped != 0.0)
        onValue = clamped;

    if (clamped != value)
    {
        value = clamped;
        Repaint ({}, false);
    }
}

int KxLED::ShownImageFor (int n, double v)
{
    // Splits 0..1 into n + 2 equal bands. With three step images, 0.1 gives 0 (off), 0.5 gives 2
    // (the second step) and 1.0 gives 5, which the limit brings back to 4 (on).
    if (n >= 1)
        return juce::jlimit (0, n + 1, (int) ((n + 2) * v));

    if (v == 0.0)
        return 0;

    return v == 1.0 ? 1 : -1;
}

//==============================================================================
void KxLED::SetColour (juce::uint32 argb)
{
    drawnLook = true;
    colour = argb;
    UpdateGradients();
    repaint();
}

void KxLED::UpdateGradients()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    border = juce::jmax (0.1f, 0.15f * w);

    // A 100 by 20 LED has a border of 15, so its inner height would be -10; the limit makes that 0
    // and puts the centre at (50, 15).
    const juce::Point<float> centre (border + juce::jmax (w - 2.0f * border, 0.0f) / 2.0f,
                                     border + juce::jmax (h - 2.0f * border, 0.0f) / 2.0f);
    const juce::Colour base (colour);
    const juce::Colour grey (0xFF808080);

    onGradient = std::make_unique<juce::ColourGradient>();
    offGradient = std::make_unique<juce::ColourGradient>();

    for (auto* gradient : { onGradient.get(), offGradient.get() })
    {
        gradient->point1 = centre;
        // The radius is the distance from point1 to point2, here from the centre to the top left
        // corner: about 14.1 for a 20 by 20 LED.
        gradient->point2 = {};
        gradient->isRadial = true;
    }

    for (int i = 0; i < 4; ++i)
    {
        // Only hue and alpha come from the set colour. A grey has hue 0 in JUCE, so it gives a red
        // lamp.
        onGradient->addColour (stopPositions[i], juce::Colour (base.getHue(), onSaturation[i], onBrightness[i], base.getFloatAlpha()));
        offGradient->addColour (stopPositions[i], juce::Colour (grey.getHue(), 0.0f, offBrightness[i], grey.getFloatAlpha()));
    }
}

void KxLED::resized()
{
    // The look made at construction had no size; the fills follow the LED's real size.
    UpdateGradients();
}

//==============================================================================
void KxLED::LoadImageBlock (SkinImageSet& images, juce::MemoryBlock& copy, const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return;

    copy.replaceAll (data, (size_t) size);
    const auto* bytes = static_cast<const char*> (copy.getData());

    if (LooksLikeSvg (bytes, size))
        images.LoadSvg (SkinImageSet::normal, bytes, size, 1.0f, juce::Uuid::null());
    else
        images.LoadRasterState (bytes, size, SkinImageSet::normal, true, 1.0f, juce::Uuid::null());
}

void KxLED::SetImages (const char* offData, int offSize, const char* onData, int onSize)
{
    drawnLook = false;
    // Both sets are emptied before their byte copies are replaced, because a loaded SVG drawing
    // still reads from the old copy.
    offImages.ClearAll();
    onImages.ClearAll();

    LoadImageBlock (offImages, offBytes, offData, offSize);
    LoadImageBlock (onImages, onBytes, onData, onSize);

    const auto size = offImages.GetHighQualitySize();
    setSize (size.getWidth(), size.getHeight());
}

void KxLED::LoadSkinImages (ControlSkin& loadedSkin)
{
    stepImages.clear();
    drawnLook = false;

    onImages.LoadFromSkin (loadedSkin, "led");
    offImages.LoadFromSkin (loadedSkin, "ledOff");

    // A section that loads nothing leaves no gap: later steps move down.
    for (int i = 1; i <= loadedSkin.GetSectionCount() - 2; ++i)
    {
        // Two sections are taken off the count for the on and off images, so five sections mean
        // led_1 to led_3 are tried.
        auto images = std::make_unique<SkinImageSet> (this, juce::String());
        images->SetKeepTextures (true);

        if (images->LoadFromSkin (loadedSkin, "led_" + juce::String (i)))
            stepImages.push_back (std::move (images));
    }
}

void KxLED::OnSkinUnloaded()
{
    stepImages.clear();
    onImages.ClearAll();
    offImages.ClearAll();
}

void KxLED::visibilityChanged()
{
    FollowVisibility (isVisible());
}

//==============================================================================
void KxLED::Flash (int milliseconds)
{
    flash = true;
    nextSwitch = Now() + (juce::uint32) milliseconds;
    stopTimer (blinkTimer);
    onTime = period = milliseconds;
    SetValue (onValue, true, false, false);
    startTimer (blinkTimer, milliseconds);
}

void KxLED::Blink (int periodMs, int onTimeMs)
{
    flash = false;

    if (periodMs <= 0 || onTimeMs <= 0)
        return;

    if (onTimeMs > periodMs)
        onTimeMs = periodMs - 1;

    period = periodMs;
    onTime = onTimeMs;
    stopTimer (blinkTimer);

    const auto now = Now();
    // Rounds down to a multiple of the period. With a period of 1000, an on-time of 300 and a
    // counter of 5400, base is 5000 and the switch-off time 5300 has already passed, so the first
    // tick turns the LED off until 6000.
    const auto base = now - now % (juce::uint32) period;
    nextSwitch = base + (juce::uint32) onTime;
    nextPeriodStart = base + (juce::uint32) period;

    SetValue (onValue, true, false, false);
    startTimer (blinkTimer, blinkTickMs);
}

void KxLED::StopBlink()
{
    stopTimer (blinkTimer);
    SetValue (0.0, true, false, false);
}

void KxLED::timerCallback (int timerId)
{
    if (timerId != blinkTimer || Now() < nextSwitch)
        return;

    if (value != 0.0)
    {
        value = 0.0;
        nextSwitch = nextPeriodStart;
    }
    else
    {
        value = onValue;
        // Counted from the planned period start and not from Now(), so a tick that comes late does
        // not shift the phases after it. An on-time of 20 is stretched to 100 here.
        nextSwitch = nextPeriodStart + juce::jmax ((juce::uint32) onTime, minimumOnPhaseMs);
        nextPeriodStart += (juce::uint32) period;
    }

    if (isShowing())
        repaint();

    if (flash)
        stopTimer (blinkTimer);
}

//==============================================================================
void KxLED::paint (juce::Graphics& g)
{
    if (drawnLook)
    {
        const auto area = getLocalBounds().toFloat().reduced (border);
        const auto ellipse = area.withSize (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));
        g.setGradientFill (value < 0.4 ? *offGradient : *onGradient);
        g.fillEllipse (ellipse);
        g.setColour (juce::Colour (0xFF000000));
        g.drawEllipse (ellipse, border);
        return;
    }

    const auto draw = [&g] (SkinImageSet& images) { images.Draw (g, SkinImageSet::normal, false, 0.0f, nullptr, nullptr, 1.0f, 1.0f); };
    const int shown = GetShownImage();
    const int n = (int) stepImages.size();

    if (shown < 0)
    {
        // The two opacities add up to 1: a value of 0.25 draws the off images at 0.75 and the on
        // images at 0.25.
        g.beginTransparencyLayer ((float) (1.0 - value));
        draw (offImages);
        g.endTransparencyLayer();
        g.beginTransparencyLayer ((float) value);
        draw (onImages);
        g.endTransparencyLayer();
    }
    else if (shown == 0)
    {
        draw (offImages);
    }
    else if (shown == n + 1)
    {
        draw (onImages);
    }
    else
    {
        draw (*stepImages[(size_t) shown - 1]);
    }
}
