/*
 * Turns a level into a needle angle and repaints just the part of the meter the needle crosses.
 * The timer steps the level through UpdateNeedle, which resizing and skin loading also call, with
 * force. The tip stored there is what paint draws, so a new level does not show before
 * UpdateNeedle has run.
 */
#include "KxAnalogVUMeter.h"

#include <cmath>

#include "gui/ControlSkin.h"

KxAnalogVUMeter::KxAnalogVUMeter (KxCore* owner) : KxDisplayControl (owner, this)
{
    baseImages.SetOwner (this);
    setInterceptsMouseClicks (false, false);
    startTimer (tickMs);
}

KxAnalogVUMeter::~KxAnalogVUMeter()
{
    // Engine threads may hold the meter until it has left the table.
    RetireFromEngineThreads();
    stopTimer();
}

void KxAnalogVUMeter::SetValue (double value, bool updateWidget, bool, bool)
{
    if (updateWidget)
        SetLevel ((float) value);
}

void KxAnalogVUMeter::SetLevel (float v)
{
    level.SetTarget (v, false);
}

// A meter of 100 by 50 has its pivot at (50, 60), ten pixels below its lower edge.
juce::Point<float> KxAnalogVUMeter::PivotFor (int width, int height)
{
    return { (float) (width / 2), 1.2f * (float) height };
}

// The needle is as long as the meter is high: at 100 by 50, an angle of -1.57 puts the tip at (50,
// 10). Whole pixels let tiny level changes leave the tip where it is.
juce::Point<float> KxAnalogVUMeter::TipFor (float angle, int width, int height)
{
    const auto pivot = PivotFor (width, height);
    return { std::trunc (std::cos (angle) * (float) height + pivot.x), std::trunc (std::sin (angle) * (float) height + pivot.y) };
}

juce::Rectangle<int> KxAnalogVUMeter::NeedleBox (juce::Point<float> pivot, juce::Point<float> needleTip)
{
    const int px = (int) pivot.x, py = (int) pivot.y;
    const int tx = (int) needleTip.x, ty = (int) needleTip.y;
    return { juce::jmin (px, tx), juce::jmin (py, ty), std::abs (tx - px), std::abs (ty - py) };
}

juce::Rectangle<int> KxAnalogVUMeter::UpdateNeedle (bool force)
{
    // Stepped before the early return, so a call on a hidden meter still advances the level.
    // drawnLevel then stays behind, which lets a later call on the showing meter move the needle.
    shownLevel = level.Next();

    if (! force && (! isShowing() || shownLevel == drawnLevel))
        return {};

    // Beyond the ends the needle would leave the meter's own area.
    const float angle = startAngle + (endAngle - startAngle) * juce::jlimit (0.0f, 1.0f, shownLevel);
    const auto pivot = PivotFor (getWidth(), getHeight());
    const auto newTip = TipFor (angle, getWidth(), getHeight());
    const auto oldBox = NeedleBox (pivot, tip);
    const auto newBox = NeedleBox (pivot, newTip);
    juce::Rectangle<int> area;

    if (newBox != oldBox)
    {
        tip = newTip;

        // A box without width or height adds nothing to the union.
        for (auto box : { oldBox, newBox })
            if (! box.isEmpty())
                area = area.isEmpty() ? box : area.getUnion (box);

        if (! area.isEmpty())
        {
            area = area.expanded (2);
            repaint (area);
        }
    }

    drawnLevel = shownLevel;
    return area;
}

void KxAnalogVUMeter::paint (juce::Graphics& g)
{
    baseImages.Draw (g, SkinImageSet::normal, false, 0.0f, nullptr, nullptr, 1.0f, 1.0f);

    const auto inside = getLocalBounds().reduced (borderSize);
    // Keeps the needle off the border and cuts away the stretch that runs down to the pivot.
    g.reduceClipRegion (inside.withSize (juce::jmax (0, inside.getWidth()), juce::jmax (0, inside.getHeight())));
    g.setColour (juce::Colour (needleColour));
    const auto pivot = PivotFor (getWidth(), getHeight());
    g.drawLine (pivot.x, pivot.y, tip.x, tip.y, (float) borderSize);
}

void KxAnalogVUMeter::LoadSkinImages (ControlSkin& loadedSkin)
{
    baseImages.LoadFromSkin (loadedSkin, "base");
    baseImages.SetKeepTextures (false);
    baseImages.ReleaseTextures();

    const auto property = [&loadedSkin] (const char* name) { return loadedSkin.GetItemProperty ("needle", "needle", name); };
    // The skin counts degrees from upright, TipFor from the right, hence the 90: a skin angle of
    // -45 becomes -135, which points up and to the left.
    startAngle = ((float) (int) property ("startDegrees") - 90.0f) * radiansPerDegree;
    endAngle = ((float) (int) property ("endDegrees") - 90.0f) * radiansPerDegree;
    needleColour = (juce::uint32) property ("color").toString().getHexValue32();
    borderSize = (int) property ("borderSize");

    // Forced, because new angles move the needle even when the level is unchanged.
    UpdateNeedle (true);
}

void KxAnalogVUMeter::OnSkinUnloaded()
{
    baseImages.ClearAll();
}

void KxAnalogVUMeter::visibilityChanged()
{
    FollowVisibility (isVisible());
}
