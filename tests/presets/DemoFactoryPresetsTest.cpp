// The demo's factory library, as the build writes it and the run command installs it: every
// preset sits where the factory tree puts it and the demo engine takes its state.
#include <gtest/gtest.h>

#include "TestPaths.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "presets/PresetFileReader.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"

using DemoFactoryPresets = TestSupport::EngineTest;

// The tree is walked without a filter on the extension, so a stray file of another kind fails here
// too. Each file has its path checked, is then read on its own, and is last loaded through the
// preset manager.
TEST_F (DemoFactoryPresets, EveryShippedPresetIsAFactoryPresetTheDemoEngineLoads)
{
    const juce::File shipped (TestPaths::demoFactoryPresets);
    ASSERT_EQ (shipped.getFileName(), "Factory Presets");

    const auto files = shipped.findChildFiles (juce::File::findFiles, true);
    ASSERT_GE (files.size(), 4);
    juce::StringArray collections, categories;
    auto* presets = processor->GetCore()->guiManager->GetPresetManager();
    ASSERT_NE (presets, nullptr);

    for (const auto& file : files)
    {
        const auto path = file.getFullPathName();
        // The layout is read upwards from the file: for a preset "Lib/Warm/A" the category is
        // Warm, the collection is Lib, and Lib's parent has to be the shipped folder itself. A
        // preset one level too high or too deep therefore fails.
        const auto category = file.getParentDirectory();
        const auto collection = category.getParentDirectory();
        EXPECT_EQ (collection.getParentDirectory(), shipped) << path << ": collection, category, preset";
        EXPECT_EQ (file.getFileExtension(), presetFileExtension) << path;
        EXPECT_TRUE (IsFactoryPresetPath (path)) << path;
        collections.addIfNotAlreadyThere (collection.getFileName());
        // The collection name goes in front, so a "Pads" category in two collections counts as
        // two.
        categories.addIfNotAlreadyThere (collection.getFileName() + "/" + category.getFileName());

        const auto read = ReadPresetFile (file);
        ASSERT_TRUE (read.IsValid()) << path << ": " << read.error;
        EXPECT_EQ (read.tree.getProperty ("presetName").toString(), file.getFileNameWithoutExtension()) << path;

        // A volume no shipped preset has: the engine's own state must replace it.
        const double before = 3.375;
        // The marker lies inside the range of 0 to 4 checked below, so only the inequality can
        // show that a load changed nothing.
        TestSupport::SetEngineVolume (*processor, before);
        ASSERT_TRUE (presets->LoadPresetFile (path, false)) << path;
        const auto volume = TestSupport::ReadEngineCounters (*processor).volume;
        EXPECT_NE (volume, before) << path << ": the engine kept its state";
        EXPECT_GE (volume, 0.0) << path;
        EXPECT_LE (volume, 4.0) << path;
    }

    EXPECT_GE (collections.size(), 2);
    EXPECT_GE (categories.size(), 4);
}

TEST_F (DemoFactoryPresets, EachPresetHoldsTheWholePanelAndTwoPresetsDifferBeyondTheVolume)
{
    const auto files = juce::File (TestPaths::demoFactoryPresets).findChildFiles (juce::File::findFiles, true, juce::String ("*") + presetFileExtension);
    ASSERT_GE (files.size(), 2);
    auto* gui = processor->GetCore()->guiManager.get();
    ASSERT_NE (gui->GetContainer(), nullptr);
    std::vector<juce::ValueTree> panels;
    std::vector<std::vector<double>> heard;   // the engine's knob and control parameters

    for (const auto& file : files)
    {
        TestSupport::CapturingLogger log;
        ASSERT_TRUE (gui->GetPresetManager()->LoadPresetFile (file.getFullPathName(), false)) << file.getFullPathName();
        // Messages run while the logger is still alive, so lines logged by queued work are counted
        // too.
        TestSupport::PumpMessages (20);
        EXPECT_EQ (log.Count ("missing in preset."), 0) << file.getFullPathName() << ":\n" << log.GetLines().joinIntoString ("\n");

        // What the panel shows now, without the volume (on the toolbar) and the engine's blob.
        juce::ValueTree panel ("pd");
        gui->GetContainer()->SaveState (panel);
        // With these two left in, presets that differ in the volume or the blob alone would
        // already count as different panels in the comparison below.
        panel.removeProperty (DemoEngineProbe::volumeKnobName, nullptr);
        panel.removeProperty ("ModuleStateData", nullptr);
        EXPECT_GT (panel.getNumProperties(), 0);
        panels.push_back (panel);

        DemoEngineProbe::KnobState knobs {};
        DemoEngineProbe::ControlState controls {};
        ASSERT_EQ (processor->GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readKnobs, 0.0, 0, 0, 0, &knobs), 1);
        ASSERT_EQ (processor->GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readControls, 0.0, 0, 0, 0, &controls), 1);
        heard.emplace_back (std::begin (knobs.values), std::end (knobs.values));
        // Knob values come first and control values after them, in the same order for each file,
        // so two vectors can be compared as a whole.
        heard.back().insert (heard.back().end(), std::begin (controls.values), std::end (controls.values));
    }

    // The first file is the reference, so the loop starts at 1. Files, panels and heard values
    // share one index because each pass above adds exactly one entry to both vectors.
    for (size_t i = 1; i < panels.size(); ++i)
    {
        EXPECT_FALSE (panels[i].isEquivalentTo (panels[0])) << files[(int) i].getFullPathName() << ": the panel looks as after the first";
        EXPECT_NE (heard[i], heard[0]) << files[(int) i].getFullPathName() << ": the engine sounds as after the first";
    }
}
