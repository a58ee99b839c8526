/*
 * Fills the controls from KxPrefs and PresetDB and stores each change as it is made. PageShowing
 * copies the stored values in without notifications, so showing the page changes no setting.
 * Clicks arrive in buttonClicked and a typed folder in labelTextChanged; typed and browsed folders
 * both end in SetUserPresetFolderFromText, and a refusal in ShowFolderRefused. No method here
 * calls SavePrefs; the panel does that when its dialog closes. The core and its GUI manager may be
 * missing, in which case messages are dropped.
 */
#include "GeneralPrefs.h"

#include "PrefPageParts.h"
#include "controls/KxSoundManager.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/Platform.h"
#include "core/SharedHelpers.h"
#include "core/TimeStampLogger.h"
#include "gui/GuiManager.h"
#include "online/KxInternet.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"

using namespace PrefPageParts;

namespace
{
// An empty File from the database means that the user has set no folder, so the preset root is
// shown, as it is when no database exists.
juce::String GetShownPresetFolder()
{
    if (auto* db = PresetDB::GetInstanceIfExists())
        if (const auto folder = db->GetUserPresetFolder(); folder != juce::File())
            return folder.getFullPathName();

    return GetPresetRootFolder().getFullPathName();
}
}

GeneralPrefs::GeneralPrefs (KxCore* owner) : core (owner)
{
    // Spans y 120 to 240, so it frames the path label at 144 and the two folder buttons at 192.
    presetGroup = MakeGroup (*this, "Preset Group", "Preset Folder:", { 16, 120, 432, 120 });
    addUndo = MakeButton<juce::ToggleButton> (*this, *this, "Add Undo On Mouse Edits Of Controls",
                                              "Add Undo For Control Changes With the Mouse", { 16, 8, 400, 24 });
    clearCache = MakeButton<juce::TextButton> (*this, *this, "Clear Cache", "Clear Cache Files", { 23, 263, 136, 24 });
    logFile = MakeButton<juce::ToggleButton> (*this, *this, "Log File", "Create A Log File For Usage", { 16, 41, 216, 24 });
    showLogFolder = MakeButton<juce::TextButton> (*this, *this, "Show Log Folder", "Show Log Folder", { 239, 41, 120, 24 });

    presetFolder = std::make_unique<juce::Label> ("Preset Folder Edit", juce::String());
    presetFolder->setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    presetFolder->setJustificationType (juce::Justification::centredLeft);
    // A click opens the editor, and losing the focus keeps the typed text, so leaving the field
    // commits it to labelTextChanged.
    presetFolder->setEditable (true, true, false);
    presetFolder->setColour (juce::Label::outlineColourId, juce::Colour (0xff948a8a));
    presetFolder->setColour (juce::Label::textColourId, juce::Colours::white);
    presetFolder->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    presetFolder->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    presetFolder->addListener (this);
    presetFolder->setBounds (32, 144, 400, 24);
    addAndMakeVisible (*presetFolder);

    chooseFolder = MakeButton<juce::TextButton> (*this, *this, "Choose Folder", "Browse...", { 40, 192, 136, 24 });
    defaultFolder = MakeButton<juce::TextButton> (*this, *this, "Set Default Preset Folder", "Set Default", { 184, 192, 136, 24 });
    loadLastPreset = MakeButton<juce::ToggleButton> (*this, *this, "Load Last Preset",
                                                     "Load Last Preset On Startup (Standalone Only)", { 16, 74, 400, 24 });

    setSize (600, 400);
    // Has to stay last: PageShowing dereferences the controls made above.
    PageShowing();
}

GeneralPrefs::~GeneralPrefs() = default;
void GeneralPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageColour));
}

void GeneralPrefs::PageShowing()
{
    auto& prefs = *KxPrefs::GetInstance();
    logFile->setToggleState (prefs.LoggingOn, juce::dontSendNotification);
    showLogFolder->setEnabled (prefs.LoggingOn);
    ShowPresetFolder();
    loadLastPreset->setToggleState (prefs.LoadLastPresetStandalone, juce::dontSendNotification);
    addUndo->setToggleState (prefs.AddUndoForControls, juce::dontSendNotification);
    loadLastPreset->setVisible (IsApplication());
}

void GeneralPrefs::ShowPresetFolder()
{
    // A notification here would reach labelTextChanged and set the folder again as if it had been
    // typed.
    presetFolder->setText (GetShownPresetFolder(), juce::dontSendNotification);
}

// Only reports; a caller whose label holds the refused text has to put the old folder back itself.
void GeneralPrefs::ShowFolderRefused()
{
    if (core != nullptr && core->guiManager != nullptr)
        core->guiManager->ShowMessage ("invalid_folder", "Unable To Set Folder!",
                                       "Selected folder was not allowed. Reverting to previous folder.", 3, false, {}, false, {});
}

void GeneralPrefs::buttonClicked (juce::Button* button)
{
    auto& prefs = *KxPrefs::GetInstance();

    if (button == addUndo.get())
    {
        prefs.AddUndoForControls = addUndo->getToggleState();
    }
    else if (button == clearCache.get())
    {
        ClearCache();
    }
    else if (button == logFile.get())
    {
        StartSessionLog (prefs, logFile->getToggleState(), true);
        // Follows the stored flag as it stands after StartSessionLog, not the state of the button.
        showLogFolder->setEnabled (prefs.LoggingOn);
    }
    else if (button == showLogFolder.get())
    {
        // The current logger forwards to the run log, so the log's folder is what is shown.
        if (IsSessionLogRunning())
            Platform::revealInFileBrowser (GetLogsFolder (prefs));
    }
    else if (button == chooseFolder.get())
    {
        // Empty means that no folder was chosen, which is neither a change nor a refusal.
        if (const auto folder = ChoosePresetFolder(); folder.isNotEmpty())
        {
            if (SetUserPresetFolderFromText (folder))
                presetFolder->setText (folder, juce::dontSendNotification);
            else
                ShowFolderRefused();
        }
    }
    else if (button == defaultFolder.get())
    {
        if (auto* db = PresetDB::GetInstanceIfExists(); db != nullptr && db->SetUserPresetFolder (GetPresetRootFolder().getFullPathName()))
            ShowPresetFolder();
        else
            ShowFolderRefused();
    }
    else if (button == loadLastPreset.get())
    {
        prefs.LoadLastPresetStandalone = loadLastPreset->getToggleState();
    }
}

juce::String GeneralPrefs::ChoosePresetFolder()
{
    auto* root = core != nullptr ? core->guiManager.get() : nullptr;

    // Raised for the whole modal loop below and lowered again whether or not a folder was picked.
    if (root != nullptr)
        root->bFileChooserOpen = true;

    juce::FileChooser chooser (juce::translate ("Choose Preset Folder..."), juce::File (GetShownPresetFolder()));
    const bool chosen = chooser.browseForDirectory();

    if (root != nullptr)
        root->bFileChooserOpen = false;

    const auto result = chooser.getResult();
    // A cancelled dialog and a result that is not an existing directory both give the empty
    // string.
    return chosen && result.isDirectory() ? result.getFullPathName() : juce::String();
}

bool GeneralPrefs::SetTypedPresetFolder (const juce::String& path)
{
    auto* db = PresetDB::GetInstanceIfExists();

    // Judged before anything is made: a refused or relative path leaves nothing on disk.
    if (db == nullptr || ! juce::File::isAbsolutePath (path) || db->IsRefusedUserPresetFolder (path))
        return false;

    const juce::File folder (path);
    auto firstMade = folder;

    // Finds the topmost folder that createDirectory will have to make. With only /a on disk and
    // /a/b/c typed, the parent /a/b is missing, so firstMade moves up to it; its parent /a exists
    // and the loop ends at /a/b. The second test stops at a root, which is its own parent.
    while (! firstMade.getParentDirectory().exists() && firstMade.getParentDirectory() != firstMade)
        firstMade = firstMade.getParentDirectory();

    // Noted before createDirectory, since afterwards a folder made here looks the same as one that
    // was there, and only the former may be deleted again.
    const bool existed = folder.isDirectory();

    if (! existed && ! folder.createDirectory())
    {
        juce::Logger::writeToLog ("Could not create the preset folder " + path);
        return false;
    }

    if (SetUserPresetFolderFromText (path))
        return true;

    // A link into the factory folder is only seen once the folder exists: take back what was made.
    if (! existed)
        firstMade.deleteRecursively();

    return false;
}

void GeneralPrefs::labelTextChanged (juce::Label* label)
{
    if (label != presetFolder.get())
        return;

    if (! SetTypedPresetFolder (presetFolder->getText()))
    {
        // Puts the folder in force back over the refused text before the message says so.
        ShowPresetFolder();
        ShowFolderRefused();
    }
}

void GeneralPrefs::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // The constructor gave the editor a transparent background; while typing, the black text gets
    // a white one.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::black);
}

void GeneralPrefs::ClearCache()
{
    auto& prefs = *KxPrefs::GetInstance();
    bool cleared = prefs.ClearLogs();
    // The call stands left of the && so that it runs even when the logs could not be cleared; a
    // failure of either is kept.
    cleared = KxInternet::GetInstance()->ClearCacheAndRestart (core != nullptr) && cleared;

    if (core != nullptr && core->soundManager != nullptr)
    {
        core->soundManager->ClearThumbCache();

        // No result is taken from ClearThumbCache, so a cache file still on disk is what counts as
        // failure.
        if (const auto path = core->soundManager->GetThumbCacheFile(); path.isNotEmpty() && juce::File (path).exists())
            cleared = false;
    }

    // The clearing has been tried by now; without a GUI manager only the report is left out.
    if (core == nullptr || core->guiManager == nullptr)
        return;

    if (cleared)
        core->guiManager->ShowMessage ("delCacheFiles", "Cleared Cache!", "Your cached files have been cleared.", 3, false, {}, false, {});
    else
        core->guiManager->ShowMessage ("delCacheFiles", "Unable To Clear Cache!",
                                       "Some cached files could not be deleted. The log names them.", 3, false, {}, false, {});
}
