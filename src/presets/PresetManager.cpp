#include "PresetManager.h"
#include "gui/GuiThread.h"
#include "controls/CableMgr.h"

#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/ControlMappingManager.h"
#include "core/BoundedTreeReader.h"
#include "PresetDB.h"
#include "PresetFileReader.h"
#include "PresetPaths.h"

namespace
{
/** Whether the factory folder holds a file of the preset's collection, category and name. */
bool HasFactoryCounterpart (const PresetInfo& info)
{
    if (info.name.isEmpty())
        return false;

    // Each part is one legal name: a descriptor never points the lookup elsewhere.
    const auto factoryFile = GetFactoryPresetFolder()
                                 .getChildFile (juce::File::createLegalFileName (info.collection))
                                 .getChildFile (juce::File::createLegalFileName (info.category))
                                 .getChildFile (juce::File::createLegalFileName (info.name) + presetFileExtension);
    return factoryFile.existsAsFile();
}
}

PresetManager::PresetManager (KxCore& owner, GuiManager& root) : core (owner), editorRoot (root)
{
    PresetDB::GetInstance()->AddUser();
}

PresetManager::~PresetManager()
{
    if (auto* db = PresetDB::GetInstanceIfExists())
        db->RemoveUser();
}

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

bool PresetManager::WritePresetToValueTree (juce::ValueTree& tree, const PresetInfo& info, bool, bool markClean, bool allMappings)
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

    // Present in every preset, empty while no MPE assignment or mapping is kept; "cables" comes
    // between them when the panel has a cable layer.
    tree.appendChild (juce::ValueTree ("mpe"), nullptr);

    if (auto* cableLayer = GetCableMgr (&core))
    {
        juce::ValueTree cables ("cables");
        cableLayer->SaveCables (cables);
        tree.appendChild (cables, nullptr);
    }

    juce::ValueTree mappings ("mappings");

    if (auto* mappingManager = core.mappingManager.get())
        mappingManager->SaveMappings (mappings, allMappings ? ControlMappingManager::allMappings
                                                            : ControlMappingManager::presetMappings);

    tree.appendChild (mappings, nullptr);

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
    {
        RemoveAllCables();

        if (auto* container = editorRoot.GetContainer())
            container->LoadState (pd);

        LoadCables (tree.getChildWithName ("cables"));

        // The preset's own mappings replace the last preset's; global ones stay.
        if (auto* mappingManager = core.mappingManager.get())
            mappingManager->LoadMappings (tree.getChildWithName ("mappings"), true);
    }

    // A loaded preset is unmodified, and clearing the history is no edit.
    editorRoot.SetDirty (false, true);
    return loaded;
}

void PresetManager::RemoveAllCables()
{
    auto* cableLayer = GetCableMgr (&core);

    if (cableLayer == nullptr)
        return;

    if (IsGuiThread())
        cableLayer->RemoveAllCables();
    else
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<CableMgr> (cableLayer)]
                                         {
                                             if (safe != nullptr)
                                                 safe->RemoveAllCables();
                                         });
}

void PresetManager::LoadCables (const juce::ValueTree& cables)
{
    auto* cableLayer = GetCableMgr (&core);

    if (cableLayer == nullptr || ! cables.isValid())
        return;

    // Cables are widgets and may grow platters through the engine: message thread only.
    if (IsGuiThread())
        cableLayer->LoadCables (cables);
    else
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<CableMgr> (cableLayer), copy = cables.createCopy()]
                                         {
                                             if (safe != nullptr)
                                                 safe->LoadCables (copy);
                                         });
}

void PresetManager::NewPreset()
{
    RemoveAllCables();

    if (auto* mappingManager = core.mappingManager.get())
        mappingManager->ClearMappings (true);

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
    const juce::String path (info.location);

    if (! juce::File::isAbsolutePath (path))
    {
        juce::Logger::writeToLog ("SavePreset() not saved: no location to write '" + path + "'");
        return false;
    }

    const juce::File file (path);
    juce::ValueTree tree ("Preset");
    WritePresetToValueTree (tree, info, true, false, false);

    // Written beside the target and renamed over it: a crash never leaves half a preset.
    bool written = file.getParentDirectory().createDirectory().wasOk();

    if (written)
    {
        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile());
            written = out.openedOk();

            if (written)
            {
                tree.writeToStream (out);
                out.flush();
                written = out.getStatus().wasOk();
            }
        }

        written = written && temporary.overwriteTargetFileWithTemporary();
    }

    if (! written)
    {
        juce::Logger::writeToLog ("SavePreset() not saved: could not write " + path);
        return false;
    }

    editorRoot.MarkClean();
    return true;
}

void PresetManager::SelectCollection (const juce::String& collectionName)
{
    if (collectionName == "<All Collections>" || collectionName == selectedCollection)
        return;

    if (auto* db = PresetDB::GetInstance(); db == nullptr || ! db->HasCollection (collectionName))
        return;

    // The browser's own choice: no preset changed.
    selectedCollection = collectionName;
}

bool PresetManager::LoadPresetFile (const juce::String& path, bool announce)
{
    juce::Logger::writeToLog ("Loading preset file " + path);

    if (bLoading)
        return false;

    const auto read = ReadPresetFile (juce::File (path));

    if (! read.IsValid())
    {
        juce::Logger::writeToLog ("Preset file not loaded (" + read.error + "): " + path);
        return false;
    }

    return LoadCheckedPresetFile (read.tree, path, announce);
}

bool PresetManager::LoadCheckedPresetFile (const juce::ValueTree& tree, const juce::String& path, bool announce)
{
    if (bLoading)
        return false;

    bLoading = true;
    const bool loaded = LoadPreset (tree, announce);
    bLoading = false;

    if (! loaded)
        return false;

    const juce::File file (path);
    PresetInfo info;
    info.name = info.displayName = tree.getProperty ("presetName", file.getFileNameWithoutExtension()).toString();
    info.presetType = (int) tree.getProperty ("presetType", 0);
    info.keywords = tree.getProperty ("optionalKeywords").toString();
    info.category = file.getParentDirectory().getFileName();
    info.collection = file.getParentDirectory().getParentDirectory().getFileName();
    info.location = file.getFullPathName();

    info.bIsEditedFactoryPreset = ! file.isAChildOf (GetFactoryPresetFolder()) && HasFactoryCounterpart (info);

    {
        const juce::ScopedLock sl (listLock);
        currentPreset = info;
    }

    sendChangeMessage();
    return true;
}

bool PresetManager::IsCurrentPresetEditedFactory() const
{
    return HasFactoryCounterpart (GetCurrentPreset());
}
