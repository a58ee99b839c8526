#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "core/PresetInfo.h"
#include "windows/SafeDialog.h"
#include "SavePresetWindow.h"

class KxCore;
class GuiManager;
class PresetListCache;
namespace PresetContextMenus { struct Question; }

/** The preset browser as the manager sees it: the browser sets itself while it exists. Message
    thread. */
class PresetBrowserView
{
public:
    virtual ~PresetBrowserView() = default;
    /** Selects a row of the preset list (-1 none); scrolls to it unless told to keep the scroll
        position. */
    virtual void SelectPresetRow (int row) = 0;
    /** The next reselection of the preset list keeps its scroll position. */
    virtual void KeepScrollPosition() = 0;
    /** The lists were rebuilt: every row is read again. */
    virtual void Refresh() = 0;
    /** Selects a row of the category list and scrolls to it. */
    virtual void SelectCategoryRow (int row) = 0;
};

class PresetDropList;

/** The instance's preset controller: the category and preset lists built from the shared preset
    database, the current preset, saving and loading presets, stepping through them and the
    "Save Changes?" question.

    Threads: everything runs on the message thread, except the few getters marked "Any thread",
    which a host calls for its program list from threads of its own. The lists, the current
    preset and its index are replaced under the manager's lock; the message thread reads them
    without it. */
class PresetManager : public juce::ChangeBroadcaster,
                      public juce::ActionListener,
                      public SafeDialogListener,
                      public juce::AsyncUpdater,
                      public juce::ActionBroadcaster
{
public:
    static constexpr const char* allPresetsList = "<All Presets>";
    static constexpr const char* recentList = "<Recent>";
    static constexpr const char* favoritesList = "<Favorites>";
    static constexpr const char* allCollections = "<All Collections>";
    static constexpr const char* presetLoadedMessage = "preset_loaded";
    static constexpr const char* savedPresetMessage = "saved_preset";
    static constexpr const char* dropShowingMessage = "preset-drop-showing";
    static constexpr const char* dropHidingMessage = "preset-drop-hiding";

    /** Counts itself as a user of the shared preset database (made when there is none) and
        listens to its broadcasts. */
    PresetManager (KxCore& core, GuiManager& editorRoot);
    /** The last manager of the process saves and deletes the database. */
    ~PresetManager() override;

    //==============================================================================
    // Lists, search and selection.

    /** Rebuilds every list from the database for one collection, or for all ("" or
        "<All Collections>"), keeping the shown category when it still has presets and locating
        the current preset in the shown list. Reads the database again. */
    void RebuildPresetLists (const juce::String& collectionName);
    void RebuildRecentList();
    void RebuildFavoritesList();
    /** The index of the entry with exactly that name; with add a missing one is appended (and
        with addName its name listed). -1 otherwise. */
    int FindOrAddCategory (const juce::String& name, bool add, bool addName);
    /** Shows a category (adding an empty one of a name not listed); an empty name does nothing. */
    bool SelectCategory (const juce::String& name);
    bool SelectCategoryByIndex (int index);
    /** Switches to a collection the database knows; ignored for "<All Collections>" and the
        collection now selected. */
    void SelectCollection (const juce::String& collectionName);
    /** Splits the text at spaces into words and rebuilds when it differs from the last. */
    void SetSearchText (const juce::String& text);
    juce::String GetSearchText() const { return searchText; }
    /** Every search word within one of category, keywords or display name, ignoring case. */
    bool MatchesSearch (const PresetInfo& info) const;
    /** 0 every type, 1 effects, 2 instruments; rebuilds only on a change. */
    void SetTypeFilter (int type);
    int GetTypeFilter() const noexcept { return typeFilter; }

    /** Any thread. The number of presets in the shown list. */
    int GetNumPresetsInList() const;
    /** Any thread. The default descriptor for an index outside the shown list. */
    void GetPresetInfoAt (int index, PresetInfo& out) const;
    /** Any thread. "" for an index outside the shown list. */
    juce::String GetPresetNameAt (int index) const;
    juce::String GetPresetDisplayNameAt (int index) const;
    juce::String GetPresetDisplayName (int index) const { return GetPresetDisplayNameAt (index); }
    int FindIndexByID (const juce::String& presetID) const;
    int FindIndexByDisplayName (const juce::String& displayName) const;
    /** Compares locations ignoring case, as the lists do. */
    int FindIndexByLocation (const juce::String& path) const;
    int FindLastIndexByName (const juce::String& name) const;
    int GetSelectedCategoryIndex() const noexcept { return shownCategory; }
    /** The current preset's category with ofCurrentPreset, else the shown list's name. */
    juce::String GetSelectedCategoryName (bool ofCurrentPreset) const;
    /** Any thread: the engine's category query reads a copy. */
    juce::StringArray GetCategoryNames() const;
    int GetCategoryPresetCount (const juce::String& categoryName) const;
    /** The collection the browser shows; "" for all. */
    juce::String GetSelectedCollection() const { return selectedCollection; }
    /** The database's collections for the collection choosers; a factory collection only while
        it holds presets. */
    static void GetCollectionNames (juce::StringArray& out);
    /** A copy of the category list. */
    juce::Array<PresetCategory> GetCategories() const;
    /** Shows a list built elsewhere in place of the database's, as one category. */
    void ShowPresetList (const juce::Array<PresetInfo>& presets);
    /** The engine's category names, kept until the next rebuild. */
    void SetCategoryNames (const juce::StringArray& names);

    //==============================================================================
    // The current preset.

    /** Any thread. */
    int GetCurrentPresetIndex() const;
    /** Any thread: a copy of the current descriptor. */
    PresetInfo GetCurrentPreset() const;
    juce::String GetCurrentPresetDisplayName() const { return GetCurrentPreset().displayName; }
    /** The descriptor becomes current and the index that of its id in the shown list; true when
        it is listed. */
    bool SetCurrentPreset (const PresetInfo& info);
    /** The descriptor becomes current; the index stays. */
    void SetCurrentPresetInfo (const PresetInfo& info);
    /** Whether the factory tree holds the current preset's collection, category and name. */
    bool IsCurrentPresetEditedFactory() const;

    //==============================================================================
    // Loading, stepping, new presets.

    /** Loads a preset of the shown list; with a modified editor and "bAskToSave" on, asks
        "Save Changes?" first and answers false. */
    bool LoadPresetByIndex (int index);
    /** Next (+1) or previous (-1) preset of the shown list, wrapping around. After the current
        preset was deleted, the presets that stood after and before it are next and previous. */
    void StepPreset (int step);
    /** The state the engine had when it was bound, without MPE assignments, preset mappings,
        cables and undo history; no current preset, tempo 120. */
    void NewPreset();

    /** Applies a preset tree in a fixed order (cables, MPE, undo history cleared; "pd" through the
        panel and the engine; "mpe", "cables", "mappings"; tempo in the application only) and
        leaves the editor unmodified with an empty undo history. A tree without a "pd" child
        changes nothing: false, with a log line. With deferCompletion the change message follows
        from handleAsyncUpdate, and other loads are refused until then. */
    bool LoadPreset (const juce::ValueTree& tree, bool deferCompletion);
    /** Reads a tree from the stream under the preset size cap; false for what is no preset. */
    bool LoadPresetFromStream (juce::InputStream& stream, bool deferCompletion);
    /** Loads a preset file and makes it the current preset. False while a load is completing, and
        for a file that cannot be read or is no preset (nothing changes then). */
    bool LoadPresetFile (const juce::String& path, bool deferCompletion);
    /** Applies a tree already read and checked from the file at path, as LoadPresetFile does. */
    bool LoadCheckedPresetFile (const juce::ValueTree& tree, const juce::String& path, bool deferCompletion);
    void handleAsyncUpdate() override;

    //==============================================================================
    // Saving.

    /** Fills a preset tree "main" from the current state; with markClean the editor counts as
        unmodified afterwards. allMappings writes global mappings too (the plug-in state). Any
        thread (a host saves its project from its own). Always true. */
    bool WritePresetToValueTree (juce::ValueTree& tree, const PresetInfo& info, bool markClean, bool allMappings);
    /** The tree of WritePresetToValueTree in JUCE's binary form. */
    bool WritePresetFile (juce::OutputStream& out, const PresetInfo& info);
    /** Writes the current state to the descriptor's location (a factory location becomes its
        user copy), whole or not at all. With updateDatabase the entry, the recents, the current
        preset and the lists follow; reselect shows the saved preset's collection and category.
        "saved_preset" is broadcast either way. False when nothing was written. */
    bool SavePreset (PresetInfo& info, bool updateDatabase, bool reselect);
    SavePresetWindow& GetSavePresetWindow() noexcept { return savePresetWindow; }
    /** Opens the save-preset dialog. */
    void ShowSaveWindow() { savePresetWindow.Show(); }
    /** Any thread: what the last written or loaded preset tree carried. */
    juce::String GetLastKeywords() const { const juce::ScopedLock sl (listLock); return lastKeywords; }
    juce::String GetLastCategory() const { const juce::ScopedLock sl (listLock); return lastCategory; }
    int GetLastType() const { const juce::ScopedLock sl (listLock); return lastType; }

    //==============================================================================
    // Database operations.

    void RescanPresets();
    /** Deletes the category's user presets in the selected collection, or in every collection.
        Always false: the caller rebuilds. */
    bool DeleteCategory (const juce::String& categoryName);
    /** A deleted current preset stops being current (see StepPreset). */
    bool DeletePresetByID (const juce::String& presetID);
    static bool IsPresetFavorite (const juce::String& presetID);
    static void SetPresetFavorite (const PresetInfo& info, bool favourite);
    /** Puts the preset first in the database's recents. */
    static void AddPresetToRecent (const juce::String& presetID, bool notify);

    void HidePresetTypeControls();

    //==============================================================================
    // The browser's right-click menus. Both return at once; the choice is carried out when the
    // menu closes (nothing for none), deleting and restoring only after a "Yes" to their
    // question. The context-menu flag is set from the call until the choice has been handled.

    void ShowCategoryMenu (juce::Point<int> screenPosition, const juce::String& categoryName);
    void ShowPresetMenu (juce::Point<int> screenPosition, const PresetInfo& preset);
    bool IsContextMenuShowing() const noexcept { return bContextMenuShowing; }

    /** Selects the row FindLastIndexByName gives in the browser's preset list. */
    void SelectPresetByName (const juce::String& name);
    /** The browser, or null; the browser clears it before it goes. */
    void SetBrowserView (PresetBrowserView* view) noexcept { browserView = view; }
    /** Opens the preset browser over the parent at the point (parent's coordinates); the browser
        is made at the first call and lives as long as the manager. */
    void ShowPresetDropList (juce::Component& parent, juce::Point<int> point);
    void HidePresetDropList();
    /** The browser, or null before it was first shown. */
    PresetDropList* GetPresetDropList() const noexcept { return dropList.get(); }
    /** How "Show File" reveals a file; the system's file browser by default. */
    void SetFileRevealer (std::function<void (const juce::File&)> reveal);

    // juce::ActionListener: the database's and the browser's broadcasts.
    void actionListenerCallback (const juce::String& message) override;
    // SafeDialogListener: the answers of the manager's questions.
    bool SafeDialogClosing (const juce::String& dialogId) override;
    bool SafeDialogResult (const juce::String& dialogId, int result, juce::var userValue) override;

    /** Set by the processor around a host's state restore; the engine hears it with the state
        load (opcode 23). */
    bool bRestoringPluginState = false;
    /** Any thread. A load is running or completing. */
    bool IsLoading() const noexcept { return bLoading; }

    /** Message thread. Raised by the editor root's start-up task just around its load of the last
        used preset; the engine hears it with the state load (opcode 23). */
    void SetLoadingLastPreset (bool loading) noexcept { bLoadingLastPreset = loading; }
    bool IsLoadingLastPreset() const noexcept { return bLoadingLastPreset; }

    /** The preset a "Yes" to "Save Changes?" loads after the save: the one listed at that index
        now (-1 none). It is kept by its id and location, since the save may shift the rows. */
    void SetPendingLoadIndex (int index);
    /** The row of the waiting preset in the shown list; -1 when none waits or it is not listed. */
    int GetPendingLoadIndex() const;
    bool HasPendingLoad() const noexcept { return pendingLoad.has_value(); }

private:
    /** Rebuilds from the cached database read (search, type and collection changes). */
    void RebuildLists (const juce::String& collectionName, bool readDatabase);
    void FillSpecialList (const char* listName, const juce::Array<PresetInfo>& source);
    void RefindCurrentPreset();

    /** The presets listed after and before the current one, wrapping around. */
    struct Neighbours
    {
        PresetInfo next, previous;
    };

    /** None while the current preset is not in the shown list, or is all of it. */
    std::optional<Neighbours> NeighboursOfCurrent() const;
    /** After a deletion: a current preset the database no longer offers is current no more, and
        the next step goes on from its neighbours. */
    void ForgetCurrentPresetIfDeleted (std::optional<Neighbours> around);
    /** The row of the neighbour a step goes to from a deleted current preset; -1 for none. */
    int RowBesideDeletedPreset (int step) const;
    /** Shows a category without telling the browser. */
    void ShowCategory (const juce::String& name);
    /** The browser reads its rows again and selects the shown category and the current preset. */
    void ShowSelectionInBrowser();
    void AskToSaveBeforeLoading (int index);
    /** The row of the preset with that id, else of that location; -1 when not listed. */
    int FindIndexOf (const juce::String& presetID, const juce::String& location) const;
    void RemoveAllCables();
    void LoadCables (const juce::ValueTree& cables);
    void ClearMpe();
    void SetModifiedFlag (bool modified);
    void SuspendTooltips (bool suspend);
    void ActOnCategoryMenu (int chosenId, const juce::String& categoryName);
    void ActOnPresetMenu (int chosenId, const PresetInfo& preset, bool wasFavorite);
    void Ask (const PresetContextMenus::Question& question);
    void KeepBrowserScrollPosition();

    KxCore& core;
    GuiManager& editorRoot;

    std::atomic<bool> bLoading { false };
    bool bCompletionPending = false;
    bool bLoadingLastPreset = false;

    // The lists; replaced under listLock.
    mutable juce::CriticalSection listLock;
    juce::Array<PresetCategory> categories;
    int shownCategory = 0;
    int currentPresetIndex = -1;
    PresetInfo currentPreset;
    juce::StringArray categoryNames;
    juce::HashMap<juce::String, int> categoryCounts { 101 };
    int typeFilter = 0;
    juce::String searchText;
    juce::StringArray searchWords;
    juce::String selectedCollection;
    std::unique_ptr<PresetListCache> listCache;

    juce::String lastKeywords, lastCategory;   // under listLock: written by saves on host threads
    int lastType = 0;
    std::optional<PresetInfo> pendingLoad;
    /** Where the current preset stood before it was deleted, while no other is current; under
        listLock with the current preset. */
    std::optional<Neighbours> deletedCurrentNeighbours;

    SavePresetWindow savePresetWindow;
    bool bContextMenuShowing = false;
    PresetBrowserView* browserView = nullptr;
    std::function<void (const juce::File&)> revealFile;
    /** Answers of questions posted for later check that the manager is still there. */
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);
    std::unique_ptr<PresetDropList> dropList;
    /** The browser, made later, hides its type buttons too. */
    bool typeControlsHidden = false;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
