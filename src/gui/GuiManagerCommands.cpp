// The editor root's application commands: the keyboard route to preset handling, undo, the
// mapping tables, zoom, the typing keyboard, cables and MIDI panic.
#include "GuiManager.h"
#include "controls/CableMgr.h"

#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "presets/PresetDropList.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"
#include "windows/KxToolbar.h"

juce::ApplicationCommandTarget* GuiManager::getNextCommandTarget()
{
    return nullptr;
}

void GuiManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    auto* prefs = KxPrefs::GetInstanceIfExists();
    const bool undoFeature = prefs != nullptr && prefs->bUndoFeature;

    // Without the undo feature, undo and redo have no information: they are not offered.
    for (juce::CommandID id = cmdNewPresetAsk; id <= cmdPresetBrowser; ++id)
        if (undoFeature || (id != cmdUndo && id != cmdRedo))
            commands.add (id);
}

namespace
{
struct CommandDescription
{
    juce::CommandID id;
    const char* shortName;
    const char* description;
    const char* category;
    int keyCode;
    int modifiers;
    juce::juce_wchar textCharacter;
};

constexpr int ctrl = juce::ModifierKeys::commandModifier;
constexpr int ctrlShift = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;

const CommandDescription commandTable[] = {
    { GuiManager::cmdNewPresetAsk, "New Preset", "Create a blank preset", "Presets", 'n', ctrl, 0 },
    { GuiManager::cmdNewPreset, "New Preset", "Create a blank preset", "Presets", 'n', ctrlShift, 0 },
    { GuiManager::cmdSavePreset, "Save Preset", "Save the current preset", "Presets", 's', ctrl, 0 },
    { GuiManager::cmdSavePresetOver, "Save Preset", "Save the current preset", "Presets", 's', ctrlShift, 0 },
    { GuiManager::cmdUndo, "Undo", "Undo the last operation", "Application", 'z', ctrl, 0 },
   #if JUCE_MAC
    { GuiManager::cmdRedo, "Redo", "Redo the last undone operation", "Application", 'z', ctrlShift, 0 },
   #else
    { GuiManager::cmdRedo, "Redo", "Redo the last undone operation", "Application", 'y', ctrl, 0 },
   #endif
    { GuiManager::cmdMidiMapping, "Show/Hide MIDI Mapping", "Show/Hide MIDI Mapping.", "Application", '2', ctrl, 0 },
    { GuiManager::cmdMpeMapping, "Show/Hide MPE Mapping", "Show/Hide MPE Mapping", "Application", '1', ctrl, 0 },
    { GuiManager::cmdZoomDefault, "Zoom to 100%", "Zoom To default of 100%.", "Application", '0', 0, 0 },
    { GuiManager::cmdZoomIn, "Zoom In", "Zoom in.", "Application", '=', ctrl, 0 },
    { GuiManager::cmdZoomOut, "Zoom Out", "Zoom out.", "Application", '-', ctrl, 0 },
    { GuiManager::cmdNextPreset, "Next Preset", "Move to next preset.", "Presets", juce::KeyPress::rightKey, ctrl, 0 },
    { GuiManager::cmdPreviousPreset, "Previous Preset", "Move to the previous preset.", "Presets", juce::KeyPress::leftKey, ctrl, 0 },
    // No text character: with Ctrl held the X server types a control character, not the letter,
    // and a key press whose text differs from the mapping's never matches it.
    { GuiManager::cmdQwertyKeyboard, "Show/Hide QWERTY Keyboard", "Show/Hide QWERTY Keyboard.", "Application", 'k', ctrl, 0 },
    // The key code of the capital letter; JUCE matches letters without regard to case.
    { GuiManager::cmdCables, "Show/Hide Cables", "Show/Hide all cables.", "Application", 'D', ctrl, 0 },
    { GuiManager::cmdPanic, "MIDI Panic!", "MIDI Panic!", "Application", 'm', ctrl, 0 },
    // Opened from the toolbar's preset items; no key of its own.
    { GuiManager::cmdPresetBrowser, "Show/Hide Preset Browser", "Show/Hide the preset browser.", "Presets", 0, 0, 0 },
};
}

void GuiManager::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    auto* prefs = KxPrefs::GetInstanceIfExists();
    const bool undoFeature = prefs != nullptr && prefs->bUndoFeature;

    // Without the undo feature, undo and redo keep empty information.
    if ((id == cmdUndo || id == cmdRedo) && ! undoFeature)
        return;

    for (const auto& command : commandTable)
    {
        if (command.id != id)
            continue;

        info.setInfo (command.shortName, command.description, command.category, 0);

        if (command.keyCode != 0)
            info.defaultKeypresses.add (juce::KeyPress (command.keyCode, juce::ModifierKeys (command.modifiers),
                                                    command.textCharacter));
        break;
    }

    switch (id)
    {
        case cmdSavePreset:
            info.setActive (IsDirty());
            break;

        case cmdSavePresetOver:
            info.setActive (IsDirty() && presetManager != nullptr && presetManager->GetCurrentPreset().location.isNotEmpty());
            break;

        case cmdUndo: info.setActive (undoManager.canUndo()); break;
        case cmdRedo: info.setActive (undoManager.canRedo()); break;
        default: break;
    }
}

bool GuiManager::perform (const InvocationInfo& info)
{
    auto* prefs = KxPrefs::GetInstanceIfExists();

    switch (info.commandID)
    {
        case cmdNewPresetAsk: NewPreset (true); return true;
        case cmdNewPreset: NewPreset (false); return true;

        case cmdSavePreset:
        case cmdSavePresetOver:
            if (presetManager == nullptr)
                return false;

            // A preset never saved goes to the Save Preset window.
            if (presetManager->GetCurrentPreset().location.isEmpty())
            {
                presetManager->ShowSaveWindow();
                return true;
            }

            // Handled only when the preset was written; a failed save leaves the state dirty.
            {
                // Over a file of the user tree (or a factory preset, whose save becomes its user
                // copy) the database follows; a file opened from elsewhere is only written.
                auto current = presetManager->GetCurrentPreset();
                const bool listed = IsInsideUserPresetFolder (current.location) || IsFactoryPresetPath (current.location);
                return presetManager->SavePreset (current, listed, true);
            }

        case cmdUndo:
            if (prefs != nullptr && prefs->bUndoFeature)
                undoManager.undo();

            return true;

        case cmdRedo:
            if (prefs != nullptr && prefs->bUndoFeature)
                undoManager.redo();

            return true;

        case cmdMidiMapping:
            ShowTabWindow (! IsTabWindowShowing() || GetCurrentTab() != 0, 0, true);
            return true;

        case cmdMpeMapping:
            ShowTabWindow (! IsTabWindowShowing() || GetCurrentTab() != 1, 1, true);
            return true;

        // The zoom item's tooltip shows the zoom.
        case cmdZoomDefault: SetZoom (1.0, true); UpdateToolbarItems(); return true;
        case cmdZoomIn: SetZoom (StepZoom (GetZoom(), true), true); UpdateToolbarItems(); return true;
        case cmdZoomOut: SetZoom (StepZoom (GetZoom(), false), true); UpdateToolbarItems(); return true;

        case cmdNextPreset:
            if (presetManager != nullptr)
                presetManager->StepPreset (1);

            return true;

        case cmdPreviousPreset:
            if (presetManager != nullptr)
                presetManager->StepPreset (-1);

            return true;

        case cmdQwertyKeyboard:
            ShowQwertyKeyboard (! IsQwertyKeyboardShowing());
            return true;

        case cmdCables:
            // Only a panel with a cable layer handles it.
            if (auto* cables = GetCableMgr (&core))
            {
                cables->SetShowCables (! cables->IsShowingCables());
                return true;
            }

            return false;

        case cmdPresetBrowser:
            if (presetManager == nullptr)
                return false;

            // Under the preset name, with the keyboard focus in its list.
            if (auto* browser = presetManager->GetPresetDropList(); browser != nullptr && browser->IsOpen())
                toolbar->ShowPresetBrowser (false);
            else
                toolbar->ShowPresetBrowser (true);

            return true;

        case cmdPanic:
            if (core.module != nullptr)
                core.module->Dispatch (nullptr, (int) KxModuleOpcode::Panic, 0.0, 0, 0, 0, nullptr);

            return true;

        default:
            return false;
    }
}
