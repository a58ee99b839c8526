// The preset manager's preset trees: writing the current state as a preset tree or file, and
// applying a preset tree, stream or file to the instance.
#include "PresetManager.h"

#include "core/KxCore.h"
#include "core/SharedHelpers.h"
#include "controls/CableMgr.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/KxToolTip.h"
#include "gui/PanelEngineState.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEAssignmentManager.h"
#include "online/KxInternet.h"
#include "PresetDB.h"
#include "PresetDBFiles.h"
#include "PresetFileReader.h"
#include "PresetPaths.h"

namespace
{
void ClearUndoHistoryNow (GuiManager& root)
{
    // Delivered at once, so the history's change notice cannot mark the loaded state modified
    // after the load has cleared the flag.
    auto& undo = root.GetUndoManager();
    undo.clearUndoHistory();
    undo.dispatchPendingMessages();
}
}

//==============================================================================
bool PresetManager::WritePresetToValueTree (juce::ValueTree& tree, const PresetInfo& info, bool markClean, bool allMappings)
{
    tree.setProperty ("preset_File_Version", 1, nullptr);
    tree.setProperty ("presetName", info.name, nullptr);
    tree.setProperty ("presetType", (int) info.presetType, nullptr);
    tree.setProperty ("optionalKeywords", info.keywords, nullptr);
    tree.setProperty ("standaloneTempo", core.GetTempo(), nullptr);

    {
        // A host may save its project from a thread of its own.
        const juce::ScopedLock sl (listLock);
        lastKeywords = info.keywords;
        lastCategory = info.category;
        lastType = info.presetType;
    }

    // Each child is appended before its owner fills it: the order of the file is this order.
    juce::ValueTree pd ("pd");
    tree.appendChild (pd, nullptr);

    if (auto* container = editorRoot.GetContainer())
        container->SaveState (pd);

    juce::ValueTree mpe ("mpe");
    tree.appendChild (mpe, nullptr);

    if (auto* mpeManager = core.mpeManager.get())
        mpeManager->Save (mpe);

    if (auto* cableLayer = GetCableMgr (&core))
    {
        juce::ValueTree cables ("cables");
        tree.appendChild (cables, nullptr);
        cableLayer->SaveCables (cables);
    }

    juce::ValueTree mappings ("mappings");
    tree.appendChild (mappings, nullptr);

    if (auto* mappingManager = core.mappingManager.get())
        mappingManager->SaveMappings (mappings, allMappings ? ControlMappingManager::allMappings
                                                            : ControlMappingManager::presetMappings);

    if (markClean)
        editorRoot.MarkClean();

    return true;
}

bool PresetManager::WritePresetFile (juce::OutputStream& out, const PresetInfo& info)
{
    juce::ValueTree tree ("main");
    WritePresetToValueTree (tree, info, false, false);
    tree.writeToStream (out);
    out.flush();
    return true;
}

bool PresetManager::SavePreset (PresetInfo& info, bool updateDatabase, bool reselect)
{
    juce::Logger::writeToLog ("SavePreset() ENTER");
    auto* db = PresetDB::GetInstance();
    const auto collectionBefore = selectedCollection;
    const auto categoryBefore = GetSelectedCategoryName (false);

    // A factory preset is never overwritten: the save becomes its edited user copy.
    if (IsFactoryPresetPath (info.location))
        info.location = db->GetUserPathForFactoryPreset (info.location);

    bool written = false;

    if (! juce::File::isAbsolutePath (info.location))
    {
        juce::Logger::writeToLog ("SavePreset() not saved: no location to write '" + info.location + "'");
    }
    else if (updateDatabase && ! IsInsideUserPresetFolder (info.location))
    {
        // Entries of the database name files of the user tree only.
        juce::Logger::writeToLog ("SavePreset() refused: " + info.location + " is not inside the user preset folder");
    }
    else
    {
        const juce::File file (info.location);
        info.bIsEditedFactoryPreset = HasFactoryCounterpart (info.location);

        // Written whole beside the target and renamed over it: the old file, and with it the
        // database entry that names it, stays until the new one is complete.
        juce::MemoryOutputStream bytes;
        WritePresetFile (bytes, info);
        written = ReplaceFileWith (file, bytes.getMemoryBlock());

        if (written)
            SetModifiedFlag (false);
        else
            juce::Logger::writeToLog ("SavePreset() not saved: could not write " + info.location);
    }

    if (written && updateDatabase)
    {
        if (info.presetID.isEmpty())
            info.presetID = MakePresetDBId();

        db->UpdatePresetEntry (info);

        if (reselect)
        {
            if (selectedCollection != info.collection)
                SelectCollection (info.collection);

            if (GetCurrentPreset().category != info.category)
                SelectCategory (info.category);
        }

        AddPresetToRecent (info.presetID, false);
        SetCurrentPresetInfo (info);
        RebuildPresetLists (info.collection);

        if (! reselect)
        {
            if (collectionBefore != info.collection)
                RebuildPresetLists (collectionBefore);

            if (GetCurrentPreset().category != categoryBefore)
                SelectCategory (categoryBefore);
        }

        // The other instances' managers list the new entry too.
        db->sendActionMessage (PresetDB::updateEverythingMessage);
    }

    KxInternet::GetInstance()->sendActionMessage (savedPresetMessage);
    juce::Logger::writeToLog ("SavePreset() EXIT");
    return written;
}

//==============================================================================
void PresetManager::SuspendTooltips (bool suspend)
{
    auto& tooltips = editorRoot.GetToolTipManager();
    tooltips.SetSuppressed (suspend);
}

bool PresetManager::LoadPreset (const juce::ValueTree& tree, bool deferCompletion)
{
    juce::Logger::writeToLog ("LoadPreset() ENTER");

    // Checked before anything is cleared: what cannot be applied leaves the instance as it was.
    const auto pd = tree.getChildWithName ("pd");

    if (! pd.isValid())
    {
        juce::Logger::writeToLog ("LoadPreset() refused: the tree holds no panel state (\"pd\")");
        juce::Logger::writeToLog ("LoadPreset() EXIT");
        return false;
    }

    // The whole preset reaches the engine as one load: a host thread's restore waits for it. The
    // rest of a host thread's restore keeps the blocks running: the engine holds its state already.
    const EngineLifetime::ScopedLoad loading (core.lifetime, ! PanelEngineState::ScopedPartLoaded::IsActive());
    bLoading = true;

    RemoveAllCables();

    ClearMpe();

    SuspendTooltips (true);
    ClearUndoHistoryNow (editorRoot);

    if (const int version = tree.getProperty ("preset_File_Version", 0); version > 0)
        juce::Logger::writeToLog ("Loading preset with version " + juce::String (version));

    const auto presetName = tree.getProperty ("presetName").toString();

    if (presetName.isNotEmpty())
        juce::Logger::writeToLog ("Loading preset with name " + presetName);

    // Wrong value types read as their defaults.
    const auto typeValue = tree.getProperty ("presetType");

    {
        const juce::ScopedLock sl (listLock);
        lastType = typeValue.isInt() || typeValue.isInt64() || typeValue.isDouble() || typeValue.isBool() ? (int) typeValue : 0;
        lastKeywords = tree.getProperty ("optionalKeywords").toString();
    }

    if (IsApplication() && tree.hasProperty ("standaloneTempo"))
    {
        const auto tempoValue = tree.getProperty ("standaloneTempo");
        const double tempo = tempoValue.isDouble() || tempoValue.isInt() || tempoValue.isInt64() ? (double) tempoValue : 0.0;

        if (tempo >= 1.0 && tempo <= 450.0)
            core.SetTempo (tempo);
    }

    {
        const juce::ScopedLock sl (listLock);
        currentPreset.category = GetSelectedCategoryName (false);
        currentPreset.name = currentPreset.displayName = presetName;
        currentPreset.collection = selectedCollection;
        currentPreset.keywords = lastKeywords;
        currentPreset.presetType = lastType;
    }

    if (auto* container = editorRoot.GetContainer())
        container->LoadState (pd);

    if (const auto mpe = tree.getChildWithName ("mpe"); mpe.isValid())
        if (auto* mpeManager = core.mpeManager.get())
            mpeManager->Load (mpe);

    LoadCables (tree.getChildWithName ("cables"));

    // The preset's own mappings replace the last preset's; global ones stay.
    if (auto* mappingManager = core.mappingManager.get())
    {
        mappingManager->ClearMappings (true);

        if (const auto mappings = tree.getChildWithName ("mappings"); mappings.isValid())
            mappingManager->LoadMappings (mappings, true);
    }

    if (deferCompletion)
    {
        bCompletionPending = true;
        triggerAsyncUpdate();
    }
    else
    {
        bLoading = false;
    }

    ClearUndoHistoryNow (editorRoot);
    SetModifiedFlag (false);
    SuspendTooltips (false);
    editorRoot.repaint();

    juce::Logger::writeToLog ("LoadPreset() EXIT");
    return true;
}

void PresetManager::handleAsyncUpdate()
{
    juce::Logger::writeToLog ("LoadPreset() Actually done loading - setting preset to not be dirty");

    if (! bCompletionPending)
        return;

    bLoading = false;
    SetModifiedFlag (false);
    sendChangeMessage();
    bCompletionPending = false;
}

bool PresetManager::LoadPresetFromStream (juce::InputStream& stream, bool deferCompletion)
{
    if (bLoading)
        return false;

    // Read under the preset size cap and parsed by the bounded reader: these are outside bytes.
    juce::MemoryBlock bytes;
    const auto length = stream.getTotalLength();

    if (length > PresetDB::maxFileBytes || stream.readIntoMemoryBlock (bytes, PresetDB::maxFileBytes + 1) > (size_t) PresetDB::maxFileBytes)
    {
        juce::Logger::writeToLog ("LoadPreset() refused: the preset is larger than the size cap");
        return false;
    }

    const auto read = ReadPresetBytes (bytes.getData(), bytes.getSize());

    if (! read.IsValid())
    {
        juce::Logger::writeToLog ("LoadPreset() refused: " + read.error);
        return false;
    }

    return LoadPreset (read.tree, deferCompletion);
}

bool PresetManager::LoadPresetFile (const juce::String& path, bool deferCompletion)
{
    if (bLoading)
        return false;

    juce::Logger::writeToLog ("Loading preset file " + path);

    if (! juce::File::isAbsolutePath (path))
        return false;

    const auto read = ReadPresetFile (juce::File (path));

    if (! read.IsValid())
    {
        juce::Logger::writeToLog ("Preset file not loaded (" + read.error + "): " + path);
        return false;
    }

    return LoadCheckedPresetFile (read.tree, path, deferCompletion);
}

bool PresetManager::LoadCheckedPresetFile (const juce::ValueTree& tree, const juce::String& path, bool deferCompletion)
{
    if (bLoading || ! LoadPreset (tree, deferCompletion))
        return false;

    const int index = FindIndexByLocation (path);

    {
        const juce::ScopedLock sl (listLock);
        currentPreset.location = path;
        currentPreset.bIsEditedFactoryPreset = ! IsFactoryPresetPath (path) && HasFactoryCounterpart (path);
        currentPresetIndex = index;
    }

    // The highlight follows the preset now loaded; none when it is not listed.
    if (browserView != nullptr)
        browserView->SelectPresetRow (index);

    if (index >= 0)
    {
        PresetInfo listed;
        GetPresetInfoAt (index, listed);
        SetCurrentPresetInfo (listed);
        sendChangeMessage();
    }

    return true;
}
