#include "ControlMappingManager.h"

#include "core/BoundedTreeReader.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "online/Catalog.h"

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

void ControlMappingManager::AddMapping (const NorvaneMapping& mapping)
{
    const juce::ScopedLock sl (lock);
    mappings.add (mapping);
}

juce::Array<NorvaneMapping> ControlMappingManager::GetMappings() const
{
    const juce::ScopedLock sl (lock);
    return mappings;
}

namespace
{
struct UnlearnAction : juce::UndoableAction
{
    UnlearnAction (ControlMappingManager& m, const NorvaneMapping& removed) : manager (m), mapping (removed) {}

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
            gui->GetUndoManager().perform (new UnlearnAction (*this, mapping));
        else
            UnlearnAction (*this, mapping).perform();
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
        for (int i = 0; i < list.size(); ++i)
            if (mappings.getReference (i).controlName == list.getReference (i).controlName)
                mappings.getReference (i).controlId = list.getReference (i).controlId;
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
    mappings.removeIf ([] (const NorvaneMapping& m) { return m.isGlobal; });

    for (const auto& child : read.tree)
        if (child.hasType ("mapping"))
            mappings.add ({ child["controlName"].toString(), (int) child["controlId"], true });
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
