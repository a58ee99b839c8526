#pragma once

#include "ToolbarItems.h"

class KxCore;
class KxSlider;
class ColorCircle;

/** The small transparency slider that opens under item 17: a bar with a knob, range minimum to
    maximum in ten steps. A press outside it closes it (without a change message). Message thread. */
class PopupSlider : public juce::Component,
                    private juce::Slider::Listener,
                    public juce::ChangeBroadcaster
{
public:
    PopupSlider (KxCore* core, double minimum, double maximum);
    ~PopupSlider() override;

    double GetValue() const;
    /** Sets the value without a change message (the toolbar's refresh). */
    void SetValue (double value);
    /** Open while it has a parent that is showing. */
    bool IsOpen() const { return isShowing(); }
    KxSlider& GetSlider() noexcept { return *slider; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void Close();

    std::unique_ptr<KxSlider> slider;
};

/** Item 18, "Cable Color": a round swatch of the cable colour (or the random-colours icon) that
    opens the colour palette under the item. When the palette closes the item sends a change
    message and the toolbar applies colour and random flag to the cable manager. */
class CustomToolbarColorPicker : public MyBorderToolbarItem,
                                 public juce::ChangeListener,
                                 public juce::ChangeBroadcaster,
                                 private juce::Button::Listener
{
public:
    CustomToolbarColorPicker (int itemId, const juce::String& label);
    ~CustomToolbarColorPicker() override;

    juce::Colour GetColour() const;
    bool IsRandom() const;
    /** The toolbar's refresh: shows the cable manager's values and repaints, without a message. */
    void ShowCableColour (juce::Colour colour, bool random);
    ColorCircle& GetSwatch() noexcept { return *swatch; }
    /** Whether the swatch's palette is open. */
    bool IsPaletteOpen() const;

    void mouseDown (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>&) override;
    juce::String getTooltip() override { return getName(); }
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void buttonClicked (juce::Button*) override;

    SkinImageSet skin;
    std::unique_ptr<ColorCircle> swatch;
    bool pickerWasOpen = false;
};

/** Item 17, "Transparency": opens the transparency slider under the item. The click never reaches
    the toolbar; the slider's changes do, as change messages of the item, one per step while it is
    dragged. */
class CustomTransparencyButton : public CustomToolbarButton,
                                 public juce::ChangeListener
{
public:
    CustomTransparencyButton (KxCore* core, int itemId, const juce::String& label);
    ~CustomTransparencyButton() override;

    PopupSlider& GetPopup() noexcept { return popup; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::String getTooltip() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The level when no cable manager is reachable at construction: the stored default. */
    static constexpr double fallbackTransparency = 0.3;

private:
    PopupSlider popup;
    bool popupWasOpen = false;
};
