/*
 * Fills its clip area with one grey at a settable opacity.
 */
#include "SafeBackground.h"

void SafeBackground::SetDimAlpha (float newAlpha)
{
    alpha = newAlpha;
    repaint();
}

void SafeBackground::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff555555));
    // Must follow setColour, which would reset the opacity.
    g.setOpacity (alpha);
    g.fillRect (g.getClipBounds());
}
