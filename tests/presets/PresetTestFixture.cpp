/*
 * Gives a test its own data folder, with the KxPrefs and PresetDB singletons made anew to work
 * inside it, and takes all of it down again. The data folder is redirected before any path is
 * asked for, because the settings file and the preset folders are looked up after that. The
 * writing helpers put small but loadable preset files into the user or factory tree, and Enter
 * adds a database entry for such a file as a separate step, so a test can also have files the
 * database was not told about.
 */
#include "PresetTestFixture.h"

#include "core/KxPrefs.h"
#include "core/Platform.h"
#include "presets/PresetDBFiles.h"
#include "presets/PresetPaths.h"

void PresetFixture::SetUp()
{
    // Shared by all tests of the process, so each gets a folder of its own: preset-fixture-1,
    // preset-fixture-2 and so on. Deleting it first clears what an interrupted run may have left
    // under the same number.
    static int counter = 0;
    root = TestSupport::GetTestRoot().getChildFile ("preset-fixture-" + juce::String (++counter));
    root.deleteRecursively();
    Platform::setDataFolderOverrideForTests (root);

    // The settings object of the process keeps its file in the temporary data folder too.
    KxPrefs::DeleteInstance();
    auto* prefs = KxPrefs::GetInstance();
    prefs->SetProductIdentity ("Velmar", "Velmar", "1.0.0", "1", "2", "3");
    prefs->SetupSettingsFile();

    presets = GetPresetRootFolder();
    factory = GetFactoryPresetFolder();
    settingsFolder = presets.getSiblingFile ("Settings");

    for (const auto& folder : { presets, factory, settingsFolder })
        ASSERT_TRUE (folder.createDirectory().wasOk());

    settings = std::make_unique<SettingsFile> (settingsFolder.getChildFile ("fixture.settings"));
    log = std::make_unique<TestSupport::CapturingLogger>();
    NewDatabase();
}

void PresetFixture::TearDown()
{
    // The singletons go first, while the folder they were set up on still exists. The override
    // returns to the shared test root before this test's folder is deleted.
    PresetDB::DeleteInstance();
    KxPrefs::DeleteInstance();
    settings.reset();
    log.reset();
    Platform::setDataFolderOverrideForTests (TestSupport::GetTestRoot());
    root.deleteRecursively();
}

PresetDB& PresetFixture::NewDatabase()
{
    PresetDB::DeleteInstance();
    auto& db = *PresetDB::GetInstance();
    db.SetUserPresetFolder (presets.getFullPathName(), PresetDB::FolderSource::storedSetting);
    return db;
}

juce::File PresetFixture::WritePreset (const juce::File& file, const juce::String& presetName)
{
    juce::ValueTree tree ("main");
    tree.setProperty ("preset_File_Version", 1, nullptr);
    tree.setProperty ("presetName", presetName.isNotEmpty() ? presetName : file.getFileNameWithoutExtension(), nullptr);
    tree.appendChild (juce::ValueTree ("pd"), nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE (ReplaceFileWith (file, out.getMemoryBlock())) << file.getFullPathName();
    return file;
}

juce::File PresetFixture::UserPreset (const juce::String& collection, const juce::String& category, const juce::String& name)
{
    return WritePreset (presets.getChildFile (collection).getChildFile (category).getChildFile (name + presetFileExtension));
}

juce::File PresetFixture::FactoryPreset (const juce::String& collection, const juce::String& category, const juce::String& name)
{
    return WritePreset (factory.getChildFile (collection).getChildFile (category).getChildFile (name + presetFileExtension));
}

PresetInfo PresetFixture::Enter (const juce::File& file, const juce::String& collection, const juce::String& category)
{
    PresetInfo info;
    info.collection = collection;
    info.category = category;
    // Both names come from the file name, not from the presetName property, so a file written with
    // a different preset name is entered under its file name.
    info.name = info.displayName = file.getFileNameWithoutExtension();
    info.location = file.getFullPathName();
    info.presetID = MakePresetDBId();
    Db().UpdatePresetEntry (info);
    return info;
}
