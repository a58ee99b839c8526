#pragma once

#include "KxShape.h"

/** A filled rectangle with an optional outline and rounded corners. A thickness or corner size
    of 0 or less counts as none. Message thread only. */
class KxRectangle : public KxShape
{
public:
    explicit KxRectangle (KxCore* core) : KxShape (core) {}

    void SetFillColour (juce::Colour colour);
    void SetOutlineColour (juce::Colour colour);
    void SetOutlineThickness (int thickness);
    void SetCornerSize (int size);

    virtual juce::Colour GetFillColour() const { return fillColour; }
    virtual juce::Colour GetOutlineColour() const { return outlineColour; }
    virtual int GetOutlineThickness() const { return outlineThickness; }
    virtual int GetCornerSize() const { return cornerSize; }

    void paint (juce::Graphics& g) override;

private:
    juce::Colour fillColour { 0xff000000 };
    juce::Colour outlineColour { 0xff000000 };
    int outlineThickness = 0;
    int cornerSize = 0;

    JUCE_DECLARE_NON_COPYABLE (KxRectangle)
};
