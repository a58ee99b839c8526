#include "KxCurveControl.h"

#include <cmath>

#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"
#include "gui/DragHandCursor.h"
#include "gui/GuiManager.h"
#include "gui/GuiThread.h"
#include "gui/KxToolTip.h"

namespace
{
/** Truncation toward zero of a pixel position the engine's numbers may have made enormous. */
int TruncatedPixel (double v)
{
    if (! std::isfinite (v))
        return 0;

    return (int) juce::jlimit (-1.0e9, 1.0e9, std::trunc (v));
}

bool Finite (float a, float b = 0.0f) { return std::isfinite (a) && std::isfinite (b); }
}

KxCurveControl::KxCurveControl (KxCore* owner) : KxComponent (owner, this)
{
    setInterceptsMouseClicks (editable, true);
}

KxCurveControl::~KxCurveControl()
{
    RetireFromEngineThreads();
}

void KxCurveControl::UnloadAndDelete()
{
    UnloadSkin();
    Destroy (this);
}

//==============================================================================
void KxCurveControl::SetLevels (float start, float defaultCurve, float end)
{
    startValue = start;
    defaultCurveValue = defaultCurve;
    endValue = end;
    repaint();
}

void KxCurveControl::SetCurve (float v)
{
    StorePoints ({ v, v }, point2);
    repaint();
}

void KxCurveControl::SetStartValue (float value)
{
    startValue = value;
    repaint();
}

void KxCurveControl::SetEndValue (float value)
{
    endValue = value;
    repaint();
}

void KxCurveControl::SetControlPoint1 (float x, float y)
{
    StorePoints ({ x, y }, point2);
    repaint();
}

void KxCurveControl::SetControlPoint2 (float x, float y)
{
    StorePoints (point1, { x, y });
    repaint();
}

void KxCurveControl::SetRange (float a, float b)
{
    // The range stays ordered: ends that are not numbers are refused.
    if (! Finite (a, b))
        return;

    minimum = juce::jmin (a, b);
    maximum = juce::jmax (a, b);

    startValue = Clamp (startValue);
    endValue = Clamp (endValue);
    StorePoints ({ Clamp (point1.x), Clamp (point1.y) }, { Clamp (point2.x), Clamp (point2.y) });
}

void KxCurveControl::SetLineThickness (float thickness)
{
    lineThickness = thickness;
    repaint();
}

void KxCurveControl::SetBorderThickness (float thickness)
{
    borderThickness = thickness;
    repaint();
}

void KxCurveControl::SetRoundedCorners (bool on)
{
    roundedCorners = on;
    repaint();
}

void KxCurveControl::SetEditable (bool on)
{
    editable = on;
    ApplyInterceptsMouseClicks();
    setInterceptsMouseClicks (editable, true);
}

void KxCurveControl::SetHorizontal (bool on)
{
    horizontal = on;
    repaint();
}

void KxCurveControl::SetSinglePoint (int newSinglePoint)
{
    if (newSinglePoint == 0 || newSinglePoint == 1)
        singlePoint = newSinglePoint;
}

void KxCurveControl::SetLinkMode (int mode)
{
    if (mode >= 0 && mode <= 2)
        linkMode = mode;
}

void KxCurveControl::SetTableEntry (ColourTable& table, juce::uint32 argb, int stateIndex)
{
    if (stateIndex == 5)
        table.fill (argb);
    else if (stateIndex >= 0 && stateIndex < (int) table.size())
        table[(size_t) stateIndex] = argb;
}

juce::Colour KxCurveControl::TableEntry (const ColourTable& table, int state)
{
    return juce::Colour (table[(size_t) juce::jlimit (0, (int) table.size() - 1, state)]);
}

void KxCurveControl::SetBackgroundColour (juce::uint32 argb, int stateIndex) { SetTableEntry (backgroundColours, argb, stateIndex); }
void KxCurveControl::SetBorderColour (juce::uint32 argb, int stateIndex) { SetTableEntry (borderColours, argb, stateIndex); }
void KxCurveControl::SetLineColour (juce::uint32 argb, int stateIndex) { SetTableEntry (lineColours, argb, stateIndex); }
void KxCurveControl::SetGuideColour (juce::uint32 argb, int stateIndex) { SetTableEntry (guideColours, argb, stateIndex); }
juce::Colour KxCurveControl::GetBackgroundColour (int state) const { return TableEntry (backgroundColours, state); }
juce::Colour KxCurveControl::GetBorderColour (int state) const { return TableEntry (borderColours, state); }
juce::Colour KxCurveControl::GetLineColour (int state) const { return TableEntry (lineColours, state); }
juce::Colour KxCurveControl::GetGuideColour (int state) const { return TableEntry (guideColours, state); }

//==============================================================================
float KxCurveControl::Clamp (float v) const
{
    return juce::jlimit (minimum, maximum, v);
}

float KxCurveControl::Normalise (float v) const
{
    const float c = Clamp (v);
    return maximum > minimum ? (c - minimum) / (maximum - minimum) : c;
}

juce::Point<float> KxCurveControl::EffectivePoint1() const
{
    return { linkMode == 1 ? maximum - point1.y + minimum : point1.x,
             linkMode == 2 ? maximum - point1.x + minimum : point1.y };
}

KxCurveControl::Fractions KxCurveControl::GetControlPointFractions() const
{
    const auto e = EffectivePoint1();
    Fractions f { Normalise (e.x), Normalise (e.y), 0.0f, 0.0f };

    if (singlePoint == 0)
    {
        f.x2 = Normalise (point2.x);
        f.y2 = Normalise (point2.y);
    }
    else
    {
        f.x2 = Clamp (point2.x);
        f.y2 = Clamp (point2.y);
    }

    if (! horizontal)
    {
        const float mirror = maximum + minimum;
        f = { f.y1, mirror - f.x1, f.y2, mirror - f.x2 };
    }

    return f;
}

bool KxCurveControl::IsCentred (const Fractions& f) const
{
    return std::abs (f.x1 - 0.5) < centreTolerance && std::abs (f.y1 - 0.5) < centreTolerance;
}

juce::Rectangle<float> KxCurveControl::DrawingArea() const
{
    const float t = lineThickness;
    return { t, t, juce::jmax (0.0f, (float) getWidth() - 2.0f * t), juce::jmax (0.0f, (float) getHeight() - 2.0f * t) };
}

std::pair<juce::Point<float>, juce::Point<float>> KxCurveControl::GetEndPointPositions() const
{
    const auto area = DrawingArea();
    const float s = Normalise (startValue), e = Normalise (endValue);

    if (horizontal)
        return { { area.getX(), area.getY() + (1.0f - s) * area.getHeight() },
                 { area.getRight(), area.getY() + (1.0f - e) * area.getHeight() } };

    return { { area.getX() + area.getWidth() * s, area.getY() },
             { area.getX() + area.getWidth() * e, area.getBottom() } };
}

std::pair<juce::Point<float>, juce::Point<float>> KxCurveControl::GetControlPointPositions() const
{
    const auto area = DrawingArea();
    const auto e = EffectivePoint1();
    const juce::Point<float> first { area.getX() + area.getWidth() * Normalise (e.x),
                                     area.getY() + (1.0f - Normalise (e.y)) * area.getHeight() };

    const float x2 = Normalise (point2.x), y2 = Normalise (point2.y);
    const juce::Point<float> second { area.getX() + (horizontal ? 1.0f - x2 : x2) * area.getWidth(),
                                      area.getY() + (1.0f - y2) * area.getHeight() };
    return { first, second };
}

juce::Point<float> KxCurveControl::GetPointAt (float t) const
{
    t = juce::jlimit (0.0f, 1.0f, t);
    const float u = 1.0f - t;

    if (singlePoint != 0)
    {
        if (IsCentred (GetControlPointFractions()))
            return { t, startValue + (endValue - startValue) * t };

        const auto p = EffectivePoint1();
        return { 2.0f * u * t * p.x + t * t,
                 u * u * startValue + 2.0f * u * t * p.y + t * t * endValue };
    }

    return { 3.0f * u * u * t * point1.x + 3.0f * u * t * t * point2.x + t * t * t,
             u * u * u * startValue + 3.0f * u * u * t * point1.y + 3.0f * u * t * t * point2.y + t * t * t * endValue };
}

juce::Rectangle<int> KxCurveControl::GetHandleBounds (Target point) const
{
    const auto stored = point == Target::point2 ? point2 : point1;
    const float a = horizontal ? stored.x : stored.y;
    const float b = horizontal ? stored.y : maximum - stored.x + minimum;

    return { TruncatedPixel ((double) (getWidth() - handleSize) * a),
             TruncatedPixel ((double) (getHeight() - handleSize) * (1.0 - b)),
             handleSize, handleSize };
}

KxCurveControl::Target KxCurveControl::HitTestHandles (juce::Point<float> position) const
{
    const juce::Point<int> p (TruncatedPixel (position.x), TruncatedPixel (position.y));

    if (IsHandleMode() && GetHandleBounds (Target::point1).contains (p))
        return Target::point1;

    if (singlePoint == 0 && GetHandleBounds (Target::point2).contains (p))
        return Target::point2;

    return Target::none;
}

juce::MouseCursor KxCurveControl::GetCursorForTarget (Target target) const
{
    const auto type = GetCursorTypeForTarget (target);

    if (type != juce::MouseCursor::DraggingHandCursor)
        return type;

    if (! hasDragHandCursor)
    {
        dragHandCursor = MakeDragHandCursor();
        hasDragHandCursor = true;
    }

    return dragHandCursor;
}

juce::MouseCursor::StandardCursorType KxCurveControl::GetCursorTypeForTarget (Target target) const
{
    switch (target)
    {
        case Target::curve:
            if (linkMode == 2)
                return horizontal ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownResizeCursor;

            if (linkMode == 1)
                return horizontal ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::LeftRightResizeCursor;

            return juce::MouseCursor::DraggingHandCursor;

        case Target::point1:
        case Target::point2:
            return juce::MouseCursor::DraggingHandCursor;

        case Target::none:
            break;
    }

    return juce::MouseCursor::NormalCursor;
}

//==============================================================================
void KxCurveControl::paint (juce::Graphics& g)
{
    const int state = mouseState;
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool rounded = roundedCorners && cornerSize > 0.0f;

    g.setColour (GetBackgroundColour (state));

    if (rounded)
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);
    else
        g.fillAll();

    const auto [start, end] = GetEndPointPositions();

    if (start.getDistanceFrom (end) >= 0.1f)
    {
        const float dashes[] = { 5.0f, 5.0f };
        g.setColour (GetGuideColour (state));
        g.drawDashedLine ({ start, end }, dashes, 2, lineThickness, 0);
    }

    g.setColour (GetLineColour (state));
    const auto f = GetControlPointFractions();

    if (IsCentred (f))
    {
        g.drawLine ({ start, end }, lineThickness);
    }
    else
    {
        const auto area = DrawingArea();
        auto at = [&area] (float x, float y)
        {
            return juce::Point<float> (area.getX() + area.getWidth() * x, area.getY() + (1.0f - y) * area.getHeight());
        };

        juce::Path curve;
        curve.startNewSubPath (start);

        if (singlePoint != 0)
            curve.quadraticTo (at (f.x1, f.y1), end);
        else
            curve.cubicTo (at (f.x1, f.y1), at (f.x2, f.y2), end);

        g.strokePath (curve, juce::PathStrokeType (lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (borderThickness > 0.0f)
    {
        g.setColour (GetBorderColour (state));

        if (rounded)
            g.drawRoundedRectangle (0.0f, 0.0f, w, h, cornerSize, borderThickness);
        else
            g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), borderThickness);
    }

    if ((state == 1 || state == 2) && editable)
    {
        if (IsHandleMode())
        {
            g.setColour (juce::Colour (point1HandleColour));
            g.drawRect (GetHandleBounds (Target::point1), 1);
        }

        if (singlePoint == 0)
        {
            g.setColour (juce::Colour (point2HandleColour));
            g.drawRect (GetHandleBounds (Target::point2), 1);
        }
    }
}

//==============================================================================
void KxCurveControl::mouseEnter (const juce::MouseEvent& e)
{
    mouseState = 1;
    hoverTarget = Target::none;

    if (IsHandleMode() && editable)
        hoverTarget = HitTestHandles (e.position);

    repaint();
    setMouseCursor (GetCursorForTarget (Target::curve));
}

void KxCurveControl::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = linkMode == 0 ? HitTestHandles (e.position) : Target::curve;

    if (editable && singlePoint != 0 && linkMode != 0)
        setMouseCursor (GetCursorForTarget (Target::curve));

    if ((mouseState == 1 || mouseState == 2) && editable && IsHandleMode())
    {
        const bool changed = hoverTarget != hit;
        hoverTarget = hit;
        setMouseCursor (GetCursorForTarget (hit));

        if (changed)
            repaint();
    }

    ForwardMouseDrag (e);
}

void KxCurveControl::mouseExit (const juce::MouseEvent& e)
{
    mouseState = 0;
    repaint();
    ForwardMouseExit (e);
}

void KxCurveControl::mouseDown (const juce::MouseEvent& e)
{
    BeginParameterGesture();

    if (editable)
    {
        dragTarget = IsHandleMode() ? HitTestHandles (e.position) : Target::curve;
        dragStart = dragTarget == Target::point2 ? point2 : point1;
    }
    else
    {
        dragTarget = Target::none;
    }

    mouseState = 2;
    repaint();
    setMouseCursor (GetCursorForTarget (Target::curve));
    ForwardMouseDown (e);
}

void KxCurveControl::mouseDrag (const juce::MouseEvent& e)
{
    const float dx = std::round (e.position.x - e.mouseDownPosition.x) / dragPixelsPerUnit;
    const float dy = std::round (e.position.y - e.mouseDownPosition.y) / dragPixelsPerUnit;
    const float dv = horizontal ? -dy : dy;
    const auto before1 = point1, before2 = point2;
    auto p1 = point1, p2 = point2;

    switch (dragTarget)
    {
        case Target::point1:
        case Target::point2:
        {
            auto& point = dragTarget == Target::point2 ? p2 : p1;
            point = horizontal ? juce::Point<float> (Clamp (dragStart.x + dx), Clamp (dragStart.y + dv))
                               : juce::Point<float> (Clamp (dragStart.x + dv), Clamp (dragStart.y + dx));
            break;
        }

        case Target::curve:
            if (linkMode == 2)
            {
                p1.x = Clamp (dragStart.x + (horizontal ? dx : dv));
                p1.y = maximum - p1.x + minimum;
            }
            else if (linkMode == 1)
            {
                p1.y = Clamp (dragStart.y + (horizontal ? dv : dx));
                p1.x = maximum - p1.y + minimum;
            }
            break;

        case Target::none:
            break;
    }

    StorePoints (p1, p2);
    setMouseCursor (GetCursorForTarget (dragTarget));

    if (point1 != before1 || point2 != before2)
        sendChangeMessage();

    repaint();
    ForwardMouseDrag (e);
}

void KxCurveControl::mouseUp (const juce::MouseEvent& e)
{
    const bool wasDragging = mouseState == 2;
    mouseState = 1;
    repaint();

    if (wasDragging)
    {
        bool moved = false;

        if (dragTarget == Target::point1)
            moved = point1 != dragStart;
        else if (dragTarget == Target::point2)
            moved = point2 != dragStart;
        else if (dragTarget == Target::curve)
            moved = point1.x != dragStart.x;

        if (moved)
            sendChangeMessage();
    }

    EndParameterGesture();
    ForwardMouseUp (e);
}

void KxCurveControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click is the left button's: a second quick right-click only opens the menu again.
    if (IsPopupClick (e))
        return;

    auto* gui = GetCore() != nullptr ? GetCore()->guiManager.get() : nullptr;

    if (GetControlEditPrefs().doubleClickToEdit)
    {
        if (gui != nullptr)
            gui->EditControlValue (this);
    }
    else
    {
        StorePoints ({ defaultCurveValue, defaultCurveValue }, { defaultCurveValue, defaultCurveValue });

        if (gui != nullptr && KxPrefs::GetInstance()->bShowTooltipsWhenAdjustingAControl)
            gui->GetToolTipManager().ShowTooltip (this, false, false);
    }

    repaint();
    ForwardMouseDoubleClick (e);
}

//==============================================================================
double KxCurveControl::GetValue() const
{
    return linkMode == 2 ? point1.x : point1.y;
}

void KxCurveControl::SetValue (double value, bool repaintNow, bool, bool)
{
    if (! std::isfinite (value))
        return;

    // The coordinate GetValue reads, so that a value set in link mode 2 reads back.
    {
        const juce::SpinLock::ScopedLockType sl (pointsLock);
        (linkMode == 2 ? point1.x : point1.y) = (float) value;
    }

    if (repaintNow)
        repaint();
}

void KxCurveControl::SetNormalizedValue (double value, bool repaintNow, bool notifyModule, bool announce)
{
    SetValue (value, repaintNow, notifyModule, announce);
}

float* KxCurveControl::CoordinateNamed (const juce::String& propertyName)
{
    const auto name = GetName();

    if (propertyName == name + ".ctrl1.x") return &point1.x;
    if (propertyName == name + ".ctrl1.y") return &point1.y;
    if (propertyName == name + ".ctrl2.x") return &point2.x;
    if (propertyName == name + ".ctrl2.y") return &point2.y;
    return nullptr;
}

void KxCurveControl::SetDoublePropertyValue (double value, const juce::String& propertyName, bool repaintNow, bool)
{
    auto* coordinate = CoordinateNamed (propertyName);

    if (coordinate == nullptr || ! std::isfinite (value))
        return;

    {
        const juce::SpinLock::ScopedLockType sl (pointsLock);
        *coordinate = (float) value;
    }

    sendChangeMessage();

    if (repaintNow)
        repaint();
}

void KxCurveControl::StorePoints (juce::Point<float> first, juce::Point<float> second)
{
    const juce::SpinLock::ScopedLockType sl (pointsLock);
    point1 = first;
    point2 = second;
}

void KxCurveControl::SaveState (juce::ValueTree& tree)
{
    // A host saves from its own thread while the message thread may be loading a preset.
    juce::Point<float> first, second;

    {
        const juce::SpinLock::ScopedLockType sl (pointsLock);
        first = point1;
        second = point2;
    }

    const auto name = GetName();
    tree.setProperty (name + ".ctrl1.x", (double) first.x, nullptr);
    tree.setProperty (name + ".ctrl1.y", (double) first.y, nullptr);
    tree.setProperty (name + ".ctrl2.x", (double) second.x, nullptr);
    tree.setProperty (name + ".ctrl2.y", (double) second.y, nullptr);
}

void KxCurveControl::LoadState (const juce::ValueTree& tree)
{
    const auto name = GetName();
    const bool here = IsGuiThread();
    auto first = point1, second = point2;
    float* coordinates[] = { &first.x, &first.y, &second.x, &second.y };
    int index = 0;

    for (const auto* suffix : { ".ctrl1.x", ".ctrl1.y", ".ctrl2.x", ".ctrl2.y" })
    {
        auto* coordinate = coordinates[index++];
        const auto key = name + suffix;

        if (! tree.hasProperty (key))
            continue;

        const auto value = (double) tree.getProperty (key);

        if (! std::isfinite (value))
            juce::Logger::writeToLog ("Curve point '" + key + "' is not a number; the point keeps its place.");
        else if (here)
            *coordinate = (float) value;
        else
            SetDoublePropertyValueThreadSafe (value, key, true, true);
    }

    // All four at once, so that a save from a host thread never sees half a preset's curve.
    if (here)
    {
        StorePoints (first, second);
        repaint();
    }

    sendChangeMessage();
}
