#pragma once

#include "KxShape.h"

/** A filled ellipse with an optional outline that stays inside the bounds. A thickness of 0 or
    less counts as none. Message thread only. */
class KxEllipse : public KxShape
{
public:
    explicit KxEllipse (KxCore* core) : KxShape (core) {}

    void SetFillColour (juce::Colour colour);
    void SetOutlineColour (juce::Colour colour);
    void SetOutlineThickness (int thickness);

    virtual juce::Colour GetFillColour() const { return fillColour; }
    virtual juce::Colour GetOutlineColour() const { return outlineColour; }
    virtual int GetOutlineThickness() const { return outlineThickness; }

    void paint (juce::Graphics& g) override;

private:
    juce::Colour fillColour { 0xffa5a5a5 };
    juce::Colour outlineColour { 0xff232323 };
    int outlineThickness = 0;

    JUCE_DECLARE_NON_COPYABLE (KxEllipse)
};
