/*
 * Runs the Save Preset dialog from filling its fields to handing the finished record to the
 * manager. Show fills the fields from the current preset, TrySave turns them into record, and
 * CommitSave passes record on, at once or after a Yes to the overwrite question. So record must
 * stay unchanged while that question is open. The manager's pending load index is shared state
 * too: a successful save carries that load out, while cancelling or closing the dialog drops it by
 * setting -1.
 */
#include "SavePresetWindow.h"

#include "gui/DialogPresenter.h"
#include "gui/GuiManager.h"
#include "windows/KxToolbar.h"
#include "PresetDB.h"
#include "PresetManager.h"
#include "PresetPaths.h"
#include "PresetSearchHeader.h"

namespace
{
juce::String NewId()
{
    return juce::Uuid().toString();   // 32 hexadecimal digits
}

// These names can turn up among the manager's categories but stand for lists, so they are kept out
// of the choices offered as a folder to save in.
bool IsSpecialList (const juce::String& name)
{
    return name == PresetManager::allPresetsList || name == PresetManager::favoritesList || name == PresetManager::recentList;
}

void StyleLabel (juce::Label& label)
{
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
}

// The text is editable so that a new collection or category can be typed. For that reason the
// window reads getText() and not the selected id, which typed text need not have.
void StyleCombo (juce::ComboBox& box)
{
    box.setEditableText (true);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setTextWhenNothingSelected ({});
    box.setTextWhenNoChoicesAvailable ("(no choices)");
}
}

SavePresetWindow::SavePresetWindow (GuiManager& root, PresetManager& presetManager)
    : editorRoot (root), presets (presetManager)
{
    // Type 1 is an effect and 2 an instrument. This start value counts until a listed preset or a
    // save sets another.
    record.presetType = 2;

    // Added before the fields, the bands lie behind them, since JUCE draws later children on top.
    for (auto& band : bands)
    {
        band.setColour (juce::Label::backgroundColourId, juce::Colour (0xff000000));
        band.setFont (juce::Font (3.3f, juce::Font::plain));
        band.setJustificationType (juce::Justification::centredLeft);
        band.setEditable (false, false, false);
        addAndMakeVisible (band);
    }

    const std::pair<juce::Label*, juce::Rectangle<int>> labels[] {
        { &collectionLabel, { 48, 8, 88, 24 } }, { &categoryLabel, { 48, 64, 88, 24 } },
        { &nameLabel, { 48, 112, 88, 24 } }, { &keywordLabel, { 48, 168, 88, 24 } }, { &typeLabel, { 48, 224, 64, 24 } } };

    for (auto& [label, bounds] : labels)
    {
        StyleLabel (*label);
        addAndMakeVisible (label);
        label->setBounds (bounds);
    }

    StyleCombo (collectionDrop);
    collectionDrop.addListener (this);
    addAndMakeVisible (collectionDrop);
    collectionDrop.setBounds (48, 32, 336, 24);

    StyleCombo (categoryDrop);
    categoryDrop.addListener (this);
    addAndMakeVisible (categoryDrop);
    categoryDrop.setBounds (48, 88, 336, 24);

    SetUpSingleLineEditor (nameEditor, false);
    addAndMakeVisible (nameEditor);
    nameEditor.setBounds (48, 136, 336, 24);

    // Return stops in this field, while in the name field it travels on to the dialog, where Save
    // has it as a shortcut.
    SetUpSingleLineEditor (keywordsEditor, true);
    addAndMakeVisible (keywordsEditor);
    keywordsEditor.setBounds (48, 192, 336, 24);

    effectToggle.setButtonText ("Effect");
    instrumentToggle.setButtonText ("Instrument");

    for (auto* toggle : { &effectToggle, &instrumentToggle })
    {
        // One radio group under one parent: turning one toggle on turns the other off, so TrySave
        // needs to read only effectToggle.
        toggle->setRadioGroupId (1);
        toggle->addListener (this);
        addAndMakeVisible (toggle);
    }

    effectToggle.setBounds (96, 223, 88, 24);
    instrumentToggle.setBounds (184, 224, 120, 24);

    saveButton.setButtonText ("Save");
    saveButton.setWantsKeyboardFocus (true);
    saveButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    saveButton.addListener (this);
    addAndMakeVisible (saveButton);
    saveButton.setBounds (208, 264, 86, 24);

    cancelButton.setButtonText ("Cancel");
    cancelButton.setWantsKeyboardFocus (true);
    cancelButton.addListener (this);
    addAndMakeVisible (cancelButton);
    cancelButton.setBounds (304, 264, 80, 24);

    // Has to come last: it triggers resized(), which copies the bounds of the fields set above to
    // the bands.
    setSize (425, 310);
}

SavePresetWindow::~SavePresetWindow()
{
    *aliveToken = false;
    // Stops a focus update still queued from reaching this object after it is gone.
    cancelPendingUpdate();

    if (dialog != nullptr)
        dialog->Close();

    // Members are destroyed in reverse order of declaration, so without this reset the dialog
    // would outlive the fields it shows.
    ownedDialog.reset();
}

void SavePresetWindow::Show()
{
    auto keywords = presets.GetLastKeywords();
    auto name = presets.GetCurrentPreset().displayName;
    source = {};
    const int current = presets.GetCurrentPresetIndex();

    // A negative index means the current preset is not in the list. The name and last keywords
    // read above then stay, and the type remains that of the last save, or 2.
    if (current >= 0)
    {
        presets.GetPresetInfoAt (current, source);
        name = source.displayName;
        keywords = source.keywords;
        record.presetType = source.presetType;
    }

    keywordsEditor.setText (keywords, false);
    (record.presetType == 1 ? effectToggle : instrumentToggle).setToggleState (true, juce::dontSendNotification);
    nameEditor.setText (name, false);
    nameEditor.setSelectAllWhenFocused (true);

    collectionDrop.clear (juce::dontSendNotification);
    juce::StringArray collections;
    PresetManager::GetCollectionNames (collections);

    // JUCE reserves id 0 for "nothing selected", hence i + 1. Empty names leave gaps: "A", "", "B"
    // get the ids 1 and 3.
    for (int i = 0; i < collections.size(); ++i)
        if (collections[i].isNotEmpty())
            collectionDrop.addItem (collections[i], i + 1);

    if (source.collection.isEmpty())
        source.collection = "User Presets";

    // Set without a notification, so comboBoxChanged does not run and the categories are filled
    // once, by the call below.
    collectionDrop.setText (source.collection, juce::dontSendNotification);
    FillCategoryChoices();

    if (dialog == nullptr)
    {
        ownedDialog = std::make_unique<SafeDialog> (true, false, false);
        dialog = ownedDialog.get();
        dialog->listener = this;
    }

    dialog->scaleToFit = true;
    dialog->Show (&editorRoot, this, "Save Preset", { 115, 40, getWidth(), getHeight() + 31 }, dialogId);
    // Focus waits for handleAsyncUpdate, because a component can take the keyboard only once it is
    // showing.
    triggerAsyncUpdate();
}

// Leaves the pending load index alone itself; Cancel clears it separately.
void SavePresetWindow::Hide()
{
    cancelPendingUpdate();

    if (dialog != nullptr)
        dialog->Close();
}

bool SavePresetWindow::IsShowing() const
{
    return dialog != nullptr && dialog->IsOpen();
}

void SavePresetWindow::handleAsyncUpdate()
{
    // The dialog may have been closed between the request and this call.
    if (! isShowing())
        return;

    // With a category filled in, the name is the likely thing to type. Without one Save does
    // nothing, so the category field opens for typing first.
    if (categoryDrop.getText().isNotEmpty())
    {
        nameEditor.grabKeyboardFocus();
        nameEditor.selectAll();
    }
    else
        categoryDrop.showEditor();
}

// JUCE gives focusChangedDirectly when code or a returning window sets the focus. Clicks and tabs
// have causes of their own and keep the normal select-all. grabKeyboardFocus also counts as
// direct, which is why handleAsyncUpdate calls selectAll itself.
void SavePresetWindow::NameEditor::focusGained (FocusChangeType cause)
{
    if (cause != focusChangedDirectly)
    {
        juce::TextEditor::focusGained (cause);
        return;
    }

    // Select-all is off just for the base class call, then on again for the next click or tab.
    setSelectAllWhenFocused (false);
    juce::TextEditor::focusGained (cause);
    setSelectAllWhenFocused (true);
}

// Proposes the first category that is not empty: the listed preset's, the last one used, then the
// current preset's. A change of collection runs this too, so a category typed before gives way to
// the proposal.
void SavePresetWindow::FillCategoryChoices()
{
    auto text = source.category;

    if (text.isEmpty())
        text = presets.GetLastCategory();

    if (text.isEmpty())
        text = presets.GetCurrentPreset().category;

    // An empty text here makes handleAsyncUpdate open the category field.
    if (IsSpecialList (text))
        text = {};

    categoryDrop.clear (juce::dontSendNotification);
    int id = 1;

    for (const auto& name : presets.GetCategoryNames())
        if (! IsSpecialList (name) && name.isNotEmpty())
            categoryDrop.addItem (name, id++);

    categoryDrop.setText (text, juce::dontSendNotification);
}

void SavePresetWindow::HideTypeControls()
{
    typeLabel.setVisible (false);
    effectToggle.setVisible (false);
    instrumentToggle.setVisible (false);
}

// The type toggles report here as well and need no action, since TrySave reads their state.
void SavePresetWindow::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        if (categoryDrop.getText().isNotEmpty() && nameEditor.getText().isNotEmpty())
            TrySave();
    }
    else if (button == &cancelButton)
    {
        Hide();
        // A load that waited for this save does not happen.
        presets.SetPendingLoadIndex (-1);
    }
}

void SavePresetWindow::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &collectionDrop)
        FillCategoryChoices();
}

// Builds record from the fields and settles its location and id. If a file is already at that
// location the user is asked first; otherwise the record is saved at once.
void SavePresetWindow::TrySave()
{
    const auto category = categoryDrop.getText();
    const auto name = nameEditor.getText();
    const auto keywords = keywordsEditor.getText();
    const auto collection = collectionDrop.getText();

    // Typed names become single legal path steps inside the user tree; a name with nothing legal
    // left is saved under an id, a collection or category with nothing legal left is refused.
    const auto fileName = PresetFileBaseName (name.trim(), NewId());
    // Trimmed after the illegal characters are gone, because removing them can expose a blank: ":
    // Bass" becomes " Bass", then "Bass".
    const auto collectionFolder = juce::File::createLegalFileName (collection).trim();
    const auto categoryFolder = juce::File::createLegalFileName (category).trim();

    // Leaves before record is touched and keeps the dialog open, so the names can be corrected.
    if (! IsPlainName (collectionFolder) || ! IsPlainName (categoryFolder))
    {
        juce::Logger::writeToLog ("Save Preset refused: collection \"" + collection + "\" or category \"" + category
                                  + "\" is no folder name");
        return;
    }

    record.presetType = effectToggle.getToggleState() ? 1 : 2;
    // Entered under the names their folders carry, as a rescan would enter them: listed at once.
    record.collection = collectionFolder;
    record.category = categoryFolder;
    record.keywords = keywords;
    // The names keep the text as typed, even where the file name had to differ.
    record.name = record.displayName = name;
    // Provisional: if the manager already lists a preset at this location or its factory
    // counterpart, that preset's id replaces it below.
    record.presetID = NewId();
    record.location = GetUserPresetFilePath (collectionFolder, categoryFolder, fileName, true);

    auto* db = PresetDB::GetInstance();
    const auto current = presets.GetCurrentPreset();

    // With all three names unchanged this is a save of the same preset, so a user preset keeps its
    // present file and a factory preset goes to its matching path in the user folder. Renaming
    // "Deep" to "Deep 2" fails the match and keeps the path built above.
    if (current.location.isNotEmpty() && current.name == record.name && current.category == record.category
        && current.collection == record.collection)
    {
        if (IsFactoryPresetPath (current.location))
            record.location = db->GetUserPathForFactoryPreset (current.location);
        else if (db->IsInUserPresetFolder (current.location))
            record.location = current.location;
    }

    if (record.location.isNotEmpty() && juce::File (record.location).exists())
    {
        const int i = presets.FindIndexByLocation (record.location);

        // Taking over the listed id lets the overwritten preset remain the same entry.
        if (i >= 0)
        {
            PresetInfo listed;
            presets.GetPresetInfoAt (i, listed);
            record.presetID = listed.presetID;
        }

        // Nothing is written yet: the window stays open and record waits for the answer.
        AskToOverwrite();
        return;
    }

    // No user file exists here yet, but the factory preset it would stand in for may. The user
    // copy then takes that preset's id.
    const auto factory = GetFactoryPathForPreset (record.location);

    if (factory.isNotEmpty() && juce::File (factory).existsAsFile())
    {
        const int i = presets.FindIndexByLocation (factory);

        if (i >= 0)
        {
            PresetInfo listed;
            presets.GetPresetInfoAt (i, listed);
            record.presetID = listed.presetID;
        }
    }

    // Saving comes before Hide, because SafeDialogClosing drops the waiting load that CommitSave
    // still has to carry out.
    CommitSave (record);
    Hide();
}

void SavePresetWindow::AskToOverwrite()
{
    DialogPresenter::Request request;
    request.dialogId = overwriteId;
    request.kind = DialogPresenter::Request::Kind::yesNoCancel;
    request.iconKind = 1;
    request.title = "Overwrite existing preset?";
    request.text = "Would you like to overwrite this preset?";

    // The answer may come after this window is destroyed. The callback owns a share of the token,
    // so it can read the flag the destructor cleared before it touches any member.
    editorRoot.GetDialogPresenter().Show (request, [this, alive = aliveToken] (int result, const juce::String&)
    {
        if (*alive)
            SafeDialogResult (overwriteId, result, {});
    });
}

void SavePresetWindow::CommitSave (PresetInfo& toSave)
{
    // Read before the save, and used afterwards to choose between the waiting load and making the
    // saved preset current.
    const bool waiting = presets.HasPendingLoad();
    const bool saved = presets.SavePreset (toSave, true, ! waiting);

    if (saved)
    {
        // The dirty mark is cleared before another preset is loaded, and the toolbar is refreshed
        // only if the mark was set.
        const bool wasDirty = editorRoot.IsDirty();
        editorRoot.SetDirty (false, false);

        if (wasDirty)
            editorRoot.GetToolbar().UpdateItems();

        // Found again after the save: its rows may have moved.
        if (const int row = waiting ? presets.GetPendingLoadIndex() : -1; row >= 0)
            presets.LoadPresetByIndex (row);
        else
        {
            presets.SetCurrentPreset (toSave);
            presets.sendChangeMessage();
        }
    }

    // Runs after a failed save too, so the waiting load never replaces changes that were not
    // saved.
    presets.SetPendingLoadIndex (-1);
}

// Only a Yes to the overwrite question saves. With another answer the window stays open and
// another name can be chosen.
bool SavePresetWindow::SafeDialogResult (const juce::String& id, int result, juce::var)
{
    if (id == overwriteId && result == DialogPresenter::yes)
    {
        CommitSave (record);
        Hide();
    }

    return true;
}

bool SavePresetWindow::SafeDialogClosing (const juce::String& id)
{
    // Closing the save dialog gives up the load that waited for it.
    if (id == dialogId)
    {
        presets.SetPendingLoadIndex (-1);
        return true;
    }

    return SafeDialogResult (id, 0, {});
}

void SavePresetWindow::resized()
{
    // Each black band lies right behind its input row's field: wider, it showed as a black bar on
    // either side of the field.
    const juce::Component* fields[] { &keywordsEditor, &nameEditor, &categoryDrop, &collectionDrop };

    // The fields keep the bounds the constructor gave them; only the bands are placed here. All
    // four look alike, so which band goes behind which field does not matter.
    for (int i = 0; i < 4; ++i)
        bands[i].setBounds (fields[i]->getBounds());
}

void SavePresetWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}
