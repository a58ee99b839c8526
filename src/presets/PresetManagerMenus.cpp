// The preset manager's right-click menus on the browser's categories and presets.
#include "PresetManager.h"
#include "PresetDropList.h"

#include "core/Platform.h"
#include "gui/DialogPresenter.h"
#include "gui/GuiManager.h"
#include "PresetContextMenus.h"
#include "PresetDB.h"

// Returns while the menu is still open; the choice arrives in the callback. bContextMenuShowing
// stays true until the chosen action has run, so code called by that action still sees it set.
void PresetManager::ShowCategoryMenu (juce::Point<int> screenPosition, const juce::String& categoryName)
{
    bContextMenuShowing = true;
    const auto menu = ControlContextMenu::ToPopupMenu (PresetContextMenus::BuildCategoryMenu (categoryName));

    editorRoot.GetDialogPresenter().ShowMenuAsync (menu, screenPosition, [this, alive = aliveToken, categoryName] (int chosen)
    {
        // The manager can be gone by the time the menu closes. The captured token is therefore
        // checked before any member is touched, the flag included.
        if (! *alive)
            return;

        ActOnCategoryMenu (chosen, categoryName);
        bContextMenuShowing = false;
    });
}

// The callback holds its own copy of the preset, because a rebuild while the menu is open can
// replace the list it came from. The favourite state is captured too, so the choice reverses what
// the menu was built with.
void PresetManager::ShowPresetMenu (juce::Point<int> screenPosition, const PresetInfo& preset)
{
    bContextMenuShowing = true;
    const bool favourite = IsPresetFavorite (preset.presetID);
    const auto menu = ControlContextMenu::ToPopupMenu (
        PresetContextMenus::BuildPresetMenu (preset, GetSelectedCategoryName (false), favourite));

    editorRoot.GetDialogPresenter().ShowMenuAsync (menu, screenPosition, [this, alive = aliveToken, preset, favourite] (int chosen)
    {
        if (! *alive)
            return;

        ActOnPresetMenu (chosen, preset, favourite);
        bContextMenuShowing = false;
    });
}

// Neither choice acts directly: each one opens a question, and the answer goes to
// SafeDialogResult. Other ids do nothing.
void PresetManager::ActOnCategoryMenu (int chosenId, const juce::String& categoryName)
{
    using namespace PresetContextMenus;

    if (chosenId == deleteCategory)
    {
        // The same test as DeleteCategory makes when the answer comes.
        const bool everyCollection = selectedCollection == allCollections
                                  || PresetDB::GetInstance()->FindCollection (selectedCollection) < 0;
        Ask (DeleteCategoryQuestion (categoryName, everyCollection));
    }
    else if (chosenId == restoreAllFactoryPresets)
    {
        Ask (RestoreAllFactoryPresetsQuestion());
    }
}

// Favourite, restore of one preset, show file and show in category act at once. Deleting and the
// wider restores go through Ask first.
void PresetManager::ActOnPresetMenu (int chosenId, const PresetInfo& preset, bool wasFavorite)
{
    using namespace PresetContextMenus;
    auto* db = PresetDB::GetInstance();

    switch (chosenId)
    {
        case showFile:
            // A juce::File should be made from an absolute path only, so a preset with an empty or
            // relative location is passed over.
            if (juce::File::isAbsolutePath (preset.location))
            {
                if (revealFile)
                    revealFile (juce::File (preset.location));
                else
                    Platform::revealInFileBrowser (juce::File (preset.location));
            }
            break;

        case showInOriginalCategory:
            // The category must be shown first, because SelectPresetByName looks only in the shown
            // one.
            SelectCategory (preset.category);
            SelectPresetByName (preset.name);
            break;

        case favorite:
            // Called before the change, while the browser still has the position to keep.
            KeepBrowserScrollPosition();
            db->SetFavorite (preset.presetID, ! wasFavorite);
            break;

        case deletePreset:
            Ask (DeletePresetQuestion (preset));
            break;

        case restoreFactoryPreset:
        {
            KeepBrowserScrollPosition();
            // RestoreFactoryPreset gets a copy, as preset is const here. The rebuild then reads
            // the database again, since the cache was filled before the restore.
            auto restored = preset;
            db->RestoreFactoryPreset (restored);
            RebuildPresetLists (selectedCollection);
            break;
        }

        case restoreCollectionFromFactory:
            Ask (RestoreCollectionQuestion (preset.collection));
            break;

        case restoreAllFromFactory:
            Ask (RestoreAllFromFactoryQuestion());
            break;

        default:
            break;
    }
}

// Shows a yes/no dialog and returns at once. The dialog id and the attached data are captured by
// value and handed to SafeDialogResult with the answer, unless the manager has gone by then.
void PresetManager::Ask (const PresetContextMenus::Question& question)
{
    DialogPresenter::Request request;
    request.dialogId = question.dialogId;
    request.kind = DialogPresenter::Request::Kind::yesNo;
    request.iconKind = question.iconKind;
    request.title = question.title;
    request.text = question.body;

    editorRoot.GetDialogPresenter().Show (request, [this, alive = aliveToken, id = question.dialogId,
                                                    attached = question.attached] (int result, const juce::String&)
    {
        if (*alive)
            SafeDialogResult (id, result, attached);
    });
}

// Selects the browser row only; currentPreset stays as it is. A name not in the shown category
// passes -1 to the browser.
void PresetManager::SelectPresetByName (const juce::String& name)
{
    if (browserView != nullptr)
        browserView->SelectPresetRow (FindLastIndexByName (name));
}

void PresetManager::KeepBrowserScrollPosition()
{
    if (browserView != nullptr)
        browserView->KeepScrollPosition();
}

// The first call builds the drop list, connects action messages in both directions and makes it
// the browser view. Later calls show the same object again, so the listeners are added only once.
void PresetManager::ShowPresetDropList (juce::Component& parent, juce::Point<int> point)
{
    if (dropList == nullptr)
    {
        dropList = std::make_unique<PresetDropList> (&core);
        dropList->addActionListener (this);
        addActionListener (dropList.get());
        browserView = dropList.get();

        // The list may be created long after the type controls were hidden, so the setting is
        // applied here.
        if (typeControlsHidden)
            dropList->GetHeader().HideTypeButtons();
    }

    dropList->Show (parent, point);
}

void PresetManager::HidePresetDropList()
{
    if (dropList != nullptr)
        dropList->Hide (false);
}

// A function set here takes the place of the platform's file browser for the show file choice; an
// empty one brings the platform's back.
void PresetManager::SetFileRevealer (std::function<void (const juce::File&)> reveal)
{
    revealFile = std::move (reveal);
}
