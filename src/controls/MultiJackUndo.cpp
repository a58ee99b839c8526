/*
 * Replays or reverses a sub-jack change by finding the platter afresh at each step, holding its
 * name and not a pointer, so a rebuilt panel does no harm. Undo and redo share Apply and differ
 * only in the direction they pass.
 */
#include "MultiJackUndo.h"

#include "KxJack.h"
#include "KxMultiJack.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

MultiJackUndo::MultiJackUndo (KxCore* owner, int k, KxJack* jack) : core (owner), kind (k)
{
    if (jack == nullptr)
        return;

    // A null jack leaves the platter name empty, so later lookups fail.
    jackId = jack->GetControlId();

    if (auto* platter = jack->GetMultiJack())
    {
        platterName = platter->GetName();
        index = platter->IndexOfJack (jack);
    }
}

KxMultiJack* MultiJackUndo::FindPlatter() const
{
    if (core == nullptr || core->guiManager == nullptr || platterName.isEmpty())
        return nullptr;

    auto* panel = core->guiManager->GetContainer();
    return panel != nullptr ? dynamic_cast<KxMultiJack*> (panel->FindControlByName (platterName).get()) : nullptr;
}

bool MultiJackUndo::AddAgain (KxMultiJack& platter)
{
    auto* jack = platter.AddPlatterJack (false);

    if (jack == nullptr)
        return false;

    // The engine's new id stays: forcing the old one onto the jack would break the sorted
    // control table and the engine's own record of it.
    jackId = jack->GetControlId();

    // An index of -1 leaves the new jack where the platter put it.
    if (index >= 0)
        platter.MoveJack (jack, index);

    return true;
}

bool MultiJackUndo::Apply (bool add)
{
    auto* platter = FindPlatter();

    // A false result makes a juce::UndoManager clear its history.
    if (platter == nullptr)
        return false;

    if (add)
        return AddAgain (*platter);

    platter->RemovePlatterJack (jackId, false);
    return true;
}

bool MultiJackUndo::perform()
{
    // The flag is cleared by the first call, so a later redo really makes the change.
    if (std::exchange (skipFirstPerform, false))
        return true;

    switch (kind)
    {
        case jackAdded:   return Apply (true);
        case jackRemoved: return Apply (false);
        // Changes nothing, but succeeds only while the platter can still be found.
        case noChange:    return FindPlatter() != nullptr;
        default:          return false;
    }
}

bool MultiJackUndo::undo()
{
    switch (kind)
    {
        case jackAdded:   return Apply (false);
        case jackRemoved: return Apply (true);
        case noChange:    return FindPlatter() != nullptr;
        default:          return false;
    }
}
