#pragma once

#include <juce_core/juce_core.h>
#include <vector>

#include "core/PresetInfo.h"
#include "gui/ControlContextMenu.h"

/** The browser's right-click menus on a category and on a preset, and the questions their
    deleting and restoring items ask, as data: which entries, enabled and ticked, and the texts.
    The preset manager shows them and carries the choices out. Message thread. */
namespace PresetContextMenus
{
using Entry = ControlContextMenu::Entry;

/** Item ids of the category menu. */
enum CategoryItem
{
    deleteCategory = 1,
    restoreAllFactoryPresets = 3
};

/** Item ids of the preset menu; an item left out leaves its id unused. */
enum PresetItem
{
    showFile = 1,
    showInOriginalCategory = 2,
    favorite = 3,
    deletePreset = 5,
    restoreFactoryPreset = 7,
    restoreCollectionFromFactory = 8,
    restoreAllFromFactory = 9
};

std::vector<Entry> BuildCategoryMenu (const juce::String& categoryName);
/** shownCategory: the name of the list the preset is shown in. */
std::vector<Entry> BuildPresetMenu (const PresetInfo& preset, const juce::String& shownCategory, bool isFavorite);

/** A yes/no question and the value that comes back with its answer. */
struct Question
{
    juce::String dialogId;
    int iconKind = 1;
    juce::String title, body;
    juce::var attached;
};

/** inEveryCollection: the category goes in every collection (no single collection is
    selected), which the question says. */
Question DeleteCategoryQuestion (const juce::String& categoryName, bool inEveryCollection);
/** A factory preset (in the factory tree or standing in for a factory file) can be restored
    later, which the question says. */
Question DeletePresetQuestion (const PresetInfo& preset);
/** Every factory preset, as the category menu asks it. */
Question RestoreAllFactoryPresetsQuestion();
/** The preset's collection, as the preset menu asks it. */
Question RestoreCollectionQuestion (const juce::String& collection);
/** Every factory preset, as the preset menu asks it. */
Question RestoreAllFromFactoryQuestion();
}
