#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ColorPicker.h"
#include "gui/SkinImageSet.h"

/** A swatch that shows a colour (or, with the random flag, a checkerboard) and opens its palette
    just below itself when clicked. When the palette closes the swatch takes its choice, repaints
    and sends a change message; listeners then read GetColour and IsRandom. The swatch keeps one
    palette for its whole life. Message thread only. */
class ColorSquare : public juce::Component,
                    public juce::ChangeListener,
                    public juce::ChangeBroadcaster
{
public:
    ColorSquare (juce::Colour colour, juce::Colour hoverOutlineColour);
    ~ColorSquare() override;

    juce::Colour GetColour() const noexcept { return colour; }
    bool IsRandom() const noexcept { return random; }
    /** Set the value shown; neither repaints nor sends a message. */
    void SetColour (juce::Colour newColour) noexcept { colour = newColour; }
    void SetRandom (bool shouldBeRandom) noexcept { random = shouldBeRandom; }

    juce::Colour GetOutlineColour() const noexcept { return outlineColour; }
    void SetOutlineColour (juce::Colour newColour) noexcept { outlineColour = newColour; }
    juce::Colour GetHoverOutlineColour() const noexcept { return hoverOutlineColour; }
    void SetHoverOutlineColour (juce::Colour newColour) noexcept { hoverOutlineColour = newColour; }
    /** Pixels; 0 draws no outline and stops repaints on mouse enter and exit. */
    int GetOutlineThickness() const noexcept { return outlineThickness; }
    void SetOutlineThickness (int thickness) noexcept { outlineThickness = thickness; }
    bool IsMouseOverSwatch() const noexcept { return mouseOver; }

    /** The palette this swatch opens; open while it has a parent. */
    ColorPicker& GetPicker() noexcept { return picker; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

protected:
    /** The outline colour for the current mouse-over state. */
    juce::Colour CurrentOutlineColour() const noexcept { return mouseOver ? hoverOutlineColour : outlineColour; }

private:
    juce::Colour colour;
    bool random = false;
    juce::Colour hoverOutlineColour;
    bool mouseOver = false;
    juce::Colour outlineColour { 0xff000000 };
    int outlineThickness = 2;
    ColorPicker picker;

    JUCE_DECLARE_NON_COPYABLE (ColorSquare)
};

/** The round swatch: a red disc with a white hover outline, and the random-colours icon in place
    of the checkerboard. */
class ColorCircle : public ColorSquare
{
public:
    ColorCircle();

    void paint (juce::Graphics& g) override;

private:
    SkinImageSet icon { this, {} };
};
