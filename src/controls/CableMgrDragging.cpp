// The cable layer's user gestures: dragging cables from jacks and platters, dropping them, and
// connect mode (Ctrl-click one end, then its partners).
#include "CableMgr.h"

#include "Cable.h"
#include "CableDrawing.h"
#include "KxJack.h"
#include "KxMultiJack.h"
#include "core/KxCore.h"
#include "gui/AlertSound.h"
#include "gui/EngineEnabled.h"
#include "gui/GuiManager.h"

namespace
{
// A position among the layer's children. JUCE puts a child whose index lies past the end of the
// list at the front, so with fewer than 300 children the drawer lies over its siblings.
constexpr int dragDrawerZOrder = 300;

// A cable being dragged has one null end, so the end still attached decides alone. A cable with no
// ends matches nothing.
bool IsPartnerOfCable (Cable& cable, const KxJack& target)
{
    for (auto* end : { cable.GetJackA(), cable.GetJackB() })
        if (end != nullptr && end->GetPartnerType() == target.GetJackType())
            return true;

    return false;
}

/** The free sub-jack that stands in for a jack already holding a cable; null when the jack sits
    in no platter or its platter has none free. */
KxJack* FreeJackOf (KxMultiJack* platter)
{
    return platter != nullptr ? platter->GetFreeJack() : nullptr;
}

// A free jack stands for itself, a busy one is replaced by a free neighbour from its platter. Null
// means a busy jack with nowhere to go, which ConnectOrComplain answers with the alert.
KxJack* FreeStandIn (KxJack& jack)
{
    return jack.GetCable() == nullptr ? &jack : FreeJackOf (jack.GetMultiJack());
}
}

//==============================================================================
void CableMgr::BeginCableDrag (KxJack* jack, juce::Point<float> point, bool allPlatterCables)
{
    if (jack == nullptr)
        return;

    isIdle = false;
    // The drop begins no transaction of its own, so the removals and connections EndCableDrag
    // records later join this one.
    GetUndoManager().beginNewTransaction (TRANS ("Connect Cable"));
    // The cached image would be redrawn on every step; it comes back at the drop.
    cableDrawer->SetBuffered (false);
    SetDragAutoScroll (true);

    auto* cable = jack->GetCable();

    if (cable != nullptr)
    {
        dragCableIsNew = false;
        DetachForDrag (*cable, *jack);
    }
    else
    {
        cable = CreateCable (KxJack::CableKindOf (jack->GetJackType()));
        // Id 0 stands for the missing end B, the one that will follow the pointer.
        cable->SetJacks (jack->GetControlId(), 0, false);
        anchorJack = jack;
        // DropCable and RemoveDroppedCable read this flag: deleting a cable that existed just for
        // this drag must leave no undo step, while deleting one that was picked up must.
        dragCableIsNew = true;
    }

    cable->RepaintArea();
    dragCable = cable;
    cable->SetLooseEnd (point);

    addAndMakeVisible (*dragDrawer, dragDrawerZOrder);
    dragDrawer->setSize (getWidth(), getHeight());
    dragDrawer->AddCable (cable);

    if (auto* platter = allPlatterCables ? jack->GetMultiJack() : nullptr)
    {
        // DetachForDrag overwrites anchorJack for each carried cable. The first cable's anchor is
        // kept here and restored after the loop, because GreyIncompatiblePlatters judges the
        // platters by it.
        const auto anchor = anchorJack;

        for (int i = 0; i < platter->GetNumJacks(); ++i)
        {
            auto* other = platter->GetJack (i);

            if (other == nullptr || other == jack)
                continue;

            if (auto* carried = other->GetCable())
            {
                DetachForDrag (*carried, *other);
                dragDrawer->AddCable (carried);
            }
        }

        anchorJack = anchor;
    }

    // Greying waits until the pointer has really moved, and a first DragCable call at this same
    // point does nothing.
    dragMoved = false;
    lastDragPoint = point;
}

// Leaves the cable hanging from its other end, which changes sides: with ends 12 and 34, picking
// up 12 gives 34 and 0, picking up 34 gives 0 and 12. The committed ids are what
// PutBackOnCommittedJacks later restores the ends from.
void CableMgr::DetachForDrag (Cable& cable, KxJack& pickedEnd)
{
    // The end that stays becomes end A when end A was picked up; no undo step for either.
    if (cable.GetJackIdA() == pickedEnd.GetControlId())
    {
        // The anchor has to be read before SetJacks, which replaces the ends it is read from.
        anchorJack = cable.GetJackB();
        cable.SetJacks (cable.GetJackIdB(), 0, false);
    }
    else
    {
        anchorJack = cable.GetJackA();
        cable.SetJacks (0, cable.GetJackIdA(), false);
    }
}

void CableMgr::DragCable (juce::Point<float> point, const juce::MouseEvent& e)
{
    if (point == lastDragPoint || dragCable == nullptr)
        return;

    // Snapping is tried just for a jack that could take the cable, so the end does not cling to a
    // target the drop would refuse.
    if (auto* target = FindDragTarget (point, false); target != nullptr && IsPartnerOfCable (*dragCable.get(), *target))
    {
        const juce::Point<float> centre ((float) target->getWidth() * 0.5f, (float) target->getHeight() * 0.5f);
        const auto local = target->getLocalPoint (this, point);
        // The snap area is a square, open at its far edge: with the centre at 12, positions from 2
        // up to but not including 22 snap.
        const auto near = [] (float v, float c) { return v >= c - (float) snapDistance && v < c + (float) snapDistance; };

        if (near (local.x, centre.x) && near (local.y, centre.y))
            point = getLocalPoint (target, centre) + juce::Point<float> (0.5f, 0.5f);
    }

    // Greying happens once per drag, after more than 10 px: a distance of 10 does nothing yet, 11
    // greys.
    if (e.getDistanceFromDragStart() > greyDistance && ! dragMoved)
    {
        GreyIncompatiblePlatters (true, nullptr);
        dragMoved = true;
    }

    // The loop runs over a copy of the list, and weak references skip a cable that has been
    // deleted. A snapped point applies to every carried cable, not just the first.
    for (const auto& weak : juce::Array<juce::WeakReference<Cable>> (dragDrawer->GetCables()))
        if (auto* cable = weak.get())
            cable->SetLooseEnd (point);

    HoverPlatterAt (point);
}

void CableMgr::EndCableDrag (juce::Point<float> point)
{
    isIdle = true;
    SetDragAutoScroll (false);

    // Cables this drop has put down: a later cable of the same drop never replaces them.
    juce::Array<Cable*> placed;

    // Dropping deletes cables and makes others while the loop runs, hence the copied list and the
    // weak references.
    for (const auto& weak : juce::Array<juce::WeakReference<Cable>> (dragDrawer->GetCables()))
        if (auto* cable = weak.get())
            DropCable (*cable, point, placed);

    // Platters greyed during the drag stay disabled until here, so FindDragTarget refused them for
    // every drop above.
    GreyIncompatiblePlatters (false, nullptr);
    removeChildComponent (dragDrawer.get());
    dragCable = nullptr;
    anchorJack = nullptr;

    // Copied before Clear empties the drawer, so that the cables which survived the drop can still
    // be repainted afterwards.
    const auto left = dragDrawer->GetCables();
    dragDrawer->Clear();

    for (const auto& weak : left)
        if (auto* cable = weak.get())
            cable->RepaintArea();

    cableDrawer->SetBuffered (true);
}

// Ends the drag for one cable in one of three ways: it is removed, it goes back on its committed
// jacks, or it is deleted and a new cable is made between free platter slots. The cable reference
// may be dead once this returns.
void CableMgr::DropCable (Cable& cable, juce::Point<float> point, juce::Array<Cable*>& placed)
{
    // The control point is read while the dragged cable still exists, so its replacement can take
    // over the shape and sag on from there.
    cable.SetLooseEnd (point);
    const auto controlPoint = cable.GetControlPoint();
    auto* target = FindDragTarget (point, true);

    // A refused drop leaves the target's own cable alone.
    if (target == nullptr || ! IsPartnerOfCable (cable, *target))
    {
        RemoveDroppedCable (cable);
        return;
    }

    auto* held = target->GetCable();
    // One end is certain to be there, since IsPartnerOfCable fails for a cable without ends;
    // anchor can be used without a null test.
    auto* anchor = cable.GetJackA() != nullptr ? cable.GetJackA() : cable.GetJackB();
    const int anchorId = anchor->GetControlId();

    if (held != nullptr && held != &cable && ! placed.contains (held))
    {
        // A drop that can make no cable (an end on no platter) must not cost the target its
        // cable: on plain jacks that removal could not even be undone.
        if (target->GetMultiJack() == nullptr || anchor->GetMultiJack() == nullptr)
        {
            RemoveDroppedCable (cable);
            return;
        }

        // Recorded in the drag's transaction, so a single undo also brings back the cable that was
        // pushed out.
        DeleteCable (held->GetControlId(), true);
        held = nullptr;
    }

    if (held == nullptr && target->GetControlId() == cable.committedA && anchorId == cable.committedB)
    {
        // Back where it was: the same cable, nothing recorded.
        cable.SetJacks (target->GetControlId(), anchorId, true);
        placed.add (&cable);
        return;
    }

    // The removal must be recorded with the original ends, not the half-detached ones. The colour
    // is copied now because the next deletion destroys the cable.
    PutBackOnCommittedJacks (cable);
    const auto colour = cable.GetBaseColour();
    auto* targetPlatter = target->GetMultiJack();
    auto* anchorPlatter = anchor->GetMultiJack();
    DeleteCable (cable.GetControlId(), ! dragCableIsNew);

    // Cables are made between platter slots only, so that presets and undo can name their ends.
    auto* first = FreeJackOf (targetPlatter);
    // Looked up after the deletion, which frees the dragged cable's ends, so a slot it held can be
    // used again.
    auto* second = FreeJackOf (anchorPlatter);

    if (first == nullptr || second == nullptr)
        return;

    // The target's platter gives end A and the anchor's platter end B, whichever end was picked
    // up.
    if (auto* made = ConnectJacks (first->GetControlId(), second->GetControlId(), true, &colour))
    {
        made->TakeOverControlPoint (controlPoint);
        made->AnimateSag (true);
        placed.add (made);
    }
}

void CableMgr::RemoveDroppedCable (Cable& cable)
{
    // A new cable had no earlier place, so there is nothing for undo to restore.
    if (dragCableIsNew)
    {
        DeleteCable (cable.GetControlId(), false);
        return;
    }

    // Removed from where it was, so that undo brings it back there.
    PutBackOnCommittedJacks (cable);
    DeleteCable (cable.GetControlId(), true);
}

void CableMgr::PutBackOnCommittedJacks (Cable& cable)
{
    if (cable.GetJackIdA() != cable.committedA || cable.GetJackIdB() != cable.committedB)
        cable.SetJacks (cable.committedA, cable.committedB, false);
}

// A visible jack is returned even when it holds a cable; DropCable decides about that cable. On a
// platter the result is a free sub-jack, or null when it is disabled, full, or open at a drop.
KxJack* CableMgr::FindDragTarget (juce::Point<float> point, bool forDrop)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return nullptr;

    // The search starts at the parent because this layer covers the controls without taking
    // clicks; the point must be converted to the parent's coordinates first.
    auto* under = parent->getComponentAt (parent->getLocalPoint (this, point).roundToInt());

    if (under == nullptr)
        return nullptr;

    auto* jack = dynamic_cast<KxJack*> (under);

    if (jack != nullptr && jack->isVisible())
        return jack;

    if (auto* platter = dynamic_cast<KxMultiJack*> (jack != nullptr ? jack->getParentComponent() : under))
    {
        if (! platter->isEnabled() || (forDrop && platter->IsOpen()))
            return nullptr;

        auto* free = FreeJackOf (platter);

        // During the drag a full platter just gives no target. At the drop it sounds the alert and
        // opens, so that the user can choose a slot on it.
        if (free == nullptr && forDrop)
        {
            AlertSound::Play();
            platter->Open (false);
        }

        return free;
    }

    return jack;
}

void CableMgr::HoverPlatterAt (juce::Point<float> point)
{
    auto* parent = getParentComponent();
    auto* platter = parent != nullptr ? dynamic_cast<KxMultiJack*> (parent->getComponentAt (parent->getLocalPoint (this, point).roundToInt()))
                                      : nullptr;

    if (platter == nullptr)
        return;

    // A platter without a connected jack is not marked, nor is one already hovered or held down.
    if (platter->isEnabled() && ! platter->IsHovered() && ! platter->isMouseButtonDown() && platter->HasConnectedJack())
        platter->SetDragHover (true);

    // Reaching another platter takes the mark off the previous one. The safe pointer gives null if
    // that platter has been deleted meanwhile.
    if (auto* last = dynamic_cast<KxMultiJack*> (lastDragPlatter.getComponent());
        last != nullptr && last != platter && last->isEnabled() && last->IsHovered())
        last->SetDragHover (false);

    lastDragPlatter = platter;
}

void CableMgr::SetDragAutoScroll (bool on)
{
    if (core != nullptr && core->guiManager != nullptr)
        core->guiManager->SetViewportDragScroll (on);
}

//==============================================================================
void CableMgr::GreyIncompatiblePlatters (bool on, KxJack* reference)
{
    if (reference == nullptr)
        reference = dynamic_cast<KxJack*> (anchorJack.getComponent());

    // Without a reference this is 6, the value for no end type, so no real jack type matches it.
    const int wanted = reference != nullptr ? reference->GetPartnerType() : noEndType;

    // The walk goes over jacks, so a platter with eight registered jacks comes up eight times. Its
    // greyed mark makes the repeats harmless: it is disabled once and restored once.
    for (auto* jack : jacks)
    {
        auto* platter = jack->GetMultiJack();

        if (platter == nullptr)
            continue;

        if (on && ! platter->IsOpen() && platter->GetJackType() != wanted)
        {
            // A platter the engine has disabled gets no mark, so ungreying later leaves it as it
            // is.
            if (platter->isEnabled() && ! platter->IsGreyedByConnectMode())
            {
                platter->SetGreyedByConnectMode (true);
                platter->setEnabled (false);
            }
        }
        else if (platter->IsGreyedByConnectMode())
        {
            // The engine may have disabled the platter itself meanwhile.
            platter->setEnabled (EngineEnabled::Get (*platter));
            platter->SetGreyedByConnectMode (false);
        }
    }
}

void CableMgr::SetConnectMode (bool on)
{
    // A repeated call must not begin a second transaction, or the cables of one connect session
    // would need several undos.
    if (on == connectMode)
        return;

    connectMode = on;

    if (on)
    {
        GetUndoManager().beginNewTransaction (TRANS ("Connect Cable"));
        return;
    }

    firstEndType = noEndType;
    firstPlatter = nullptr;
    firstJack = nullptr;
    GreyIncompatiblePlatters (false, nullptr);
}

void CableMgr::ConnectModeClickJack (KxJack* jack)
{
    if (jack == nullptr)
        return;

    auto* first = firstJack.get();
    auto* platter = firstPlatter.get();

    // The references are weak: if the first end has been deleted, this click chooses a new one.
    if (first == nullptr && platter == nullptr)
    {
        firstJack = jack;
        firstPlatter = nullptr;
        firstEndType = jack->GetJackType();
        GreyIncompatiblePlatters (connectMode, jack);
        return;
    }

    if (jack->GetPartnerType() != firstEndType)
        return;

    if (first != nullptr)
        ConnectOrComplain (FreeStandIn (*first), FreeStandIn (*jack), first->GetMultiJack(), jack->GetMultiJack());
    else
        ConnectOrComplain (FreeJackOf (platter), FreeStandIn (*jack), platter, jack->GetMultiJack());
}

void CableMgr::ConnectModeClickPlatter (KxMultiJack* platter)
{
    if (platter == nullptr)
        return;

    auto* first = firstJack.get();
    auto* firstP = firstPlatter.get();

    if (first == nullptr && firstP == nullptr)
    {
        // A full platter cannot be the first end, as it has no slot to start from; it opens
        // instead and nothing is chosen.
        if (platter->GetFreeJack() == nullptr)
        {
            AlertSound::Play();
            platter->Open (false);
            return;
        }

        firstPlatter = platter;
        firstJack = nullptr;
        firstEndType = platter->GetJackType();
        GreyIncompatiblePlatters (connectMode, platter->GetJack (0));
        return;
    }

    // Sub-jack 0 speaks for the type of the whole platter.
    auto* sub = platter->GetJack (0);

    if (sub == nullptr || sub->GetPartnerType() != firstEndType)
        return;

    if (first != nullptr)
    {
        auto* free = platter->GetFreeJack();

        if (free == nullptr)
            return;

        // The platter's sub-jack is end A.
        if (first->GetCable() != nullptr && first->GetMultiJack() != nullptr)
            first = first->GetMultiJack()->GetFreeJack();

        if (first != nullptr && first->GetCable() == nullptr)
        {
            ConnectJacks (free->GetControlId(), first->GetControlId(), true, nullptr);
            return;
        }

        AlertSound::Play();

        // Read from firstJack again, since first may have been replaced by null above.
        if (auto* other = firstJack->GetMultiJack())
            other->Open (false);

        return;
    }

    ConnectOrComplain (firstP->GetFreeJack(), platter->GetFreeJack(), firstP, platter);
}

void CableMgr::ConnectOrComplain (KxJack* first, KxJack* second, KxMultiJack* platterOfFirst,
                                  KxMultiJack* platterOfSecond)
{
    if (first != nullptr && second != nullptr)
    {
        ConnectJacks (first->GetControlId(), second->GetControlId(), true, nullptr);
        return;
    }

    AlertSound::Play();

    if (first == nullptr && platterOfFirst != nullptr)
        platterOfFirst->Open (false);

    if (second == nullptr && platterOfSecond != nullptr)
        platterOfSecond->Open (false);
}

//==============================================================================
void CableMgr::mouseUp (const juce::MouseEvent& e)
{
    // This is the component that received the click. A release on a jack or platter keeps connect
    // mode on even with Ctrl up; a release elsewhere ends it.
    auto* pressed = e.originalComponent;

    if (connectMode && ! e.mods.isCtrlDown() && dynamic_cast<KxJack*> (pressed) == nullptr
        && dynamic_cast<KxMultiJack*> (pressed) == nullptr)
        SetConnectMode (false);
}
