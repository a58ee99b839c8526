// The plug-in state: the "savedState" tree a host stores in its project for one instance, and
// the state kept while no engine is loaded to apply it.
#include "GuiManager.h"

#include "controls/CableMgr.h"

#include <cmath>
#include <optional>
#include "EditorLimits.h"
#include "KxHost.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/StateValues.h"
#include "midi/ControlMappingManager.h"
#include "presets/PresetManager.h"

namespace
{
bool OnMessageThreadOrNone()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

void LogRefused (const char* key, const juce::var& value, const juce::String& used)
{
    juce::Logger::writeToLog ("GuiManager::LoadPluginStateFromValueTree() refused " + juce::String (key) + " = "
                              + ToText (value) + "; using " + used);
}

/** A tab (0 MIDI, 1 MPE, 2 none) from the state; the fallback, with a log line, when it is none. */
int ReadTab (const juce::ValueTree& state, const char* key, int fallback)
{
    if (! state.hasProperty (key))
        return fallback;

    const auto value = state.getProperty (key);

    if (const auto tab = ToIntWithin (value, 0, EditorLimits::maxTab))
        return *tab;

    LogRefused (key, value, juce::String (fallback));
    return fallback;
}

// The current preset's descriptor in the plug-in state ("curpreset"); the location is written
// twice and read twice, so "location" wins over "file_location".
juce::ValueTree WriteCurrentPreset (const PresetInfo& info)
{
    juce::ValueTree tree ("curpreset");
    tree.setProperty ("file_location", info.location, nullptr);
    tree.setProperty ("preset_ID", info.presetID, nullptr);
    tree.setProperty ("displayName", info.displayName, nullptr);
    tree.setProperty ("name", info.name, nullptr);
    tree.setProperty ("category", info.category, nullptr);
    tree.setProperty ("collection", info.collection, nullptr);
    tree.setProperty ("keywords", info.keywords, nullptr);
    tree.setProperty ("location", info.location, nullptr);
    tree.setProperty ("presetType", (int) info.presetType, nullptr);
    tree.setProperty ("bIsDeletedFactoryPreset", info.bIsDeletedFactoryPreset, nullptr);
    tree.setProperty ("bIsEditedFactoryPreset", info.bIsEditedFactoryPreset, nullptr);
    return tree;
}

void ReadCurrentPreset (const juce::ValueTree& tree, PresetInfo& info)
{
    const auto text = [&tree] (const char* key, juce::String& field) { field = ToText (tree.getProperty (key, field)); };

    text ("file_location", info.location);
    text ("preset_ID", info.presetID);
    text ("displayName", info.displayName);
    text ("name", info.name);
    text ("category", info.category);
    text ("collection", info.collection);
    text ("keywords", info.keywords);
    text ("location", info.location);

    if (tree.hasProperty ("presetType"))
    {
        const auto value = tree.getProperty ("presetType");

        if (const auto type = ToIntWithin (value, std::numeric_limits<juce::int32>::min(), std::numeric_limits<juce::int32>::max()))
            info.presetType = *type;
        else
            LogRefused ("presetType", value, juce::String (info.presetType));
    }

    info.bIsDeletedFactoryPreset = tree.getProperty ("bIsDeletedFactoryPreset", info.bIsDeletedFactoryPreset);
    info.bIsEditedFactoryPreset = tree.getProperty ("bIsEditedFactoryPreset", info.bIsEditedFactoryPreset);
}
}

//==============================================================================
void GuiManager::SavePluginStateToValueTree (juce::ValueTree& state)
{
    juce::Logger::writeToLog ("GuiManager::SavePluginStateToValueTree() Enter");
    const juce::ScopedLock sl (stateLock);

    if (! IsModuleLoaded())
    {
        // The host gets back the state it gave, unchanged, so the project keeps the user's patch.
        state = CopyFailedState();
        juce::Logger::writeToLog ("GuiManager::SavePluginStateToValueTree -> Module was not loaded.");

        if (state.getNumChildren() > 0)
            juce::Logger::writeToLog ("GuiManager::SavePluginStateToValueTree -> Restored the previous plugin state data back to host.");
    }
    else if (auto waiting = CopyFailedState(); waiting.isValid())
    {
        // The engine is bound but the kept state has not reached it yet: the instance's own state
        // is not the user's patch, the kept one is.
        state = waiting;
        juce::Logger::writeToLog ("GuiManager::SavePluginStateToValueTree -> Restored the previous plugin state data back to host.");
    }
    else
    {
        WriteEditorState (state);

        if (auto* cables = GetCableMgr (&core))
            cables->SaveSettings (state);

        if (presetManager != nullptr)
        {
            const auto current = presetManager->GetCurrentPreset();
            state.appendChild (WriteCurrentPreset (current), nullptr);

            // Once the host has the state, the instance no longer counts as modified; "bDirty"
            // above keeps the flag as it was.
            juce::ValueTree pt ("pt");
            state.appendChild (pt, nullptr);
            presetManager->WritePresetToValueTree (pt, current, true, true);
        }
    }

    juce::Logger::writeToLog ("GuiManager::SavePluginStateToValueTree() Exit");
}

void GuiManager::WriteEditorState (juce::ValueTree& state)
{
    auto* prefs = KxPrefs::GetInstanceIfExists();
    state.setProperty ("showingTab", prefs != nullptr && prefs->bShowingTab.load(), nullptr);
    state.setProperty ("currentTab", prefs != nullptr ? prefs->lastTabShowing.load() : 0, nullptr);
    state.setProperty ("bDirty", bDirty.load(), nullptr);
    state.setProperty ("bUsingMPEInPreset", bMPEMode.load(), nullptr);

    // The transform belongs to the message thread; other threads take the zoom of the last layout.
    const double current = OnMessageThreadOrNone() ? GetZoom() : shownZoom.load();
    state.setProperty ("zoom", current, nullptr);
    juce::Logger::writeToLog ("GuiManager::SavePluginStateToValueTree() Saving Zoom of " + juce::String (current));

    state.setProperty ("showtab", bShowTab.load(), nullptr);
    state.setProperty ("lasttab", lastTab.load(), nullptr);

    if (prefs != nullptr && prefs->bOversamplingFeature)
        state.setProperty ("quality", core.quality.load(), nullptr);
}

//==============================================================================
void GuiManager::LoadPluginStateFromValueTree (const juce::ValueTree& state)
{
    // The state brings its own mappings.
    bLoadGlobalMappings = false;
    juce::Logger::writeToLog ("GuiManager::LoadPluginStateFromValueTree() Enter");
    const juce::ScopedLock sl (stateLock);

    if (! IsModuleLoaded())
    {
        juce::ValueTree kept ("failedState");
        kept.copyPropertiesAndChildrenFrom (state, nullptr);

        {
            const juce::ScopedLock fl (failedStateLock);
            failedState = kept;
        }

        juce::Logger::writeToLog ("GuiManager::LoadPluginStateFromValueTree: Failed to restore state as module is not loaded.  Saving for later.");
    }
    else
    {
        // A newer state replaces one still waiting to be applied.
        TakeFailedState();
        ReadEditorState (state);
    }

    juce::Logger::writeToLog ("GuiManager::LoadPluginStateFromValueTree() Exit");
}

void GuiManager::ReadEditorState (const juce::ValueTree& state)
{
    auto* prefs = KxPrefs::GetInstanceIfExists();

    if (prefs != nullptr)
    {
        if (state.hasProperty ("showingTab"))
            prefs->bShowingTab = (bool) state.getProperty ("showingTab");

        prefs->lastTabShowing = ReadTab (state, "currentTab", prefs->lastTabShowing);
    }

    const bool dirty = state.getProperty ("bDirty", false);
    double newZoom = 1.0;

    if (state.hasProperty ("zoom"))
    {
        const auto value = state.getProperty ("zoom");
        const double z = ToNumber (value);

        if (EditorLimits::IsZoomAccepted (z))
            newZoom = z;
        else
            LogRefused ("zoom", value, juce::String (newZoom));
    }

    const bool showTab = state.getProperty ("showtab", false);
    const int tab = ReadTab (state, "lasttab", 2);

    if (prefs != nullptr && prefs->bOversamplingFeature)
    {
        int quality = 1;

        if (state.hasProperty ("quality"))
        {
            const auto value = state.getProperty ("quality");
            const double number = ToNumber (value);

            // 0 and below mean "no quality stored" and change nothing.
            if (number <= 0.0)
                quality = 0;
            else if (const auto q = ToIntWithin (value, 1, KxpluginAudioProcessor::maxUserQuality))
                quality = *q;
            else
                LogRefused ("quality", value, juce::String (quality));
        }

        if (quality > 0 && quality != core.quality.load())
        {
            core.quality = quality;

            if (core.processor != nullptr)
                core.processor->SetOversamplingQuality (quality);
        }
    }

    if (auto* cables = GetCableMgr (&core))
        cables->LoadSettings (state);

    juce::Logger::writeToLog ("GuiManager::LoadPluginStateFromValueTree() Loading Zoom of " + juce::String (newZoom));
    SetPendingTabState (showTab, tab);
    SetPendingZoom (newZoom);

    SetMPEMode (state.getProperty ("bUsingMPEInPreset", false));

    if (core.mappingManager != nullptr)
        core.mappingManager->ClearMappingList();

    const auto pt = state.getChildWithName ("pt");

    if (presetManager != nullptr && pt.isValid())
        presetManager->LoadPreset (pt, false);

    if (presetManager != nullptr)
    {
        if (const auto current = state.getChildWithName ("curpreset"); current.isValid())
        {
            auto info = presetManager->GetCurrentPreset();
            ReadCurrentPreset (current, info);
            presetManager->SetCurrentPreset (info);
        }
    }

    SetDirty (dirty, false);
    UpdateToolbarItems();

    // An editor that is open but not on screen takes the tab window and zoom when it shows;
    // one on screen keeps what it shows, and the next editor takes them when it is created.
    auto* processor = core.processor;

    if (! isShowing() && processor != nullptr && processor->getActiveEditor() != nullptr)
    {
        bDoDelayedZoom = true;
        triggerAsyncUpdate();
    }
}

//==============================================================================
void GuiManager::LoadFailedState()
{
    // Restored without an engine it would only be kept again, and then forgotten below.
    if (! IsModuleLoaded())
        return;

    const auto kept = CopyFailedState();

    if (! kept.isValid())
        return;

    juce::Logger::writeToLog ("Loading Failed Plugin State");
    LoadPluginStateFromValueTree (kept);
    TakeFailedState();
}

bool GuiManager::HasFailedState() const
{
    const juce::ScopedLock sl (failedStateLock);
    return failedState.isValid();
}

juce::ValueTree GuiManager::TakeFailedState()
{
    const juce::ScopedLock sl (failedStateLock);
    return std::exchange (failedState, {});
}

juce::ValueTree GuiManager::CopyFailedState() const
{
    // A deep copy: what the host is handed must never share the kept tree.
    const juce::ScopedLock sl (failedStateLock);
    return failedState.createCopy();
}

bool GuiManager::IsModuleLoaded() const
{
    // The binding sets the module under the host lock; saves may come from a host thread.
    if (auto* host = core.host.get())
    {
        const juce::ScopedLock hostLock (host->lock);
        return core.module != nullptr;
    }

    return core.module != nullptr;
}
