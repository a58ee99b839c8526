// The engine's curve operations. Each finds the curve by id (another kind of control counts as no
// curve) and holds it for the call. Setters called from another thread are carried to the message
// thread; the queries read the curve where they are called and belong to the message thread, as
// the curve's drawing does.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxCurveControl.h"

using ControlOperations::ChangeControlOfKind;
using ControlOperations::UseControlOfKind;

// Nothing is set up here; range, points and colours keep the curve's own starting values until the
// setters below are called.
int KxHost::CreateCurve (KxModuleControl* mc)
{
    return ControlOperations::CreateControl<KxCurveControl> (core, mc, "CreateCurve", [] (KxCurveControl&) {});
}

// The two ends go to the curve in the order given; they are neither sorted nor compared here.
void KxHost::SetCurveRange (int id, float a, float b)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetRange (a, b); });
}

void KxHost::SetCurveStartValue (int id, float value)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetStartValue (value); });
}

void KxHost::SetCurveEndValue (int id, float value)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetEndValue (value); });
}

void KxHost::SetCurveControlPoint1 (int id, float x, float y)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetControlPoint1 (x, y); });
}

void KxHost::SetCurveControlPoint2 (int id, float x, float y)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetControlPoint2 (x, y); });
}

void KxHost::SetCurveLineThickness (int id, float thickness)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetLineThickness (thickness); });
}

void KxHost::SetCurveBorderThickness (int id, float thickness)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetBorderThickness (thickness); });
}

void KxHost::SetCurveRoundedCorners (int id, bool on)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetRoundedCorners (on); });
}

void KxHost::SetCurveEditable (int id, bool on)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetEditable (on); });
}

void KxHost::SetCurveHorizontal (int id, bool on)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetHorizontal (on); });
}

// This and the three colour setters after it take a packed colour and a state index, and pass the
// index on without a range check.
void KxHost::SetCurveBackgroundColour (int id, juce::uint32 argb, int stateIndex)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetBackgroundColour (argb, stateIndex); });
}

void KxHost::SetCurveLineColour (int id, juce::uint32 argb, int stateIndex)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetLineColour (argb, stateIndex); });
}

void KxHost::SetCurveBorderColour (int id, juce::uint32 argb, int stateIndex)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetBorderColour (argb, stateIndex); });
}

void KxHost::SetCurveGuideColour (int id, juce::uint32 argb, int stateIndex)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetGuideColour (argb, stateIndex); });
}

// Takes an int, not a bool, and hands it on unchanged, as SetCurveLinkMode does with its mode.
// GetCurveSinglePoint reports an int as well.
void KxHost::SetCurveSinglePoint (int id, int singlePoint)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetSinglePoint (singlePoint); });
}

void KxHost::SetCurveLinkMode (int id, int linkMode)
{
    ChangeControlOfKind<KxCurveControl> (core, id, [=] (KxCurveControl& curve) { curve.SetLinkMode (linkMode); });
}

// Differs from IsCurveEditable2 only when the id names no curve: this one then answers false. For
// an existing curve both return the same flag.
bool KxHost::IsCurveEditable (int id)
{
    auto curve = UseControlOfKind<KxCurveControl> (core, id);
    return curve ? curve->IsEditable() : false;
}

// Answers true when there is no curve, so a caller cannot take true as proof that the curve
// exists. Merging it with IsCurveEditable would change the answer for one group of callers.
bool KxHost::IsCurveEditable2 (int id)
{
    auto curve = UseControlOfKind<KxCurveControl> (core, id);
    return curve ? curve->IsEditable() : true;
}

int KxHost::GetCurveLinkMode (int id)
{
    auto curve = UseControlOfKind<KxCurveControl> (core, id);
    return curve ? curve->GetLinkMode() : 0;
}

// A missing curve reports 1 here, whereas GetCurveLinkMode falls back to 0.
int KxHost::GetCurveSinglePoint (int id)
{
    auto curve = UseControlOfKind<KxCurveControl> (core, id);
    return curve ? curve->GetSinglePoint() : 1;
}

// Either pointer may be null if the caller does not want that point. Without a curve neither
// output is written, so the caller should give them values beforehand.
void KxHost::GetCurveControlPointPositions (int id, juce::Point<float>* outPoint1, juce::Point<float>* outPoint2)
{
    auto curve = UseControlOfKind<KxCurveControl> (core, id);

    if (! curve)
        return;

    const auto [first, second] = curve->GetControlPointPositions();

    if (outPoint1 != nullptr)
        *outPoint1 = first;

    // In single-point mode the second output is left as the caller had it, even though the curve
    // returned a value for it.
    if (outPoint2 != nullptr && ! curve->IsSinglePoint())
        *outPoint2 = second;
}

// Follows the same rule for null pointers and for a missing curve as
// GetCurveControlPointPositions, but no mode holds back the second output.
void KxHost::GetCurveEndPointPositions (int id, juce::Point<float>* outStart, juce::Point<float>* outEnd)
{
    auto curve = UseControlOfKind<KxCurveControl> (core, id);

    if (! curve)
        return;

    const auto [start, end] = curve->GetEndPointPositions();

    if (outStart != nullptr)
        *outStart = start;

    if (outEnd != nullptr)
        *outEnd = end;
}

// Gives the control points as fractions, where GetCurveControlPointPositions gives positions. Here
// all four values are offered whatever the mode, so the second point is written for a single-point
// curve too.
void KxHost::GetCurveControlPoints (int id, float* outX1, float* outY1, float* outX2, float* outY2)
{
    auto curve = UseControlOfKind<KxCurveControl> (core, id);

    if (! curve)
        return;

    const auto f = curve->GetControlPointFractions();

    // Pairs each output pointer with its value, so one null test serves all four and a caller may
    // ask for outY1 alone. Spelling out std::pair in the first entry fixes the element type that
    // the other braces are converted to.
    for (auto [out, value] : { std::pair { outX1, f.x1 }, { outY1, f.y1 }, { outX2, f.x2 }, { outY2, f.y2 } })
        if (out != nullptr)
            *out = value;
}

// A missing curve gives the point 0, 0, which cannot be told from a curve that really passes
// through there. The parameter t is not limited here.
juce::Point<float> KxHost::GetCurvePointAt (int id, float t)
{
    auto curve = UseControlOfKind<KxCurveControl> (core, id);
    return curve ? curve->GetPointAt (t) : juce::Point<float>();
}

// Gives the same result as GetCurvePointAt, including 0, 0 for a missing curve. The qualified name
// calls this class's version directly, even if the method is virtual and overridden.
juce::Point<float> KxHost::GetCurvePointAt2 (int id, float t)
{
    return KxHost::GetCurvePointAt (id, t);
}
