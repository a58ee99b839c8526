/*
 * Keeps one cable between two jacks: its engine record, its jack ids, its curve and the signal
 * dots running along it. SetJacks, UpdatePath and SetLooseEnd move the end points and call
 * BuildPath, which sets a target control point. AnimateSag moves the drawn control point towards
 * that target, and MoveAway shifts the target when the pointer comes near. BuildDrawnPath makes
 * the drawn curve, while EnsureOutlines strokes it later, when its key no longer matches. Code
 * that changes the curve calls RepaintArea before and after, so both the old and the new place are
 * redrawn.
 */
#include "Cable.h"

#include "CableDrawing.h"
#include "CableMgr.h"
#include "KxJack.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "core/SharedHelpers.h"

namespace
{
constexpr float minWidth = 1.0f, maxWidth = 16.0f;
constexpr int nearEndDistance = 10;
// Counted down by calls of AnimateSag, so the real wait depends on how often that runs.
constexpr int moveAwayTicks = 10;
constexpr float bendDistance = 100.0f;
constexpr int maxVoices = 32;

juce::Point<float> PointAlong (const juce::Path& p, float distance)
{
    return p.getPointAlongPath (distance, {}, Cable::flatness);
}
}

Cable::Cable (KxCore* owner, CableMgr* manager, int cableKind)
    : KxComponent (owner, nullptr), mgr (manager), kind (cableKind)
{
    baseColour = displayColour = mgr != nullptr ? mgr->GetNewCableColour() : juce::Colour (0xFFF0EB26);

    // MIDI cables have no engine side.
    if ((kind == 0 || kind == 2) && owner != nullptr && owner->module != nullptr)
        moduleControl = owner->module->CreateCable (kind);

    // Stays null for other kinds, or without an engine module, so later uses test it. The names
    // are fixed-size fields in the engine's record, hence the explicit sizes.
    if (moduleControl != nullptr)
    {
        moduleControl->SetHostId (GetControlId());
        SetName (TextFromOutsideBytes (moduleControl->name, sizeof (moduleControl->name)));
        SetDisplayName (TextFromOutsideBytes (moduleControl->displayName, sizeof (moduleControl->displayName)));
    }
}

Cable::~Cable()
{
    RetireFromEngineThreads();

    // A shut-down engine gets no call but FreeModule, which takes its cables with it.
    if (auto* core = GetCore(); core != nullptr && core->module != nullptr && ! core->moduleShutDown && moduleControl != nullptr)
        core->module->DestroyCable (moduleControl);

    moduleControl = nullptr;
}

void Cable::UnloadAndDelete()
{
    // The manager owns its cables and deletes them itself.
}

const CableSettings& Cable::Settings() const
{
    // Needs a manager. Code that may run without one tests mgr first, as RepaintSignals does.
    return mgr->GetCableSettings();
}

//==============================================================================
KxJack* Cable::ResolveJack (juce::WeakReference<KxJack>& cached, int id, bool refresh)
{
    // The weak reference turns null when its jack is deleted, and then the id is looked up again.
    // After an id change the cache may still hold the previous jack, so the caller must pass
    // refresh.
    if (! refresh && cached != nullptr)
        return cached.get();

    cached = mgr != nullptr && id != 0 ? mgr->FindJack (id) : nullptr;
    return cached.get();
}

KxJack* Cable::GetJackA (bool refresh) { return ResolveJack (jackA, jackIdA, refresh); }
KxJack* Cable::GetJackB (bool refresh) { return ResolveJack (jackB, jackIdB, refresh); }

juce::Point<float> Cable::JackCentre (KxJack& jack, bool exact) const
{
    const auto topLeft = mgr->getLocalPoint (&jack, juce::Point<int>()).toFloat();

    // The exact centre keeps half pixels, the other drops them: a jack 25 wide gives 12.5 here and
    // 12 below.
    if (exact)
        return topLeft + juce::Point<float> ((float) jack.getWidth() * 0.5f, (float) jack.getHeight() * 0.5f);

    return topLeft + juce::Point<int> (jack.getWidth() / 2, jack.getHeight() / 2).toFloat();
}

bool Cable::SetJacks (int idA, int idB, bool withUndo)
{
    const CableMgr::ScopedCableChange change (mgr);
    // Looked up before the ids change, while they still name the old ends.
    auto* oldA = GetJackA (true);
    auto* oldB = GetJackB (true);

    // With an end missing, both old jacks are released first. A jack that stays connected gets the
    // cable's id back below.
    if (idA == 0 || idB == 0)
    {
        if (oldA != nullptr)
            oldA->SetCableId (0, withUndo);

        if (oldB != nullptr)
            oldB->SetCableId (0, withUndo);
    }

    jackIdA = idA;
    jackIdB = idB;
    auto* ja = GetJackA (true);
    auto* jb = GetJackB (true);

    // Two jacks of one type cannot be joined: both are freed, the cable is left without ends and
    // the caller gets false.
    if (ja != nullptr && jb != nullptr && ja->GetJackType() == jb->GetJackType())
    {
        ja->SetCableId (0, withUndo);
        jb->SetCableId (0, withUndo);
        jackIdA = jackIdB = 0;
        return false;
    }

    const double thickness = Settings().thickness;
    juce::Point<float> centreA, centreB;

    if (ja != nullptr)
    {
        centreA = JackCentre (*ja, true);
        ja->SetCableId (GetControlId(), withUndo);
        kind = KxJack::CableKindOf (ja->GetJackType());
        // A quarter of the jack's width, scaled by the thickness setting. At thickness 1, jacks of
        // 32 and 24 pixels give 8 and 6, and the smaller wins.
        width = (float) (ja->getWidth() * 0.25 * thickness);
    }

    if (jb != nullptr)
    {
        centreB = JackCentre (*jb, true);
        jb->SetCableId (GetControlId(), withUndo);
        kind = KxJack::CableKindOf (jb->GetJackType());
        width = (float) juce::jmin ((double) width, jb->getWidth() * 0.25 * thickness);
    }

    width = juce::jlimit (minWidth, maxWidth, width);

    // A cable with one end is accepted, but the committed ids, the direction and the curve change
    // only when both jacks are found.
    if (ja == nullptr || jb == nullptr)
        return true;

    committedA = idA;
    committedB = idB;
    // The dots' distances belong to the former connection and direction.
    signals.clear();
    const int typeA = ja->GetJackType();
    // Types 1, 3 and 5 at end A send the dots from A to B, other types from B to A.
    direction = (typeA == 1 || typeA == 3 || typeA == 5) ? 1.0f : -1.0f;

    if (centreA != pointA || centreB != pointB)
    {
        RepaintArea();
        pointA = centreA;
        pointB = centreB;
        sagFactor = 1.0f;
        BuildPath (true);
        RepaintArea();
        // Forced, so the first step towards the new sag is taken even if a delay is still
        // counting.
        AnimateSag (true);
    }

    isDragged = false;
    return true;
}

bool Cable::UpdatePath (bool animate, bool force)
{
    // An end without a jack keeps its last point. The result tells whether the curve was rebuilt.
    auto a = pointA, b = pointB;

    if (auto* ja = GetJackA())
        a = JackCentre (*ja, false);

    if (auto* jb = GetJackB())
        b = JackCentre (*jb, false);

    if (! force && a == pointA && b == pointB)
        return false;

    RepaintArea();
    pointA = a;
    pointB = b;
    BuildPath (animate);
    RepaintArea();
    return true;
}

void Cable::SetLooseEnd (juce::Point<float> p)
{
    moveDelay = 0;
    auto a = pointA, b = pointB;

    // End A is tried first: if its jack is found, B follows the point, otherwise A does. With
    // neither jack nothing moves.
    if (auto* ja = GetJackA())
    {
        a = JackCentre (*ja, false);
        b = p;
    }
    else if (auto* jb = GetJackB())
    {
        a = p;
        b = JackCentre (*jb, false);
    }

    if (a == pointA && b == pointB)
        return;

    isDragged = true;
    RepaintArea();
    pointA = a;
    pointB = b;
    // A dragged cable hangs nearly taut. SetJacks puts the full sag back when it connects both
    // ends at new points.
    sagFactor = 0.1f;
    BuildPath (false);
    RepaintArea();
}

//==============================================================================
void Cable::BuildPath (bool animate)
{
    const auto& s = Settings();
    restPath.clear();

    if (jackIdA > 0 && jackIdB > 0)
    {
        double w = width;

        if (auto* ja = GetJackA())
            w = ja->getWidth() * 0.25 * s.thickness;

        if (auto* jb = GetJackB())
            w = juce::jmin (w, jb->getWidth() * 0.25 * s.thickness);

        width = juce::jlimit (minWidth, maxWidth, (float) w);
    }

    const int d = (int) pointA.getDistanceFrom (pointB);
    const int lowest = (int) juce::jmax (pointA.y, pointB.y);
    // The control point lies halfway across and below the lower end by a fifth of the distance
    // times the sag. Ends at (0, 0) and (300, 400) are 500 apart, so y is 400 + 100 = 500 at full
    // sag and 410 at 0.1.
    targetControl = { pointA.x + (pointB.x - pointA.x) * 0.5f, (float) lowest + (float) d * sagFactor / 5.0f };
    restPath.startNewSubPath (pointA);
    restPath.quadraticTo (targetControl, pointB);
    restControl = targetControl;

    if (! s.animateCables || ! pathBuilt || ! animate)
    {
        // An origin control point counts as not yet set. Otherwise, with animation on, the old one
        // is kept: the ends move at once and the sag catches up in AnimateSag.
        if (control.isOrigin() || ! s.animateCables)
            control = targetControl;

        BuildDrawnPath();
    }
    else
    {
        // The width may have changed while the curve waits for the animation.
        BuildOutlines();
    }
}

void Cable::BuildDrawnPath()
{
    const auto& s = Settings();
    ++pathBuilds;
    path.clear();
    path.startNewSubPath (pointA);
    path.quadraticTo (control, pointB);
    length = path.getLength ({}, flatness);

    // A curve the settings leave out is cleared, not kept: switched on later, it is made from
    // the current curve instead of an old one.
    rimPath.clear();

    if (s.threeD)
    {
        rimPath.startNewSubPath (PointAlong (path, 3.0f));
        // The rim stops 3 pixels short of each end. The limit at 0 covers cables shorter than
        // that.
        rimPath.quadraticTo (control, PointAlong (path, juce::jmax (0.0f, length - 3.0f)));
    }

    pathBuilt = true;
    shadowPath.clear();

    if (s.shadows)
    {
        shadowPath = path;
        shadowPath.applyTransform (juce::AffineTransform::translation (shadowOffset, shadowOffset));
    }

    BuildOutlines();
}

void Cable::BuildOutlines()
{
    // Only resets the key. The stroking waits for EnsureOutlines, so several rebuilds in a row
    // need not each pay for it.
    outlineKey = {};
}

void Cable::EnsureOutlines() const
{
    const auto& s = Settings();
    // Everything the outlines depend on besides the curve itself; a change of the curve resets the
    // key through BuildOutlines.
    const OutlineKey wanted { true, s.threeD, s.shadows, width };

    if (outlineKey == wanted)
        return;

    const auto stroke = [] (const juce::Path& source, float thickness, juce::Path& outline)
    {
        outline.clear();
        juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (outline, source, {}, 1.0f);
    };

    // Settings switched on since the curve was built: their curves come from the drawn one.
    if (s.shadows && shadowPath.isEmpty() && ! path.isEmpty())
    {
        shadowPath = path;
        shadowPath.applyTransform (juce::AffineTransform::translation (shadowOffset, shadowOffset));
    }

    if (s.threeD && rimPath.isEmpty() && ! path.isEmpty())
    {
        rimPath.startNewSubPath (PointAlong (path, 3.0f));
        rimPath.quadraticTo (control, PointAlong (path, juce::jmax (0.0f, length - 3.0f)));
    }

    if (s.shadows)
        stroke (shadowPath, width, shadowOutline);

    if (s.threeD)
        stroke (rimPath, width, rimOutline);

    stroke (path, CoreWidth (width, s.threeD), coreOutline);
    outlineKey = wanted;
    // Dropped together with the old outlines, so that it is not reused for the new ones.
    raster.reset();
}

// For a 3D cable, width 8 gives a core of 3, while width 4 would give -1 and is held at 1.
float Cable::CoreWidth (float cableWidth, bool threeD)
{
    // A 3D cable's core lies inside its rim; it never gets thinner than one pixel.
    return threeD ? juce::jmax (1.0f, cableWidth - 5.0f) : cableWidth;
}

void Cable::AnimateSag (bool force)
{
    const auto& s = Settings();

    if (! s.animateCables && ! s.movesAway)
    {
        moveDelay = 0;
        return;
    }

    // Already at rest, so nothing is rebuilt or repainted.
    if (control == targetControl)
        return;

    if (moveDelay > 0 && ! force)
    {
        --moveDelay;
        return;
    }

    RepaintArea();
    const float e = control.getDistanceFrom (targetControl);

    // Each step covers 15% of what is left, so 100 pixels become 85 and then about 72. Such steps
    // never quite arrive, hence the jump within the last 2 pixels. Without animation the jump
    // comes at once.
    if (! s.animateCables || e <= 2.0f)
        control = targetControl;
    else
        control = control + (targetControl - control) * 0.15f;

    BuildDrawnPath();
    RepaintArea();
}

void Cable::MoveAway()
{
    const auto& s = Settings();

    if (! s.movesAway || jackIdA == 0 || jackIdB == 0)
        return;

    if (! s.animateCables)
        RepaintArea();

    const auto m = mgr->GetPointerPosition().toFloat();
    juce::Point<float> n;
    // Measured against the resting curve, not the drawn one. Otherwise a cable that had bent away
    // would count as far from the pointer and swing back under it.
    restPath.getNearestPoint (m, n, {}, flatness);
    const int dist = (int) m.getDistanceFrom ({ (float) (int) n.x, (float) (int) n.y });
    const bool nearEnd = n.getDistanceFrom (pointA) < (float) nearEndDistance
                      || n.getDistanceFrom (pointB) < (float) nearEndDistance;

    if (dist >= CableMgr::moveAwayDistance || nearEnd)
    {
        // The delay starts only when the state flips. Restarting it on every call would keep
        // AnimateSag waiting.
        if (pushedAway)
            moveDelay = moveAwayTicks;

        targetControl = restControl;
        pushedAway = false;
    }
    else
    {
        // A vertical cable gets a slope of 100, which avoids dividing by zero and selects the
        // steep case below.
        const float slope = pointB.x == pointA.x ? 100.0f : (pointB.y - pointA.y) / (pointB.x - pointA.x);
        const float steepness = std::abs (slope);

        if (steepness >= 0.2f && steepness <= 5.0f)
        {
            // On a slanted cable the sag is mirrored about the ends: with ends at y = 100 and 200
            // and a resting control at 250, the new one is at 50, so the curve arches upwards.
            targetControl = { n.x, pointA.y + pointB.y - restControl.y };
        }
        else if (steepness < 0.2f)
        {
            // On a nearly level cable the control point goes a fixed distance above end A.
            targetControl = { n.x, pointA.y - bendDistance };
        }
        else
        {
            // The side is chosen once per push, away from the pointer, and then held, so the cable
            // does not jump across as the pointer moves.
            if (! pushedAway)
                pushSide = n.x - m.x > 0.0f;

            targetControl = { pushSide ? pointA.x + bendDistance : pointA.x - bendDistance, n.y };
        }

        if (! pushedAway)
            moveDelay = moveAwayTicks;

        pushedAway = true;
    }

    if (! s.animateCables)
        RepaintArea();
}

void Cable::RepaintArea()
{
    if (mgr == nullptr)
        return;

    const auto bounds = path.getBounds();
    const int x = juce::roundToInt (bounds.getX()), y = juce::roundToInt (bounds.getY());
    const int w = juce::roundToInt (bounds.getWidth()), h = juce::roundToInt (bounds.getHeight());
    // The whole width is added on each side although a stroke reaches only half of it, which
    // leaves room for rounding.
    const int o = (int) width;
    juce::Rectangle<int> area;

    if (shadowPath.isEmpty())
    {
        area = { x - o, y - o, juce::jmax (0, w + 2 * o), juce::jmax (0, h + 2 * o) };
    }
    else
    {
        const int shadow = (int) shadowOffset;
        const int aw = w + 2 * o + 2 * shadow, ah = h + 2 * o + 2 * shadow;
        area = { x - o - shadow, y - o - shadow, aw > 0 ? aw : 2 * shadow, ah > 0 ? ah : 2 * shadow };
    }

    // Only the bands the strokes cross: a slanted cable covers little of its bounding box, and
    // whatever is repainted is drawn again for every cable crossing it.
    for (const auto& band : GetStrokeBands())
        mgr->RepaintCableArea (this, band);

    // Records the full rectangle, while the repaints themselves use the narrower bands.
    drawnArea = area;

    if (auto* picture = mgr->GetPlugPicture (kind); picture != nullptr && ! path.isEmpty())
    {
        const auto size = picture->getDrawableBounds().getSmallestIntegerContainer();
        const int pw = size.getWidth(), ph = size.getHeight();

        // The plug pictures are centred on the ends and can reach beyond the stroke, so they get
        // their own areas with a pixel to spare.
        for (const auto end : { PointAlong (path, 0.0f), PointAlong (path, length) })
            mgr->RepaintCableArea (this, { (int) end.x - pw / 2 - 1, (int) end.y - ph / 2 - 1, pw + 2, ph + 2 });
    }

    RepaintSignals();
}

juce::Rectangle<int> Cable::GetBounds() const
{
    const auto bounds = path.getBounds();
    const int o = (int) width;
    juce::Rectangle<int> area (juce::roundToInt (bounds.getX()) - o, juce::roundToInt (bounds.getY()) - o,
                               juce::jmax (0, juce::roundToInt (bounds.getWidth()) + 2 * o),
                               juce::jmax (0, juce::roundToInt (bounds.getHeight()) + 2 * o));

    // The shadow is offset from the curve and can extend past the cable's own rectangle.
    if (! shadowPath.isEmpty())
        area = area.getUnion (shadowPath.getBounds().getSmallestIntegerContainer());

    return area;
}

void Cable::SetColour (juce::Colour colour)
{
    const CableMgr::ScopedCableChange change (mgr);
    baseColour = displayColour = colour;
    RepaintArea();

    for (auto* jack : { GetJackA(), GetJackB() })
        if (jack != nullptr)
            if (jack->GetMultiJack() != nullptr)
                jack->getParentComponent()->repaint();
}

//==============================================================================
double Cable::GetSignalLevel() const
{
    // Without an engine record the level is 0, so SpawnSignal adds no dot.
    if (moduleControl == nullptr)
        return 0.0;

    if (kind == 0)
        return static_cast<KxCableModuleControl*> (moduleControl)->GetSignalLevel();

    if (kind != 2)
        return 0.0;

    // The engine's voice block: its count is bounded by the 32 values the record holds.
    const auto* block = moduleControl->cableVoiceBlock;

    if (block == nullptr)
        return 0.0;

    const int voices = juce::jlimit (0, maxVoices, (int) block->voiceCount);

    if (voices == 0)
        return 0.0;

    // The record holds two sets of voice values, and the block's flag tells which one to read.
    const double* values = block->selectsFirstValues != 0 ? moduleControl->kind.polyCable.firstValues
                                                          : moduleControl->kind.polyCable.secondValues;
    double sum = 0.0;

    for (int i = 0; i < voices; ++i)
        sum += values[i];

    // The mean over the voices: 1, 1, 0 and 0 give 0.5. The count cannot be zero here.
    return sum / voices;
}

void Cable::SpawnSignal()
{
    if ((float) GetSignalLevel() == 0.0f)
        return;

    SignalDot dot;
    // A dot starts at the end its signal leaves from: distance 0 for A to B, the full length for B
    // to A.
    dot.distance = direction >= 1.0f ? 0.0f : length;
    dot.point = PointAlong (path, dot.distance);
    signals.add (dot);
}

void Cable::StepSignals (bool advance)
{
    const auto& s = Settings();

    if (! advance || ! s.animationRunning || jackIdA == 0 || jackIdB == 0)
        return;

    // The speed is in pixels per second: at speed 100, a step of 50 ms would be 5 pixels.
    const float step = (float) CableMgr::signalStepMs * s.signalSpeed / 1000.0f;
    // Marks the places the dots are leaving; the call at the end marks the new ones.
    RepaintSignals();

    // Runs backwards, so removing a dot shifts only those already handled.
    for (int i = signals.size(); --i >= 0;)
    {
        auto& dot = signals.getReference (i);

        if (direction > 0.0f)
        {
            dot.distance += step;

            if (dot.distance > length)
            {
                signals.remove (i);
                continue;
            }
        }
        else
        {
            dot.distance -= step;

            if (dot.distance < 0.0f)
            {
                signals.remove (i);
                continue;
            }
        }

        // Taken from the current curve, so a dot follows the cable when its shape changes.
        dot.point = PointAlong (path, dot.distance);
    }

    RepaintSignals();
}

void Cable::RepaintSignals()
{
    if (mgr == nullptr || ! Settings().animationRunning || jackIdA == 0 || jackIdB == 0)
        return;

    // At least one pixel, so dots on thin cables still get an area. A radius of 2 gives a square
    // of 6, with a pixel to spare on each side.
    const int r = juce::jmax (1, (int) (width * 0.25f));

    for (const auto& dot : signals)
        mgr->RepaintSignalArea ({ (int) (dot.point.x - (float) r - 1.0f), (int) (dot.point.y - (float) r - 1.0f), 2 * r + 2, 2 * r + 2 });
}

void Cable::ClearSignals()
{
    // Must come before the clearing, since it walks the list to find the areas.
    RepaintSignals();
    signals.clear();
}
