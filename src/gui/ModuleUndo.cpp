/*
 * Replays a change by swapping in a stored state: perform and undo differ only in which state they
 * pass to Apply, which looks up the bound module afresh on each call.
 */
#include "ModuleUndo.h"

#include "KxModule.h"
#include "core/KxCore.h"

ModuleUndo::ModuleUndo (KxCore& owner, const juce::String& undoKey, State stateBefore, State stateAfter)
    : core (owner), key (undoKey), before (std::move (stateBefore)), after (std::move (stateAfter))
{
}

std::unique_ptr<juce::MemoryBlock> ModuleUndo::CopyData (const void* data, int size)
{
    // The size is tested before the cast, since a negative int would become a huge size_t.
    if (data == nullptr || size <= 0)
        return {};

    return std::make_unique<juce::MemoryBlock> (data, (size_t) size);
}

bool ModuleUndo::perform()
{
    // The engine made the change before it recorded the step.
    if (firstPerform)
    {
        firstPerform = false;
        return true;
    }

    Apply (after);
    return true;
}

bool ModuleUndo::undo()
{
    Apply (before);
    return true;
}

void ModuleUndo::Apply (const State& state)
{
    if (auto* module = core.module)
        module->ApplyUndoState (key.toRawUTF8(), state.value, state.data != nullptr ? state.data->getData() : nullptr);
}
