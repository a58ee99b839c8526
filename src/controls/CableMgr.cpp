/*
 * Keeps the list of registered jacks and owns the cables that join them, both looked up by control
 * id with a linear search. Connecting and deleting keep cables, jacks and the undo history in
 * step, while drawing is left to child components that are told which area or image has become
 * stale. Pointer movement bends cables aside and decides whose signal dots run; three timers drive
 * sagging, dot movement and dot creation. Look and animation settings may be shared with other
 * instances, so they are read afresh through GetCableSettings and compared again on the sag timer.
 */
#include "CableMgr.h"

#include <cmath>

#include "Cable.h"
#include "CableDrawing.h"
#include "CableUndo.h"
#include "KxJack.h"
#include "KxMultiJack.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "core/SharedHelpers.h"

namespace
{
constexpr int fastSagMs = 20, slowSagMs = 50;
// The higher order lies in front, so signal dots are painted over the cables.
constexpr int cableDrawerZOrder = 50, signalDrawerZOrder = 55;

}

CableMgr::CableMgr (KxCore* owner) : core (owner), signalDot (this, {})
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    setWantsKeyboardFocus (false);

    // Created but not added as a child here; RepaintCableArea therefore checks its parent before
    // sending it any repaint.
    dragDrawer = std::make_unique<DragCableDrawer> (*this);
    cableDrawer = std::make_unique<CableMgrCableDrawer> (*this);
    addAndMakeVisible (*cableDrawer, cableDrawerZOrder);
    signalDrawer = std::make_unique<CableMgrSignalDrawer> (*this);
    addAndMakeVisible (*signalDrawer, signalDrawerZOrder);

    signalDot.SetImage (CablePictures::MakeSignalDot(), juce::Uuid::null());
    audioPlug = CablePictures::MakeAudioPlug();
    midiPlug = CablePictures::MakeMidiPlug();

    // Starts both signal timers at half speed. Passing false leaves the stored animationSpeed
    // alone, though the running flag, interval and signal speed in the settings are still written.
    SetAnimationSpeed (0.5, false);

    const auto* prefs = KxPrefs::GetInstanceIfExists();
    const bool openGL = prefs != nullptr && prefs->bOpenGLFeature && prefs->UseOpenGL;
    // Absent prefs count as OpenGL off, so sagging then runs every 20 ms without plugin instances
    // and every 50 ms with them.
    sagIntervalMs = KxpluginAudioProcessor::GetInstanceCount() == 0 || openGL ? fastSagMs : slowSagMs;
    startTimer (sagTimer, sagIntervalMs);
}

CableMgr::~CableMgr()
{
    // Timers stop first so that no callback walks the cables during teardown. The cables go next,
    // while the drawers still exist, because DeleteCable and the repaint methods use the drawers
    // without a null check.
    stopTimer (signalStepTimer);
    stopTimer (signalSpawnTimer);
    stopTimer (sagTimer);
    RemoveAllCables();
    signalDrawer.reset();
    cableDrawer.reset();
    dragDrawer.reset();
    jacks.clear();
}

//==============================================================================
void CableMgr::AddJack (KxJack* jack)
{
    // Adding a jack twice has no effect. The list holds plain pointers that FindJack dereferences,
    // so a jack has to be removed before it is deleted.
    if (jack != nullptr)
        jacks.addIfNotAlreadyThere (jack);
}

void CableMgr::RemoveJack (KxJack* jack)
{
    jacks.removeFirstMatchingValue (jack);
}

KxJack* CableMgr::FindJack (int controlId) const
{
    for (auto* jack : jacks)
        if (jack->GetControlId() == controlId)
            return jack;

    return nullptr;
}

KxJack* CableMgr::GetHoverJack() const
{
    // Id 0 means that no jack is under the pointer.
    return hoverJackId != 0 ? FindJack (hoverJackId) : nullptr;
}

void CableMgr::SetHoverJack (int jackControlId)
{
    // Runs before the new id is stored, because both the jack being left and the one being entered
    // need their cables repainted. Either may be null, for instance when the pointer comes from
    // empty space.
    if (jackControlId != hoverJackId && GetCableSettings().transButCurJack)
    {
        // The highlighted cable changes with the jack under the pointer.
        for (auto* jack : { FindJack (hoverJackId), FindJack (jackControlId) })
        {
            if (jack == nullptr)
                continue;

            if (auto* platter = jack->GetMultiJack())
                platter->RepaintCables();
            else if (auto* cable = jack->GetCable())
                cable->RepaintArea();
        }
    }

    hoverJackId = jackControlId;
}

//==============================================================================
Cable* CableMgr::FindCable (int controlId) const
{
    for (auto* cable : cables)
        if (cable->GetControlId() == controlId)
            return cable;

    return nullptr;
}

Cable* CableMgr::CreateCable (int kind)
{
    // The array takes ownership; the returned pointer is valid until DeleteCable or
    // RemoveAllCables destroys the cable.
    return cables.add (new Cable (core, this, kind));
}

Cable* CableMgr::ConnectJacks (int jackIdA, int jackIdB, bool withUndo, const juce::Colour* colour)
{
    const ScopedCableChange change (this);
    // A random colour is drawn even when one is given, as every connection does.
    const auto newColour = GetNewCableColour();
    const auto chosen = colour != nullptr ? *colour : newColour;
    auto* jackA = FindJack (jackIdA);

    // A cable to a jack that is not registered (or was given back) would hang loose.
    if (jackA == nullptr || FindJack (jackIdB) == nullptr)
        return nullptr;

    // The first jack alone decides the kind of cable; the type of the second is not compared here.
    auto* cable = CreateCable (KxJack::CableKindOf (jackA->GetJackType()));
    cable->SetJacks (jackIdA, jackIdB, withUndo);
    cable->SetColour (chosen);

    // Mode 0 records a connection and mode 1, in DeleteCable, a removal. The chosen colour goes
    // along so that the step holds what the cable was made with.
    if (withUndo)
        RecordCableStep (0, jackIdA, jackIdB, chosen);

    return cable;
}

bool CableMgr::DeleteCable (int cableId, bool withUndo)
{
    const ScopedCableChange change (this);
    auto* cable = FindCable (cableId);

    if (cable == nullptr)
        return false;

    cable->RepaintArea();
    auto* jackA = cable->GetJackA();
    auto* jackB = cable->GetJackB();

    if (jackA != nullptr)
    {
        // A step needs both end ids, so a cable with a loose end is deleted without an undo entry.
        // Ids and colour are read now, before the jacks let go and the cable is destroyed.
        if (withUndo && jackB != nullptr)
            RecordCableStep (1, jackA->GetControlId(), jackB->GetControlId(), cable->GetBaseColour());

        jackA->SetCableId (0, withUndo);
    }

    if (jackB != nullptr)
        jackB->SetCableId (0, withUndo);

    // Taken out of the drag layer while the pointer is still valid: removeObject on the next line
    // deletes the cable.
    dragDrawer->RemoveCable (cable);
    cables.removeObject (cable);
    cables.minimiseStorageOverheads();
    return true;
}

void CableMgr::RemoveAllCables()
{
    const ScopedCableChange change (this);

    for (auto* cable : cables)
    {
        cable->RepaintArea();

        for (auto* jack : { cable->GetJackA(), cable->GetJackB() })
            if (jack != nullptr)
                jack->SetCableId (0, false);
    }

    // Deleted in list order, each telling the engine once, with the list already empty.
    juce::OwnedArray<Cable> doomed;
    // From here on FindCable finds nothing, so code called from a cable's destructor cannot reach
    // a half-deleted list.
    doomed.swapWith (cables);

    for (auto* cable : doomed)
        delete cable;

    // The objects are already deleted; false empties the array without deleting them a second
    // time.
    doomed.clear (false);
}

void CableMgr::RecordCableStep (int mode, int jackIdA, int jackIdB, juce::Colour colour)
{
    // GetUndoManager dereferences both pointers unchecked, so without a GUI manager the change
    // simply goes unrecorded.
    if (core == nullptr || core->guiManager == nullptr)
        return;

    // The change is made already: the step's first perform does nothing.
    GetUndoManager().perform (new CableUndo (core, mode, jackIdA, jackIdB, colour));
}

void CableMgr::UpdateAllCables()
{
    // The settings' callers write 3D, shadows and the like directly, then call this.
    cableDrawer->ReplaceImageIfLookChanged();
    juce::Array<Cable*> done;

    for (auto* cable : cables)
        if (done.addIfNotAlreadyThere (cable))
            cable->UpdatePath (true, false);
}

//==============================================================================
void CableMgr::HandleMouseMove (const juce::MouseEvent& e)
{
    // Events may come from other components, so the position is converted to this component's
    // coordinates first.
    const auto point = e.eventComponent != nullptr ? getLocalPoint (e.eventComponent, e.getPosition())
                                                   : e.getPosition();
    HandlePointerAt (point, e.mods);
}

void CableMgr::HandlePointerAt (juce::Point<int> point, juce::ModifierKeys mods)
{
    pointer = point;

    if (getBounds().contains (point) && GetCableSettings().movesAway)
    {
        const auto p = point.toFloat();

        for (auto* cable : cables)
        {
            if (cable->isDragged)
                continue;

            // A cable already bent away skips the distance test and gets MoveAway on every pointer
            // move inside the area.
            if (! cable->IsBentAway())
            {
                // Far outside the curve's box nothing can be near it: no curve walk needed.
                if (cable->GetPath().getBounds().expanded ((float) moveAwayDistance + 1.0f).contains (p))
                {
                    juce::Point<float> nearest;
                    cable->GetPath().getNearestPoint (p, nearest, {}, Cable::flatness);
                    // The nearest point is cut to whole pixels before measuring: with the pointer
                    // at x 0 and the curve at x 10.9 in the same row, the distance is 10. That
                    // shift of under one pixel per axis is why the box test above allows one pixel
                    // more than moveAwayDistance.
                    const int dist = (int) p.getDistanceFrom ({ (float) (int) nearest.x, (float) (int) nearest.y });

                    if (dist >= moveAwayDistance)
                        continue;
                }
                else
                {
                    continue;
                }
            }

            cable->MoveAway();
        }
    }

    // Connect mode lasts while Ctrl is held; the first pointer event without it ends the mode.
    if (connectMode && ! mods.isCtrlDown())
        SetConnectMode (false);
}

//==============================================================================
juce::Colour CableMgr::GetNewCableColour() const
{
    if (! randomColour)
        return cableColour;

    auto& random = juce::Random::getSystemRandom();
    // The order of these three draws matters: swapping them would give other colours for the same
    // random sequence.
    const float brightness = random.nextFloat();
    const float saturation = random.nextFloat();
    const float hue = random.nextFloat();
    auto colour = juce::Colour::fromHSV (hue, saturation, brightness, 1.0f);

    // The weights below add up to 1, so a grey of 0.3 measures 0.3, falls under the limit and
    // comes out as a grey of 0.7. Hue and saturation are kept.
    const float r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();

    // Dark cables vanish on dark panels: lift them to a perceived brightness that shows.
    if (std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) < 0.7f)
        colour = juce::Colour::fromHSV (colour.getHue(), colour.getSaturation(), 0.7f, colour.getFloatAlpha());

    return colour;
}

void CableMgr::SetCableColour (bool random, juce::Colour colour)
{
    cableColour = colour;
    randomColour = random;

    // The manager's own copy always changes, but the settings are written only in the application.
    // Existing cables keep their colours.
    if (IsApplication())
    {
        auto& s = GetCableSettings();
        s.colour = colour;
        s.randomColour = random;
    }
}

void CableMgr::SetTransparency (double value)
{
    // The clamped value is used as opacity directly, not inverted, and is stored under the name
    // transparency.
    opacity = (float) juce::jlimit (0.0, 1.0, value);

    if (IsApplication())
        GetCableSettings().transparency = opacity;

    cableDrawer->ReplaceImage();
    UpdateAllCables();
    repaint();
}

void CableMgr::SetShowCables (bool show)
{
    if (show == showCables)
        return;

    showCables = show;

    if (IsApplication())
        GetCableSettings().showCables = show;

    cableDrawer->ReplaceImage();
    UpdateAllCables();
    repaint();
}

void CableMgr::SetCableThickness (double value)
{
    auto& s = GetCableSettings();
    // Clamped to 0.1 to 1.0 and rounded to float precision. Unlike colour and opacity, thickness
    // has no copy in the manager and goes to the settings in every case.
    s.thickness = (double) (float) juce::jlimit (0.1, 1.0, value);

    for (auto* cable : cables)
        cable->UpdatePath (s.animateCables, true);

    cableDrawer->ReplaceImageIfLookChanged();
}

void CableMgr::SetAnimationSpeed (double speed, bool store)
{
    const double s = juce::jlimit (0.0, 1.0, speed);
    auto& settings = GetCableSettings();

    if (store)
        settings.animationSpeed = s;

    // Below 0.01 counts as off: both signal timers stop, while the sag timer keeps running. A
    // stored speed has been saved by then.
    if (s < 0.01)
    {
        settings.animationRunning = false;
        stopTimer (signalSpawnTimer);
        stopTimer (signalStepTimer);
        return;
    }

    settings.animationRunning = true;
    // Faster settings shorten the pause between dots and raise their speed. At 0.5, f is 0.4,
    // giving about 1290 ms between spawns and a signal speed of about 152.
    const double f = 0.8 * s;
    settings.spawnIntervalMs = (juce::int32) ((1.0 - f) * 2000.0 + 90.0);
    settings.signalSpeed = (float) (f * 230.0 + 60.0);

    // Starting a running timer again resets its countdown, so repeated speed changes could hold
    // back the next dot indefinitely. The new interval is instead applied by timerCallback after
    // the next spawn.
    if (isTimerRunning (signalSpawnTimer))
        spawnRestartPending = true;
    else
        startTimer (signalSpawnTimer, settings.spawnIntervalMs);

    startTimer (signalStepTimer, signalStepMs);
}

CableSettings& CableMgr::GetCableSettings() const
{
    // With at least one plugin instance the settings are the shared ones, so writing through this
    // reference affects every manager; otherwise they belong to this manager.
    if (KxpluginAudioProcessor::GetInstanceCount() >= 1)
        return KxPrefs::GetInstance()->cableSettings;

    return ownSettings;
}

juce::UndoManager& CableMgr::GetUndoManager() const
{
    // Requires a core with a GUI manager; RecordCableStep checks for both before calling.
    return core->guiManager->GetUndoManager();
}

void CableMgr::RepaintCableArea (Cable* cable, juce::Rectangle<int> area)
{
    // A held cable counts as dragged only while the drag layer is a child of this component;
    // otherwise the repaint goes to the normal cable layer.
    if (dragDrawer->getParentComponent() == this && dragDrawer->Holds (cable))
        dragDrawer->RepaintArea (area);
    else
        cableDrawer->RepaintArea (area);
}

void CableMgr::RepaintSignalArea (juce::Rectangle<int> area)
{
    signalDrawer->repaint (area);
}

const juce::Drawable* CableMgr::GetPlugPicture (int kind) const
{
    // Kind 1 gets the MIDI plug and every other kind the audio plug. The manager keeps ownership
    // of the picture.
    return kind == 1 ? midiPlug.get() : audioPlug.get();
}

//==============================================================================
void CableMgr::resized()
{
    cableDrawer->setBounds (getLocalBounds());
    signalDrawer->setBounds (getLocalBounds());
}

void CableMgr::timerCallback (int timerId)
{
    switch (timerId)
    {
        case signalStepTimer:
            for (auto* cable : cables)
                cable->StepSignals (true);

            break;

        case signalSpawnTimer:
        {
            const bool hoverOnly = GetCableSettings().transButCurJack;

            for (auto* cable : cables)
            {
                // A missing jack counts as id 0. Together with the test for a nonzero hover id,
                // this keeps loose ends from matching when no jack is hovered.
                const int idA = cable->GetJackA() != nullptr ? cable->GetJackIdA() : 0;
                const int idB = cable->GetJackB() != nullptr ? cable->GetJackIdB() : 0;

                // Dots run only on the cables of the jack under the pointer.
                if (hoverOnly && hoverJackId != 0 && (idA == hoverJackId || idB == hoverJackId))
                    cable->SpawnSignal();
                else if (! cable->GetSignals().isEmpty())
                    cable->ClearSignals();
            }

            // Applies a speed change held back by SetAnimationSpeed, reading the interval now so
            // that the latest of several changes wins. The exchange clears the flag, so the timer
            // is restarted once.
            if (std::exchange (spawnRestartPending, false))
                startTimer (signalSpawnTimer, GetCableSettings().spawnIntervalMs);

            break;
        }

        case sagTimer:
            // Another instance may have changed the shared settings.
            cableDrawer->ReplaceImageIfLookChanged();

            for (auto* cable : cables)
            {
                cable->AnimateSag (false);
                cable->StepSignals (false);
            }

            break;

        default:
            break;
    }
}
