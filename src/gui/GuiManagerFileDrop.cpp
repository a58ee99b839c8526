// Files dropped on the editor: preset files, zips of presets and the engine's own file types.
#include "GuiManager.h"

#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetFileReader.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"

namespace
{
/** The part of the path from the last dot on, when that dot lies in the file's own name. */
juce::String ExtensionOf (const juce::String& path)
{
    // The result includes the dot: "/a/c.zip" gives ".zip", while "/a.b/c" gives an empty string.
    return juce::File (path).getFileExtension();
}
}

bool GuiManager::isInterestedInFileDrag (const juce::StringArray& files)
{
    const auto moduleTypes = GetModuleFileTypes();

    // One usable file is enough to accept the whole drag. filesDropped then passes over those it
    // has no use for.
    for (const auto& path : files)
    {
        const auto extension = ExtensionOf (path);

        if (extension == presetFileExtension || extension == ".zip")
            return true;

        for (const auto& type : moduleTypes)
            if (extension.equalsIgnoreCase (type))
                return true;
    }

    return false;
}

void GuiManager::filesDropped (const juce::StringArray& files, int, int)
{
    juce::Logger::writeToLog (juce::String (files.size()) + " file(s) dropped.");
    const auto moduleTypes = GetModuleFileTypes();

    for (int i = 0; i < files.size(); ++i)
    {
        const auto& path = files[i];
        const auto extension = ExtensionOf (path);
        juce::Logger::writeToLog ("Dropped file #" + juce::String (i + 1) + ": " + path);

        if (extension.equalsIgnoreCase (presetFileExtension))
        {
            // True also when OnLoadFile has only asked about unsaved changes, so the remaining
            // files cannot start another load while the question is open. After false the file is
            // still offered to the engine below, in case it registered this type.
            if (OnLoadFile (path))
                return;
        }
        else if (extension.equalsIgnoreCase (".zip"))
        {
            // A refused zip has already shown its error dialog, and the rest of the drop is given
            // up.
            if (! ImportArchive (path))
                return;
        }

        if (core.module == nullptr)
            continue;

        for (const auto& type : moduleTypes)
        {
            if (extension.equalsIgnoreCase (type))
            {
                // The engine gets a pointer into a string owned by files, so it must not keep it
                // after the call.
                core.module->Dispatch (nullptr, (int) KxModuleOpcode::FileDropped, 0.0, 0, 0, 0, path.toRawUTF8());
                return;
            }
        }
    }
}

// First half of a zip import: it checks the file and asks for a collection name.
// GuiManager::ImportCollection carries on when the user confirms, so true means that the question
// was put, not that the presets are in.
bool GuiManager::ImportArchive (const juce::String& path)
{
    auto* db = PresetDB::GetInstance();
    juce::String error;
    int count = 0;

    if (! db->ImportUserZip (path, error, count))
    {
        DialogPresenter::Request request;
        request.dialogId = "wrongZipFile";
        request.title = "Unable to import presets!";
        request.text = error;
        request.iconKind = 2;
        ShowDialog (request, {});
        return false;
    }

    const auto collection = db->GetZipCollectionName (path);
    // The dialog returns only a name, so the path is kept in this member until ImportCollection
    // reads it.
    zipToImport = path;

    DialogPresenter::Request request;
    request.dialogId = "importPresetName";
    request.kind = DialogPresenter::Request::Kind::textInput;
    request.iconKind = 1;
    request.title = "Import Preset Collection?";
    request.text = "Import this collection of " + juce::String (count) + " presets?";
    request.initialText = collection;
    request.confirmText = "Import";
    ShowDialog (request, collection);
    return true;
}

bool GuiManager::OnLoadFile (const juce::String& path)
{
    juce::Logger::writeToLog ("GuiManager::OnLoadFile -> " + path);

    if (presetManager == nullptr)
        return false;

    // An edited factory preset is asked about even when the dirty flag is down.
    if ((IsDirty() || presetManager->IsCurrentPresetEditedFactory()) && KxPrefs::GetInstance()->bAskToSave)
    {
        DialogPresenter::Request request;
        request.dialogId = "droppedPresetFile";
        request.kind = DialogPresenter::Request::Kind::yesNoCancel;
        request.iconKind = 1;
        request.title = "Save Your Changes?";
        request.text = "Would you like to save your changes before proceeding?";
        // The path travels as userValue, and OnDialogResult hands it to LoadDroppedPresetFile when
        // the user answers No.
        ShowDialog (request, path);
        return true;
    }

    if (ExtensionOf (path) != presetFileExtension)
        return false;

    return LoadDroppedPresetFile (path);
}

bool GuiManager::LoadDroppedPresetFile (const juce::String& path)
{
    if (presetManager == nullptr)
        return false;

    // Read and checked first: a file that is no preset leaves the current state as it was.
    const auto read = ReadPresetFile (juce::File (path));

    if (! read.IsValid())
    {
        juce::Logger::writeToLog ("Dropped preset file not loaded (" + read.error + "): " + path);
        return false;
    }

    // From here the previous state is gone and does not come back, even if the load below fails.
    presetManager->NewPreset();

    if (! presetManager->LoadCheckedPresetFile (read.tree, path, true))
        return false;

    // A preset from outside both libraries: the save dialog offers to keep it in the user's.
    const juce::File file (path);
    const auto userFolder = PresetDB::GetInstance()->GetUserPresetFolder();
    const auto factoryFolder = GetFactoryPresetFolder();

    // isAChildOf gives false for an empty File, so without these tests an unknown folder would
    // make every preset count as outside it.
    if (userFolder != juce::File() && ! file.isAChildOf (userFolder)
        && factoryFolder != juce::File() && ! file.isAChildOf (factoryFolder))
        presetManager->ShowSaveWindow();

    return true;
}

void GuiManager::AddModuleFileType (const juce::String& extension)
{
    const juce::ScopedLock sl (moduleFileTypesLock);
    // The extension needs its leading dot, since it is compared with what ExtensionOf returns.
    // Case does not matter.
    moduleFileTypes.add (extension);
}

void GuiManager::ClearModuleFileTypes()
{
    const juce::ScopedLock sl (moduleFileTypesLock);
    moduleFileTypes.clear();
}

juce::StringArray GuiManager::GetModuleFileTypes() const
{
    const juce::ScopedLock sl (moduleFileTypesLock);
    // The copy is made under the lock, so callers can loop over it while another thread adds or
    // clears types.
    return moduleFileTypes;
}
