#include "ControlMappingManager.h"

#include "core/BoundedTreeReader.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"
#include "online/Catalog.h"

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
    // Learn mode and the mapping sources come with MIDI learn: no message is taken yet.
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

namespace
{
/** Takes one mapping out of the list; undo appends it again. */
struct UnlearnMappingAction : juce::UndoableAction
{
    UnlearnMappingAction (ControlMappingManager& m, const NorvaneMapping& removed) : manager (m), mapping (removed) {}

    bool perform() override
    {
        auto list = manager.GetMappings();
        manager.ClearMappingList();

        bool removed = false;

        for (const auto& entry : list)
        {
            if (! removed && entry.controlName == mapping.controlName && entry.controlId == mapping.controlId)
                removed = true;
            else
                manager.AddMapping (entry);
        }

        return true;
    }

    bool undo() override
    {
        manager.AddMapping (mapping);
        return true;
    }

    ControlMappingManager& manager;
    NorvaneMapping mapping;
};
}

void ControlMappingManager::UnlearnAll()
{
    auto* gui = core.guiManager.get();

    for (const auto& mapping : GetMappings())
    {
        if (gui != nullptr)
            gui->GetUndoManager().perform (new UnlearnMappingAction (*this, mapping));
        else
            UnlearnMappingAction (*this, mapping).perform();
    }
}

void ControlMappingManager::RebindControlIds (KxContainer& container)
{
    // The lookups run on the message thread before the lock is taken.
    auto list = GetMappings();

    for (auto& mapping : list)
        if (auto control = container.FindControlByName (mapping.controlName); control != nullptr)
            mapping.controlId = control->GetControlId();

    const juce::ScopedLock sl (lock);

    if (list.size() == mappings.size())
        for (size_t i = 0; i < list.size(); ++i)
            if (mappings[i].controlName == list[i].controlName)
                mappings[i].controlId = list[i].controlId;
}

juce::File ControlMappingManager::GetGlobalMappingsFile (bool application)
{
    return Catalog::GetProductDataFolder ("Settings", false)
        .getChildFile (application ? "controllers" : "controllers-new-plugins");
}

void ControlMappingManager::LoadGlobalMappings (bool application)
{
    const auto file = GetGlobalMappingsFile (application);
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return;

    const auto read = ReadBoundedTree (bytes.getData(), bytes.getSize());

    if (! read.IsValid() || ! read.tree.hasType ("mappings"))
    {
        juce::Logger::writeToLog ("Global mappings not read from " + file.getFullPathName() + ": "
                                  + (read.IsValid() ? juce::String ("not a mappings file") : read.error));
        return;
    }

    const juce::ScopedLock sl (lock);
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(), [] (const NorvaneMapping& m) { return m.isGlobal; }),
                    mappings.end());

    for (const auto& child : read.tree)
    {
        if (! child.hasType ("mapping"))
            continue;

        NorvaneMapping mapping;
        mapping.controlName = child["controlName"].toString();
        mapping.controlId = (int) child["controlId"];
        mapping.isGlobal = true;
        mappings.push_back (mapping);
    }
}

void ControlMappingManager::SaveGlobalMappings (bool application)
{
    juce::ValueTree tree ("mappings");

    for (const auto& mapping : GetMappings())
        if (mapping.isGlobal)
            tree.appendChild (juce::ValueTree ("mapping", { { "controlName", mapping.controlName },
                                                            { "controlId", mapping.controlId } }), nullptr);

    const auto file = GetGlobalMappingsFile (application);
    file.getParentDirectory().createDirectory();

    // Written beside the target and renamed over it: a crash never leaves half a file.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return;

        tree.writeToStream (out);
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        juce::Logger::writeToLog ("Global mappings not written to " + file.getFullPathName());
}
