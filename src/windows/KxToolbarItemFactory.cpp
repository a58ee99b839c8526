/*
 * Decides which ids a toolbar offers and starts with, and builds the component for an id. The two
 * overrides read the flags afresh and pass them to static functions, so the lists themselves
 * depend on nothing but the Flags they are given. Both lists start from AddLeadingItems and then
 * append in toolbar order. createItem works from the id alone and looks at no flag, so an id that
 * a list leaves out can still be built.
 */
#include "KxToolbarItemFactory.h"

#include "CableToolbarItems.h"
#include "ToolbarItems.h"
#include "ToolbarTempoControl.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"

KxToolbarItemFactory::KxToolbarItemFactory (KxCore* owner) : core (owner)
{
}

KxToolbarItemFactory::Flags KxToolbarItemFactory::Flags::FromSettings()
{
    Flags flags;
    flags.application = IsApplication();

    // The settings object is only looked up here, not created, so the call also works before one
    // exists.
    if (auto* prefs = KxPrefs::GetInstanceIfExists())
    {
        flags.presetItems = prefs->bPresetFeature;
        flags.undo = prefs->bUndoFeature;
        flags.zoom = prefs->bZoomFeature;
        flags.midiLearn = prefs->bMidiLearnFeature;
        // The panic feature drives noteItems, which in the default set also decides whether the
        // QWERTY item appears.
        flags.noteItems = prefs->bPanicFeature;
        flags.qwertyKeyboard = prefs->bQwertyKeyboardFeature;
        flags.tempoItem = prefs->bTempoFeature;
        flags.cables = prefs->bCablesFeature;
        flags.oversampling = prefs->bOversamplingFeature;
    }
    else
    {
        // Filled by position: nine false values for the feature flags in the order Flags declares
        // them, then application, which keeps the value read above. A field added to Flags needs a
        // matching entry here, or application lands in the wrong one.
        flags = Flags { false, false, false, false, false, false, false, false, false, flags.application };
    }

    return flags;
}

/** The start both lists share: presets, undo and redo, settings, zoom. */
static void AddLeadingItems (const KxToolbarItemFactory::Flags& f, juce::Array<int>& ids)
{
    using F = KxToolbarItemFactory;

    if (f.presetItems)
        ids.addArray (std::initializer_list<int> { F::newPresetId, F::savePresetId, F::presetDisplayId, F::previousPresetId,
                                                   F::nextPresetId });

    if (f.undo)
        ids.addArray (std::initializer_list<int> { F::undoId, F::redoId });

    // Settings depends on no flag, so both lists hold it even with every feature off.
    ids.add (F::settingsId);

    if (f.zoom)
        ids.add (F::zoomId);
}

// The default set must stay a subset of what GetAllToolbarItemIds gives for the same flags, since
// the framework expects each default item to be among the available ones. With every flag off it
// is just settings, help and a flexible spacer.
void KxToolbarItemFactory::GetDefaultItemSet (const Flags& f, juce::Array<int>& ids)
{
    AddLeadingItems (f, ids);

    if (f.midiLearn)
        ids.add (midiLearnId);

    if (f.noteItems)
        ids.add (panicId);

    // The tempo is the application's own; a plug-in follows its host's.
    if (f.application && f.tempoItem)
        ids.add (tempoId);

    if (f.cables)
        ids.addArray (std::initializer_list<int> { transparencyId, cableColourId, showCablesId });

    // Needs both flags here but only its own in the full list: with noteItems off and
    // qwertyKeyboard on, the item is offered without being on a fresh toolbar.
    if (f.noteItems && f.qwertyKeyboard)
        ids.add (qwertyId);

    if (f.oversampling)
        ids.add (qualityId);

    ids.addArray (std::initializer_list<int> { helpId, juce::ToolbarItemFactory::flexibleSpacerId });
}

void KxToolbarItemFactory::GetAllToolbarItemIds (const Flags& f, juce::Array<int>& ids)
{
    AddLeadingItems (f, ids);

    // These three are offered whatever midiLearn and noteItems say; the flags only keep the first
    // two off a fresh toolbar. The cable items below follow the same pattern.
    ids.addArray (std::initializer_list<int> { midiLearnId, panicId, mpeId });

    if (f.application && f.tempoItem)
        ids.add (tempoId);

    ids.addArray (std::initializer_list<int> { transparencyId, cableColourId, showCablesId });

    if (f.qwertyKeyboard)
        ids.add (qwertyId);

    if (f.oversampling)
        ids.add (qualityId);

    ids.addArray (std::initializer_list<int> { helpId, updateId, juce::ToolbarItemFactory::separatorBarId, juce::ToolbarItemFactory::spacerId,
                    juce::ToolbarItemFactory::flexibleSpacerId });

    // Both ends count, so this adds 501 ids, 10000 to 10500.
    for (int id = firstGenericId; id <= lastGenericId; ++id)
        ids.add (id);
}

void KxToolbarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    GetAllToolbarItemIds (Flags::FromSettings(), ids);
}

void KxToolbarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    GetDefaultItemSet (Flags::FromSettings(), ids);
}

juce::String KxToolbarItemFactory::GetLabel (int itemId)
{
    switch (itemId)
    {
        case newPresetId: return "New Preset";
        case loadPresetId: return "Load Preset";
        case savePresetId: return "Save Preset";
        case presetDisplayId: return "Preset";
        case previousPresetId: return "Previous Preset";
        case nextPresetId: return "Next Preset";
        case undoId: return "Undo";
        case redoId: return "Redo";
        case settingsId: return "Settings";
        case zoomId: return "Zoom";
        case qualityId: return "Oversampling Quality";
        case midiLearnId: return "MIDI Learn";
        case mpeId: return "MPE";
        case tempoId: return "TempoControl";
        case transparencyId: return "Transparency";
        case cableColourId: return "Cable Color";
        case showCablesId: return "Show/Hide Cables";
        case qwertyId: return "QWERTY Keyboard";
        case panicId: return "MIDI Panic!";
        case helpId: return "Help";
        case updateId: return "Update Available!";
        case convertId: return "Convert From Norvane Presets";
        case testId: return "Test";
        // Generic ids and the framework's spacers end here with an empty label.
        default: return {};
    }
}

juce::ToolbarItemComponent* KxToolbarItemFactory::createItem (int itemId)
{
    const auto label = GetLabel (itemId);

    switch (itemId)
    {
        case presetDisplayId: return new ToolbarPresetDisplay (core);
        case midiLearnId: return new MIDIButton (itemId, core, label);
        case tempoId: return new ToolbarTempoControl (itemId, label);
        case transparencyId: return new CustomTransparencyButton (core, itemId, label);
        case cableColourId: return new CustomToolbarColorPicker (itemId, label);
        case showCablesId: return new CustomToolbarToggle (itemId, label);

        // The plain buttons differ only in id and label. Load, convert and test are built here
        // although neither list names them.
        case newPresetId: case loadPresetId: case savePresetId: case previousPresetId: case nextPresetId:
        case undoId: case redoId: case settingsId: case zoomId: case qualityId: case mpeId: case qwertyId:
        case panicId: case helpId: case updateId: case convertId: case testId:
            return new CustomToolbarButton (itemId, label);

        default:
            break;
    }

    // A range test stands in for 501 case labels; 10500 still gives an item, 10501 gives null.
    if (itemId >= firstGenericId && itemId <= lastGenericId)
        return new CustomGenericToolbarItem (itemId);

    return nullptr;
}
