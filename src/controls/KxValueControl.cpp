/*
 * Carries a user's edit from the widget to the engine, the host and the undo history, and keeps
 * track of which value is in force when threads disagree. BeginValueGesture stores the start
 * value, each ReportValueChange forwards one change, and EndValueGesture compares the end with the
 * start to decide on an undo step. TellEngine records the value under inForceLock before it calls
 * the engine; saves read that record until NoteValueShown finds that the widget has caught up.
 */
#include "KxValueControl.h"

#include "ControlOperations.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"
#include "gui/GuiThread.h"
#include "gui/KxComponentUndo.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEAssignmentManager.h"

KxValueControl::KxValueControl (KxCore* owner, juce::Component* widget) : KxComponent (owner, widget)
{
    bMappable = true;
    bValueReachesModuleAtOnce = true;
}

//==============================================================================
void KxValueControl::BeginValueGesture()
{
    // Read before any change is reported, because EndValueGesture compares against it and the undo
    // step returns to it.
    startValue = GetWidgetValue();

    if (auto* gui = FindGui (GetCore()); gui != nullptr && GetControlEditPrefs().addUndoForControls)
        gui->GetUndoManager().beginNewTransaction (TRANS ("Set") + " " + GetDisplayName());

    if (bMappable)
        BeginParameterGesture();

    firstChange = true;
}

void KxValueControl::ReportValueChange (double value)
{
    auto* gui = FindGui (GetCore());
    const bool engineBrowses = bQuietWhileEngineBrowses && gui != nullptr && gui->bFileChooserOpen;

    // A skipped call still uses up the first-change flag below, and the host is still sent the
    // value if the control is mappable.
    if (! programmaticChange && ! engineBrowses)
        TellEngine (value, firstChange);

    firstChange = false;

    if (bMappable)
        SendValueToHost (false);

    // A press that has not become a drag shows no bubble; a change with no button held, such as
    // one from the wheel, does. The one-time suppression is used up only by a change that gets
    // this far.
    if (IsVisibleOnScreen() && (dragging || ! IsMouseButtonHeld()))
    {
        if (! bSuppressTooltipOnce.load() && gui != nullptr)
            gui->ShowControlTooltip (this, IsMouseButtonHeld(), bTooltipKnowsDoubleClick && doubleClicked ? 1 : 0);

        bSuppressTooltipOnce = false;
    }
}

void KxValueControl::EndValueGesture()
{
    const double endValue = GetWidgetValue();

    // The comparison is exact, so a drag from 0.3 to 0.8 and back to 0.3 adds no undo step and
    // does not mark the preset as changed.
    if (endValue != startValue)
    {
        if (auto* gui = FindGui (GetCore()))
        {
            // A control whose undo the engine switched off is not recorded either.
            if (GetControlEditPrefs().addUndoForControls && (bUndoEnabled || ! bGestureHonoursUndoFlag))
                gui->GetUndoManager().perform (new KxComponentUndo (GetCore(), this, startValue, endValue, true));
            else
                gui->SetDirty (true, false);
        }
    }

    EndParameterGesture();
    firstChange = false;
}

void KxValueControl::LetGoWhileDisabled (juce::Slider& widget, const juce::MouseEvent& e)
{
    dragging = false;
    doubleClicked = false;
    // The slider's own release, not the control's: it closes the drag it opened at the press.
    widget.juce::Slider::mouseUp (e);
    // Cleared after the slider's release, so values from the host side stay out until the drag has
    // closed.
    mouseButtonHeld = false;
}

void KxValueControl::TellEngine (double value, bool firstChangeOfGesture)
{
    CountTellOnMessageThread();

    {
        // A save right after a host thread set the value writes what the engine plays, not what
        // the widget shows before its update runs (nor an older update running meanwhile).
        const juce::SpinLock::ScopedLockType sl (inForceLock);
        // A value told on the message thread clears the flag, which also ends an older host
        // value's claim to be in force. The lock is released before the engine call: a SpinLock is
        // not re-entrant, and code reached from that call may ask for the value in force.
        inForceAheadOfWidget = ! IsGuiThread();
        valueInForce = value;
    }

    if (moduleControl != nullptr)
    {
        const EngineCall call (*this);
        moduleControl->SetValue (value, false, true, firstChangeOfGesture);
    }
}

//==============================================================================
bool KxValueControl::IsLearnMode() const
{
    auto* core = GetCore();
    return core != nullptr && core->mappingManager != nullptr && core->mappingManager->IsLearnMode();
}

bool KxValueControl::OfferAsLearnTarget (const juce::MouseEvent& e)
{
    // False lets the press go on as an ordinary edit.
    if (! e.mods.isLeftButtonDown() || ! bMappable || ! IsLearnMode())
        return false;

    return GetCore()->mappingManager->SetLearnTarget (this, false);
}

void KxValueControl::PaintOverlays (juce::Graphics& g)
{
    auto* core = GetCore();

    if (core == nullptr)
        return;

    if (bMappable && IsLearnMode())
        core->mappingManager->PaintLearnOverlay (g, *this);

    if (moduleControl != nullptr && moduleControl->mpeCapable && core->mpeManager != nullptr)
        core->mpeManager->PaintControlOverlay (g, *this);
}

void KxValueControl::OpenContextMenu (juce::Point<int> screenPosition)
{
    ShowContextMenu (screenPosition);
}

bool KxValueControl::IsEnabledWithParent() const
{
    auto* widget = GetComponent();

    if (widget == nullptr || ! widget->isEnabled())
        return false;

    auto* parent = widget->getParentComponent();
    return parent == nullptr || parent->isEnabled();
}

std::optional<juce::MouseWheelDetails> KxValueControl::WheelForWidget (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel,
                                                                       int dragExtent) const
{
    if (! KxPrefs::GetInstance()->bMouseWheelingOverControlsAdjustsValue || ! IsEnabledWithParent())
        return std::nullopt;

    auto details = wheel;

    // With a drag extent of 250, a wheel step of 0.5 becomes 0.002. An extent of 0 or less leaves
    // the step whole and avoids a division by zero.
    if (e.mods.isCtrlDown() && dragExtent > 0)
        details.deltaY /= (float) dragExtent;

    return details;
}

//==============================================================================
void KxValueControl::SaveState (juce::ValueTree& tree)
{
    tree.setProperty (GetName(), GetValueInForce(), nullptr);
}

double KxValueControl::GetValueInForce() const
{
    {
        const juce::SpinLock::ScopedLockType sl (inForceLock);

        if (inForceAheadOfWidget)
            return valueInForce;
    }

    return GetValue();
}

void KxValueControl::ShowValueInForce()
{
    double value = 0.0;

    {
        const juce::SpinLock::ScopedLockType sl (inForceLock);

        if (! inForceAheadOfWidget)
            return;

        // Copied out so that the lock is free during SetValue; NoteValueShown takes the same lock
        // and would spin for ever if it were reached from there. The engine is not notified, since
        // it already has this value.
        value = valueInForce;
    }

    SetValue (value, true, false, false);
}

void KxValueControl::NoteValueShown (double value)
{
    const juce::SpinLock::ScopedLockType sl (inForceLock);

    // Only the matching value ends the wait. If a host thread sets 0.7 while the widget is still
    // taking an earlier 0.3, the flag stays set and a save still writes 0.7.
    if (inForceAheadOfWidget && value == valueInForce)
        inForceAheadOfWidget = false;
}

void KxValueControl::LoadState (const juce::ValueTree& tree)
{
    // A tree without this control's name leaves the value as it is.
    if (tree.hasProperty (GetName()))
        SetValueThreadSafe ((double) tree.getProperty (GetName()), true, true, true);
}

juce::Uuid KxValueControl::LookupSkinId (const juce::String& skinName) const
{
    return ControlOperations::LookupSkinIdFor (*this, skinName);
}

void KxValueControl::UnloadAndDelete()
{
    // The skin is let go while the control still exists, so Destroy has to come last.
    UnloadSkin();
    Destroy (this);
}

// Nothing happens when a hidden control has no skin or a shown one kept its own, so repeated
// visibility changes do not load a skin twice.
void KxValueControl::FollowVisibility (bool visible)
{
    if (! visible)
    {
        if (HasSkin() && KxPrefs::GetInstance()->bUnloadSkinsWhenControlsAreHidden)
            UnloadSkin();
    }
    else if (! HasSkin() && GetCurrentSkinName().isNotEmpty())
    {
        SetSkinByName (GetCurrentSkinName());
    }
}
