/*
 * Turns two end points, a thickness and an optional arrowhead into component bounds and paints the
 * result. Setters that affect the bounds store their value and call UpdateBounds, which works out
 * margin, position and size in turn, copies the bounds to the engine's record and repaints. paint
 * relies on the margin and position left by the last UpdateBounds, so a new setter that affects
 * the bounds has to end there too.
 */
#include "KxLine.h"

#include <cmath>
#include <cstdlib>

#include "KxModule.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"

void KxLine::SetColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void KxLine::SetThickness (float newThickness)
{
    thickness = newThickness;
    UpdateBounds();
}

void KxLine::SetStart (int x, int y)
{
    startX = x;
    startY = y;
    UpdateBounds();

    if (auto* root = Root())
        root->repaint();
}

void KxLine::SetEnd (int x, int y)
{
    endX = x;
    endY = y;
    UpdateBounds();

    if (auto* root = Root())
        root->repaint();
}

void KxLine::SetPoints (int x1, int y1, int x2, int y2)
{
    // Has to run before the points change: CoveredAreaInRoot reads the current bounds, and the
    // place the line leaves must be redrawn.
    if (auto* root = Root())
        root->repaint (CoveredAreaInRoot());

    startX = x1;
    startY = y1;
    endX = x2;
    endY = y2;
    UpdateBounds();
}

void KxLine::SetArrow (bool on)
{
    arrow = on;
    UpdateBounds();
}

void KxLine::SetArrowheadWidth (float width)
{
    arrowheadWidth = width;
    UpdateBounds();
}

void KxLine::SetArrowheadLength (float length)
{
    arrowheadLength = length;
    repaint();
}

//==============================================================================
void KxLine::UpdateMargin()
{
    margin = juce::jmax (GetMinimumMargin(), GetThickness() * 0.5f);

    if (HasArrow())
        margin = juce::jmax (GetArrowheadWidth() * 0.5f, margin);
}

void KxLine::UpdatePosition()
{
    UpdateMargin();
    const auto x = (int) ((float) juce::jmin (GetStartX(), GetEndX()) - margin);
    const auto y = (int) ((float) juce::jmin (GetStartY(), GetEndY()) - margin);
    setTopLeftPosition (x, y);
}

// For a line from (10, 20) to (50, 20) with thickness 4 and no arrow the margin is 2, so the
// component sits at (8, 18) and measures 44 by 4. An arrowhead 12 wide raises the margin to 6,
// which gives (4, 14) and 52 by 12.
void KxLine::UpdateSize()
{
    UpdateMargin();
    const int extra = (int) (2.0f * margin);
    setSize (std::abs (GetEndX() - GetStartX()) + extra, std::abs (GetEndY() - GetStartY()) + extra);
}

void KxLine::UpdateBounds()
{
    UpdateMargin();
    UpdatePosition();
    UpdateSize();

    if (moduleControl != nullptr)
    {
        moduleControl->lineX = getX();
        moduleControl->lineY = getY();
        moduleControl->lineWidth = getWidth();
        moduleControl->lineHeight = getHeight();
    }

    // Needed even when the bounds come out the same, since JUCE then repaints nothing by itself:
    // swapping the two ends of an arrow changes only the picture.
    repaint();
}

juce::Component* KxLine::Root() const
{
    return FindGui (GetCore());
}

juce::Rectangle<int> KxLine::CoveredAreaInRoot() const
{
    auto* root = Root();

    if (root == nullptr)
        return {};

    // Lines usually sit in containers: the root repaints in its own coordinates.
    return root->getLocalArea (this, getLocalBounds()).expanded (1);
}

//==============================================================================
void KxLine::paint (juce::Graphics& g)
{
    const float t = GetThickness();

    if (t <= 0.0f || GetColour().getAlpha() == 0)
        return;

    g.setColour (GetColour());
    const float m = margin;
    const bool withHead = HasArrow() && GetArrowheadWidth() > 0.0f && GetArrowheadLength() > 0.0f;

    if (GetStartX() == GetEndX() && ! withHead)
    {
        g.fillRect (juce::Rectangle<float> (m - t * 0.5f, m, t, (float) std::abs (GetEndY() - GetStartY())));
        return;
    }

    if (GetStartY() == GetEndY() && ! withHead)
    {
        g.fillRect (juce::Rectangle<float> (m, m - t * 0.5f, (float) std::abs (GetEndX() - GetStartX()), t));
        return;
    }

    // The end points are in the parent's coordinates; subtracting the component's position makes
    // them local.
    const juce::Line<float> segment ((float) (GetStartX() - getX()), (float) (GetStartY() - getY()),
                                     (float) (GetEndX() - getX()), (float) (GetEndY() - getY()));

    if (withHead)
    {
        juce::Path path;
        path.addArrow (segment, t, GetArrowheadWidth(), GetArrowheadLength());
        g.fillPath (path);
    }
    else
    {
        g.drawLine (segment, t);
    }
}
