#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>

class KxCore;
class KxContainer;
class PresetManager;

/** The editor's root. It lives in the core, so it survives the host destroying and
    recreating the editor; the editor only shows it. */
class GuiManager : public juce::Component,
                   private juce::AsyncUpdater,
                   private juce::Timer
{
public:
    explicit GuiManager (KxCore& core);
    ~GuiManager() override;

    void Initialise();
    void OnShutDown();
    void OnModuleLoaded();

    PresetManager* GetPresetManager() const noexcept { return presetManager.get(); }
    KxContainer* GetContainer() const noexcept { return container.get(); }

    /** Audio thread: flags the MIDI-activity flash for the next asynchronous update. */
    void NotifyMidiReceived() noexcept;
    /** Audio thread: a program change to apply on the message thread. */
    void RequestProgramChange (int program) noexcept;

    void SaveStandaloneSession();
    void SavePluginStateToValueTree (juce::ValueTree& state);
    void LoadPluginStateFromValueTree (const juce::ValueTree& state);
    void UpdateToolbarItems();
    void SetStartupError (const juce::String& title, const juce::String& text);

    juce::UndoManager& GetUndoManager() noexcept { return undoManager; }

    int GetDefaultWidth() const noexcept { return defaultWidth; }
    int GetDefaultHeight() const noexcept { return defaultHeight; }

    // Start-up flags, consumed by the asynchronous update.
    bool bLoadLastPreset = false;
    bool bLoadGlobalMappings = false;
    bool bIgnoreNextUndoChange = false;
    bool bDirty = false;
    bool bShowTab = false;
    int lastTab = 0;
    double zoom = 1.0;
    juce::ValueTree failedState;
    juce::String startupErrorTitle, startupErrorText;
    bool bFileChooserOpen = false;   // engine message dialogs wait while a chooser is open

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;

    KxCore& core;
    std::unique_ptr<KxContainer> container;
    std::unique_ptr<PresetManager> presetManager;
    juce::UndoManager undoManager;
    std::atomic<bool> midiReceived { false };
    std::atomic<bool> programChangePending { false };
    std::atomic<int> pendingProgram { 0 };
    int defaultWidth = 700, defaultHeight = 450;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GuiManager)
    JUCE_DECLARE_NON_COPYABLE (GuiManager)
};
