#pragma once

#include "KxShape.h"

/** A straight line between two end points given in the parent's coordinates, optionally with an
    arrowhead at the second one. The line owns its bounds: every change of geometry recomputes
    them from the end points and a margin, and writes them into the engine's record so that the
    engine knows where the line lies. Message thread only. */
class KxLine : public KxShape
{
public:
    explicit KxLine (KxCore* core) : KxShape (core) {}

    void SetColour (juce::Colour colour);
    void SetThickness (float thickness);
    void SetStart (int x, int y);
    void SetEnd (int x, int y);
    /** Both end points; the area the line covered is repainted in the editor first. */
    void SetPoints (int x1, int y1, int x2, int y2);
    void SetArrow (bool on);
    void SetArrowheadWidth (float width);
    /** Repaints only: the bounds do not depend on the length. */
    void SetArrowheadLength (float length);

    virtual juce::Colour GetColour() const { return colour; }
    virtual float GetThickness() const { return thickness; }
    virtual int GetStartX() const { return startX; }
    virtual int GetStartY() const { return startY; }
    virtual int GetEndX() const { return endX; }
    virtual int GetEndY() const { return endY; }
    virtual bool HasArrow() const { return arrow; }
    virtual float GetArrowheadWidth() const { return arrowheadWidth; }
    virtual float GetArrowheadLength() const { return arrowheadLength; }
    virtual float GetMinimumMargin() const { return 1.0f; }
    /** At least the minimum, half the thickness, and half the arrowhead's width with an arrow. */
    virtual void UpdateMargin();
    virtual void UpdateSize();
    virtual void UpdatePosition();
    /** Margin, position, size, the engine's record, repaint. */
    virtual void UpdateBounds();

    float GetMargin() const noexcept { return margin; }
    /** The area the line covers now, one pixel larger all round, in the editor root's
        coordinates (null without a root). */
    juce::Rectangle<int> CoveredAreaInRoot() const;

    void paint (juce::Graphics& g) override;

private:
    juce::Component* Root() const;

    juce::Colour colour { 0xffa5a5a5 };
    float thickness = 0.0f;
    int startX = 0, startY = 0, endX = 0, endY = 0;
    bool arrow = false;
    float arrowheadWidth = 0.0f, arrowheadLength = 0.0f;
    float margin = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (KxLine)
};
