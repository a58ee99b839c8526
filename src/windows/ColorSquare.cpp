/*
 * Draws a colour swatch, square or round, and moves its value to a palette popup and back. A mouse
 * release copies the colour and the random flag into the palette and shows it; the palette's
 * change message copies them back, repaints and is passed on to the swatch's own listeners. The
 * round class replaces the painting and inherits that exchange, reading the shared state through
 * the base's getters.
 */
#include "ColorSquare.h"

#include "PopupInEditor.h"

namespace
{
constexpr int checkerSize = 5;

// A disc of coloured segments, 17 x 17; the set keys drawings by address, so it stays static.
const char randomIconSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="17" height="17" viewBox="0 0 17 17">)"
    R"(<path fill="#ec222b" d="M8.5 8.5L8.5 0A8.5 8.5 0 0 1 14.51 2.49Z"/>)"
    R"(<path fill="#f79721" d="M8.5 8.5L14.51 2.49A8.5 8.5 0 0 1 17 8.5Z"/>)"
    R"(<path fill="#f0eb26" d="M8.5 8.5L17 8.5A8.5 8.5 0 0 1 14.51 14.51Z"/>)"
    R"(<path fill="#3bb54a" d="M8.5 8.5L14.51 14.51A8.5 8.5 0 0 1 8.5 17Z"/>)"
    R"(<path fill="#26b6e9" d="M8.5 8.5L8.5 17A8.5 8.5 0 0 1 2.49 14.51Z"/>)"
    R"(<path fill="#0d56a6" d="M8.5 8.5L2.49 14.51A8.5 8.5 0 0 1 0 8.5Z"/>)"
    R"(<path fill="#642e8f" d="M8.5 8.5L0 8.5A8.5 8.5 0 0 1 2.49 2.49Z"/>)"
    R"(<path fill="#eb098e" d="M8.5 8.5L2.49 2.49A8.5 8.5 0 0 1 8.5 0Z"/></svg>)";
}

//==============================================================================
ColorSquare::ColorSquare (juce::Colour c, juce::Colour hoverOutline) : colour (c), hoverOutlineColour (hoverOutline)
{
    picker.addChangeListener (this);
}

ColorSquare::~ColorSquare()
{
    picker.removeChangeListener (this);
}

void ColorSquare::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;

    if (outlineThickness > 0)
        repaint();
}

void ColorSquare::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;

    if (outlineThickness > 0)
        repaint();
}

void ColorSquare::mouseUp (const juce::MouseEvent&)
{
    // Loaded at each click, because SetColour and SetRandom change the swatch without telling the
    // palette.
    picker.SetColour (colour);
    picker.SetRandom (random);
    ShowPopupInEditor (picker, *this, { 0, getHeight() });
}

void ColorSquare::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &picker)
    {
        colour = picker.GetColour();
        random = picker.IsRandom();
    }

    // sendChangeMessage is asynchronous, so listeners run later and already find the values stored
    // above.
    repaint();
    sendChangeMessage();
}

void ColorSquare::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();

    if (random)
    {
        g.fillAll (juce::Colour (0xffffffff));
        g.setColour (juce::Colour (0xff000000));

        // Black cells go on a white ground, and the first column shifts by one cell from row to
        // row: at y 0 the row starts at x 5, at y 5 it starts at x 0. Cells that reach past the
        // right or bottom edge are clipped.
        for (int y = 0; y < bounds.getHeight(); y += checkerSize)
            for (int x = ((y / checkerSize + 1) % 2) * checkerSize; x < bounds.getWidth(); x += 2 * checkerSize)
                g.fillRect (x, y, checkerSize, checkerSize);
    }
    else
    {
        g.fillAll (colour);
    }

    if (outlineThickness > 0)
    {
        g.setColour (CurrentOutlineColour());
        g.drawRect (bounds, outlineThickness);
    }
}

//==============================================================================
ColorCircle::ColorCircle() : ColorSquare (juce::Colour (0xffff0000), juce::Colour (0xffffffff))
{
    // The size leaves out the terminating zero of the literal.
    icon.LoadSvg (SkinImageSet::normal, randomIconSvg, (int) sizeof (randomIconSvg) - 1, 1.0f, juce::Uuid::null());
}

void ColorCircle::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto ellipse = bounds.toFloat();

    if (IsRandom())
    {
        icon.Draw (g, SkinImageSet::normal, false, 0.0f, &bounds, nullptr, 1.0f, 1.0f);
    }
    else
    {
        g.setColour (GetColour());
        g.fillEllipse (ellipse);
    }

    if (GetOutlineThickness() > 0)
    {
        g.setColour (CurrentOutlineColour());
        g.drawEllipse (ellipse, (float) GetOutlineThickness());
    }
}
