#pragma once

#include <juce_data_structures/juce_data_structures.h>

class KxComponent;
class KxContainer;
class KxCore;

/** The part of a panel state ("pd") that the engine plays from and the host parameters read: the
    knobs', sliders', switches' and lone toggles' values and the engine's own blob. A host that restores from its
    own thread has this part in force when its call returns; the rest of the state (other
    controls, cables, the editor) follows on the message thread. */
namespace PanelEngineState
{
/** Whether a control's state belongs to the part: its value reaches the engine on any thread. A
    toggle of a radio group is not: turning it on turns the others off on the message thread. */
bool IsPart (const KxComponent& control);

/** Any thread. The engine hears opcode 23 (b = 1), each control of the part takes its value from
    the tree, or from the default state when the tree lacks it (the engine hears it at once, the
    host parameter reads it, the widget follows at the update queue's tick), then the engine gets
    "ModuleStateData" and opcode 24. False, doing nothing, without an engine or a tree. */
bool Load (KxContainer& panel, const juce::ValueTree& pd);

/** Any thread: writes the part's keys into the tree, as KxContainer::SaveState does for all. */
void Save (KxContainer& panel, juce::ValueTree& pd);

/** Any thread: the engine's blob as "ModuleStateData", when the engine gives one (an older blob in
    the tree stays otherwise); never during a load, and between two samples. */
void SaveEngineBlob (KxCore& core, juce::ValueTree& pd);

/** Message thread: while one lives, a panel load on this thread leaves the part and the engine's
    state load out (Load applied them already), so that a value a host set after its restore is not
    taken back, and blocks keep running the engine meanwhile. */
class ScopedPartLoaded
{
public:
    explicit ScopedPartLoaded (bool loaded) noexcept;
    ~ScopedPartLoaded();

    static bool IsActive() noexcept;

private:
    bool previous;
};
}
