/*
 * Turns a level into rows of pixels and keeps the screen in step with it at low cost. SetLevel
 * only hands a target to the smoother; Tick, run by the timer, fetches the next level, invalidates
 * the rows that differ from the last one and then makes drawnLevel equal to shownLevel. Paint
 * works from shownLevel alone, using the same row count as the strip, so the two agree on which
 * rows changed.
 */
#include "KxVUMeter.h"

#include <cmath>

#include "gui/ControlSkin.h"

namespace
{
/** Pixel rows of a level in a meter of that height; the level is taken within 0..1. */
int RowsOf (int height, float level)
{
    // The cast truncates: at height 100 a level of 0.567 gives 56 rows, and 1.7 counts as 1.0 and
    // gives 100.
    return (int) ((float) height * juce::jlimit (0.0f, 1.0f, level));
}
}

KxVUMeter::KxVUMeter (KxCore* owner) : KxDisplayControl (owner, this)
{
    baseImages.SetOwner (this);
    signalImages.SetOwner (this);
    baseImages.SetKeepTextures (true);
    signalImages.SetKeepTextures (true);
    startTimer (tickMs);
}

KxVUMeter::~KxVUMeter()
{
    // Engine threads may hold the meter until it has left the table.
    RetireFromEngineThreads();
    stopTimer();
}

void KxVUMeter::SetValue (double value, bool updateWidget, bool, bool)
{
    if (updateWidget)
        SetLevel ((float) value);
}

void KxVUMeter::SetLevel (float v)
{
    // A rise shows at once; a fall takes its steps.
    level.SetTarget (v, v > drawnLevel);
}

juce::Rectangle<int> KxVUMeter::RepaintArea (int width, int height, float shown, float drawn, bool isReversed)
{
    const int shownRows = RowsOf (height, shown);
    const int drawnRows = RowsOf (height, drawn);

    if (shownRows == drawnRows)
        return {};

    const int hi = juce::jmax (shownRows, drawnRows);
    const int lo = juce::jmin (shownRows, drawnRows);
    // With height 100, shown 0.5 and drawn 0.25, hi is 50 and lo 25, so rows 49 to 74 are
    // repainted. The changed rows are 50 to 74; the extra one covers the moving edge. Reversed,
    // the strip is rows 25 to 50.
    return { 0, isReversed ? lo : height - hi - 1, width, hi - lo + 1 };
}

juce::Rectangle<int> KxVUMeter::Tick()
{
    shownLevel = level.Next();
    juce::Rectangle<int> area;

    if (shownLevel != drawnLevel && isShowing())
    {
        area = RepaintArea (getWidth(), getHeight(), shownLevel, drawnLevel, reversed);

        if (! area.isEmpty())
            repaint (area);
    }

    // Levels advance even while the meter is not showing, so a hidden one does not replay old
    // steps later.
    drawnLevel = shownLevel;
    return area;
}

void KxVUMeter::paint (juce::Graphics& g)
{
    const int height = getHeight();
    const int k = juce::jmin (RowsOf (height, shownLevel), height);

    baseImages.Draw (g, SkinImageSet::normal, false, 0.0f, nullptr, nullptr, 1.0f, 1.0f);

    if (k > 0)
    {
        const juce::Rectangle<int> clip = reversed ? juce::Rectangle<int> (0, 0, getWidth(), k)
                                                   : juce::Rectangle<int> (0, height - k, getWidth(), k);
        signalImages.DrawClipped (clip, g, SkinImageSet::normal, 0.0f, nullptr);
    }
}

void KxVUMeter::LoadSkinImages (ControlSkin& loadedSkin)
{
    reversed = (bool) loadedSkin.GetItemProperty ("properties", "properties", "signalReversed");
    baseImages.LoadFromSkin (loadedSkin, "base");
    signalImages.LoadFromSkin (loadedSkin, "signal");
}

void KxVUMeter::OnSkinUnloaded()
{
    baseImages.ClearAll();
    signalImages.ClearAll();
}

void KxVUMeter::visibilityChanged()
{
    FollowVisibility (isVisible());
}
