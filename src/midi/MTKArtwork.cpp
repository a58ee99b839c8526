/*
 * Paints the window's button faces and panels in code instead of loading image files. Draw is the
 * entry point: it maps a Picture to one painter with a fixed size, direction and lit flag, and
 * passes the state on to those that use one. Nothing is kept between calls, so each call paints a
 * new image; code that repaints often should hold on to the result.
 */
#include "MTKArtwork.h"

#include "gui/FontSubstitution.h"

namespace MTKArtwork
{
namespace
{
const juce::Colour accent (0xff896aa8);
const juce::Colour dark (0xff282828);

// Any state other than 1 or 2 gives the normal fill, so an unexpected number still yields a usable
// picture.
juce::Colour StateFill (int state, juce::Colour normal)
{
    return state == 2 ? accent : state == 1 ? normal.brighter (0.35f) : normal;
}

/** A closed triangle pointing left (-1) or right (+1) inside the area. */
void FillArrow (juce::Graphics& g, juce::Rectangle<float> area, int direction)
{
    juce::Path p;

    if (direction < 0)
        p.addTriangle (area.getRight(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getCentreY());
    else
        p.addTriangle (area.getX(), area.getY(), area.getX(), area.getBottom(), area.getRight(), area.getCentreY());

    g.fillPath (p);
}

juce::Image TabButton (int w, int h, int direction, int state)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The 2-pixel outline is stroked centred on this edge; without the inset its outer half would
    // be clipped at the image border.
    const auto area = image.getBounds().toFloat().reduced (1.0f);
    g.setColour (StateFill (state, juce::Colour (0xff3c3c3c)));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colour (0xff5a5a5a));
    g.drawRoundedRectangle (area, 6.0f, 2.0f);
    g.setColour (state == 2 ? juce::Colours::white : juce::Colour (0xffc8c4c4));
    FillArrow (g, area.withSizeKeepingCentre (12.0f, 24.0f), direction);
    return image;
}

juce::Image TextButton (int w, int h, const juce::String& text, bool lit, int state)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat().reduced (1.0f);
    const auto base = lit ? accent.brighter (0.2f) : juce::Colour (0xff4a4a4a);
    // Pressing darkens the button's own base rather than using StateFill, so lit and unlit stay
    // distinct while held down.
    g.setColour (state == 2 ? base.darker (0.4f) : state == 1 ? base.brighter (0.3f) : base);
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (dark);
    g.drawRoundedRectangle (area, 8.0f, 2.0f);
    g.setColour (lit ? juce::Colours::white : juce::Colour (0xffe0dcdc));
    g.setFont (MakeFont (20.0f).boldened());
    // Kept on one line, squeezed to half width at most; SUSTAIN gets 86 x 26 of its 94 x 34
    // pixels.
    g.drawFittedText (text, image.getBounds().reduced (4), juce::Justification::centred, 1, 0.5f);
    return image;
}

juce::Image ArrowButton (int direction, bool octave, int state)
{
    juce::Image image (juce::Image::ARGB, 34, 74, true);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat().reduced (1.0f);
    g.setColour (StateFill (state, juce::Colour (0xff303030)));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (state == 2 ? juce::Colours::white : juce::Colour (0xfffedc19));

    // An octave moves by two arrows, a step by one.
    if (octave)
    {
        // Both layouts centre on (17, 37), the middle of the 34 x 74 image: the pair spans y 14 to
        // 60, the single arrow y 27 to 47. A new image size means new numbers here.
        FillArrow (g, { 7.0f, 14.0f, 20.0f, 20.0f }, direction);
        FillArrow (g, { 7.0f, 40.0f, 20.0f, 20.0f }, direction);
    }
    else
    {
        FillArrow (g, { 9.0f, 27.0f, 16.0f, 20.0f }, direction);
    }

    return image;
}

juce::Image ControlsPanel()
{
    juce::Image image (juce::Image::ARGB, 268, 230, true);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc9c6c6), 0.0f, 0.0f, juce::Colour (0xff9e9b9b), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area.reduced (2.0f), 10.0f);
    g.setColour (dark);
    g.drawRoundedRectangle (area.reduced (2.0f), 10.0f, 3.0f);

    // Grooves under the three sliders and the two buttons.
    g.setColour (juce::Colour (0x33000000));
    // These are picture pixels: at half size this groove lies at (7, 9) and measures 120 x 20.
    g.fillRoundedRectangle (14.0f, 18.0f, 240.0f, 40.0f, 6.0f);
    g.fillRoundedRectangle (14.0f, 88.0f, 112.0f, 40.0f, 6.0f);
    g.fillRoundedRectangle (134.0f, 88.0f, 112.0f, 40.0f, 6.0f);
    g.fillRoundedRectangle (12.0f, 166.0f, 102.0f, 42.0f, 6.0f);
    g.fillRoundedRectangle (152.0f, 166.0f, 102.0f, 42.0f, 6.0f);
    return image;
}

juce::Image ArrowPanel()
{
    // Left uncleared because the opaque gradient covers every pixel; a translucent colour there
    // would need the clear flag.
    juce::Image image (juce::Image::ARGB, 38, 170, false);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c1c1c), 0.0f, 0.0f, juce::Colour (0xff0a0a0a), 38.0f, 0.0f, false));
    g.fillAll();
    return image;
}
}

juce::Image Draw (Picture picture, int state)
{
    switch (picture)
    {
        case Picture::collapseButton: return TabButton (31, 169, -1, state);
        case Picture::expandButton:   return TabButton (30, 168, +1, state);
        case Picture::controlsPanel:  return ControlsPanel();
        case Picture::sustainOff:     return TextButton (94, 34, "SUSTAIN", false, state);
        case Picture::sustainOn:      return TextButton (94, 34, "SUSTAIN", true, state);
        case Picture::resetButton:    return TextButton (86, 34, "RESET", false, state);
        case Picture::arrowPanel:     return ArrowPanel();
        case Picture::octaveDown:     return ArrowButton (-1, true, state);
        case Picture::octaveUp:       return ArrowButton (+1, true, state);
        case Picture::stepDown:       return ArrowButton (-1, false, state);
        case Picture::stepUp:         return ArrowButton (+1, false, state);
    }

    // With no default case, a compiler can warn about a Picture that lacks a painter. A value
    // outside the enum ends here as a null image.
    return {};
}

juce::Font MakeFont (float height)
{
    return juce::Font (FontSubstitution::InstalledFamilyFor ("Arial"), height, juce::Font::plain);
}
}
