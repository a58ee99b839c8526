/*
 * Fills the clip area with one stored colour, then draws any outline last so the fill cannot cover
 * it.
 */
#include "ColorComponent.h"

void ColorComponent::SetColour (juce::uint32 argb)
{
    fillColour = juce::Colour (argb);
    repaint();
}

void ColorComponent::paint (juce::Graphics& g)
{
    g.setColour (fillColour);
    g.fillRect (g.getClipBounds());

    if (bOutline)
    {
        g.setColour (outlineColour);
        g.drawRect (getLocalBounds(), outlineThickness);
    }
}
