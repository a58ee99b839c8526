/*
 * Turns a category or preset into menu entries, and a deleting or restoring choice into a
 * question, all returned as plain values. Nothing is displayed, deleted or restored here: the
 * caller shows the entries, matches the chosen id and uses the question's attached value to know
 * what the answer applies to. The texts are translated in pieces around the inserted names, so a
 * changed literal also needs its translation key changed.
 */
#include "PresetContextMenus.h"

#include "PresetManager.h"
#include "PresetPaths.h"

namespace PresetContextMenus
{
namespace
{
// Matches by exact name, so a category that happens to carry one of these names counts as a
// built-in list too.
bool IsSpecialList (const juce::String& name)
{
    return name == PresetManager::allPresetsList || name == PresetManager::recentList || name == PresetManager::favoritesList;
}

const juce::String quote ("\"");
}

std::vector<Entry> BuildCategoryMenu (const juce::String& categoryName)
{
    using namespace ControlContextMenu;
    // For the built-in lists the delete entry stays in the menu but is disabled, so the layout is
    // the same for every category.
    return { Item (deleteCategory, TRANS ("Delete Category"), ! IsSpecialList (categoryName)),
             Separator(),
             Item (restoreAllFactoryPresets, TRANS ("Restore All Factory Presets"), true) };
}

std::vector<Entry> BuildPresetMenu (const PresetInfo& preset, const juce::String& shownCategory, bool isFavorite)
{
    using namespace ControlContextMenu;
    std::vector<Entry> entries { Item (showFile, TRANS ("Show File"), true) };

    // Offered only in the built-in lists; in an ordinary category the preset is already shown
    // where it belongs.
    if (IsSpecialList (shownCategory))
        entries.push_back (Item (showInOriginalCategory, TRANS ("Show In Original Category"), true));

    entries.push_back (Item (favorite, TRANS ("Favorite"), true, {}, isFavorite));
    entries.push_back (Separator());
    entries.push_back (Item (deletePreset, TRANS ("Delete"), true));
    entries.push_back (Separator());
    // Enabled only when the factory preset has been edited, since otherwise there is nothing to
    // restore.
    entries.push_back (Item (restoreFactoryPreset, TRANS ("Restore Factory Preset"), preset.bIsEditedFactoryPreset));
    entries.push_back (Item (restoreCollectionFromFactory,
                             TRANS ("Restore All Factory Presets From Collection '") + preset.collection + "'", true));
    entries.push_back (Item (restoreAllFromFactory, TRANS ("Restore All From Factory"), true));
    return entries;
}

Question DeleteCategoryQuestion (const juce::String& categoryName, bool inEveryCollection)
{
    // Two spaces after the sentences, as the texts have always been.
    const auto where = inEveryCollection ? TRANS (" category will be deleted in every collection, including all presets.")
                                         : TRANS (" category will be deleted, including all presets.");
    // For "Bass" the title reads: Delete "Bass" category? The plain name travels along as the
    // attached value, so the answer's handler need not take it out of the text.
    return { "del_category", 2, TRANS ("Delete \"") + categoryName + TRANS ("\" category?"),
             TRANS ("The \"") + categoryName + quote + where
                 + TRANS ("  This cannot be undone unless the presets are factory presets!  Are you sure you want to delete "
                          "this category and its containing presets?"),
             categoryName };
}

Question DeletePresetQuestion (const PresetInfo& preset)
{
    // True for a file in the factory tree and for one elsewhere that stands in for a factory file.
    // Both can be brought back, so the text offers restoring and does not call the deletion final.
    const bool factory = IsFactoryPresetPath (preset.location) || HasFactoryCounterpart (preset.location);
    const auto title = TRANS ("Delete \"") + preset.displayName + TRANS ("\" ?");

    if (! factory)
        return { "del_preset", 1, title,
                 TRANS ("The \"") + preset.displayName
                     + TRANS ("\" preset will be deleted and cannot be undone. Are you sure you want to delete it?"),
                 preset.presetID };

    return { "del_preset", 1, title,
             TRANS ("The \"") + preset.displayName
                 + TRANS ("\" preset will be deleted.  Since this is a factory preset, you can restore it in the future by "
                          "right clicking and choosing 'Restore All Factory Presets From Collection ")
                 + preset.collection + TRANS ("'.  Are you sure you want to proceed?"),
             preset.presetID };
}

Question RestoreAllFactoryPresetsQuestion()
{
    // Carries the same dialog id and empty attached value as RestoreAllFromFactoryQuestion; only
    // the texts differ.
    return { "restore_factory", 1, TRANS ("Restore factory presets?"),
             TRANS ("All factory presets will be restored. Are you sure you want to proceed?"), {} };
}

Question RestoreCollectionQuestion (const juce::String& collection)
{
    // Attaches the collection name, which sets this question apart from the two that cover all
    // factory presets under the same dialog id.
    return { "restore_factory", 1, TRANS ("Restore \"") + collection + TRANS ("\" presets?"),
             quote + collection + TRANS ("\" factory presets will be restored. Are you sure you want to proceed?"), collection };
}

Question RestoreAllFromFactoryQuestion()
{
    return { "restore_factory", 1, TRANS ("Restore all factory presets?"),
             TRANS ("All presets will be factory restored. Are you sure you want to proceed?"), {} };
}
}
