#pragma once

#include "PrefPage.h"

class KxCore;

/** The "General" page: undo for mouse edits, the run log, loading the last preset at start
    (application only), the user preset folder, and clearing every cached and downloaded file.
    Message thread only. */
class GeneralPrefs : public PrefPage,
                     public juce::Button::Listener,
                     public juce::Label::Listener
{
public:
    explicit GeneralPrefs (KxCore* core);
    ~GeneralPrefs() override;

    void PageShowing() override;

    /** The folder chosen in a folder chooser, or empty when none was chosen. Runs a modal loop. */
    juce::String ChoosePresetFolder();
    /** A typed folder: refused ones are neither created nor kept; true when it is the user preset
        folder now. */
    bool SetTypedPresetFolder (const juce::String& path);
    /** Logs, the store client's cache (with the engine data when the page has a core) and the
        sound thumbnails; then says whether everything went. */
    void ClearCache();

    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    void ShowPresetFolder();
    void ShowFolderRefused();

    KxCore* core;
    // The controls, declared in the order they are made, so they go in reverse.
    std::unique_ptr<juce::GroupComponent> presetGroup;
    std::unique_ptr<juce::ToggleButton> addUndo;
    std::unique_ptr<juce::TextButton> clearCache;
    std::unique_ptr<juce::ToggleButton> logFile;
    std::unique_ptr<juce::TextButton> showLogFolder;
    std::unique_ptr<juce::Label> presetFolder;
    std::unique_ptr<juce::TextButton> chooseFolder;
    std::unique_ptr<juce::TextButton> defaultFolder;
    std::unique_ptr<juce::ToggleButton> loadLastPreset;

    JUCE_DECLARE_NON_COPYABLE (GeneralPrefs)
};
