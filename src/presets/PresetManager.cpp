/*
 * Keeps track of the current preset and carries out loading, stepping, deleting and the answers of
 * the dialogs. The current preset and its row are guarded by listLock. Rows shift whenever the
 * lists are rebuilt, so presets are remembered by id and location and turned back into a row when
 * one is needed. Database messages rebuild the lists and find the current preset again; listeners
 * hear of the outcome through change and action messages.
 */
#include "PresetManager.h"
#include "PresetDropList.h"

#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "controls/CableMgr.h"
#include "gui/DialogPresenter.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEAssignmentManager.h"
#include "PresetDB.h"
#include "PresetListCache.h"
#include "PresetPaths.h"

PresetManager::PresetManager (KxCore& owner, GuiManager& root)
    : core (owner), editorRoot (root), savePresetWindow (root, *this)
{
    // Listening first: a database that others use already posts "pdb_update_everything" for
    // this manager when no scan runs.
    auto* db = PresetDB::GetInstance();
    db->addActionListener (this);
    db->AddUser();
}

PresetManager::~PresetManager()
{
    if (dropList != nullptr)
    {
        // Both directions are unhooked and the view pointer cleared before the browser goes, so
        // nothing calls into it while it is being destroyed.
        removeActionListener (dropList.get());
        dropList->removeActionListener (this);
        browserView = nullptr;
        dropList.reset();
    }

    *aliveToken = false;
    // An update still queued would otherwise run on a deleted manager.
    cancelPendingUpdate();

    // Asks for an existing instance, so that shutting down does not create the database anew.
    if (auto* db = PresetDB::GetInstanceIfExists())
    {
        db->removeActionListener (this);
        db->RemoveUser();
    }
}

//==============================================================================
int PresetManager::GetCurrentPresetIndex() const
{
    const juce::ScopedLock sl (listLock);
    return currentPresetIndex;
}

PresetInfo PresetManager::GetCurrentPreset() const
{
    // A copy is returned, so the caller may use it after the lock is released.
    const juce::ScopedLock sl (listLock);
    return currentPreset;
}

bool PresetManager::SetCurrentPreset (const PresetInfo& info)
{
    const juce::ScopedLock sl (listLock);
    // The remembered neighbours belong to a deleted preset; they lose their use once another
    // preset is current.
    deletedCurrentNeighbours.reset();
    currentPreset = info;
    // The info is kept even when the list does not show it: the row is then -1 and the result
    // false.
    currentPresetIndex = FindIndexByID (info.presetID);
    return currentPresetIndex >= 0;
}

// Unlike SetCurrentPreset this leaves the row as it was, so info about a different preset would
// leave the two out of step.
void PresetManager::SetCurrentPresetInfo (const PresetInfo& info)
{
    const juce::ScopedLock sl (listLock);
    deletedCurrentNeighbours.reset();
    currentPreset = info;
}

bool PresetManager::IsCurrentPresetEditedFactory() const
{
    const auto current = GetCurrentPreset();

    if (current.location.isEmpty() || current.name.isEmpty())
        return false;

    // The user file of the preset's names, not the location: a factory location has itself as
    // counterpart.
    return HasFactoryCounterpart (GetUserPresetFilePath (current.collection, juce::File::createLegalFileName (current.category),
                                                         juce::File::createLegalFileName (current.name), false));
}

//==============================================================================
bool PresetManager::LoadPresetByIndex (int index)
{
    // Refuses a load asked for while another is still running.
    if (bLoading)
        return false;

    auto* prefs = KxPrefs::GetInstanceIfExists();

    if (editorRoot.IsDirty() && prefs != nullptr && prefs->bAskToSave)
    {
        // The question is answered later, so this call ends with false; SafeDialogResult starts
        // the load again from the answer.
        AskToSaveBeforeLoading (index);
        return false;
    }

    PresetInfo chosen;
    GetPresetInfoAt (index, chosen);

    // A row without a usable preset clears the row but leaves currentPreset alone, and listeners
    // are still told.
    if (chosen.location.isEmpty())
    {
        {
            const juce::ScopedLock sl (listLock);
            currentPresetIndex = -1;
        }

        sendChangeMessage();
        return false;
    }

    // A user copy that has gone gives way to its factory original.
    auto path = chosen.location;

    if (! juce::File (path).existsAsFile())
        path = GetFactoryPathForPreset (path);

    if (path.isEmpty() || ! LoadPresetFile (path, true))
        return false;

    const auto current = GetCurrentPreset();
    AddPresetToRecent (current.presetID, true);

    {
        const juce::ScopedLock sl (listLock);
        // Looked up by the loaded preset's id, so it is -1 when the list on show does not hold it,
        // though the load succeeded.
        currentPresetIndex = FindIndexByID (current.presetID);
    }

    sendChangeMessage();
    // An unpinned browser closes itself on this message.
    sendActionMessage (presetLoadedMessage);
    ShowSelectionInBrowser();
    return true;
}

// Remembers the preset at the row instead of the row number; a negative index clears what was
// waiting.
void PresetManager::SetPendingLoadIndex (int index)
{
    pendingLoad.reset();

    if (index >= 0)
    {
        PresetInfo waiting;
        GetPresetInfoAt (index, waiting);
        pendingLoad = waiting;
    }
}

int PresetManager::GetPendingLoadIndex() const
{
    // Worked out at each call, so it follows a rebuilt list, and is -1 when nothing waits or the
    // preset is no longer listed.
    return pendingLoad.has_value() ? FindIndexOf (pendingLoad->presetID, pendingLoad->location) : -1;
}

int PresetManager::FindIndexOf (const juce::String& presetID, const juce::String& location) const
{
    const int byId = FindIndexByID (presetID);
    // The id decides when it is found. The location is tried after it, and an empty one is not
    // searched for, as it would name no preset.
    return byId >= 0 || location.isEmpty() ? byId : FindIndexByLocation (location);
}

void PresetManager::AskToSaveBeforeLoading (int index)
{
    // The clicked preset itself, not its row: rows shift when another instance saves meanwhile.
    PresetInfo clicked;
    GetPresetInfoAt (index, clicked);
    // Id first, then location: SafeDialogResult reads the pair in this order.
    const juce::var preset (juce::Array<juce::var> { clicked.presetID, clicked.location });

    DialogPresenter::Request request;
    request.dialogId = "load";
    request.kind = DialogPresenter::Request::Kind::yesNoCancel;
    request.iconKind = 1;
    request.title = TRANS ("Save Changes?");
    request.text = TRANS ("Would you like to save your work before proceeding?");

    // The answer may come after the manager has gone. The lambda shares ownership of the flag that
    // the destructor sets to false, and tests it before touching this object.
    editorRoot.GetDialogPresenter().Show (request, [this, alive = aliveToken, preset] (int result, const juce::String&)
    {
        if (*alive)
            SafeDialogResult ("load", result, preset);
    });
}

void PresetManager::StepPreset (int step)
{
    const int current = GetCurrentPresetIndex();

    // With no current row, stepping goes on from where a deleted preset stood, or else begins at
    // the first row.
    if (current < 0)
    {
        const int beside = RowBesideDeletedPreset (step);
        LoadPresetByIndex (beside >= 0 ? beside : 0);
        return;
    }

    const int count = GetNumPresetsInList();
    // Wraps at both ends: in a list of 5, stepping on from row 4 gives 5 and so row 0, and
    // stepping back from row 0 gives -1 and so row 4.
    int next = current + step;

    if (next >= count)
        next = 0;
    else if (next < 0)
        next = count - 1;

    LoadPresetByIndex (next);
}

void PresetManager::NewPreset()
{
    if (auto* container = editorRoot.GetContainer())
        container->ReloadDefaultState();

    ClearMpe();

    if (auto* mappingManager = core.mappingManager.get())
        mappingManager->ClearMappings (true);

    RemoveAllCables();
    // Cleared after the state, mappings and cables are reset, so undo cannot reach back into the
    // previous preset.
    editorRoot.GetUndoManager().clearUndoHistory();

    {
        const juce::ScopedLock sl (listLock);
        currentPresetIndex = -1;
        currentPreset = {};
        deletedCurrentNeighbours.reset();
    }

    core.SetTempo (120.0);
    sendChangeMessage();
}

void PresetManager::ClearMpe()
{
    if (auto* mpe = core.mpeManager.get())
        mpe->ClearAll (false);
}

void PresetManager::RemoveAllCables()
{
    if (auto* cableLayer = GetCableMgr (&core))
        cableLayer->RemoveAllCables();
}

void PresetManager::LoadCables (const juce::ValueTree& cables)
{
    // An invalid tree changes nothing; cables already there are not removed by it.
    if (auto* cableLayer = GetCableMgr (&core); cableLayer != nullptr && cables.isValid())
        cableLayer->LoadCables (cables);
}

//==============================================================================
void PresetManager::RescanPresets()
{
    PresetDB::GetInstance()->RequestRescan();
}

bool PresetManager::DeleteCategory (const juce::String& categoryName)
{
    // The built-in lists are not categories of the database, and a name that is not listed has
    // nothing to delete.
    if (categoryName == allPresetsList || categoryName == recentList || categoryName == favoritesList
        || FindOrAddCategory (categoryName, false, false) < 0)
        return false;

    auto* db = PresetDB::GetInstance();
    // Stays -1 for all collections and also when the selected one is not found; the loop then goes
    // through every collection.
    const int selected = selectedCollection != allCollections ? db->FindCollection (selectedCollection) : -1;
    // Taken before anything is deleted, while the current preset still has a row with others
    // beside it.
    const auto around = NeighboursOfCurrent();

    for (int c = 0; c < db->GetNumCollections(); ++c)
    {
        if (selected >= 0 && c != selected)
            continue;

        if (const int category = db->FindCategory (c, categoryName, false); category >= 0)
            db->DeleteCategory (c, category);
    }

    ForgetCurrentPresetIfDeleted (around);
    return false;
}

bool PresetManager::DeletePresetByID (const juce::String& presetID)
{
    auto* db = PresetDB::GetInstance();
    const auto around = NeighboursOfCurrent();
    PresetInfo info;
    // The entry must be found first; for an unknown id nothing is deleted and the result is false.
    const bool deleted = db->FindPresetByID (presetID, info) && db->DeletePreset (info, true);
    ForgetCurrentPresetIfDeleted (around);
    return deleted;
}

std::optional<PresetManager::Neighbours> PresetManager::NeighboursOfCurrent() const
{
    const int current = GetCurrentPresetIndex();
    const int count = GetNumPresetsInList();

    // In a list of one, the neighbour would be the preset itself.
    if (current < 0 || current >= count || count < 2)
        return std::nullopt;

    Neighbours around;
    // The list is treated as a ring. With 5 rows and row 0 current, next is 1 and previous is (0 +
    // 5 - 1) % 5, row 4. Adding count keeps the value from going negative.
    GetPresetInfoAt ((current + 1) % count, around.next);
    GetPresetInfoAt ((current + count - 1) % count, around.previous);
    return around;
}

void PresetManager::ForgetCurrentPresetIfDeleted (std::optional<Neighbours> around)
{
    const auto current = GetCurrentPreset();
    PresetInfo offered;

    // A deleted factory preset keeps its entry, marked: it is offered no more either.
    if (current.presetID.isEmpty()
        || (PresetDB::GetInstance()->FindPresetByID (current.presetID, offered) && ! offered.bIsDeletedFactoryPreset))
        return;

    // Its name would stay in the toolbar, and a save would write the deleted file again.
    {
        const juce::ScopedLock sl (listLock);
        currentPreset = {};
        currentPresetIndex = -1;
        // Kept for StepPreset, so that the next step goes to a preset beside the deleted one.
        deletedCurrentNeighbours = std::move (around);
    }

    sendChangeMessage();
}

int PresetManager::RowBesideDeletedPreset (int step) const
{
    PresetInfo beside;

    {
        const juce::ScopedLock sl (listLock);

        // The neighbours count just while no preset is current; -1 makes StepPreset fall back to
        // the first row.
        if (! deletedCurrentNeighbours.has_value() || currentPreset.presetID.isNotEmpty() || currentPreset.location.isNotEmpty())
            return -1;

        beside = step > 0 ? deletedCurrentNeighbours->next : deletedCurrentNeighbours->previous;
    }

    // Searched by id and location, as the rows have moved since the deletion; -1 when the
    // neighbour has gone too.
    return FindIndexOf (beside.presetID, beside.location);
}

bool PresetManager::IsPresetFavorite (const juce::String& presetID)
{
    return PresetDB::GetInstance()->IsFavorite (presetID);
}

void PresetManager::SetPresetFavorite (const PresetInfo& info, bool favourite)
{
    PresetDB::GetInstance()->SetFavorite (info.presetID, favourite);
}

void PresetManager::AddPresetToRecent (const juce::String& presetID, bool notify)
{
    if (presetID.isNotEmpty())
        PresetDB::GetInstance()->AddRecent (presetID, notify);
}

void PresetManager::HidePresetTypeControls()
{
    savePresetWindow.HideTypeControls();
    // Remembered because the browser may not exist yet when this is called.
    typeControlsHidden = true;

    if (dropList != nullptr)
        dropList->GetHeader().HideTypeButtons();
}

//==============================================================================
void PresetManager::actionListenerCallback (const juce::String& message)
{
    if (message == PresetDB::updateEverythingMessage)
    {
        // The lists come first: the search for the current preset must run over the new rows.
        RebuildPresetLists (selectedCollection);
        RefindCurrentPreset();
    }
    else if (message == PresetDB::updateRecentMessage)
    {
        RebuildRecentList();
        RefindCurrentPreset();
    }
    else if (message == dropShowingMessage)
    {
        // Passed on to the manager's own listeners. The browser ignores this message when it comes
        // back, so it does not circle.
        sendActionMessage (message);
    }
    else if (message == dropHidingMessage)
    {
        sendActionMessage (message);
        SetSearchText ({});
    }
}

void PresetManager::RefindCurrentPreset()
{
    const auto current = GetCurrentPreset();

    if (current.presetID.isEmpty())
        return;

    const int before = GetCurrentPresetIndex();
    int found = FindIndexByID (current.presetID);

    // The id may be gone after a rescan, for instance when a file was replaced; the display name
    // is the second choice.
    if (found < 0)
        found = FindIndexByDisplayName (current.displayName);

    {
        const juce::ScopedLock sl (listLock);
        currentPresetIndex = found;
    }

    if (found != before && found > 0)
        sendChangeMessage();
}

bool PresetManager::SafeDialogClosing (const juce::String& dialogId)
{
    // Closing the window counts as cancel, so the browser's selection is put back as well.
    if (dialogId == "load")
        return SafeDialogResult ("load", SafeDialogListener::cancel, {});

    return true;
}

bool PresetManager::SafeDialogResult (const juce::String& dialogId, int result, juce::var userValue)
{
    auto* db = PresetDB::GetInstance();

    if (dialogId == "load")
    {
        // The clicked preset as id and location; a closed window (cancel) carries none.
        const auto* preset = userValue.getArray();
        // Without a full pair both strings stay empty, which is enough for cancel, as it does not
        // use them.
        const bool named = preset != nullptr && preset->size() == 2;
        const auto presetID = named ? (*preset)[0].toString() : juce::String();
        const auto location = named ? (*preset)[1].toString() : juce::String();

        if (result == SafeDialogListener::yes)
        {
            // Id and location are all that GetPendingLoadIndex needs to find the preset again; it
            // waits here while the save window is open.
            PresetInfo waiting;
            waiting.presetID = presetID;
            waiting.location = location;
            pendingLoad = waiting;
            ShowSaveWindow();
        }
        else if (result == SafeDialogListener::no)
        {
            // Marked clean first, or LoadPresetByIndex would find unsaved changes and ask the same
            // question again.
            SetModifiedFlag (false);

            if (const int row = FindIndexOf (presetID, location); row >= 0)
                LoadPresetByIndex (row);
            else
                juce::Logger::writeToLog ("The preset to load is no longer listed: " + location);
        }
        else
        {
            {
                const juce::ScopedLock sl (listLock);
                // The browser may already mark the clicked row, so the row is found again from the
                // preset that is still loaded.
                currentPresetIndex = FindIndexByID (currentPreset.presetID);
            }

            if (browserView != nullptr)
                browserView->SelectPresetRow (GetCurrentPresetIndex());

            RescanPresets();
        }
    }
    else if (dialogId == "del_category" && result == SafeDialogListener::yes)
    {
        DeleteCategory (userValue.toString());
        // Requested ahead of the rebuild, because it holds for just one reselection.
        KeepBrowserScrollPosition();
        RebuildPresetLists (selectedCollection);
    }
    else if (dialogId == "del_preset" && result == SafeDialogListener::yes)
    {
        KeepBrowserScrollPosition();
        DeletePresetByID (userValue.toString());
        RebuildPresetLists (selectedCollection);
    }
    else if (dialogId == "restore_factory" && result == SafeDialogListener::yes)
    {
        KeepBrowserScrollPosition();

        // The dialog's value is a collection name; an empty one restores all collections.
        if (const auto name = userValue.toString(); name.isNotEmpty())
            db->RestoreCollectionFromFactory (name, true);
        else
            db->RestoreAllFromFactory();

        RebuildPresetLists (selectedCollection);
    }

    return true;
}

void PresetManager::SetModifiedFlag (bool modified)
{
    if (modified)
        editorRoot.SetDirty (true, false);
    else
        editorRoot.MarkClean();
}
