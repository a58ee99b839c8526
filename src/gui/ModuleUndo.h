#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <memory>

class KxCore;

/** One undo step of the engine's own data, recorded by the engine after it made the change: the
    first perform does nothing, undo hands the engine the state before, every later perform (a
    redo) the state after, each with the engine's key. Without a bound engine both do nothing.
    Message thread (the editor root's undo manager). */
class ModuleUndo : public juce::UndoableAction
{
public:
    /** A state: a value and a copy of a data block (null when none). */
    struct State
    {
        double value = 0.0;
        std::unique_ptr<juce::MemoryBlock> data;
    };

    ModuleUndo (KxCore& core, const juce::String& key, State before, State after);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 672; }

    /** A copy of size bytes, or none for a null pointer or a size below 1. */
    static std::unique_ptr<juce::MemoryBlock> CopyData (const void* data, int size);

private:
    void Apply (const State& state);

    KxCore& core;
    const juce::String key;
    const State before, after;
    bool firstPerform = true;
};
