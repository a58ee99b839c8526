/*
 * Creates labels, buttons, groups and sliders already set up and placed on a settings page. Each
 * function adds its control to the page as a visible child and returns the only owning pointer.
 * The caller must keep that pointer for as long as the control is to show, since deleting the
 * control also takes it off the page. Listeners are held by plain pointer, so they must outlive
 * the controls or be removed first.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The pieces the built-in settings pages are made of: captions, toggles and buttons named and
// placed as the page tables give them, each a visible child of the page.
namespace PrefPageParts
{
// ARGB: ff is full opacity, and 28 hex, 40 of 255, in red, green and blue makes a dark grey.
constexpr juce::uint32 pageColour = 0xff282828;

/** A 15-point caption, right-aligned unless given otherwise, not editable. */
inline std::unique_ptr<juce::Label> MakeCaption (juce::Component& page, const juce::String& name, const juce::String& text,
                                                 juce::Rectangle<int> bounds,
                                                 juce::Justification justification = juce::Justification::centredRight)
{
    auto label = std::make_unique<juce::Label> (name, juce::translate (text));
    label->setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    label->setBounds (bounds);
    page.addAndMakeVisible (*label);
    return label;
}

template <typename ButtonType>
std::unique_ptr<ButtonType> MakeButton (juce::Component& page, juce::Button::Listener& listener, const juce::String& name,
                                        const juce::String& text, juce::Rectangle<int> bounds, int radioGroup = 0)
{
    // A text equal to its name is shown as it stands; only a differing text is looked up for
    // translation.
    auto button = std::make_unique<ButtonType> (text == name ? text : juce::translate (text));
    // The JUCE button constructors use their argument as name as well as text, so without this the
    // name would change with the language.
    button->setName (name);
    button->setComponentID (name);

    // JUCE reads 0 as "in no group"; buttons sharing another id under one parent switch each other
    // off.
    if (radioGroup != 0)
        button->setRadioGroupId (radioGroup);

    button->addListener (&listener);
    button->setBounds (bounds);
    page.addAndMakeVisible (*button);
    return button;
}

inline std::unique_ptr<juce::GroupComponent> MakeGroup (juce::Component& page, const juce::String& name, const juce::String& title,
                                                        juce::Rectangle<int> bounds)
{
    auto group = std::make_unique<juce::GroupComponent> (name, juce::translate (title));
    group->setTextLabelPosition (juce::Justification::centredLeft);
    group->setBounds (bounds);
    page.addAndMakeVisible (*group);
    return group;
}

/** A linear slider with a read-only value box right of the track. */
inline std::unique_ptr<juce::Slider> MakeSlider (juce::Component& page, juce::Slider::Listener& listener, const juce::String& name,
                                                 juce::Rectangle<int> bounds, double minimum, double maximum, double step,
                                                 int boxWidth, juce::Colour thumb)
{
    auto slider = std::make_unique<juce::Slider> (name);
    slider->setSliderStyle (juce::Slider::LinearHorizontal);
    // Values snap to steps counted from the minimum: from -12 in steps of 0.5, 3.3 becomes 3.5.
    slider->setRange (minimum, maximum, step);
    slider->setTextBoxStyle (juce::Slider::TextBoxRight, true, boxWidth, 20);
    slider->setColour (juce::Slider::thumbColourId, thumb);
    slider->addListener (&listener);
    slider->setBounds (bounds);
    page.addAndMakeVisible (*slider);
    return slider;
}
}
