#include "ControlMappingManager.h"

#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"

/** Takes a control's mappings out of the list; undo puts them back at the end. */
class ControlMappingManager::UnlearnAction : public juce::UndoableAction
{
public:
    UnlearnAction (ControlMappingManager& m, int id) : manager (m), controlId (id) {}

    bool perform() override
    {
        const juce::ScopedLock sl (manager.lock);
        auto& list = manager.mappings;
        removed.clear();

        for (auto it = list.begin(); it != list.end();)
        {
            if (it->controlId == controlId)
            {
                removed.push_back (*it);
                it = list.erase (it);
            }
            else
            {
                ++it;
            }
        }

        return true;
    }

    bool undo() override
    {
        const juce::ScopedLock sl (manager.lock);
        manager.mappings.insert (manager.mappings.end(), removed.begin(), removed.end());
        return true;
    }

private:
    ControlMappingManager& manager;
    const int controlId;
    std::vector<NorvaneMapping> removed;
};

bool ControlMappingManager::HandleMidiMessage (const juce::MidiMessage&)
{
    // Mappings drive nothing until MIDI messages are matched to them.
    return false;
}

void ControlMappingManager::ClearMappingList()
{
    const juce::ScopedLock sl (lock);
    mappings.clear();
}

void ControlMappingManager::SetLearnMode (bool on)
{
    learnMode = on;
    learnOneShot = false;
    learnTargetId = 0;
    learnTargetName.clear();
}

void ControlMappingManager::UnlearnControl (KxComponent& control)
{
    auto action = std::make_unique<UnlearnAction> (*this, control.GetControlId());

    if (auto* gui = core.guiManager.get())
        gui->GetUndoManager().perform (action.release());
    else
        action->perform();

    if (auto* widget = control.GetComponent())
        widget->repaint();
}

void ControlMappingManager::AddMapping (const NorvaneMapping& mapping)
{
    const juce::ScopedLock sl (lock);
    mappings.push_back (mapping);
}

bool ControlMappingManager::FindMappingForControl (int controlId, NorvaneMapping& out) const
{
    const juce::ScopedLock sl (lock);

    for (auto it = mappings.rbegin(); it != mappings.rend(); ++it)
    {
        if (it->controlId == controlId)
        {
            out = *it;
            return true;
        }
    }

    return false;
}

std::vector<NorvaneMapping> ControlMappingManager::GetMappings() const
{
    const juce::ScopedLock sl (lock);
    return mappings;
}
