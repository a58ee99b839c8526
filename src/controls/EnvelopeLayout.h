#pragma once

// The arithmetic that places an envelope's end points and turns a dragged point back into values.
// A stored skew s is 1 / k for the exponent k the engine gives: a value's normalised position u
// sits at u^k of its axis, and a point's fraction f of the axis is the value f^s.

#include <juce_graphics/juce_graphics.h>

class SkinImageSet;

namespace EnvelopeLayout
{
struct Margins
{
    int top = 0, bottom = 0, left = 0, right = 0;
};

/** Halves of the largest handle image: the left and top halves round down. */
Margins MarginsForHandles (int largestWidth, int largestHeight);

/** The size of a state's image as the set draws it: its own image in either quality, else the
    normal state's; empty when there is none. */
juce::Rectangle<int> StateImageSize (const SkinImageSet& images, int state);

/** The end point's x for a time within [timeMin, timeMax], placed in [x, x + share - 1]. */
float TimeToX (double time, double timeMin, double timeMax, double storedSkew, float x, int share);

/** The end point's y for a level: skewed it runs from yMax (level min) up to top, unskewed from
    top + availableHeight (level min) up to top. */
float LevelToY (double level, double levelMin, double levelMax, double storedSkew, float top, float yMax,
                float availableHeight);

/** The time a dragged x gives within the x limits [xMin, xMax]. */
double XToTime (float gx, float xMin, float xMax, double storedSkew, double timeMin, double timeMax);

/** The level a dragged y gives within the y limits [yMin, yMax]. */
double YToLevel (float gy, float yMin, float yMax, double storedSkew, double levelMin, double levelMax);
}
