#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <optional>

#include "NorvaneMapping.h"

class KxCore;

/** One change of an instance's mapping list in the editor's undo history. It is recorded after
    the change was made, so its first perform does nothing; redo and undo go through the
    manager's AddMappingFromData, RemoveMappingBySource and ApplyMappingData. Message thread. */
class ControllerMappingUndo : public juce::UndoableAction
{
public:
    enum Kind { added = 0, removed = 1, changed = 2 };

    /** A change from one record to another (kind changed). */
    ControllerMappingUndo (KxCore& core, const NorvaneMappingData* before, const NorvaneMappingData* after);
    /** An added or removed mapping. */
    ControllerMappingUndo (KxCore& core, Kind kind, const NorvaneMappingData& mapping);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 104; }

    Kind GetKind() const noexcept { return kind; }

private:
    KxCore& core;
    std::optional<NorvaneMappingData> first, second;
    Kind kind = changed;
    bool skipFirstPerform = true;
};
