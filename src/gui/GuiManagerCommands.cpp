// The editor root's application commands: the keyboard route to preset handling, undo, the
// mapping tables, zoom, the typing keyboard, cables and MIDI panic.
#include "GuiManager.h"

#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "presets/PresetManager.h"

juce::ApplicationCommandTarget* GuiManager::getNextCommandTarget()
{
    return nullptr;
}

void GuiManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    auto* prefs = KxPrefs::GetInstanceIfExists();
    const bool undoFeature = prefs != nullptr && prefs->bUndoFeature;

    // Without the undo feature, undo and redo have no information: they are not offered.
    for (juce::CommandID id = cmdNewPresetAsk; id <= cmdPanic; ++id)
        if (undoFeature || (id != cmdUndo && id != cmdRedo))
            commands.add (id);
}

void GuiManager::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    const auto ctrl = ModifierKeys::commandModifier;
    const auto ctrlShift = ModifierKeys::commandModifier | ModifierKeys::shiftModifier;
    auto* prefs = KxPrefs::GetInstanceIfExists();
    const bool undoFeature = prefs != nullptr && prefs->bUndoFeature;

    switch (id)
    {
        case cmdNewPresetAsk:
            info.setInfo ("New Preset", "Create a blank preset", "Presets", 0);
            info.addDefaultKeypress ('n', ctrl);
            break;

        case cmdNewPreset:
            info.setInfo ("New Preset", "Create a blank preset", "Presets", 0);
            info.addDefaultKeypress ('n', ctrlShift);
            break;

        case cmdSavePreset:
            info.setInfo ("Save Preset", "Save the current preset", "Presets", 0);
            info.addDefaultKeypress ('s', ctrl);
            info.setActive (IsDirty());
            break;

        case cmdSavePresetOver:
            info.setInfo ("Save Preset", "Save the current preset", "Presets", 0);
            info.addDefaultKeypress ('s', ctrlShift);
            info.setActive (IsDirty() && presetManager != nullptr && presetManager->currentPreset.location.isNotEmpty());
            break;

        case cmdUndo:
            if (! undoFeature)
                break;

            info.setInfo ("Undo", "Undo the last operation", "Application", 0);
            info.addDefaultKeypress ('z', ctrl);
            info.setActive (undoManager.canUndo());
            break;

        case cmdRedo:
            if (! undoFeature)
                break;

            info.setInfo ("Redo", "Redo the last undone operation", "Application", 0);
           #if JUCE_MAC
            info.addDefaultKeypress ('z', ctrlShift);
           #else
            info.addDefaultKeypress ('y', ctrl);
           #endif
            info.setActive (undoManager.canRedo());
            break;

        case cmdMidiMapping:
            info.setInfo ("Show/Hide MIDI Mapping", "Show/Hide MIDI Mapping.", "Application", 0);
            info.addDefaultKeypress ('2', ctrl);
            break;

        case cmdMpeMapping:
            info.setInfo ("Show/Hide MPE Mapping", "Show/Hide MPE Mapping", "Application", 0);
            info.addDefaultKeypress ('1', ctrl);
            break;

        case cmdZoomDefault:
            info.setInfo ("Zoom to 100%", "Zoom To default of 100%.", "Application", 0);
            info.addDefaultKeypress ('0', ModifierKeys::noModifiers);
            break;

        case cmdZoomIn:
            info.setInfo ("Zoom In", "Zoom in.", "Application", 0);
            info.addDefaultKeypress ('=', ctrl);
            break;

        case cmdZoomOut:
            info.setInfo ("Zoom Out", "Zoom out.", "Application", 0);
            info.addDefaultKeypress ('-', ctrl);
            break;

        case cmdNextPreset:
            info.setInfo ("Next Preset", "Move to next preset.", "Presets", 0);
            info.addDefaultKeypress (KeyPress::rightKey, ctrl);
            break;

        case cmdPreviousPreset:
            info.setInfo ("Previous Preset", "Move to the previous preset.", "Presets", 0);
            info.addDefaultKeypress (KeyPress::leftKey, ctrl);
            break;

        case cmdQwertyKeyboard:
            info.setInfo ("Show/Hide QWERTY Keyboard", "Show/Hide QWERTY Keyboard.", "Application", 0);
            info.defaultKeypresses.add (KeyPress ('k', ctrl, 'k'));
            break;

        case cmdCables:
            info.setInfo ("Show/Hide Cables", "Show/Hide all cables.", "Application", 0);
            info.addDefaultKeypress ('D', ctrl);
            break;

        case cmdPanic:
            info.setInfo ("MIDI Panic!", "MIDI Panic!", "Application", 0);
            info.defaultKeypresses.add (KeyPress ('m', ctrl, 'm'));
            break;

        default:
            break;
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
            // A preset never saved goes to the Save Preset window, which does not exist yet.
            if (presetManager == nullptr || presetManager->currentPreset.location.isEmpty())
                return false;

            presetManager->SavePreset (presetManager->currentPreset);
            return true;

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

        case cmdZoomDefault: SetZoom (1.0, true); return true;
        case cmdZoomIn: SetZoom (StepZoom (GetZoom(), true), true); return true;
        case cmdZoomOut: SetZoom (StepZoom (GetZoom(), false), true); return true;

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
            // Only a panel with a cable layer handles it; this product has none.
            return GetCableMgr (&core) != nullptr;

        case cmdPanic:
            if (core.module != nullptr)
                core.module->Dispatch (nullptr, (int) KxModuleOpcode::Panic, 0.0, 0, 0, 0, nullptr);

            return true;

        default:
            return false;
    }
}
