#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "gui/KxComponent.h"

class CableMgr;
class CableRaster;
class KxJack;
struct CableSettings;

/** One patch cable between two jacks. It is a control in the engine's sense (a control id and,
    for audio and poly cables, the engine's cable object) but no widget: the cable manager's
    drawers paint it. Geometry is a quadratic curve from end A to end B whose control point sags
    below the lower end, moves toward its target a step per animation tick and bends away from
    the pointer when the settings ask for it.

    The stroke outlines are built whenever the curve or the width changes and only filled while
    painting, so a repaint costs no stroking. Message thread only. */
class Cable : public KxComponent
{
public:
    /** Kinds 0 (audio) and 2 (poly) get the engine's cable object, which learns the control id. */
    Cable (KxCore* core, CableMgr* manager, int kind);
    /** Tells the engine once (DestroyCable) when there is a module and an engine object. */
    ~Cable() override;

    void UnloadAndDelete() override;

    /** One signal dot: its distance along the curve from end A and the point there. */
    struct SignalDot
    {
        float distance = 0.0f;
        juce::Point<float> point;
    };

    //==============================================================================
    // Ends.

    /** The cached jack of an end unless it is gone or refresh is set; otherwise the first jack
        the manager has registered under the end's id (null when none), cached again. */
    KxJack* GetJackA (bool refresh = false);
    KxJack* GetJackB (bool refresh = false);
    /** Attaches both ends (0 leaves an end loose). Same-type jacks are refused: both are freed,
        both ids cleared, and the result is false. */
    bool SetJacks (int idA, int idB, bool withUndo);
    /** Follows jacks that moved; false when nothing changed and force is off. */
    bool UpdatePath (bool animate, bool force);
    /** A dragged cable's free end follows the pointer, with a small sag. */
    void SetLooseEnd (juce::Point<float> p);

    int GetJackIdA() const noexcept { return jackIdA; }
    int GetJackIdB() const noexcept { return jackIdB; }
    int GetKind() const noexcept { return kind; }
    float GetWidth() const noexcept { return width; }
    float GetDirection() const noexcept { return direction; }
    juce::Point<float> GetPointA() const noexcept { return pointA; }
    juce::Point<float> GetPointB() const noexcept { return pointB; }
    juce::Point<float> GetControlPoint() const noexcept { return control; }
    juce::Point<float> GetTargetControl() const noexcept { return targetControl; }
    juce::Point<float> GetRestControl() const noexcept { return restControl; }
    float GetSagFactor() const noexcept { return sagFactor; }
    const juce::Path& GetPath() const noexcept { return path; }
    const juce::Path& GetRestPath() const noexcept { return restPath; }
    float GetLength() const noexcept { return length; }
    bool IsBentAway() const noexcept { return pushedAway; }
    int GetMoveDelay() const noexcept { return moveDelay; }
    /** How often the drawn curve has been built: resting cables cost nothing per tick. */
    int GetPathBuildCount() const noexcept { return pathBuilds; }

    //==============================================================================
    // Curve.

    /** Recomputes the rest curve and, unless the sag is animating, the drawn curve. */
    void BuildPath (bool animate);
    /** One animation tick: the control point covers 15 % of its remaining way (the last 2 px
        at once). Does nothing, and builds nothing, while the point rests at its target. */
    void AnimateSag (bool force);
    /** Bends the cable away from the pointer, or lets it return once the pointer left. */
    void MoveAway();
    /** A cable that replaces a dropped one starts from the dropped one's control point, so the
        sag goes on moving smoothly; the next animation ticks carry it to its own target. */
    void TakeOverControlPoint (juce::Point<float> point) noexcept { control = point; }
    /** Repaints the cable's area, plugs and signal dots. */
    void RepaintArea();
    /** The curve's bounds grown by the width, joined with the shadow's. */
    juce::Rectangle<int> GetBounds() const;
    /** The area last repainted for the cable: its strokes lie inside it. */
    juce::Rectangle<int> GetDrawnArea() const noexcept { return drawnArea; }

    //==============================================================================
    // Colour.
    void SetColour (juce::Colour colour);
    juce::Colour GetBaseColour() const noexcept { return baseColour; }
    juce::Colour GetDisplayColour() const noexcept { return displayColour; }

    //==============================================================================
    // Signal dots.

    /** The engine's signal level: an audio cable asks its object, a poly cable averages the
        voices its object's voice block names, a MIDI cable has none. */
    double GetSignalLevel() const;
    /** Starts a dot at the signal's source end when the level is not 0. */
    void SpawnSignal();
    /** Moves every dot one step of the timer (when advance is set) and drops those past the end. */
    void StepSignals (bool advance);
    void RepaintSignals();
    void ClearSignals();
    const juce::Array<SignalDot>& GetSignals() const noexcept { return signals; }

    //==============================================================================
    // Drawing, in the manager's coordinates.

    /** Shadow, 3D rim and core at that opacity; nothing outside the clip. */
    void DrawPath (juce::Graphics& g, float opacity) const;
    /** The same pixels as DrawPath through a Graphics on the whole image, blended into the image
        (of the manager's size, unscaled) only inside clip, from scan lines kept with the outlines. */
    void FillPath (const juce::Image::BitmapData& image, const juce::RectangleList<int>& clip, float opacity) const;
    /** The plug at end A and/or B; in jack coordinates when a jack paints its own end. */
    void DrawPlugs (juce::Graphics& g, bool drawA, bool drawB, bool inJackCoordinates);

    /** Whether a dragged end follows the pointer. */
    bool isDragged = false;
    /** Jack ids of the last complete connection. */
    int committedA = 0, committedB = 0;

    /** The stroke width of a cable's core: 3D cables keep 5 px for the rim, at least 1 px. */
    static float CoreWidth (float cableWidth, bool threeD);

    static constexpr float shadowOffset = 7.0f;
    static constexpr float flatness = 0.6f;

private:
    const CableSettings& Settings() const;
    /** Path, rim and shadow from the current control point, and their outlines. */
    void BuildDrawnPath();
    /** Marks the stroke outlines stale; they are rebuilt at the next paint. */
    void BuildOutlines();
    /** Strokes the curves the current settings draw, unless the outlines are up to date. */
    void EnsureOutlines() const;

    /** An outline to fill, with its colour at an opacity. */
    struct Stroke
    {
        int slot = 0;   // 0 shadow, 1 rim, 2 core
        const juce::Path* outline = nullptr;
        juce::Colour colour;
    };
    /** The strokes the settings draw, in drawing order; returns how many. */
    int GetStrokes (float opacity, Stroke (&strokes)[3]) const;
    /** Where the strokes lie, as one rectangle per band of rows that holds any of them. */
    juce::RectangleList<int> GetStrokeBands() const;
    juce::Point<float> JackCentre (KxJack& jack, bool exact) const;
    KxJack* ResolveJack (juce::WeakReference<KxJack>& cached, int id, bool refresh);

    CableMgr* const mgr;
    int jackIdA = 0, jackIdB = 0;
    int kind;
    float width = 8.0f;
    juce::Rectangle<int> drawnArea { 0, 0, 10000000, 10000000 };
    juce::Point<float> pointA, pointB;
    bool pathBuilt = false;
    juce::Colour baseColour, displayColour;
    float direction = 1.0f;
    juce::Array<SignalDot> signals;
    juce::Path path, restPath;
    mutable juce::Path rimPath, shadowPath;

    // The strokes, filled while painting; stroked again when the curve, the width or the
    // 3D and shadow settings change.
    struct OutlineKey
    {
        bool valid = false, threeD = false, shadows = false;
        float width = 0.0f;
        bool operator== (const OutlineKey& o) const noexcept
        {
            return valid == o.valid && threeD == o.threeD && shadows == o.shadows && width == o.width;
        }
    };
    mutable OutlineKey outlineKey;
    mutable juce::Path coreOutline, rimOutline, shadowOutline;
    // The outlines' scan lines for the buffered layer, made when first filled.
    mutable std::unique_ptr<CableRaster> raster;
    float length = 0.0f;
    int pathBuilds = 0;
    bool pushedAway = false, pushSide = false;
    int moveDelay = 0;
    juce::Point<float> control, targetControl, restControl;
    float sagFactor = 1.0f;
    juce::WeakReference<KxJack> jackA, jackB;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Cable)
    JUCE_DECLARE_NON_COPYABLE (Cable)
};
