/*
 * Converts envelope times and levels to pixel positions and back, and measures the handle images
 * and the margins they need. The two directions apply inverse exponents, so a skewed value maps
 * back to itself, apart from rounding, when both are given the same axis limits.
 */
#include "EnvelopeLayout.h"

#include <cmath>

#include "gui/SkinImageSet.h"

namespace EnvelopeLayout
{
namespace
{
// Zero, negative values and 1 all select the linear axis, which also keeps 1 / storedSkew from
// dividing by zero.
bool Skewed (double storedSkew) { return storedSkew > 0.0 && storedSkew != 1.0; }

juce::Rectangle<int> SlotSize (const SkinImageSlot& slot)
{
    if (! slot.loaded)
        return {};

    if (slot.raster && slot.image != nullptr)
        return slot.image->getBounds();

    if (slot.drawable != nullptr)
        return slot.drawable->getDrawableBounds().getSmallestIntegerContainer().withZeroOrigin();

    return {};
}

juce::Rectangle<int> OwnSize (const SkinImageSet& images, int state)
{
    const auto high = SlotSize (images.GetHighQualitySlots()[(size_t) state]);
    return ! high.isEmpty() ? high : SlotSize (images.GetLowQualitySlots()[(size_t) state]);
}
}

// Right and bottom take the remainder, so each pair adds up to the full size: 15 by 9 gives left
// 7, right 8, top 4 and bottom 5.
Margins MarginsForHandles (int largestWidth, int largestHeight)
{
    Margins m;
    m.left = largestWidth / 2;
    m.top = largestHeight / 2;
    m.right = largestWidth - m.left;
    m.bottom = largestHeight - m.top;
    return m;
}

juce::Rectangle<int> StateImageSize (const SkinImageSet& images, int state)
{
    if (! juce::isPositiveAndBelow (state, (int) SkinImageSet::numStates))
        return {};

    const auto own = OwnSize (images, state);
    return ! own.isEmpty() || state == SkinImageSet::normal ? own : OwnSize (images, SkinImageSet::normal);
}

float TimeToX (double time, double timeMin, double timeMax, double storedSkew, float x, int share)
{
    const double u = (time - timeMin) / (timeMax - timeMin);
    const double span = (double) share - 1.0;

    // Only this branch clamps the value. With skew 2, x 10 and share 101, time 25 of 0 to 100
    // lands at 10 + 100 * 0.25^0.5 = 60; the linear branch gives 35.
    if (Skewed (storedSkew) && x + span > x)
        return (float) (x + span * std::pow (juce::jlimit (0.0, 1.0, u), 1.0 / storedSkew));

    return (float) (x + span * u);
}

float LevelToY (double level, double levelMin, double levelMax, double storedSkew, float top, float yMax,
                float availableHeight)
{
    const double v = (level - levelMin) / (levelMax - levelMin);

    if (Skewed (storedSkew) && yMax > top)
        return (float) (yMax - (yMax - top) * std::pow (juce::jlimit (0.0, 1.0, v), 1.0 / storedSkew));

    return (float) (top + availableHeight * (1.0 - v));
}

// For example, x 60 between 10 and 110 is fraction 0.5, which skew 2 turns into 0.25, so time 25
// of 0 to 100. The x limits must differ, as their distance is the divisor.
double XToTime (float gx, float xMin, float xMax, double storedSkew, double timeMin, double timeMax)
{
    double f = juce::jlimit (0.0, 1.0, ((double) gx - xMin) / ((double) xMax - xMin));

    if (Skewed (storedSkew))
        f = std::pow (f, storedSkew);

    return timeMin + f * (timeMax - timeMin);
}

double YToLevel (float gy, float yMin, float yMax, double storedSkew, double levelMin, double levelMax)
{
    // Measured upwards from yMax, since y grows downwards while levels grow upwards.
    double f = juce::jlimit (0.0, 1.0, ((double) yMax - gy) / ((double) yMax - yMin));

    if (Skewed (storedSkew))
        f = std::pow (f, storedSkew);

    return levelMin + f * (levelMax - levelMin);
}
}
