#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain colour swatch, optionally outlined. */
class ColorComponent : public juce::Component
{
public:
    ColorComponent() = default;

    /** Stores the fill colour (ARGB) and repaints the whole swatch. */
    void SetColour (juce::uint32 argb);
    juce::Colour GetColour() const noexcept { return fillColour; }

    void paint (juce::Graphics& g) override;

    juce::Colour outlineColour;
    bool bOutline = false;
    int outlineThickness = 1;

private:
    juce::Colour fillColour { 0x00000000 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ColorComponent)
    JUCE_DECLARE_NON_COPYABLE (ColorComponent)
};
