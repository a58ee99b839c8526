/*
 * Paints an ellipse filling the component's bounds, fill first and outline over it; each setter
 * stores its value and requests a repaint.
 */
#include "KxEllipse.h"

void KxEllipse::SetFillColour (juce::Colour colour)
{
    fillColour = colour;
    repaint();
}

void KxEllipse::SetOutlineColour (juce::Colour colour)
{
    outlineColour = colour;
    repaint();
}

void KxEllipse::SetOutlineThickness (int thickness)
{
    outlineThickness = thickness;
    repaint();
}

void KxEllipse::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();

    if (GetFillColour().getAlpha() != 0)
    {
        g.setColour (GetFillColour());
        g.fillEllipse (area);
    }

    const auto t = (float) GetOutlineThickness();

    if (GetOutlineColour().getAlpha() != 0 && t > 0.0f)
    {
        g.setColour (GetOutlineColour());
        // The stroke is centred on its path, so a thickness of 4 needs an inset of 2.
        g.drawEllipse (area.reduced (t * 0.5f), t);
    }
}
