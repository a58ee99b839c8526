#pragma once

// An instance of the demo engine with its editor root, a recording dialog presenter, the start-up
// scan finished, and presets saved from the engine's state at a chosen volume into a collection
// of the test's own (removed afterwards): what the preset manager, browser and Save Preset tests
// start from.

#include "gui/EditorFixture.h"
#include "gui/RecordingPresenter.h"
#include "core/KxCore.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"

class PresetEditorTest : public GuiTest::EditorTest
{
protected:
    explicit PresetEditorTest (const char* collectionName) : collection (collectionName) {}

    void SetUp() override
    {
        EditorTest::SetUp();
        presenter = UseRecordingPresenter (*root);
        // The start-up scan's broadcast rebuilds the lists from the database: it comes first, so
        // no list a test shows is replaced under it.
        TestSupport::PumpMessagesUntil ([] { return ! PresetDB::GetInstance()->IsScanning(); });
        TestSupport::PumpMessages (50);
        userFolder = PresetDB::GetInstance()->GetUserPresetFolder();
    }

    void TearDown() override
    {
        userFolder.getChildFile (collection).deleteRecursively();
        EditorTest::TearDown();
    }

    PresetManager& Presets() { return *root->GetPresetManager(); }

    /** A preset of the test's collection saved from the engine at that volume (and entered into
        the database with updateDatabase); id "id-" + name. */
    PresetInfo SaveAt (const juce::String& category, const juce::String& name, const juce::String& fileName, double volume,
                       bool updateDatabase = true)
    {
        TestSupport::SetEngineVolume (*processor, volume);
        PresetInfo info;
        info.collection = collection;
        info.category = category;
        info.name = info.displayName = name;
        info.presetID = "id-" + name;
        info.location = GetUserPresetFilePath (info.collection, info.category, fileName, false);
        EXPECT_TRUE (Presets().SavePreset (info, updateDatabase, false)) << name;
        return info;
    }

    /** The collections of the presets shown under "<All Presets>", sorted and joined by ",". */
    juce::String ListedCollections()
    {
        juce::StringArray seen;

        for (const auto& category : Presets().GetCategories())
            if (category.name == PresetManager::allPresetsList)
                for (const auto& info : category.presets)
                    seen.addIfNotAlreadyThere (info.collection);

        seen.sort (false);
        return seen.joinIntoString (",");
    }

    void WaitForLoad()
    {
        TestSupport::PumpMessagesUntil ([this] { return ! Presets().IsLoading(); });
        TestSupport::PumpMessages (10);
    }

    const juce::String collection;
    RecordingPresenter* presenter = nullptr;
    juce::File userFolder;
};
