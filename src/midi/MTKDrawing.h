#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KxKeyboard;

/** The typing-keyboard window's value bar: a black track with a purple bar from the left
    (unipolar) or from the centre (bipolar). Message thread. */
class YellowSlider : public juce::Slider
{
public:
    YellowSlider (const juce::String& componentName, bool isBipolar);

    void paint (juce::Graphics& g) override;

    const bool bipolar;
};

/** What the typing-keyboard window's viewport scrolls: a strip over the keyboard with the keys the
    computer keys play marked and the octave of every C written, then the keyboard itself (a
    child at the strip's height). Message thread. */
class SpecialMTKFrame : public juce::Component
{
public:
    SpecialMTKFrame (KxKeyboard& keyboard, const juce::Font& font);

    void paint (juce::Graphics& g) override;

private:
    KxKeyboard* keyboard;
    juce::Font font;
};

/** The window's scroll bar: a dark track, a purple thumb, buttons that take 2 pixels and draw
    nothing. */
class MTKScrollbarLF : public juce::LookAndFeel_V2
{
public:
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                              bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown) override;
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getScrollbarButtonSize (juce::ScrollBar&) override { return 2; }
};
