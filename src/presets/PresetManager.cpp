#include "PresetManager.h"

#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

PresetManager::PresetManager (KxCore& owner, GuiManager& root) : core (owner), editorRoot (root) {}

int PresetManager::GetNumPresetsInList() const noexcept { return currentList.size(); }

juce::String PresetManager::GetPresetDisplayName (int index) const
{
    if (! juce::isPositiveAndBelow (index, currentList.size()))
        return {};

    return currentList.getReference (index).displayName;
}

void PresetManager::HideTypeFilter() {}

bool PresetManager::WritePresetToValueTree (juce::ValueTree& tree, const PresetInfo& info, bool, bool, bool)
{
    tree.setProperty ("presetName", info.name, nullptr);
    tree.setProperty ("presetType", info.presetType, nullptr);

    juce::ValueTree pd ("pd");

    if (auto* container = editorRoot.GetContainer())
        container->SaveState (pd);

    tree.appendChild (pd, nullptr);
    return true;
}

bool PresetManager::LoadPreset (const juce::ValueTree& tree, bool)
{
    const auto pd = tree.getChildWithName ("pd");

    if (! pd.isValid())
        return false;

    if (auto* container = editorRoot.GetContainer())
        container->LoadState (pd, bRestoringPluginState);

    return true;
}
