#include "PresetManager.h"

#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

PresetManager::PresetManager (KxCore& owner, GuiManager& root) : core (owner), editorRoot (root) {}

int PresetManager::GetNumPresetsInList() const
{
    const juce::ScopedLock sl (listLock);
    return currentList.size();
}

int PresetManager::GetCurrentPresetIndex() const
{
    const juce::ScopedLock sl (listLock);
    return currentPresetIndex;
}

juce::String PresetManager::GetPresetDisplayName (int index) const
{
    const juce::ScopedLock sl (listLock);

    if (! juce::isPositiveAndBelow (index, currentList.size()))
        return {};

    return currentList.getReference (index).displayName;
}

PresetInfo PresetManager::GetCurrentPreset() const
{
    const juce::ScopedLock sl (listLock);
    return currentPreset;
}

void PresetManager::SetCurrentPreset (const PresetInfo& info)
{
    const juce::ScopedLock sl (listLock);
    currentPreset = info;
}

void PresetManager::ShowPresetList (const juce::Array<PresetInfo>& presets)
{
    const juce::ScopedLock sl (listLock);
    currentList = presets;
    currentPresetIndex = -1;
}

void PresetManager::HideTypeFilter() {}

bool PresetManager::WritePresetToValueTree (juce::ValueTree& tree, const PresetInfo& info, bool, bool markClean, bool)
{
    tree.setProperty ("preset_File_Version", 1, nullptr);
    tree.setProperty ("presetName", info.name, nullptr);
    tree.setProperty ("presetType", info.presetType, nullptr);
    tree.setProperty ("optionalKeywords", info.keywords, nullptr);
    tree.setProperty ("standaloneTempo", core.GetTempo(), nullptr);

    juce::ValueTree pd ("pd");

    if (auto* container = editorRoot.GetContainer())
        container->SaveState (pd);

    tree.appendChild (pd, nullptr);

    // Present in every preset, empty while no MPE assignment or mapping is kept; "cables"
    // would come between them with a cable layer.
    tree.appendChild (juce::ValueTree ("mpe"), nullptr);
    tree.appendChild (juce::ValueTree ("mappings"), nullptr);

    if (markClean)
        editorRoot.MarkClean();

    return true;
}

bool PresetManager::LoadPreset (const juce::ValueTree& tree, bool)
{
    editorRoot.GetUndoManager().clearUndoHistory();
    const auto pd = tree.getChildWithName ("pd");
    const bool loaded = pd.isValid();

    if (loaded)
        if (auto* container = editorRoot.GetContainer())
            container->LoadState (pd);

    // A loaded preset is unmodified, and clearing the history is no edit.
    editorRoot.SetDirty (false, true);
    return loaded;
}

void PresetManager::NewPreset()
{
    {
        const juce::ScopedLock sl (listLock);
        currentPreset = {};
        currentPresetIndex = -1;
    }

    editorRoot.GetUndoManager().clearUndoHistory();
    editorRoot.UpdateToolbarItems();
    sendChangeMessage();
}

void PresetManager::LoadPresetByIndex (int index)
{
    {
        const juce::ScopedLock sl (listLock);

        if (! juce::isPositiveAndBelow (index, currentList.size()))
            return;

        currentPresetIndex = index;
        currentPreset = currentList.getReference (index);
    }

    sendChangeMessage();
}

void PresetManager::StepPreset (int delta)
{
    const int count = GetNumPresetsInList();
    const int current = GetCurrentPresetIndex();

    if (count == 0)
        return;

    if (current < 0)
    {
        LoadPresetByIndex (0);
        return;
    }

    int next = current + delta;

    if (next >= count)
        next = 0;
    else if (next < 0)
        next = count - 1;

    LoadPresetByIndex (next);
}

bool PresetManager::SavePreset (const PresetInfo& info)
{
    // Preset files are written by the preset store; nothing is saved until it exists.
    juce::Logger::writeToLog ("SavePreset() not saved: no preset store to write " + info.location);
    return false;
}
