// The panel's plug-in properties: the engine's small per-machine store, re-read when another
// instance changes the file.
#include "KxContainer.h"

#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"
#include "core/PluginPropertiesFile.h"

// Creates the store on the first call and keeps that object afterwards, so a later call only reads
// the file again. The other methods here use the pointer without a test, so this one has to run
// before them.
void KxContainer::LoadPluginProperties()
{
    if (pluginProperties == nullptr)
        pluginProperties = std::make_unique<PluginPropertiesFile> (PluginPropertiesFile::GetDefaultPath());

    pluginProperties->Load();
}

void KxContainer::SavePluginProperties()
{
    pluginProperties->Save();
}

void KxContainer::CheckPluginProperties()
{
    // The reload happens even when there is no module to tell. An unchanged file ends the call
    // here, so the engine is notified only after new contents have been read.
    if (! pluginProperties->ReloadIfChanged())
        return;

    if (auto* module = core.module)
        module->Dispatch (nullptr, (int) KxModuleOpcode::PluginPropertiesChanged, 0.0, 0, 0, 0, nullptr);
}

bool KxContainer::HasPluginProperty (const juce::String& name) const
{
    return pluginProperties->Has (name);
}

bool KxContainer::RemovePluginProperty (const juce::String& name)
{
    return pluginProperties->Remove (name);
}

juce::var KxContainer::GetPluginProperty (const juce::String& name) const
{
    return pluginProperties->Get (name);
}

int KxContainer::GetPluginPropertySize (const juce::String& name) const
{
    return pluginProperties->GetSize (name);
}

void KxContainer::SetPluginProperty (const juce::String& name, const juce::var& value)
{
    pluginProperties->Set (name, value);
}

void KxContainer::SetPluginPropertyData (const juce::String& name, const void* data, int size)
{
    juce::MemoryBlock block;

    // Null data or a size of zero or less leaves the block empty. The property is then set to
    // empty binary data, not removed.
    if (data != nullptr && size > 0)
        block.append (data, (size_t) size);

    pluginProperties->Set (name, juce::var (std::move (block)));
}
