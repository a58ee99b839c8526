/*
 * Records, reverts and repeats one cable change for the undo history. The constructors store both
 * cable ends while the jacks exist; perform and undo turn them back into live jacks through the
 * panel, then connect, delete or recolour the cable they hold. The first perform is different: a
 * connection or disconnection has already happened, and a colour change goes straight to the cable
 * it was built from.
 */
#include "CableUndo.h"

#include "Cable.h"
#include "CableMgr.h"
#include "KxJack.h"
#include "KxMultiJack.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

namespace
{
/** Marks the manager as replaying for one perform or undo. */
class ReplayScope
{
public:
    // The earlier flag is kept so that a nested scope hands back true instead of ending the outer
    // replay. With a null manager the scope does nothing.
    explicit ReplayScope (CableMgr* m) : mgr (m), was (m != nullptr && m->IsReplayingUndo())
    {
        if (mgr != nullptr)
            mgr->SetReplayingUndo (true);
    }

    ~ReplayScope()
    {
        if (mgr != nullptr)
            mgr->SetReplayingUndo (was);
    }

private:
    CableMgr* const mgr;
    const bool was;

    JUCE_DECLARE_NON_COPYABLE (ReplayScope)
};
}

CableUndo::CableUndo (KxCore* owner, int m, int jackIdA, int jackIdB, juce::Colour c)
    : core (owner), mode (m), colour (c), newColour (c), skipFirstPerform (true)
{
    // Without a manager both ends keep index -1, so Resolve finds no jacks for them later.
    if (auto* mgr = GetCableMgr (core))
    {
        endA = Describe (mgr->FindJack (jackIdA));
        endB = Describe (mgr->FindJack (jackIdB));
    }
}

// The cable must not be null. Its present colour is read here, before the first perform changes
// it, because undo puts that colour back.
CableUndo::CableUndo (KxCore* owner, Cable* cable, juce::Colour c)
    : core (owner), mode (colourMode), colour (cable->GetBaseColour()), newColour (c), skipFirstPerform (false),
      firstCable (cable)
{
    endA = Describe (cable->GetJackA());
    endB = Describe (cable->GetJackB());
}

void CableUndo::Recolour (KxCore* core, Cable& cable, juce::Colour colour)
{
    // The undo manager takes ownership of the step and calls its perform at once, which is what
    // colours the cable.
    if (core != nullptr && core->guiManager != nullptr)
        core->guiManager->GetUndoManager().perform (new CableUndo (core, &cable, colour));
    else
        cable.SetColour (colour);
}

CableUndo::End CableUndo::Describe (KxJack* jack)
{
    if (jack == nullptr)
        return {};

    // Sub-jacks carry their platter's name; replays look the platter up by it.
    if (auto* platter = jack->GetMultiJack())
        return { platter->GetName(), platter->IndexOfJack (jack) };

    return { jack->GetName(), -1 };
}

KxJack* CableUndo::Resolve (const End& end) const
{
    if (core == nullptr || core->guiManager == nullptr || end.index < 0)
        return nullptr;

    auto* panel = core->guiManager->GetContainer();

    if (panel == nullptr)
        return nullptr;

    auto* platter = dynamic_cast<KxMultiJack*> (panel->FindControlByName (end.name).get());
    return platter != nullptr ? platter->GetJack (end.index) : nullptr;
}

// Both jacks must be non-null; perform and undo check that before they call this.
Cable* CableUndo::CableOf (KxJack* a, KxJack* b)
{
    if (auto* cable = a->GetCable())
        return cable;

    return b->GetCable();
}

bool CableUndo::Connect (KxJack* a, KxJack* b, juce::Colour c) const
{
    auto* mgr = GetCableMgr (core);

    if (mgr == nullptr)
        return false;

    auto* cable = mgr->ConnectJacks (a->GetControlId(), b->GetControlId(), false, nullptr);

    if (cable == nullptr)
        return false;

    cable->SetColour (c);
    return true;
}

bool CableUndo::perform()
{
    // The exchange clears the flag, so a later redo goes on to the full replay below.
    if (std::exchange (skipFirstPerform, false))
        return true;

    // The chosen colour reaches its cable even when the ends cannot be named for replays
    // (jacks on no platter).
    if (auto* cable = std::exchange (firstCable, nullptr).get())
    {
        // The reference has just been emptied, so a redo finds the cable through its ends. If the
        // cable was deleted before this first perform, the reference is null and the ends are used
        // at once.
        cable->SetColour (newColour);
        return true;
    }

    auto* a = Resolve (endA);
    auto* b = Resolve (endB);

    if (a == nullptr || b == nullptr)
        return false;

    auto* mgr = GetCableMgr (core);
    // Lives until the function returns, so the flag is restored on the early returns inside the
    // switch too.
    const ReplayScope replay (mgr);

    switch (mode)
    {
        case connectMode:
            // An end already holding a cable counts as missing: connecting again would leave the
            // old cable attached to a jack that no longer knows it.
            if (a->GetCable() != nullptr || b->GetCable() != nullptr)
                return false;

            return Connect (a, b, colour);

        case disconnectMode:
            if (auto* cable = CableOf (a, b); cable != nullptr && mgr != nullptr)
                return mgr->DeleteCable (cable->GetControlId(), false);

            return false;

        case colourMode:
            if (auto* cable = CableOf (a, b))
            {
                cable->SetColour (newColour);
                return true;
            }

            return false;

        default:
            return false;
    }
}

bool CableUndo::undo()
{
    auto* a = Resolve (endA);
    auto* b = Resolve (endB);

    // Missing ends still count as success, because JUCE's undo manager clears its whole history
    // when an undo returns false.
    if (a == nullptr || b == nullptr)
        return true;

    auto* mgr = GetCableMgr (core);
    const ReplayScope replay (mgr);

    switch (mode)
    {
        case connectMode:
            if (auto* cable = CableOf (a, b); cable != nullptr && mgr != nullptr)
                mgr->DeleteCable (cable->GetControlId(), false);

            return true;

        case disconnectMode:
            // The same rule as a replayed connect: an occupied end is a missing end.
            if (a->GetCable() == nullptr && b->GetCable() == nullptr)
                Connect (a, b, colour);

            return true;

        case colourMode:
            if (auto* cable = CableOf (a, b))
                cable->SetColour (colour);

            return true;

        default:
            return false;
    }
}
