#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>

#include "gui/KxComponent.h"

/** A small curve editor: inside its rectangle a curve runs from a start value to an end value,
    bent through one control point (quadratic, single-point mode) or two (cubic, two-point mode),
    left to right with values upward (horizontal) or top to bottom with values rightward. The user
    drags the square handles, or, in single-point mode with link mode 1 or 2, anywhere on the
    control, which moves point 1 along the line x + y = minimum + maximum.

    Edits reach the engine only as forwarded mouse events (it reads the shape back through the
    host's getters); inside the framework they are announced as change messages. The four
    control-point coordinates are the control's preset state.

    Message thread only (the host operations carry setters from other threads there), except
    SaveState: a host saves from its own thread, so the points are written under a small lock
    that the save takes to copy them (the audio thread never touches it). */
class KxCurveControl : public juce::Component,
                       public KxComponent,
                       public juce::ChangeBroadcaster
{
public:
    enum class Target { none, curve, point1, point2 };

    explicit KxCurveControl (KxCore* core);
    ~KxCurveControl() override;

    //==============================================================================
    // Settings. Coordinates and values are stored as given (not clamped) unless said otherwise.

    /** Start value, default curve value (what a double-click reset writes) and end value; repaints. */
    void SetLevels (float start, float defaultCurve, float end);
    /** Point 1 at (v, v); repaints. */
    void SetCurve (float v);
    void SetStartValue (float value);
    void SetEndValue (float value);
    void SetControlPoint1 (float x, float y);
    void SetControlPoint2 (float x, float y);
    /** Minimum the smaller, maximum the larger; start, end and the four coordinates are clamped
        into the range. No repaint. */
    void SetRange (float a, float b);
    void SetLineThickness (float thickness);
    void SetBorderThickness (float thickness);
    void SetRoundedCorners (bool on);
    /** Also whether the control takes clicks (clicks always pass to children). */
    void SetEditable (bool on);
    void SetHorizontal (bool on);
    /** 1 single-point, 0 two-point; any other number is refused. No repaint. */
    void SetSinglePoint (int singlePoint);
    /** 0 free, 1 point 1's x follows its y, 2 point 1's y follows its x; any other number is
        refused. No repaint. */
    void SetLinkMode (int mode);

    /** Colour tables, one entry per mouse state: index 0..3 sets that entry, 5 sets all four,
        other indices are ignored. No repaint. */
    void SetBackgroundColour (juce::uint32 argb, int stateIndex);
    void SetBorderColour (juce::uint32 argb, int stateIndex);
    void SetLineColour (juce::uint32 argb, int stateIndex);
    void SetGuideColour (juce::uint32 argb, int stateIndex);

    bool IsEditable() const noexcept { return editable; }
    bool IsHorizontal() const noexcept { return horizontal; }
    int GetLinkMode() const noexcept { return linkMode; }
    int GetSinglePoint() const noexcept { return singlePoint; }
    bool IsSinglePoint() const noexcept { return singlePoint != 0; }
    float GetStartValue() const noexcept { return startValue; }
    float GetEndValue() const noexcept { return endValue; }
    float GetMinimum() const noexcept { return minimum; }
    float GetMaximum() const noexcept { return maximum; }
    float GetLineThickness() const noexcept { return lineThickness; }
    juce::Point<float> GetControlPoint1() const noexcept { return point1; }
    juce::Point<float> GetControlPoint2() const noexcept { return point2; }
    /** Where point 1 (or point 2) was when the current or last drag began. */
    juce::Point<float> GetDragStart() const noexcept { return dragStart; }
    /** 0 normal, 1 mouse over, 2 dragging. */
    int GetMouseState() const noexcept { return mouseState; }
    Target GetDragTarget() const noexcept { return dragTarget; }
    Target GetHoverTarget() const noexcept { return hoverTarget; }
    juce::Colour GetBackgroundColour (int state) const;
    juce::Colour GetBorderColour (int state) const;
    juce::Colour GetLineColour (int state) const;
    juce::Colour GetGuideColour (int state) const;

    //==============================================================================
    // Geometry, in the control's pixels and value units.

    struct Fractions { float x1, y1, x2, y2; };
    /** Point 1 after the link mode, normalised; point 2 normalised in two-point mode (only
        clamped in single-point mode); both mirrored when vertical. */
    Fractions GetControlPointFractions() const;
    /** The curve's start and end in pixels. */
    std::pair<juce::Point<float>, juce::Point<float>> GetEndPointPositions() const;
    /** The control points as the engine's query reports them; the second is meaningful in
        two-point mode only. */
    std::pair<juce::Point<float>, juce::Point<float>> GetControlPointPositions() const;
    /** The curve at t (limited to 0..1): x from 0 at the start to 1 at the end, y in value units. */
    juce::Point<float> GetPointAt (float t) const;
    /** The 8-pixel square of point 1 or point 2 (from the stored coordinates as fractions of the
        whole control). */
    juce::Rectangle<int> GetHandleBounds (Target point) const;
    /** The handle under a position (truncated to whole pixels), point 1 first; none in a mode
        without handles. */
    Target HitTestHandles (juce::Point<float> position) const;
    juce::MouseCursor GetCursorForTarget (Target target) const;
    /** The kind of cursor GetCursorForTarget gives (the dragging hand is drawn by MakeDragHandCursor). */
    juce::MouseCursor::StandardCursorType GetCursorTypeForTarget (Target target) const;
    /** Two-point mode or link mode 0: the handles are what the user drags. */
    bool IsHandleMode() const noexcept { return singlePoint == 0 || linkMode == 0; }

    //==============================================================================
    // KxComponent. The value is point 1's y (its x in link mode 2); setting it tells nobody.
    void UnloadAndDelete() override;
    bool HasState() const override { return true; }
    /** Applies the four coordinates the tree holds, then announces a change. */
    void LoadState (const juce::ValueTree& tree) override;
    void SaveState (juce::ValueTree& tree) override;
    void CollectResources (juce::Array<NorvResource*>&) override {}
    void LoadSkinImages (ControlSkin&) override {}
    juce::String GetTypeName() const override { return "curveControl"; }
    bool HasValueTooltip() const override { return true; }
    /** A value that is not a number is ignored. */
    void SetValue (double value, bool repaintNow, bool notifyModule, bool announce) override;
    void SetNormalizedValue (double value, bool repaintNow, bool notifyModule, bool announce) override;
    /** "<name>.ctrl1.x", ".ctrl1.y", ".ctrl2.x" or ".ctrl2.y"; other names, and values that are not
        numbers, change nothing. A store announces a change. */
    void SetDoublePropertyValue (double value, const juce::String& propertyName, bool repaintNow, bool notifyModule) override;
    double GetNormalizedValue() const override { return GetValue(); }
    double GetValue() const override;
    bool IsValueControl() const override { return true; }
    bool IsContinuous() const override { return true; }
    bool InterceptsMouseClicks() const override { return editable; }

    //==============================================================================
    // juce::Component.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    static constexpr int handleSize = 8;
    static constexpr double centreTolerance = 0.01;
    /** Pixels of drag that move a coordinate by 1.0, whatever the control's size. */
    static constexpr float dragPixelsPerUnit = 200.0f;

private:
    using ColourTable = std::array<juce::uint32, 4>;
    static void SetTableEntry (ColourTable& table, juce::uint32 argb, int stateIndex);
    static juce::Colour TableEntry (const ColourTable& table, int state);

    float Clamp (float v) const;
    float Normalise (float v) const;
    /** Point 1 after the link mode, unclamped. */
    juce::Point<float> EffectivePoint1() const;
    bool IsCentred (const Fractions& f) const;
    juce::Rectangle<float> DrawingArea() const;
    float* CoordinateNamed (const juce::String& propertyName);
    /** Message thread: both points at once, under the points lock. */
    void StorePoints (juce::Point<float> first, juce::Point<float> second);

    int mouseState = 0;
    ColourTable backgroundColours {}, borderColours {}, lineColours {}, guideColours {};
    float lineThickness = 1.0f;
    float borderThickness = 0.0f;
    bool roundedCorners = true;
    float startValue = 0.5f, endValue = 0.5f;
    juce::Point<float> point1 { 0.5f, 0.5f }, point2 { 0.5f, 0.5f };   // written under pointsLock
    juce::SpinLock pointsLock;
    juce::Point<float> dragStart { 0.5f, 0.5f };
    float defaultCurveValue = 0.5f;
    float minimum = 0.0f, maximum = 1.0f;
    float cornerSize = 4.0f;
    bool editable = true;
    bool horizontal = true;
    int linkMode = 0;
    int singlePoint = 1;
    juce::uint32 point1HandleColour = 0xffff3737, point2HandleColour = 0xffff3737;
    mutable juce::MouseCursor dragHandCursor;   // made at first use
    mutable bool hasDragHandCursor = false;
    Target dragTarget = Target::none;
    Target hoverTarget = Target::none;

    JUCE_DECLARE_NON_COPYABLE (KxCurveControl)
};
