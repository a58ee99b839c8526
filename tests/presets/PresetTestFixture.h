#pragma once

// A temporary data folder with "Presets", "Factory Presets" and "Settings", the settings object
// storing its file there, a settings file of the test's own, a recording engine and a fresh
// preset database using that folder: what every preset test starts from.

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

#include "TestSupport.h"
#include "core/SettingsFile.h"
#include "helpers/RecordingEngine.h"
#include "presets/PresetDB.h"

class PresetFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The database made for this test; a new one with NewDatabase. */
    PresetDB& Db() { return *PresetDB::GetInstance(); }
    /** Forgets the database and makes a new one on the same folders, as a new process would. */
    PresetDB& NewDatabase();

    static juce::String Path (const juce::File& file) { return file.getFullPathName(); }

    /** Writes a preset file the preset loader accepts ("main" with "pd"). */
    static juce::File WritePreset (const juce::File& file, const juce::String& presetName = {});
    /** A preset file in the user or the factory tree. */
    juce::File UserPreset (const juce::String& collection, const juce::String& category, const juce::String& name);
    juce::File FactoryPreset (const juce::String& collection, const juce::String& category, const juce::String& name);

    /** Enters a file into the database as a save does, with a new id; the descriptor back. */
    PresetInfo Enter (const juce::File& file, const juce::String& collection, const juce::String& category);

    juce::File root, presets, factory, settingsFolder;
    std::unique_ptr<SettingsFile> settings;
    RecordingEngine::RecordingModule engine;
    std::unique_ptr<TestSupport::CapturingLogger> log;
};
