/*
 * Replays one mapping edit in either direction through the core's mapping manager. The
 * constructors copy the records, so the action does not depend on the caller's data, and perform
 * and undo choose opposite manager calls by kind. Both finish with TriggerUpdate.
 */
#include "ControllerMappingUndo.h"

#include "ControlMappingManager.h"
#include "core/KxCore.h"

ControllerMappingUndo::ControllerMappingUndo (KxCore& c, const NorvaneMappingData* before, const NorvaneMappingData* after)
    : core (c)
{
    // A null record stays empty, and the direction that needs it then changes no mapping.
    if (before != nullptr)
        first = *before;
    if (after != nullptr)
        second = *after;
}

ControllerMappingUndo::ControllerMappingUndo (KxCore& c, Kind k, const NorvaneMappingData& mapping)
    : core (c), first (mapping), kind (k)
{
}

bool ControllerMappingUndo::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }

    auto* manager = core.mappingManager.get();

    if (manager == nullptr)
        return false;

    if (kind == added && first)
        manager->AddMappingFromData (*first);
    else if (kind == removed && first)
        manager->RemoveMappingBySource (*first);
    else if (kind == changed && second)
        manager->ApplyMappingData (*second);

    manager->TriggerUpdate();
    return true;
}

bool ControllerMappingUndo::undo()
{
    auto* manager = core.mappingManager.get();

    // On false, JUCE's UndoManager clears its history.
    if (manager == nullptr)
        return false;

    if (kind == added && first)
        manager->RemoveMappingBySource (*first);
    else if (kind == removed && first)
        manager->AddMappingFromData (*first);
    else if (kind == changed && first)
        manager->ApplyMappingData (*first);

    manager->TriggerUpdate();
    return true;
}
