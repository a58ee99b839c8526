// Rectangles, ellipses and lines: their geometry, the line's bounds record and what they draw.
#include <gtest/gtest.h>

#include "ControlFixture.h"
#include "controls/KxEllipse.h"
#include "controls/KxLine.h"
#include "controls/KxRectangle.h"

namespace KxShapesTests
{
using namespace ControlTest;

namespace
{
// A pixel that nothing was drawn on reads as none, because Render starts from a cleared canvas.
const juce::Colour red (0xffff0000), blue (0xff0000ff), none (0x00000000);

// Compares each channel, alpha included, and accepts a difference equal to the tolerance. The
// 8-bit channels are promoted to int before subtracting, so a negative difference does not wrap
// around.
bool Near (juce::Colour a, juce::Colour b, int tolerance = 8)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** What the component paints, into an image of its size plus margin on every side. */
juce::Image Render (juce::Component& c, int margin = 0)
{
    // The margin shifts the component's origin, so its pixel (x, y) is found at (x + margin, y +
    // margin) in the result.
    juce::Image canvas (juce::Image::ARGB, c.getWidth() + 2 * margin, c.getHeight() + 2 * margin, true);
    juce::Graphics g (canvas);
    g.setOrigin (margin, margin);
    // Calling paint directly skips the clipping to the component's bounds that a normal repaint
    // applies. Drawing that spills over the edge therefore shows up in the margin.
    c.paint (g);
    return canvas;
}

class Shapes : public ControlFixture
{
protected:
    // Sets no size, unlike the two makers below, because a line gets its bounds from its end
    // points.
    KxLine& MakeLine()
    {
        const int id = Host().CreateLine (&Record ("line"));
        return *Find<KxLine> (id);
    }

    KxRectangle& MakeRectangle (int w, int h)
    {
        const int id = Host().CreateRectangle (&Record ("rectangle"));
        Host().SetControlSize (id, w, h);
        return *Find<KxRectangle> (id);
    }

    KxEllipse& MakeEllipse (int w, int h)
    {
        const int id = Host().CreateEllipse (&Record ("ellipse"));
        Host().SetControlSize (id, w, h);
        return *Find<KxEllipse> (id);
    }

    // Reads the bounds from the engine's record, in the same order as Bounds reads them from the
    // component, so one expected array serves for both.
    static std::array<int, 4> RecordedBounds (const KxLine& line)
    {
        const auto& r = *line.moduleControl;
        return { r.lineX, r.lineY, r.lineWidth, r.lineHeight };
    }

    static std::array<int, 4> Bounds (const juce::Component& c)
    {
        return { c.getX(), c.getY(), c.getWidth(), c.getHeight() };
    }
};

TEST_F (Shapes, ANewShapeHasThePartsInitialLookAndTakesNoClicks)
{
    auto& line = MakeLine();
    auto& rectangle = MakeRectangle (10, 10);
    auto& ellipse = MakeEllipse (10, 10);

    EXPECT_EQ (line.GetThickness(), 0.0f);
    EXPECT_EQ (line.GetColour(), juce::Colour (0xffa5a5a5));
    EXPECT_EQ (rectangle.GetFillColour(), juce::Colour (0xff000000));
    EXPECT_EQ (ellipse.GetOutlineColour(), juce::Colour (0xff232323));

    // The casts give the three pointers one common type, which the braced list needs.
    for (juce::Component* c : { (juce::Component*) &line, (juce::Component*) &rectangle, (juce::Component*) &ellipse })
    {
        // Both start as true, so false can come only from the call.
        bool self = true, children = true;
        c->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
        EXPECT_EQ (dynamic_cast<KxComponent*> (c)->GetTypeName(), "");
    }
}

TEST_F (Shapes, LineBoundsFollowTheEndPointsAndTheMarginAndReachTheEnginesRecord)
{
    struct Case
    {
        int x1, y1, x2, y2;
        float thickness;
        bool arrow;
        float headWidth;
        std::array<int, 4> bounds;
        float margin;
    };

    // The margin is half the thickness, but at least 1, and surrounds the box of the two end
    // points. In the second row it is 1.5: the left edge 10 - 1.5 = 8.5 becomes 8, the top 18.5
    // becomes 18, and the width is 40 + 3 = 43. The fourth row runs backwards, and its bounds
    // still start at the smaller coordinates.
    const Case cases[] = {
        { 10, 20, 50, 20, 2.0f, false, 0.0f, { 9, 19, 42, 2 }, 1.0f },
        { 10, 20, 50, 20, 3.0f, false, 0.0f, { 8, 18, 43, 3 }, 1.5f },
        { 0, 0, 30, 40, 1.0f, false, 0.0f, { -1, -1, 32, 42 }, 1.0f },
        { 50, 60, 10, 20, 0.0f, false, 0.0f, { 9, 19, 42, 42 }, 1.0f },        // at least 1 whatever the thickness
        { 20, 10, 20, 60, 2.0f, true, 12.0f, { 14, 4, 12, 62 }, 6.0f },        // half the arrowhead's width
        { 20, 10, 20, 60, 2.0f, false, 12.0f, { 19, 9, 2, 52 }, 1.0f },        // the width counts only with an arrow
    };

    for (const auto& c : cases)
    {
        auto& line = MakeLine();
        const int id = line.GetControlId();
        Host().SetLineArrowheadWidth (id, c.headWidth);
        Host().SetLineArrow (id, c.arrow);
        Host().SetLineThickness (id, c.thickness);
        Host().SetLinePoints (id, c.x1, c.y1, c.x2, c.y2);

        // Adds the case's points and thickness to a failure message, since the same checks run for
        // every row.
        SCOPED_TRACE (testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2 << " t " << c.thickness);
        EXPECT_EQ (Bounds (line), c.bounds);
        EXPECT_EQ (RecordedBounds (line), c.bounds);
        EXPECT_EQ (line.GetMargin(), c.margin);

        // The arrowhead's length never moves the line.
        Host().SetLineArrowheadLength (id, 30.0f);
        EXPECT_EQ (Bounds (line), c.bounds);
    }
}

TEST_F (Shapes, SetLineStartAndEndMoveOneEndEach)
{
    auto& line = MakeLine();
    const int id = line.GetControlId();
    Host().SetLineThickness (id, 2.0f);
    Host().SetLineStart (id, 10, 20);
    Host().SetLineEnd (id, 50, 20);

    // The start set first must survive the call that sets the end: x 10 to 50 with a margin of 1
    // gives 9 and a width of 42.
    EXPECT_EQ (RecordedBounds (line), (std::array<int, 4> { 9, 19, 42, 2 }));
    Host().SetLineEnd (id, 50, 40);
    // Only the end moved, down by 20, so the top left corner stays and the height grows from 2 to
    // 22.
    EXPECT_EQ (RecordedBounds (line), (std::array<int, 4> { 9, 19, 42, 22 }));
}

TEST_F (Shapes, TheAreaRepaintedBeforeTheEndPointsMoveIsWhereTheLineIsInTheEditor)
{
    // In a container, the line's bounds are not the editor's coordinates.
    const int box = Host().CreateContainer (&Record ("box"));
    Host().SetControlPosition (box, 100, 40);
    Host().SetControlSize (box, 300, 300);
    auto& line = MakeLine();
    // From here on the line's position counts from the box's corner, so its place in the editor
    // includes the box's offset of (100, 40).
    Host().AddChildControl (box, line.GetControlId());
    Host().SetLineThickness (line.GetControlId(), 2.0f);
    Host().SetLinePoints (line.GetControlId(), 10, 20, 50, 20);

    auto& root = *core.guiManager;
    // Converting the panel's corner into the root's coordinates keeps the expected area right
    // wherever the panel sits.
    const auto panelOrigin = root.getLocalPoint (&Panel(), juce::Point<int>());
    // The bounds (9, 19, 42, 2) grow by one pixel on each side to (8, 18, 44, 4), and are then
    // moved by the panel's and the box's offsets.
    EXPECT_EQ (line.CoveredAreaInRoot(), juce::Rectangle<int> (9 - 1, 19 - 1, 42 + 2, 2 + 2) + panelOrigin + juce::Point<int> (100, 40));
}

TEST_F (Shapes, LinesDrawBarsStrokesAndArrows)
{
    // The steps below share this line, so each one starts with the colour, thickness and points
    // left by the one before.
    auto& line = MakeLine();
    const int id = line.GetControlId();
    Host().SetLineColour (id, 255, 0, 0, 255);
    Host().SetLinePoints (id, 10, 20, 50, 20);

    // Thickness 0 draws nothing.
    EXPECT_TRUE (Near (Render (line).getPixelAt (20, 0), none));

    // The margin becomes 1 and the bounds start at x 9, so the end point at 10 is drawn at 1. The
    // first and last of the 42 columns stay empty.
    Host().SetLineThickness (id, 2.0f);
    auto bar = Render (line);   // the bar (1, 0, 40, 2)
    EXPECT_TRUE (Near (bar.getPixelAt (0, 0), none));
    EXPECT_TRUE (Near (bar.getPixelAt (1, 0), red));
    EXPECT_TRUE (Near (bar.getPixelAt (40, 1), red));
    EXPECT_TRUE (Near (bar.getPixelAt (41, 1), none));

    // A transparent colour draws nothing.
    Host().SetLineColour (id, 255, 0, 0, 0x100);
    // Only the low 8 bits of the alpha count, and in 0x100 they are 0.
    EXPECT_TRUE (Near (Render (line).getPixelAt (20, 1), none));
    Host().SetLineColour (id, 255, 0, 0, 255);

    // A diagonal is stroked from (1, 1) to (31, 41).
    Host().SetLineThickness (id, 1.0f);
    Host().SetLinePoints (id, 0, 0, 30, 40);
    const auto diagonal = Render (line);
    // (16, 21) is the midpoint of the stroke. A thin slanted stroke covers its pixels partly, so
    // the check asks for some alpha and not for full red. The two points after it lie near the
    // corners that the line does not touch.
    EXPECT_GT (diagonal.getPixelAt (16, 21).getAlpha(), 100);
    EXPECT_EQ (diagonal.getPixelAt (30, 3).getAlpha(), 0);
    EXPECT_EQ (diagonal.getPixelAt (2, 38).getAlpha(), 0);

    // A vertical line with an arrowhead ends in a head 12 wide; without a length it is a bar.
    Host().SetLineThickness (id, 2.0f);
    Host().SetLinePoints (id, 20, 10, 20, 60);
    Host().SetLineArrow (id, true);
    Host().SetLineArrowheadWidth (id, 12.0f);
    Host().SetLineArrowheadLength (id, 10.0f);
    const auto arrow = Render (line);   // bounds (14, 4, 12, 62): the shaft at x 6, the tip at y 56
    EXPECT_TRUE (Near (arrow.getPixelAt (6, 20), red));
    // The head is 10 long and starts at y 46. At y 48, 8 pixels from the tip, it reaches 6 * 8 /
    // 10 = 4.8 to each side of the shaft, so x 2 is covered.
    EXPECT_TRUE (Near (arrow.getPixelAt (2, 48), red));     // the head's width near its base
    EXPECT_TRUE (Near (arrow.getPixelAt (2, 20), none));

    Host().SetLineArrowheadLength (id, 0.0f);
    const auto plain = Render (line);
    // The arrow is still switched on, so the margin stays at half the head's width although no
    // head is drawn.
    EXPECT_EQ (Bounds (line), (std::array<int, 4> { 14, 4, 12, 62 }));
    EXPECT_TRUE (Near (plain.getPixelAt (6, 48), red));     // the bar (5, 6, 2, 50)
    // This pixel was red as part of the head.
    EXPECT_TRUE (Near (plain.getPixelAt (2, 48), none));
}

TEST_F (Shapes, RectanglesFillAndOutlineInsideOrAcrossTheirEdge)
{
    auto& r = MakeRectangle (40, 30);
    const int id = r.GetControlId();
    Host().SetRectangleFillColour (id, 0, 0, 255, 255);
    Host().SetRectangleOutlineColour (id, 255, 0, 0, 255);
    Host().SetRectangleOutlineThickness (id, 4);

    auto square = Render (r);
    // With square corners the outline takes rows 0 to 3, and the fill begins at row 4.
    EXPECT_TRUE (Near (square.getPixelAt (20, 3), red));    // the whole 4 pixels inside
    EXPECT_TRUE (Near (square.getPixelAt (20, 4), blue));
    EXPECT_TRUE (Near (square.getPixelAt (0, 0), red));

    Host().SetRectangleCornerSize (id, 8);
    // With rounded corners the stroke of 4 is centred on the edge, 2 pixels inside and 2 outside.
    // The margin of 4 leaves room to see the outer half and shifts the coordinates below by 4.
    auto rounded = Render (r, 4);   // half the stroke lies outside the bounds
    EXPECT_TRUE (Near (rounded.getPixelAt (4 + 20, 4 + 1), red));
    EXPECT_TRUE (Near (rounded.getPixelAt (4 + 20, 4 + 2), blue));
    EXPECT_TRUE (Near (rounded.getPixelAt (4 + 20, 4 - 2), red));

    // A transparent fill leaves only the outline; thickness 0 or below draws no outline.
    Host().SetRectangleCornerSize (id, -3);
    Host().SetRectangleFillColour (id, 0, 0, 255, 0);
    auto outlineOnly = Render (r);
    EXPECT_TRUE (Near (outlineOnly.getPixelAt (20, 15), none));
    EXPECT_TRUE (Near (outlineOnly.getPixelAt (20, 1), red));

    // The fill must be opaque again, or a missing outline would leave an empty pixel instead of a
    // blue one.
    Host().SetRectangleFillColour (id, 0, 0, 255, 255);

    for (int thickness : { 0, -2 })
    {
        Host().SetRectangleOutlineThickness (id, thickness);
        // The corner pixel was red under the outline of 4. Solid blue here also shows that the
        // corner size of -3 gives square corners, since a rounded one would leave this pixel
        // empty.
        EXPECT_TRUE (Near (Render (r).getPixelAt (0, 0), blue));
    }
}

TEST_F (Shapes, AnEllipsesOutlineStaysInsideItsBounds)
{
    auto& e = MakeEllipse (40, 30);
    const int id = e.GetControlId();
    Host().SetEllipseFillColour (id, 0, 0, 255, 255);
    Host().SetEllipseOutlineColour (id, 255, 0, 0, 255);
    Host().SetEllipseOutlineThickness (id, 6);

    // As wide as the outline, so a stroke lying partly or fully outside the bounds would land on
    // the canvas and be found by the scan.
    const int margin = 6;
    const auto image = Render (e, margin);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (! juce::Rectangle<int> (margin, margin, 40, 30).contains (x, y))
            {
                // ASSERT ends the test at the first stray pixel, instead of reporting each one.
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
            }
        }

    EXPECT_TRUE (Near (image.getPixelAt (margin + 20, margin + 2), red));
    EXPECT_TRUE (Near (image.getPixelAt (margin + 20, margin + 15), blue));
    // This pixel is inside the bounds but outside the curve of the ellipse.
    EXPECT_TRUE (Near (image.getPixelAt (margin + 1, margin + 1), none));
}

TEST_F (Shapes, AShapeTakesClicksOnlyOnceTheEngineAsksAndThenTellsTheEngine)
{
    auto& r = MakeRectangle (40, 30);
    const int id = r.GetControlId();
    Host().SetControlPosition (id, 10, 10);
    auto& record = *static_cast<RecordingEngine::RecordingControl*> (r.moduleControl);

    // The rectangle covers (20, 20), but the lookup passes over it as long as it takes no clicks.
    EXPECT_NE (Panel().getComponentAt (20, 20), &r);

    Host().SetControlInterceptsMouse (id, true);
    EXPECT_EQ (Panel().getComponentAt (20, 20), &r);

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // The handlers are called directly, without the lookup that getComponentAt does, so these
    // counts test the forwarding to the engine alone.
    r.mouseDown (MouseAt (r, { 5, 6 }, left, { 5, 6 }));
    r.mouseMove (MouseAt (r, { 7, 8 }, {}, { 7, 8 }));
    EXPECT_EQ (record.journal.Count ("MouseDown"), 1u);
    EXPECT_EQ (record.journal.Count ("MouseMove"), 1u);

    // A disabled parent keeps moves from the engine.
    Panel().setEnabled (false);
    // The rectangle itself was not disabled. A JUCE component counts as disabled when its parent
    // is, and the count below must stay at 1.
    r.mouseMove (MouseAt (r, { 7, 8 }, {}, { 7, 8 }));
    Panel().setEnabled (true);
    EXPECT_EQ (record.journal.Count ("MouseMove"), 1u);
}

TEST_F (Shapes, OperationsOnAnIdOfAnotherKindOrOfNoControlChangeNothing)
{
    auto& r = MakeRectangle (40, 30);
    auto& line = MakeLine();

    // The first three calls use ids of existing controls of the wrong kind, and the fourth an id
    // that no control has.
    Host().SetLineThickness (r.GetControlId(), 5.0f);
    Host().SetEllipseFillColour (r.GetControlId(), 1, 2, 3, 4);
    Host().SetRectangleCornerSize (line.GetControlId(), 9);
    Host().SetRectangleCornerSize (999999, 9);

    // These are the rectangle's initial values, so a colour or corner size that got through would
    // show.
    EXPECT_EQ (r.GetFillColour(), juce::Colour (0xff000000));
    EXPECT_EQ (r.GetCornerSize(), 0);
    // The line was given no end points, so it still has no width.
    EXPECT_EQ (line.getWidth(), 0);
}
}
}
