/*
 * Paints a rectangle from four stored settings, the fill first and the outline over it. The
 * setters store a value and ask for a repaint, while painting reads the settings back through
 * virtual getters, so a subclass that overrides a getter changes the drawing without touching the
 * fields.
 */
#include "KxRectangle.h"

void KxRectangle::SetFillColour (juce::Colour colour)
{
    fillColour = colour;
    repaint();
}

void KxRectangle::SetOutlineColour (juce::Colour colour)
{
    outlineColour = colour;
    repaint();
}

void KxRectangle::SetOutlineThickness (int thickness)
{
    outlineThickness = thickness;
    repaint();
}

void KxRectangle::SetCornerSize (int size)
{
    cornerSize = size;
    repaint();
}

void KxRectangle::paint (juce::Graphics& g)
{
    const auto corner = (float) GetCornerSize();
    const auto area = getLocalBounds();

    if (GetFillColour().getAlpha() != 0)
    {
        g.setColour (GetFillColour());

        if (corner > 0.0f)
            g.fillRoundedRectangle (area.toFloat(), corner);
        else
            g.fillRect (area);
    }

    // Without rounding the outline lies wholly inside the bounds: a thickness of 3 covers the
    // outer three pixels along each edge.
    const int thickness = GetOutlineThickness();

    if (GetOutlineColour().getAlpha() != 0 && thickness > 0)
    {
        g.setColour (GetOutlineColour());

        // Rounded, the stroke is centred on the edge and its outer half falls outside the bounds.
        if (corner > 0.0f)
            g.drawRoundedRectangle (area.toFloat(), corner, (float) thickness);
        else
            g.drawRect (area, thickness);
    }
}
