#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The cable-colour palette: 5 rows of 19 swatches and a "Random" button below them. A press on
    a swatch picks its colour, the button asks for random colours, and any press anywhere closes
    the palette (it removes itself from its parent) and sends a change message; listeners then
    read GetColour and IsRandom.

    Shown with ShowPopupInEditor, the palette sees every press in the process as a global mouse
    listener until it closes. Message thread only. */
class ColorPicker : public juce::ImageComponent,
                    public juce::ChangeBroadcaster,
                    public juce::Button::Listener
{
public:
    ColorPicker();
    ~ColorPicker() override;

    juce::Colour GetColour() const noexcept { return colour; }
    bool IsRandom() const noexcept { return random; }
    /** Sets what the palette holds before it opens; sends nothing. */
    void SetColour (juce::Colour newColour) noexcept { colour = newColour; }
    void SetRandom (bool shouldBeRandom) noexcept { random = shouldBeRandom; }

    /** Open while it has a parent. */
    bool IsOpen() const noexcept { return getParentComponent() != nullptr; }

    juce::DrawableButton& GetRandomButton() noexcept { return randomButton; }

    /** The palette image (351 x 125), shared through the image cache. */
    static juce::Image GetPaletteImage();

    /** The palette's swatch grid. */
    static constexpr int columns = 19, rows = 5;

    void mouseDown (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;

private:
    void Close();

    juce::Image palette;
    juce::Colour colour { 0xffffa500 };
    bool random = false;
    juce::DrawableButton randomButton { "Random", juce::DrawableButton::ImageStretched };

    JUCE_DECLARE_NON_COPYABLE (ColorPicker)
};

/** The palette as a custom item of a juce::PopupMenu, cut to its swatches (the "Random" strip
    stays hidden). The item triggers itself, so a press on a swatch followed by the release
    returns the item's id; the caller then reads the picker. */
class PopupColorPicker : public juce::PopupMenu::CustomComponent
{
public:
    PopupColorPicker();

    ColorPicker& GetPicker() noexcept { return picker; }

    void getIdealSize (int& idealWidth, int& idealHeight) override;

    static constexpr int visibleHeight = 100;

private:
    ColorPicker picker;

    JUCE_DECLARE_NON_COPYABLE (PopupColorPicker)
};
