#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/PresetInfo.h"
#include "windows/SafeDialog.h"

class GuiManager;
class PresetManager;

/** A combo box that uses no key, so arrows and Return reach the dialog (Return saves). */
class ComboBox_IgnoreKeys : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;
    bool keyPressed (const juce::KeyPress&) override { return false; }
};

/** The Save Preset dialog: name, collection, category, keywords and type of the preset the
    manager then writes. It asks before overwriting a file, and a load that waited for the save
    ("Save Changes?" answered Yes) follows it. Shown inside the editor in a SafeDialog. Message
    thread. */
class SavePresetWindow : public juce::Component,
                         public juce::AsyncUpdater,
                         public SafeDialogListener,
                         public juce::ComboBox::Listener,
                         public juce::Button::Listener
{
public:
    static constexpr const char* dialogId = "SavePreset";
    static constexpr const char* overwriteId = "saveOverExisting";

    SavePresetWindow (GuiManager& editorRoot, PresetManager& presets);
    ~SavePresetWindow() override;

    /** Fills the fields from the current preset and opens the dialog over the editor. */
    void Show();
    /** Closes the dialog; nothing is saved. */
    void Hide();
    bool IsShowing() const;
    /** The Save button: saves, or asks first when a file is there. Needs a category and a name. */
    void TrySave();
    /** Writes the record; then the waiting load, or the record becomes the current preset. */
    void CommitSave (PresetInfo& record);
    void FillCategoryChoices();
    /** Hides the type row; the toggles still decide the type. */
    void HideTypeControls();
    bool AreTypeControlsShown() const { return typeLabel.isVisible(); }

    /** The record of the last TrySave (what a "Yes" to the overwrite question saves). */
    const PresetInfo& GetRecord() const noexcept { return record; }

    juce::ComboBox& GetCollectionBox() noexcept { return collectionDrop; }
    juce::ComboBox& GetCategoryBox() noexcept { return categoryDrop; }
    juce::TextEditor& GetNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& GetKeywordsEditor() noexcept { return keywordsEditor; }
    juce::Button& GetEffectToggle() noexcept { return effectToggle; }
    juce::Button& GetInstrumentToggle() noexcept { return instrumentToggle; }
    juce::Button& GetSaveButton() noexcept { return saveButton; }
    juce::Button& GetCancelButton() noexcept { return cancelButton; }

    bool SafeDialogResult (const juce::String& id, int result, juce::var userValue) override;
    bool SafeDialogClosing (const juce::String& id) override;
    void handleAsyncUpdate() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void AskToOverwrite();

    GuiManager& editorRoot;
    PresetManager& presets;
    juce::Component::SafePointer<SafeDialog> dialog;
    std::unique_ptr<SafeDialog> ownedDialog;
    PresetInfo record;
    PresetInfo source;
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);

    juce::Label bands[4];
    juce::Label collectionLabel { "Collection Label", "Collection:" };
    ComboBox_IgnoreKeys collectionDrop { "Collection Drop" };
    juce::Label categoryLabel { "categoryLabel", "Category:" };
    juce::ComboBox categoryDrop { "categoryDrop" };
    juce::Label nameLabel { "presetName", "Name:" };
    /** Selects its text when the user clicks or tabs into it, or the dialog opens, but not when
        a window or dialog hands the focus back: that would put the text typed so far under the
        next key. */
    struct NameEditor : juce::TextEditor
    {
        using juce::TextEditor::TextEditor;
        void focusGained (FocusChangeType cause) override;
    };

    NameEditor nameEditor { "new text editor" };
    juce::Label keywordLabel { "keywordLabel", "Keywords:" };
    juce::TextEditor keywordsEditor { "keywords" };
    juce::Label typeLabel { "typeLabel", "Type:" };
    juce::ToggleButton effectToggle { "Effect" };
    juce::ToggleButton instrumentToggle { "Instrument" };
    juce::TextButton saveButton { "SaveButton" };
    juce::TextButton cancelButton { "Cancel Button" };

    JUCE_DECLARE_NON_COPYABLE (SavePresetWindow)
};
