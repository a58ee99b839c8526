#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KxCore;

/** The toolbar's item factory: the vocabulary of item ids (their classes and labels), the ids a
    fresh toolbar shows and the ids it can hold, by the product's feature flags and by whether the
    code runs as the application. Generic ids (10000 to 10500) are the slots of engine controls.
    Message thread. */
class KxToolbarItemFactory : public juce::ToolbarItemFactory
{
public:
    explicit KxToolbarItemFactory (KxCore* core);

    /** The feature flags the lists follow; read from the settings object's feature flags. */
    struct Flags
    {
        bool presetItems = true, undo = true, zoom = true, midiLearn = true, noteItems = true,
             qwertyKeyboard = true, tempoItem = true, cables = false, oversampling = true;
        bool application = false;

        /** The product's flags (all off when no settings object exists) and the deliverable. */
        static Flags FromSettings();
    };

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;
    juce::ToolbarItemComponent* createItem (int itemId) override;

    static void GetAllToolbarItemIds (const Flags& flags, juce::Array<int>& ids);
    static void GetDefaultItemSet (const Flags& flags, juce::Array<int>& ids);
    /** The label of a fixed item id; empty for ids without one. */
    static juce::String GetLabel (int itemId);

    /** Takes the next generic id (read, then incremented); ids past 10500 create no item. */
    int TakeGenericId() noexcept { return nextGenericId++; }
    int GetNextGenericId() const noexcept { return nextGenericId; }
    void ResetGenericIds() noexcept { nextGenericId = firstGenericId; }

    enum ItemIds
    {
        newPresetId = 3, loadPresetId = 4, savePresetId = 5, presetDisplayId = 6, previousPresetId = 7,
        nextPresetId = 8, undoId = 9, redoId = 10, settingsId = 11, zoomId = 12, qualityId = 13,
        midiLearnId = 14, mpeId = 15, tempoId = 16, transparencyId = 17, cableColourId = 18,
        showCablesId = 19, qwertyId = 20, panicId = 21, helpId = 23, updateId = 24, convertId = 25,
        testId = 26, firstGenericId = 10000, lastGenericId = 10500
    };

private:
    int nextGenericId = firstGenericId;
    KxCore* core;
};
