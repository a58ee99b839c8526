// The editor root's dialog answers, its deferred tasks and the application's session.
#include "GuiManager.h"

#include "DialogPresenter.h"
#include "KxContainer.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "midi/ControlMappingManager.h"
#include "online/KxInternet.h"
#include "online/NotificationDialog.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"
#include "standalone/KxStandaloneFilterApp.h"
#include "windows/KxToolbar.h"
#include "core/SharedHelpers.h"

namespace
{
constexpr const char* saveChangesTitle = "Save Your Changes?";
constexpr const char* saveChangesText = "Would you like to save your changes before proceeding?";

// SaveStandaloneSession writes this file and LoadLastPreset compares against it, so both must take
// the path from here. A match tells LoadLastPreset that the preset had unsaved changes at exit.
juce::File GetLastSessionFile()
{
    return KxInternet::GetInstance()->GetCatalog().GetCacheFolder().getChildFile ("LastSession.preset");
}
}

// Answers are told apart by the dialogId given when the dialog was shown, and userValue returns
// what the asker passed along: the list index as text for "programChangeSwitchDirty", the file
// path for "droppedPresetFile". An id without a branch, such as "startupError", does nothing
// beyond lowering questionShowing.
void GuiManager::OnDialogResult (const juce::String& dialogId, int result, const juce::String& userValue,
                                 const juce::String& enteredText, bool checkBoxTicked)
{
    // Dialogs closed for an engine replacement have no answer.
    if (closingDialogs)
        return;

    // ShowModuleTextInput does not raise questionShowing, so the answer to an engine text input
    // must not lower it for a message or question that did.
    if (dialogId != "ModuleText")
        questionShowing = false;

    // Any other result, such as Cancel, leaves both false. The save questions then change nothing,
    // while "ModuleQuestion" reports 0.0 to the engine just as it does for No.
    const bool yes = result == DialogPresenter::yes, no = result == DialogPresenter::no;
    auto* presets = presetManager.get();

    // Yes: the Save Preset window with the current descriptor (the switch is dropped); No: a blank
    // preset, then the switch.
    auto saveFirstOrBlank = [this, presets, yes, no] (bool ignoreNextUndoChange)
    {
        if (yes)
            presets->ShowSaveWindow();
        else if (no)
        {
            presets->NewPreset();
            SetDirty (false, ignoreNextUndoChange);
        }

        // True only for No, which tells the caller that the switch may go on. After Yes the save
        // window has been asked for, and a load now would replace the state the user wants to
        // save.
        return no;
    };

    if (dialogId == "refresh")
    {
        KxInternet::GetInstance()->RequestUserProducts (this, {}, {});
    }
    else if (dialogId == "newDoc" && presets != nullptr)
    {
        saveFirstOrBlank (true);
    }
    else if (dialogId == "droppedPresetFile" && presets != nullptr)
    {
        // No: the dropped file is read and checked before the current state is reset.
        if (yes)
            presets->ShowSaveWindow();
        else if (no && LoadDroppedPresetFile (userValue))
            SetDirty (false, false);
    }
    else if (dialogId == "mpeWarning")
    {
        // A ticked box turns the warning off, so the value is stored inverted. Which button closed
        // the dialog plays no part.
        if (auto* prefs = KxPrefs::GetInstanceIfExists())
            prefs->bDisplayMPEWarning = ! checkBoxTicked;
    }
    else if (dialogId == "programChangeSwitchDirty" && presets != nullptr)
    {
        // userValue is the index OnProgramChange had already wrapped into the list when it asked
        // the question.
        if (saveFirstOrBlank (false))
            presets->LoadPresetByIndex (userValue.getIntValue());
    }
    else if (dialogId == "unlearnall")
    {
        if (yes && core.mappingManager != nullptr)
        {
            // A fresh transaction keeps whatever UnlearnAll records from being merged into the
            // user's previous undo step.
            undoManager.beginNewTransaction ("Unlearn MIDI");
            core.mappingManager->UnlearnAll();
        }
    }
    else if (dialogId == "askToUpdate")
    {
        AnswerUpdateQuestion (result);
    }
    else if (dialogId == "importPresetName")
    {
        // The entered text names the collection, so the user may change the suggestion. The zip
        // itself comes from zipToImport, which ImportArchive set before asking.
        if (result == DialogPresenter::ok)
            ImportCollection (enteredText);
    }
    else if (dialogId == "ModuleQuestion" || dialogId == "ModuleText")
    {
        auto* module = core.module;

        // The module is looked up when the answer arrives, not when the question was asked, so an
        // answer that finds no engine is dropped.
        if (module == nullptr)
            return;

        // The engine reads the texts during the call.
        const juce::String tag (userValue);

        if (dialogId == "ModuleQuestion")
        {
            module->Dispatch (nullptr, (int) KxModuleOpcode::QuestionAnswered, yes ? 1.0 : 0.0, 0, 0, 0, tag.toRawUTF8());
        }
        else if (result == DialogPresenter::ok)
        {
            const juce::String entered (enteredText);
            // The struct holds pointers into tag and entered, so both strings must stay alive
            // until Dispatch returns. Temporaries in their place would leave the pointers
            // dangling.
            const KxTextEntered texts { tag.toRawUTF8(), entered.toRawUTF8() };
            module->Dispatch (nullptr, (int) KxModuleOpcode::TextEntered, 0.0, 0, 0, 0, &texts);
        }
    }
}

// Second half of a zip import, run after the user has confirmed a name. An empty name, an empty
// zip path and a failed import all end in the same error message.
void GuiManager::ImportCollection (const juce::String& enteredName)
{
    // Characters that file names may not hold are removed, so "Bass/Lead" becomes "BassLead". A
    // name made only of such characters comes out empty and is refused below.
    const auto collection = juce::File::createLegalFileName (enteredName);
    bool imported = false;

    if (collection.isNotEmpty() && zipToImport.isNotEmpty())
    {
        const juce::File zipFile (zipToImport);
        juce::ZipFile zip (zipFile);
        imported = PresetDB::GetInstance()->ImportCollection (zip, collection, false);
    }

    if (imported)
    {
        if (presetManager != nullptr)
            presetManager->SelectCollection (collection);

        return;
    }

    ShowMessage ("errorImporting", "Presets Were Not Imported From Zip File!",
                 "There was a problem importing the presets from the zip file. Ensure they are in the correct folder structure!",
                 2, false, {}, false, {});
}

//==============================================================================
void GuiManager::NewPreset (bool askAboutChanges)
{
    if (presetManager == nullptr)
        return;

    auto* prefs = KxPrefs::GetInstanceIfExists();

    // The question is asked only when all four conditions hold. Without preferences, or with
    // bAskToSave off, the changes are dropped unasked. The answer returns to OnDialogResult as
    // "newDoc".
    if (askAboutChanges && IsDirty() && prefs != nullptr && prefs->bAskToSave)
    {
        ShowQuestion ("newDoc", saveChangesTitle, saveChangesText, 1, true, {});
        return;
    }

    presetManager->NewPreset();
    // Cleared after the blank preset is in place, so a dirty mark set while loading it does not
    // remain.
    SetDirty (false, true);
}

// With fromAudioThread set, the program number is only stored. handleAsyncUpdate later calls again
// with that number and false, and this second call asks or loads.
void GuiManager::OnProgramChange (int program, bool fromAudioThread)
{
    auto* prefs = KxPrefs::GetInstanceIfExists();

    if (prefs == nullptr || ! prefs->bProgramChangesChangePresets || presetManager == nullptr)
        return;

    const int count = presetManager->GetNumPresetsInList();

    if (count <= 0)
        return;

    pendingProgram = program;

    if (fromAudioThread)
    {
        programChangePending = true;
        return;
    }

    // The second modulo brings negative numbers into 0 to count - 1. With 10 presets, program 23
    // gives 3, and -1 gives (-1 + 10) % 10 = 9.
    const int index = ((program % count) + count) % count;

    if (IsDirty() && prefs->bAskToSave)
    {
        ShowQuestion ("programChangeSwitchDirty", saveChangesTitle, saveChangesText, 1, true, juce::String (index));
        return;
    }

    presetManager->LoadPresetByIndex (index);
}

void GuiManager::NotifyMidiReceived() noexcept
{
    // Only a flag: the timer on the message thread asks whether the editor shows.
    midiReceived = true;
}

void GuiManager::RequestProgramChange (int program) noexcept
{
    // Audio thread: only the number and the flag; the preset list belongs to the message thread.
    pendingProgram = program;
    // Raised after the number is stored. handleAsyncUpdate lowers the flag first and reads the
    // number afterwards, so it gets this number or a newer one. Several requests between two runs
    // collapse into the last.
    programChangePending = true;
}

void GuiManager::SetStartupError (const juce::String& title, const juce::String& text)
{
    // The texts are only kept here, and handleAsyncUpdate shows them. It tests the title alone, so
    // an error with an empty title is not shown.
    startupErrorTitle = title;
    startupErrorText = text;
    juce::Logger::writeToLog ("Startup Error: title='" + title + "' body='" + text + "'");

    if (isShowing())
        triggerAsyncUpdate();
}

void GuiManager::ShowServerNotification()
{
    // The dialog is kept between calls because it is the one asked which notifications were given
    // up.
    if (notificationDialog == nullptr)
        notificationDialog = std::make_unique<NotificationDialog> (&core);

    // The first one this editor has not given up for want of its picture.
    for (const auto& notification : KxInternet::GetInstance()->GetNotifications())
    {
        if (! notificationDialog->WasGivenUp (notification.id))
        {
            notificationDialog->SetNotification (*this, notification);
            return;
        }
    }
}

//==============================================================================
void GuiManager::handleAsyncUpdate()
{
    // The audio thread's flags arrive through the timer; a MIDI flash only while the editor shows.
    if (midiReceived.exchange (false) && isShowing())
        bMidiFlash = true;

    // Reading and lowering in one step means that a request arriving during this run raises the
    // flag again for the next run instead of being lost.
    const bool programChange = programChangePending.exchange (false);

    if (tempoChanged.exchange (false))
        UpdateToolbarItems();

    // The flags for the last preset and for both kinds of mappings stay raised while this is
    // false, so that work waits for a later run with an engine.
    const bool moduleLoaded = IsModuleLoaded();

    if (bShowServerNotification)
    {
        // Lowered before the work, as with the other flags here, so a new request made during the
        // work survives.
        bShowServerNotification = false;
        ShowServerNotification();
        grabKeyboardFocus();
    }

    if (bDoDelayedZoom)
    {
        bDoDelayedZoom = false;
        // Copied before ShowTabWindow, so SetZoom gets the requested value whatever that call does
        // to the member.
        const double pendingZoom = zoom;
        juce::Logger::writeToLog ("Doing delayed zoom of " + juce::String (pendingZoom));
        ShowTabWindow (bShowTab, lastTab, true);
        SetZoom (pendingZoom, false);
    }

    if (bLoadCommandLinePreset)
    {
        // Without an engine it is dropped; the next engine load raises it again.
        bLoadCommandLinePreset = false;

        if (moduleLoaded)
            LoadCommandLinePreset();
    }

    if (programChange)
        OnProgramChange (pendingProgram.load(), false);

    if (bMidiFlash)
    {
        bMidiFlash = false;

        toolbar->FlashMidiLed();
    }

    if (startupErrorTitle.isNotEmpty())
    {
        ShowMessage ("startupError", startupErrorTitle, startupErrorText, 2, false, {}, false, {});
        startupErrorTitle.clear();
        startupErrorText.clear();
    }

    if (bLoadLastPreset && moduleLoaded)
    {
        bLoadLastPreset = false;
        LoadLastPreset();
    }

    if (bLoadFailedState)
    {
        bLoadFailedState = false;
        LoadFailedState();
    }

    if (bLoadApplicationMappings && moduleLoaded)
    {
        bLoadApplicationMappings = false;

        if (core.mappingManager != nullptr)
            core.mappingManager->LoadGlobalMappings (true);
    }

    // Must stay after LoadFailedState. Restoring a kept state lowers bLoadGlobalMappings, and with
    // the order reversed the global mappings would already have been loaded by then.
    if (bLoadGlobalMappings && moduleLoaded)
    {
        bLoadGlobalMappings = false;

        if (core.mappingManager != nullptr)
            core.mappingManager->LoadGlobalMappings (false);
    }
}

void GuiManager::LoadCommandLinePreset()
{
    auto* app = GetStandaloneApp();

    if (app == nullptr || presetManager == nullptr || app->commandLineTokens.isEmpty())
        return;

    // Only the first token counts. With its quotes left on, a quoted path would not pass the
    // absolute path test below.
    const auto path = app->commandLineTokens[0].removeCharacters ("\"");

    // juce::File expects an absolute path, so the text is tested before a File is made from it.
    // This also ignores a token that is an option and not a path.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return;

    if (juce::File (path).hasFileExtension (".zip"))
    {
        ImportArchive (path);
        return;
    }

    if (! presetManager->LoadPresetFile (path, true))
        return;

    if (! juce::File (path).isAChildOf (PresetDB::GetInstance()->GetUserPresetFolder()))
        presetManager->ShowSaveWindow();
}

void GuiManager::LoadLastPreset()
{
    auto* prefs = KxPrefs::GetInstanceIfExists();

    if (prefs == nullptr || presetManager == nullptr)
        return;

    const auto path = prefs->LastPresetLoadedForStandalone;
    bool loaded = false;

    if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
    {
        // Both marks cover this one load only. Left raised, they would still be set when the user
        // next loads a preset.
        presetManager->bRestoringPluginState = true;
        presetManager->SetLoadingLastPreset (true);
        loaded = presetManager->LoadPresetFile (path, false);
        presetManager->SetLoadingLastPreset (false);
        presetManager->bRestoringPluginState = false;
    }

    if (! loaded)
    {
        // The next start begins with a blank preset.
        prefs->LastPresetLoadedForStandalone.clear();
        SetDirty (false, false);
        return;
    }

    if (juce::File (path) == GetLastSessionFile())
    {
        // Unsaved at the last exit: it comes back unsaved.
        bIgnoreNextUndoChange = false;
        bKeepDirtyOnNextPresetChange = true;

        if (! IsDirty())
        {
            bDirty = true;
            UpdateToolbarItems();
        }
    }

    // After a dirty exit the loaded file is LastSession.preset. The stored descriptor puts back
    // the location the preset had, so the next save goes there and not to the session file.
    presetManager->SetCurrentPreset (prefs->lastPresetInfo);
    UpdateToolbarItems();
}

void GuiManager::SaveStandaloneSession()
{
    if (! IsApplication())
        return;

    auto* prefs = KxPrefs::GetInstanceIfExists();

    if (prefs != nullptr && prefs->LoadLastPresetStandalone && presetManager != nullptr)
    {
        // Two copies are needed: asSession is redirected to the session file, while asItWas keeps
        // the descriptor that LoadLastPreset puts back at the next start.
        auto asSession = presetManager->GetCurrentPreset();
        const auto asItWas = asSession;

        if (IsDirty())
        {
            asSession.location = GetLastSessionFile().getFullPathName();

            if (presetManager->SavePreset (asSession, false, true))
                prefs->LastPresetLoadedForStandalone = asSession.location;

            prefs->lastPresetInfo = asItWas;
        }
        else
        {
            // Without changes nothing is written and the preset's own path is enough. A preset
            // never saved has an empty location, and RestoreStandaloneSession then loads nothing.
            prefs->LastPresetLoadedForStandalone = asItWas.location;
            prefs->lastPresetInfo = asItWas;
        }
    }

    // Outside the test above, so the mappings are saved even when the last preset is not to be
    // remembered.
    if (core.mappingManager != nullptr)
        core.mappingManager->SaveGlobalMappings (true);
}

void GuiManager::RestoreStandaloneSession()
{
    if (! IsApplication())
        return;

    auto* prefs = KxPrefs::GetInstanceIfExists();

    // Only a flag is raised, because the load needs an engine. handleAsyncUpdate keeps it until
    // one is loaded.
    if (prefs != nullptr && prefs->LoadLastPresetStandalone && prefs->LastPresetLoadedForStandalone.isNotEmpty())
        bLoadLastPreset = true;
    else
        SetDirty (false, false);

    bLoadApplicationMappings = true;
    triggerAsyncUpdate();
}
