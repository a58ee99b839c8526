// The engine's shape operations: rectangles, ellipses and lines.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxEllipse.h"
#include "KxLine.h"
#include "KxRectangle.h"

using ControlOperations::ChangeControlOfKind;

int KxHost::CreateEllipse (KxModuleControl* mc)
{
    // The set-up step is empty, so a new ellipse keeps what its constructor gave it until the
    // engine calls the setters below with the returned id.
    return ControlOperations::CreateControl<KxEllipse> (core, mc, "CreateEllipse", [] (KxEllipse&) {});
}

void KxHost::SetEllipseFillColour (int id, int r, int g, int b, int a)
{
    // The lambda captures the four channels by value, so the change carries its own copies and
    // still holds good if it runs on the message thread after this call has returned.
    ChangeControlOfKind<KxEllipse> (core, id, [=] (KxEllipse& e) { e.SetFillColour (ColourFromParts (r, g, b, a)); });
}

void KxHost::SetEllipseOutlineColour (int id, int r, int g, int b, int a)
{
    ChangeControlOfKind<KxEllipse> (core, id, [=] (KxEllipse& e) { e.SetOutlineColour (ColourFromParts (r, g, b, a)); });
}

void KxHost::SetEllipseOutlineThickness (int id, int thickness)
{
    // The thickness is a whole number here and for rectangles, while SetLineThickness takes a
    // float.
    ChangeControlOfKind<KxEllipse> (core, id, [=] (KxEllipse& e) { e.SetOutlineThickness (thickness); });
}

//==============================================================================
int KxHost::CreateLine (KxModuleControl* mc)
{
    return ControlOperations::CreateControl<KxLine> (core, mc, "CreateLine", [] (KxLine&) {});
}

void KxHost::SetLineColour (int id, int r, int g, int b, int a)
{
    // The lookup asks for a KxLine, so the id of an ellipse or a rectangle changes nothing here.
    ChangeControlOfKind<KxLine> (core, id, [=] (KxLine& l) { l.SetColour (ColourFromParts (r, g, b, a)); });
}

void KxHost::SetLineThickness (int id, float thickness)
{
    ChangeControlOfKind<KxLine> (core, id, [=] (KxLine& l) { l.SetThickness (thickness); });
}

void KxHost::SetLineStart (int id, int x, int y)
{
    ChangeControlOfKind<KxLine> (core, id, [=] (KxLine& l) { l.SetStart (x, y); });
}

void KxHost::SetLineEnd (int id, int x, int y)
{
    ChangeControlOfKind<KxLine> (core, id, [=] (KxLine& l) { l.SetEnd (x, y); });
}

// Both ends go over in one change. Moving a line from (0,0)-(10,0) to (0,50)-(10,50) with
// SetLineStart and then SetLineEnd passes through (0,50)-(10,0), which a repaint between the two
// calls could show.
void KxHost::SetLinePoints (int id, int x1, int y1, int x2, int y2)
{
    ChangeControlOfKind<KxLine> (core, id, [=] (KxLine& l) { l.SetPoints (x1, y1, x2, y2); });
}

void KxHost::SetLineArrow (int id, bool on)
{
    // Only the flag is passed on; the arrowhead's width and length have operations of their own
    // and are not given here.
    ChangeControlOfKind<KxLine> (core, id, [=] (KxLine& l) { l.SetArrow (on); });
}

void KxHost::SetLineArrowheadWidth (int id, float width)
{
    ChangeControlOfKind<KxLine> (core, id, [=] (KxLine& l) { l.SetArrowheadWidth (width); });
}

void KxHost::SetLineArrowheadLength (int id, float length)
{
    ChangeControlOfKind<KxLine> (core, id, [=] (KxLine& l) { l.SetArrowheadLength (length); });
}

//==============================================================================
int KxHost::CreateRectangle (KxModuleControl* mc)
{
    return ControlOperations::CreateControl<KxRectangle> (core, mc, "CreateRectangle", [] (KxRectangle&) {});
}

void KxHost::SetRectangleFillColour (int id, int r, int g, int b, int a)
{
    // The channels are turned into a colour inside the lambda, at the time the change is applied,
    // from the values captured at the call.
    ChangeControlOfKind<KxRectangle> (core, id, [=] (KxRectangle& rect) { rect.SetFillColour (ColourFromParts (r, g, b, a)); });
}

void KxHost::SetRectangleOutlineColour (int id, int r, int g, int b, int a)
{
    ChangeControlOfKind<KxRectangle> (core, id, [=] (KxRectangle& rect) { rect.SetOutlineColour (ColourFromParts (r, g, b, a)); });
}

void KxHost::SetRectangleOutlineThickness (int id, int thickness)
{
    ChangeControlOfKind<KxRectangle> (core, id, [=] (KxRectangle& rect) { rect.SetOutlineThickness (thickness); });
}

void KxHost::SetRectangleCornerSize (int id, int size)
{
    ChangeControlOfKind<KxRectangle> (core, id, [=] (KxRectangle& rect) { rect.SetCornerSize (size); });
}
