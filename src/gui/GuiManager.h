#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>

#include "CommandKeys.h"
#include "DialogPresenter.h"
#include "online/KxInternetListening.h"

class KxCore;
class KxContainer;
class KxToolbar;
class PresetManager;
class TabbedPanel;
class MTK;
class KxComponent;
class KxToolTipManager;
class TooltipClock;
class PrefPage;
class NotificationDialog;
class SoftwareUpdater;
class WebStatusNoticeWindow;
class KxPreferencePanel;
class AboutBox;

/** Holds the panel while it is zoomed into one control. */
class GuiManagerViewport : public juce::Viewport
{
public:
    explicit GuiManagerViewport (KxCore& core);
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    KxCore& core;
};

/** The editor's root. It lives in the core, so it survives the host destroying and
    recreating the editor; the editor shell or the application window only shows it. */
class GuiManager : public juce::Component,
                   public juce::ActionListener,
                   public juce::ActionBroadcaster,
                   private juce::AsyncUpdater,
                   public juce::ChangeListener,
                   public juce::FileDragAndDropTarget,
                   public juce::ApplicationCommandTarget,
                   private juce::MultiTimer
{
public:
    explicit GuiManager (KxCore& core);
    ~GuiManager() override;

    void Initialise();
    void OnShutDown();
    /** Before the engine is unloaded: no MPE assignment names its controls any more and the
        preset state is a new one. Message thread. */
    void Unload();
    void OnModuleLoaded();
    bool LoadModuleCode();

    PresetManager* GetPresetManager() const noexcept { return presetManager.get(); }
    KxContainer* GetContainer() const noexcept { return container.get(); }
    KxToolbar& GetToolbar() noexcept { return *toolbar; }
    juce::UndoManager& GetUndoManager() noexcept { return undoManager; }
    juce::ApplicationCommandManager& GetCommandManager() noexcept { return commandManager; }

    // Sizes: the panel's content size plus the tab window (390) and the toolbar (37).
    int GetDefaultWidth() const;
    int GetEditorHeight() const;
    double GetAspectRatio() const;
    juce::Rectangle<int> GetSafeDialogMaximumBounds() const;
    juce::Rectangle<int> GetSafeDialogMinimumBounds() const;

    void ShowTabWindow (bool show, int tab, bool notify);
    int GetCurrentTab() const;
    bool IsTabWindowShowing() const noexcept { return tabWindow != nullptr; }
    TabbedPanel* GetTabWindow() const noexcept { return tabWindow.get(); }
    void SetMPEMode (bool on);
    bool IsMPEMode() const noexcept { return bMPEMode; }
    void ShowQwertyKeyboard (bool on);
    bool IsQwertyKeyboardShowing() const;

    // Value bubbles of the controls (message thread).
    KxToolTipManager& GetToolTipManager() noexcept { return *tooltipManager; }
    /** A knob, slider or switch changed its value: shows its bubble when the tooltip settings
        allow it (always without a processor instance). */
    void ShowControlTooltip (KxComponent* control, bool onMouseDown, int n);
    /** The control under the resting mouse, or null; tracked only while a tooltip setting is on
        (always without a processor instance). */
    void TrackControlHover (KxComponent* control);
    void EditControlValue (KxComponent* control);
    /** Stores "tooltipDelayMils" and gives the bubbles the new hover delay. */
    void SetTooltipDelay (int ms);
    /** Runs the bubbles on another clock (tests drive time and the mouse through it); the
        bubbles shown so far go, the hover delay stays. The clock must outlive the root or the
        next call. */
    void SetTooltipClock (TooltipClock& clock);

    void SetDirty (bool dirty, bool ignoreNextUndoChange);
    bool IsDirty() const noexcept { return bDirty; }
    /** Any thread: as after a save, the state counts as unmodified (dirty and
        ignore-next-undo-change flags cleared, toolbar refreshed). From another thread this
        happens on the message thread. */
    void MarkClean();
    bool IsPerformingUndoRedo() const { return undoManager.isPerformingUndoRedo(); }
    void NewPreset (bool askAboutChanges);

    // Zoom: the editor root's transform is the zoom; the hosting window is resized for it.
    // A zoom or size outside EditorLimits is refused with a log line and changes nothing.
    void SetZoom (double zoom, bool remember);
    /** The panel's content becomes width x height and the window that size (plus tab window
        and toolbar) times zoom; remembered as the plug-ins' zoom. */
    void SetEditorSize (int width, int height, double zoom);
    double GetZoom() const;
    /** The zoom after one step of the zoom commands: 10 points of percent, within 50..150 %. */
    static double StepZoom (double zoom, bool zoomIn);
    /** The zoom to remember when the window shows zoom shown: wanted when the two give the same
        width in whole pixels, else shown (the user resized the window). */
    double KeepWantedZoom (double shown, double wanted) const;
    /** Resizes the open editor to the panel's content at the current zoom. */
    void ResizeEditorToContent();
    /** The panel becomes w x h, at its position, and that its content size; the editor root and
        the open editor change by the same width and height. */
    void ResizeContent (int w, int h);

    void EnableZoomViewport (bool on);
    void ScrollZoomViewport (int x, int y, bool animate);
    void SetViewportDragScroll (bool on);
    GuiManagerViewport* GetZoomViewport() const noexcept { return zoomViewport.get(); }

    void AttachToEditor (juce::Component& host, juce::ActionListener& listener);
    void DetachFromEditor (juce::Component& host, juce::ActionListener& listener);
    juce::AudioProcessorEditor* FindParentEditor() const;
    juce::DocumentWindow* FindParentDocumentWindow() const;
    /** Runs quit at once, or, while the store client downloads, after the user agrees in a
        question; answering no leaves everything as it is. Never waits in a modal loop. */
    void CanQuit (std::function<void()> quit);

    /** Audio thread: flags the MIDI-activity flash for the deferred update. */
    void NotifyMidiReceived() noexcept;
    /** Audio thread: the play-head's tempo changed; the toolbar shows it at the next update. */
    void NotifyTempoChanged() noexcept { tempoChanged = true; }
    /** Audio thread: a program change to apply on the message thread. */
    void RequestProgramChange (int program) noexcept;

    /** Application: the current preset is remembered for the next start (an unsaved state as
        "LastSession.preset" in the cache folder), then the global mappings are written. */
    void SaveStandaloneSession();
    /** Application start: schedules the last preset and the global mappings for when an engine
        is loaded. */
    void RestoreStandaloneSession();
    /** Message thread. Program numbers wrap around the current preset list; fromAudioThread only
        stores the number for the deferred update. */
    void OnProgramChange (int program, bool fromAudioThread);
    void ShowServerNotification();
    NotificationDialog* GetNotificationDialog() const noexcept { return notificationDialog.get(); }
    /** An OK message ("refresh"); its answer asks for the user's products again. */
    void ShowRefreshMessage (const juce::String& title, const juce::String& text);
    /** The zip a drop asks to import; the "importPresetName" answer names its collection. */
    void SetZipToImport (const juce::String& path) { zipToImport = path; }

    //==============================================================================
    // Updates of the engine data and the application, message thread.

    /** Shows or removes "Update Available!" and asks or downloads as the update mode says. */
    void CheckForUpdates();
    /** The toolbar item "Update Available!" was clicked. */
    void AskToUpdate();
    /** The update choice of the settings changed. */
    void CheckForUpdatesNow();
    bool AreUpdatesAvailable();
    /** Drops a downloaded update not yet installed; removes the toolbar item when the settings
        hide it. */
    void RefreshUpdateButton();
    /** Replaces the running engine by the downloaded engine data, carrying the current state,
        zoom, layout, theme, mappings, MPE assignments and host parameters across. Deferred: closes
        menus and dialogs and runs the replacement a second later (true). Immediate: true when the
        new engine runs. An update that fails its check is deleted before anything changes; one that
        verifies but cannot be bound is replaced by the previous engine data again, which comes
        back with the state; so does one that cannot be moved into place (false, and the notice
        says the update was not installed). */
    bool InstallModuleUpdate (bool deferred);
    /** Whether a question of the editor root's question dialog is open. */
    bool IsQuestionShowing() const noexcept { return questionShowing; }
    WebStatusNoticeWindow& GetStatusNotice();
    /** Lays the status strip along the bottom edge. */
    void PlaceStatusNotice();

    // The plug-in state a host stores for the instance ("savedState"). A save and a restore
    // exclude each other under the state lock (taken before the engine's turn and the host
    // lock), so a host thread never saves half a restore.
    /** Any thread: a host may save its project from a thread of its own. Fills the tree; without
        an engine, or while a state still waits for one, the tree becomes a copy of that state
        (type "failedState"), or an invalid tree when there is none. */
    void SavePluginStateToValueTree (juce::ValueTree& state);
    /** Message thread. Without an engine the state is kept, handed back by every save and
        applied once an engine is bound. Values outside what the editor accepts (zoom, tabs,
        oversampling quality) are refused with a log line. */
    void LoadPluginStateFromValueTree (const juce::ValueTree& state);
    /** Message thread: applies the state kept while no engine was loaded, then forgets it.
        Does nothing without an engine or without such a state. */
    void LoadFailedState();
    /** Any thread: whether a state is waiting for an engine. */
    bool HasFailedState() const;

    /** Any thread: the tab window state and zoom that the next editor, or the delayed zoom,
        applies ("showtab", "lasttab", "zoom" of the plug-in state). */
    bool IsPendingTabShown() const noexcept { return bShowTab; }
    int GetPendingTab() const noexcept { return lastTab; }
    double GetPendingZoom() const noexcept { return zoom; }
    /** Message thread. */
    void SetPendingTabState (bool show, int tab) noexcept { bShowTab = show; lastTab = tab; }
    void SetPendingZoom (double z) noexcept { zoom = z; }
    void UpdateToolbarItems();
    void SetStartupError (const juce::String& title, const juce::String& text);

    //==============================================================================
    // Dialogs, message thread. They show and return at once; the answer arrives in
    // OnDialogResult when the user closes them.

    /** A message (OK) or, with question, a Yes/No question; a non-empty check-box text shows the
        check box. The user value comes back with the answer. */
    void ShowMessage (const juce::String& dialogId, const juce::String& title, const juce::String& text, int iconKind,
                      bool question, const juce::String& userValue, bool withCheckBox, const juce::String& checkBoxText);
    /** A one-line text dialog with OK and Cancel. */
    void ShowModuleTextInput (const juce::String& dialogId, int iconKind, const juce::String& title,
                              const juce::String& prompt, const juce::String& initialText, const juce::String& userValue);
    /** A closed dialog's answer (DialogPresenter::Result) with the dialog's user value and the
        text its text field held, by dialog id; ids and results without an action do nothing. */
    void OnDialogResult (const juce::String& dialogId, int result, const juce::String& userValue,
                         const juce::String& enteredText, bool checkBoxTicked = false);
    /** Any dialog; its answer arrives in OnDialogResult with the user value. */
    void ShowDialog (const DialogPresenter::Request& request, const juce::String& userValue);
    /** What shows the dialogs and menus; JUCE's alert windows until another is set. */
    DialogPresenter& GetDialogPresenter();
    void SetDialogPresenter (std::unique_ptr<DialogPresenter> presenter);
    /** Shows the about box, made on first use and kept until the root goes. */
    void ShowAboutBox();
    /** Null before the first showing. */
    AboutBox* GetAboutBox() const noexcept { return aboutBox.get(); }

    //==============================================================================
    // Files dropped on the editor, message thread: preset files, zips of presets and the file
    // types the engine registered.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** Loads a dropped preset file, or asks first about unsaved changes: true when the file was
        taken (loaded, or the question shown). */
    /** A zip of presets: asks for the collection's name, then imports it; false (after saying
        why) when it is no preset archive. */
    bool ImportArchive (const juce::String& path);
    bool OnLoadFile (const juce::String& path);
    /** Reads and checks the preset file, and only then resets to a blank preset and loads it;
        false, with the current state kept, for a file that is no preset. */
    bool LoadDroppedPresetFile (const juce::String& path);
    /** Any thread: an extension (with its dot) of files the engine takes when they are dropped. */
    void AddModuleFileType (const juce::String& extension);
    void ClearModuleFileTypes();
    juce::StringArray GetModuleFileTypes() const;

    //==============================================================================
    // The settings panel, made with the root and kept for the instance's life (null after
    // OnShutDown). The engine's preference pages are pointers the engine owns, listed by the
    // panel and shown the first time it builds its tabs. Message thread.
    KxPreferencePanel* GetPreferencePanel() const noexcept { return preferencePanel.get(); }
    void AddEnginePreferencePage (PrefPage* page);
    /** Removes the first entry holding the page; nothing when it is not listed. */
    void RemoveEnginePreferencePage (PrefPage* page);
    /** Forgets every engine page: the engine that made them is going, and may free them without
        taking them back. */
    void DropEnginePreferencePages();
    void SetEnginePreferencePagesFirst (bool first) noexcept;
    juce::Array<PrefPage*> GetEnginePreferencePages() const;
    bool AreEnginePreferencePagesFirst() const noexcept;
    /** The application update check, made on first use. */
    SoftwareUpdater& GetSoftwareUpdater();

    // juce::Component
    void paint (juce::Graphics&) override;
    void resized() override;

    // juce::ActionListener, juce::ChangeListener
    void actionListenerCallback (const juce::String& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform (const InvocationInfo& info) override;

    enum CommandIds
    {
        cmdNewPresetAsk = 0x7000,
        cmdNewPreset = 0x7001,
        cmdSavePreset = 0x7002,
        cmdSavePresetOver = 0x7003,
        cmdUndo = 0x7004,
        cmdRedo = 0x7005,
        cmdMidiMapping = 0x7006,
        cmdMpeMapping = 0x7007,
        cmdZoomDefault = 0x7008,
        cmdZoomIn = 0x7009,
        cmdZoomOut = 0x700A,
        cmdNextPreset = 0x700B,
        cmdPreviousPreset = 0x700C,
        cmdQwertyKeyboard = 0x700D,
        cmdCables = 0x700E,
        cmdPanic = 0x700F,
        cmdPresetBrowser = 0x7010
    };

    static constexpr int toolbarHeight = 37;
    static constexpr int tabWindowWidth = 390;   // CONTROLLER_WINDOW_WIDTH
    static constexpr int initialPanelWidth = 700, initialPanelHeight = 450;

    // Deferred tasks and state kept across editors.
    bool bLoadLastPreset = false;
    bool bLoadGlobalMappings = false;       // the plug-ins' global mappings
    bool bLoadApplicationMappings = false;
    bool bLoadFailedState = false;
    bool bLoadCommandLinePreset = false;
    bool bShowServerNotification = false;
    bool bIgnoreNextUndoChange = false;
    bool bKeepDirtyOnNextPresetChange = false;
    bool bDoDelayedZoom = false;        // apply the pending tab state and zoom at the next update
    bool bEditorSized = false;          // the shell has given the editor its first size
    bool bFileChooserOpen = false;      // engine message dialogs wait while a chooser is open
    juce::String startupErrorTitle, startupErrorText;

    /** One tick of the animated viewport scroll (timer 1, every 15 ms). */
    void StepScrollAnimation();

private:
    void handleAsyncUpdate() override;
    void timerCallback (int timerId) override;
    void StepDragScroll();
    void ShowQuestion (const juce::String& dialogId, const juce::String& title, const juce::String& text,
                       int iconKind, bool withCancel, const juce::String& userValue);
    void LoadLastPreset();
    void LoadCommandLinePreset();
    void ImportCollection (const juce::String& collectionName);
    void ClearDirtyAfterBlankPreset (bool ignoreNextUndoChange);
    void AnswerUpdateQuestion (int result);
    void AskUpdateQuestion (bool installQuestion);
    void ReceiveFirstEngineData();
    void CloseMenusAndDialogsForUpdate();
    bool ReplaceModule();
    void SizeAfterReplacement (double zoomBefore);

    enum TimerIds { scrollTimer = 1, dragScrollTimer = 2, audioFlagsTimer = 3, installUpdateTimer = 4 };

    KxCore& core;
    juce::UndoManager undoManager;
    std::unique_ptr<KxToolTipManager> tooltipManager;
    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<KxContainer> container;
    std::unique_ptr<MTK> qwertyKeyboard;
    std::unique_ptr<KxToolbar> toolbar;
    std::unique_ptr<TabbedPanel> tabWindow;
    juce::ApplicationCommandManager commandManager;
    // Between the key mappings and the keys that rise from dialogs and fields.
    std::unique_ptr<CommandKeys> commandKeys;
    std::unique_ptr<GuiManagerViewport> zoomViewport;
    std::unique_ptr<DialogPresenter> dialogPresenter;
    std::unique_ptr<NotificationDialog> notificationDialog;
    // The store client's and its catalog's messages, from Initialise to OnShutDown.
    KxInternetListening storeListening { *this, KxInternetListening::Sources::clientAndCatalog };
    std::unique_ptr<SoftwareUpdater> softwareUpdater;
    std::unique_ptr<WebStatusNoticeWindow> statusNotice;
    std::unique_ptr<AboutBox> aboutBox;
    juce::String zipToImport;
    bool questionShowing = false;
    bool closingDialogs = false;
    bool bMidiFlash = false;
    std::unique_ptr<KxPreferencePanel> preferencePanel;
    mutable juce::CriticalSection moduleFileTypesLock;
    juce::StringArray moduleFileTypes;

    juce::ValueTree TakeFailedState();
    juce::ValueTree CopyFailedState() const;
    bool IsModuleLoaded() const;
    void WriteEditorState (juce::ValueTree& state);
    void ReadEditorState (const juce::ValueTree& state);

    juce::Component::SafePointer<GuiManager> selfReference;
    std::atomic<bool> markCleanPosted { false };   // one posted MarkClean covers every save meanwhile

    // Saves on a host thread read the values below while the message thread changes them.
    juce::CriticalSection stateLock;
    std::atomic<bool> bShowTab { false };       // pending tab state, saved as "showtab"
    std::atomic<int> lastTab { 2 };             // saved as "lasttab"
    std::atomic<double> zoom { 1.0 };           // pending zoom
    // The zoom last set (the menu, the keys, a restore), which the window shows within a pixel;
    // message thread.
    double chosenZoom = 1.0;
    std::atomic<double> shownZoom { 1.0 };      // GetZoom() at the last layout

    // A restored state that could not be applied; read by saves on any thread.
    mutable juce::CriticalSection failedStateLock;
    juce::ValueTree failedState;

    std::atomic<bool> bDirty { false };
    std::atomic<bool> bMPEMode { false };
    juce::Point<int> scrollTarget, scrollStart;
    double scrollProgress = 0.0;

    std::atomic<bool> midiReceived { false };
    std::atomic<bool> tempoChanged { false };
    std::atomic<bool> programChangePending { false };
    std::atomic<int> pendingProgram { 0 };

    JUCE_DECLARE_NON_COPYABLE (GuiManager)
};
