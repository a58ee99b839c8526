#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include "core/PresetInfo.h"
#include "SavePresetWindow.h"

class KxCore;
class GuiManager;

/** The instance's preset controller: the current preset and the list the browser shows.
    The message thread changes them; a host asks for program names and the current preset from
    threads of its own, so both are kept under the manager's lock. */
class PresetManager : public juce::ChangeBroadcaster
{
public:
    /** Counts itself as a user of the shared preset database while it lives. */
    PresetManager (KxCore& core, GuiManager& editorRoot);
    ~PresetManager() override;

    /** Any thread. */
    int GetNumPresetsInList() const;
    /** Any thread. */
    int GetCurrentPresetIndex() const;
    /** Any thread. "" for an index outside the list. */
    juce::String GetPresetDisplayName (int index) const;
    /** Any thread: a copy of the current preset's descriptor. */
    PresetInfo GetCurrentPreset() const;
    /** Message thread. */
    void SetCurrentPreset (const PresetInfo& info);
    /** The category names the preset browser shows. Any thread: the engine's category query
        reads a copy. */
    juce::StringArray GetCategoryNames() const
    {
        const juce::ScopedLock sl (listLock);
        return categoryNames;
    }
    void SetCategoryNames (const juce::StringArray& names)
    {
        const juce::ScopedLock sl (listLock);
        categoryNames = names;
    }
    /** Message thread: the list the browser now shows (the host's programs). */
    void ShowPresetList (const juce::Array<PresetInfo>& presets);

    void HideTypeFilter();

    /** Resets to a blank preset and tells the change listeners. */
    void NewPreset();
    /** Loads the index-th preset of the current list. */
    void LoadPresetByIndex (int index);
    /** Next (+1) or previous (-1) preset, wrapping around. */
    void StepPreset (int delta);
    /** Writes the current state as a preset file at the descriptor's location (an absolute path)
        and marks the editor unmodified; true only when the file was written. Otherwise false,
        with a log line, and the editor's state stays dirty. */
    bool SavePreset (const PresetInfo& info);
    /** Message thread. Switches the browser to a collection the database knows; ignored for
        "<All Collections>" and the current collection. */
    void SelectCollection (const juce::String& collectionName);
    juce::String GetSelectedCollection() const { return selectedCollection; }
    SavePresetWindow& GetSavePresetWindow() noexcept { return savePresetWindow; }

    /** Fills a preset tree from the current state. Any thread (a host saves its project from
        its own): with markClean the editor counts as unmodified afterwards, as after a save. */
    bool WritePresetToValueTree (juce::ValueTree& tree, const PresetInfo& info, bool, bool markClean, bool allMappings);
    /** Message thread. Applies a preset tree; false when it has no "pd" child. Clears the undo
        history and leaves the editor unmodified, with the next undo change ignored. */
    bool LoadPreset (const juce::ValueTree& tree, bool announce);

    /** Message thread. Logs "Loading preset file " + path, reads the file and checks it (see
        ReadPresetFile), then applies it as LoadPreset does and makes it the current preset. A
        file that is no preset is refused with a log line before anything changes. False, doing
        nothing, while another load runs. */
    bool LoadPresetFile (const juce::String& path, bool announce);
    /** Message thread. Applies a preset tree already read and checked from the file at path and
        makes that file the current preset (location, collection and category from its folders,
        the edited-factory flag); tells the change listeners. */
    bool LoadCheckedPresetFile (const juce::ValueTree& tree, const juce::String& path, bool announce);
    /** Whether the factory folder holds a file of the current preset's collection, category and
        name: the current preset is a factory preset the user may have changed. */
    bool IsCurrentPresetEditedFactory() const;

    bool bRestoringPluginState = false;
    bool bLoading = false;

    /** Message thread. Raised by the editor root's start-up task just around its load of the last
        used preset; the engine hears it with the state load (opcode 23). */
    void SetLoadingLastPreset (bool loading) noexcept { bLoadingLastPreset = loading; }
    bool IsLoadingLastPreset() const noexcept { return bLoadingLastPreset; }

private:
    /** The cable layer's part of a preset, on the message thread (carried there from others). */
    void RemoveAllCables();
    void LoadCables (const juce::ValueTree& cables);

    bool bLoadingLastPreset = false;
    juce::String selectedCollection;
    SavePresetWindow savePresetWindow;

    KxCore& core;
    GuiManager& editorRoot;

    mutable juce::CriticalSection listLock;
    PresetInfo currentPreset;
    juce::Array<PresetInfo> currentList;
    int currentPresetIndex = -1;
    juce::StringArray categoryNames;
};
