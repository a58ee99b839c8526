// The plug-in state a host stores for an instance: its tree, what a restore applies and when,
// the state kept while no engine is loaded, and states that carry values no editor accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "EditorFixture.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"
#include "gui/EditorLimits.h"
#include "presets/PresetManager.h"

using namespace GuiTest;

namespace
{
// Reads the names by index, so the result keeps the order in which the properties sit in the tree.
// A comparison with an expected array therefore fails on a missing key, an extra key or a changed
// order.
juce::StringArray PropertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());

    return names;
}

// Lists the direct children in tree order and does not go deeper. A nested level is checked by
// calling this again on the child, as the tests do for pt.
juce::StringArray ChildTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;

    for (const auto& child : tree)
        types.add (child.getType().toString());

    return types;
}

// The tree is handed over by reference and may come back as a different one: without an engine a
// save leaves it invalid or of type failedState. Callers that care read the type from the returned
// tree.
juce::ValueTree Save (GuiManager& root)
{
    juce::ValueTree state ("savedState");
    root.SavePluginStateToValueTree (state);
    return state;
}

juce::MemoryBlock ToBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// Builds one version byte followed by the raw bytes of the double, 1 + 8 = 9 bytes in the
// machine's own byte order. The layout has to match what the demo engine writes, because a later
// test compares a saved blob with this one byte for byte.
juce::MemoryBlock VolumeBlob (double volume)
{
    const juce::uint8 version = 1;
    juce::MemoryBlock blob (&version, 1);
    blob.append (&volume, sizeof (volume));
    return blob;
}

/** A state as a host could hand it over: editor values, a descriptor and a patch whose engine
    blob sets the demo engine's volume. */
juce::ValueTree MakeState (double volume)
{
    // The editor values differ from what a missing key gives: zoom 1.25 against 1.0, lasttab 0
    // against 2, quality 3 against 1. A value that was not applied therefore shows up in the
    // checks.
    juce::ValueTree state ("savedState", { { "showingTab", true }, { "currentTab", 1 }, { "bDirty", true },
                                           { "bUsingMPEInPreset", true }, { "zoom", 1.25 }, { "showtab", true },
                                           { "lasttab", 0 }, { "quality", 3 } });
    // The path is stored under file_location with no location key, so a test that finds it as the
    // descriptor's location has gone through the fallback.
    state.appendChild (juce::ValueTree ("curpreset", { { "file_location", "/presets/Bass.velmarpreset" },
                                                       { "name", "Bass" }, { "category", "Low" } }), nullptr);
    juce::ValueTree pt ("pt", { { "presetName", "Bass" } });
    // The engine's bytes sit two levels down, in the pd child of pt, which is also where a save
    // puts them.
    pt.appendChild (juce::ValueTree ("pd", { { "ModuleStateData", VolumeBlob (volume) } }), nullptr);
    state.appendChild (pt, nullptr);
    return state;
}

/** The instance a project is reopened in when its engine is missing at first. */
class PluginStateWithoutEngine : public ::testing::Test
{
protected:
    // The engine has to be gone before the processor is made, so that the core comes up with a
    // null module. If a module is loaded all the same, the fatal assertion keeps the test body
    // from running.
    void SetUp() override
    {
        TestSupport::RemoveDemoEngine();
        processor = TestSupport::CreateProcessor();
        ASSERT_EQ (processor->GetCore()->module, nullptr);
        root = processor->GetCore()->guiManager.get();
    }

    // The processor goes first, so the engine is not taken away from an instance that may still
    // use it. The second removal is for tests that installed the engine themselves; the next test
    // has to start without one.
    void TearDown() override
    {
        processor.reset();
        TestSupport::RemoveDemoEngine();
    }

    std::unique_ptr<KxpluginAudioProcessor> processor;
    // Borrowed from the core, which owns it through guiManager. It must not be used once processor
    // has been reset.
    GuiManager* root = nullptr;
};
}

// Compares the saved names in order for the four combinations of cables and oversampling. Cables
// put a cableMgr child in front and a cables child between mpe and mappings in pt; oversampling
// adds quality as the last property.
TEST_F (EditorTest, TheSavedStateHoldsItsPropertiesAndChildrenInOrder)
{
    auto& prefs = *KxPrefs::GetInstance();

    // The product has no cable layer; the framework's cable children come with one.
    for (const bool cables : { false, true })
    {
        // Both are declared outside the if so that they last through the inner loop. The processor
        // comes second and is therefore destroyed first, while the feature is still on.
        std::optional<TestSupport::ScopedCablesFeature> cablesOn;
        std::unique_ptr<KxpluginAudioProcessor> withCables;
        auto* saving = root;

        if (cables)
        {
            // The feature is switched on before the new instance is created. The fixture's own
            // root was made without it and serves the pass without cables.
            cablesOn.emplace();
            withCables = TestSupport::CreateProcessor();
            saving = withCables->GetCore()->guiManager.get();
        }

        for (const bool oversampling : { true, false })
        {
            SCOPED_TRACE (juce::String (cables ? "cables, " : "") + (oversampling ? "with oversampling" : "without oversampling"));
            prefs.bOversamplingFeature = oversampling;
            TestSupport::CapturingLogger log;
            const auto state = Save (*saving);

            juce::StringArray expected { "showingTab", "currentTab", "bDirty", "bUsingMPEInPreset", "zoom", "showtab", "lasttab" };

            if (oversampling)
                expected.add ("quality");

            EXPECT_EQ (state.getType().toString(), "savedState");
            EXPECT_EQ (PropertyNames (state), expected);
            EXPECT_EQ (ChildTypes (state), cables ? juce::StringArray ("cableMgr", "curpreset", "pt")
                                                  : juce::StringArray ("curpreset", "pt"));
            // Both path keys are written. On a restore location wins, and file_location is read
            // when location is missing.
            EXPECT_EQ (PropertyNames (state.getChildWithName ("curpreset")),
                       juce::StringArray ({ "file_location", "preset_ID", "displayName", "name", "category", "collection",
                                            "keywords", "location", "presetType", "bIsDeletedFactoryPreset", "bIsEditedFactoryPreset" }));

            const auto pt = state.getChildWithName ("pt");
            EXPECT_EQ (PropertyNames (pt), juce::StringArray ({ "preset_File_Version", "presetName", "presetType",
                                                                 "optionalKeywords", "standaloneTempo" }));
            EXPECT_EQ (ChildTypes (pt), cables ? juce::StringArray ({ "pd", "mpe", "cables", "mappings" })
                                               : juce::StringArray ({ "pd", "mpe", "mappings" }));
            EXPECT_TRUE (pt.getChildWithName ("pd").hasProperty ("ModuleStateData"));

            // Takes the lines of the calling thread, because the comparison is exact and a line
            // logged by another thread in the meantime would break it.
            EXPECT_EQ (log.GetLinesOfThisThread(), juce::StringArray ({ "GuiManager::SavePluginStateToValueTree() Enter",
                                                             "GuiManager::SavePluginStateToValueTree() Saving Zoom of 1",
                                                             "GuiManager::SavePluginStateToValueTree() Exit" }));
        }
    }

    // The settings object is shared by the whole process, so the value is put back; other tests
    // count on quality being saved and restored.
    prefs.bOversamplingFeature = true;
}

// Loads a full state and then an empty one. The first load shows that the values arrive, the
// second shows which of them fall back to a default and which stay as they were.
TEST_F (EditorTest, ARestoreAppliesTheStateInItsOrder)
{
    auto& prefs = *KxPrefs::GetInstance();
    auto& presets = *root->GetPresetManager();
    // Set to true beforehand, so that the false checked below is known to come from the restore.
    root->bLoadGlobalMappings = true;
    TestSupport::CapturingLogger log;

    root->LoadPluginStateFromValueTree (MakeState (0.375));

    EXPECT_TRUE (prefs.bShowingTab.load());
    EXPECT_EQ (prefs.lastTabShowing.load(), 1);
    // This depends on the order of the restore. Loading the patch clears the flag, so bDirty has
    // to be applied after it; the other way round the true in the state would be lost.
    EXPECT_TRUE (root->IsDirty()) << "after the patch, which leaves the instance clean";
    EXPECT_FALSE (root->bIgnoreNextUndoChange);
    EXPECT_TRUE (root->IsMPEMode());
    EXPECT_EQ (root->GetPendingZoom(), 1.25);
    EXPECT_TRUE (root->IsPendingTabShown());
    EXPECT_EQ (root->GetPendingTab(), 0);
    EXPECT_EQ (processor->GetCore()->quality.load(), 3);
    // 0.375 is 1/4 + 1/8 and has an exact binary form, so the volume can be compared without a
    // tolerance.
    EXPECT_EQ (EngineCounters().volume, 0.375);
    EXPECT_EQ (presets.GetCurrentPreset().name, "Bass");
    EXPECT_EQ (presets.GetCurrentPreset().location, "/presets/Bass.velmarpreset");
    EXPECT_FALSE (root->bLoadGlobalMappings) << "the state brings its own mappings";

    const auto lines = log.GetLines();
    const int enter = lines.indexOf ("GuiManager::LoadPluginStateFromValueTree() Enter");
    const int zoom = lines.indexOf ("GuiManager::LoadPluginStateFromValueTree() Loading Zoom of 1.25");
    const int mpe = lines.indexOf ("MPE Mode = true");
    const int exit = lines.indexOf ("GuiManager::LoadPluginStateFromValueTree() Exit");
    // indexOf gives -1 for an absent line. With enter at 0 or more and the positions rising, the
    // chain also proves that the other three lines were logged.
    EXPECT_TRUE (enter >= 0 && enter < zoom && zoom < mpe && mpe < exit) << lines.joinIntoString ("\n");

    // Missing keys: the table's defaults; the settings and the descriptor keep their values.
    root->LoadPluginStateFromValueTree (juce::ValueTree ("savedState"));
    // For these keys an empty state does not mean unchanged: the modified flag and MPE mode go
    // from true to false, zoom from 1.25 to 1.0 and the tab from 0 to 2, the value for no tab.
    EXPECT_FALSE (root->IsDirty());
    EXPECT_FALSE (root->IsMPEMode());
    EXPECT_EQ (root->GetPendingZoom(), 1.0);
    EXPECT_FALSE (root->IsPendingTabShown());
    EXPECT_EQ (root->GetPendingTab(), 2);
    EXPECT_EQ (processor->GetCore()->quality.load(), 1) << "a state without quality restores quality 1";
    // The two settings work the other way and still hold true and 1 from the first state.
    EXPECT_TRUE (prefs.bShowingTab.load());
    EXPECT_EQ (prefs.lastTabShowing.load(), 1);
    EXPECT_EQ (presets.GetCurrentPreset().name, "Bass");
    EXPECT_EQ (EngineCounters().volume, 0.375) << "no patch: the current one stays";
}

TEST_F (EditorTest, QualityIsRestoredThroughTheProcessorAndOnlyWithTheFeature)
{
    auto& prefs = *KxPrefs::GetInstance();
    // Prepared first, so that the factor has a known start of 1.0. From then on it has to follow
    // the stored quality, for example 4.0 for quality 4.
    processor->prepareToPlay (48000.0, 256);
    ASSERT_EQ (processor->GetTotalFactor(), 1.0);

    struct Case { bool feature; juce::var quality; int expected; const char* what; };
    // The cases build on each other, so their order matters. A value that is not taken is
    // recognised by the quality left from the case before: 2 is applied, 0 and -3 leave it at 2,
    // then 4 is applied, and with the feature off the 1 in the state leaves it at 4.
    const Case cases[] = {
        { true, 2, 2, "applied" },
        { true, 0, 2, "0 is ignored" },
        { true, -3, 2, "below 0 is ignored" },
        { true, 4, 4, "the highest quality" },
        { false, 1, 4, "without the feature the key is not read" },
        { true, juce::var(), 1, "missing reads as 1" },
    };

    for (const auto& c : cases)
    {
        prefs.bOversamplingFeature = c.feature;
        juce::ValueTree state ("savedState");

        // A void value stands for a missing key. Setting it would create a property that is
        // present but void, which is a different case.
        if (! c.quality.isVoid())
            state.setProperty ("quality", c.quality, nullptr);

        root->LoadPluginStateFromValueTree (state);
        EXPECT_EQ (processor->GetCore()->quality.load(), c.expected) << c.what;
        EXPECT_EQ (processor->GetTotalFactor(), (double) c.expected) << c.what;
    }

    // With the feature off a save leaves the key out. Such a state reads as quality 1 when it is
    // loaded with the feature on.
    prefs.bOversamplingFeature = false;
    EXPECT_FALSE (Save (*root).hasProperty ("quality"));
    prefs.bOversamplingFeature = true;
}

TEST_F (EditorTest, LocationWinsOverFileLocationAndAMissingDescriptorKeepsTheCurrentOne)
{
    auto& presets = *root->GetPresetManager();
    PresetInfo before;
    before.name = "Current";
    before.location = "/current";
    before.presetType = 2;
    before.bIsEditedFactoryPreset = true;

    struct Case { juce::var fileLocation, location; juce::String expected; const char* what; };
    const Case cases[] = {
        { "/old", "/new", "/new", "both, differing" },
        { "/old", juce::var(), "/old", "only file_location" },
        { juce::var(), "/new", "/new", "only location" },
        { juce::var(), juce::var(), "/current", "neither" },
    };

    for (const auto& c : cases)
    {
        // Set again for each case, because the restore changes the current descriptor and the last
        // case has to find /current in place.
        presets.SetCurrentPreset (before);
        juce::ValueTree current ("curpreset");

        if (! c.fileLocation.isVoid())
            current.setProperty ("file_location", c.fileLocation, nullptr);

        if (! c.location.isVoid())
            current.setProperty ("location", c.location, nullptr);

        juce::ValueTree state ("savedState");
        state.appendChild (current, nullptr);
        root->LoadPluginStateFromValueTree (state);

        const auto after = presets.GetCurrentPreset();
        EXPECT_EQ (after.location, c.expected) << c.what;
        // The child carries at most the two path keys, so the remaining fields must come through
        // from the current descriptor instead of being reset.
        EXPECT_EQ (after.name, "Current") << c.what;
        EXPECT_EQ (after.presetType, 2) << c.what;
        EXPECT_TRUE (after.bIsEditedFactoryPreset) << c.what;
    }

    presets.SetCurrentPreset (before);
    root->LoadPluginStateFromValueTree (juce::ValueTree ("savedState"));
    EXPECT_EQ (presets.GetCurrentPreset(), before) << "no curpreset child";

    // Every field goes through the state into a second instance.
    PresetInfo full;
    // The texts all differ, so two fields mixed up between save and load would make the comparison
    // at the end fail.
    full.collection = "Mine";
    full.category = "Pads";
    full.name = "Wide";
    full.displayName = "Wide Pad";
    full.location = "/pads/Wide.velmarpreset";
    full.keywords = "soft warm";
    full.presetID = "id-7";
    full.presetType = 2;
    full.bIsDeletedFactoryPreset = true;
    presets.SetCurrentPreset (full);
    const auto saved = Save (*root);

    // Emptied before the load, so that the equality below cannot come from values that were still
    // there.
    presets.SetCurrentPreset ({});
    root->LoadPluginStateFromValueTree (saved);
    EXPECT_EQ (presets.GetCurrentPreset(), full);
}

TEST_F (EditorTest, SavingMarksTheInstanceSavedButTheTreeKeepsTheModifiedFlag)
{
    root->SetDirty (true, true);
    const auto state = Save (*root);

    // The flag has to be written to the tree before the instance is marked as saved. In the other
    // order the state would hold false, and a reopened project would seem to have no unsaved
    // changes.
    EXPECT_TRUE ((bool) state.getProperty ("bDirty"));
    EXPECT_FALSE (root->IsDirty()) << "the host has the state now";
    EXPECT_FALSE (root->bIgnoreNextUndoChange);

    root->LoadPluginStateFromValueTree (state);
    EXPECT_TRUE (root->IsDirty()) << "the project was saved with unsaved changes";

    // Runs the message loop so that anything posted by the save or the restore is delivered. A
    // late clearing would wipe out the flag that was just restored.
    TestSupport::PumpMessages (50);
    EXPECT_TRUE (root->IsDirty()) << "nothing queued by the restore clears it again";

    // A host saving on its own thread: the flag is cleared on the message thread.
    juce::ValueTree fromHost ("savedState");
    // The instance is still modified from the restore above, so the host's save has a true flag to
    // write. The join blocks the message thread, which means the save must finish without waiting
    // for it; a save that did wait would hang here.
    std::thread host ([&] { root->SavePluginStateToValueTree (fromHost); });
    host.join();
    EXPECT_TRUE ((bool) fromHost.getProperty ("bDirty"));
    TestSupport::PumpMessages (50);
    EXPECT_FALSE (root->IsDirty());
}

// While the editor is visible a restore changes the pending values and leaves the shown zoom and
// tab alone, so a host that restores in the background does not rearrange the window.
TEST_F (EditorTest, RestoringWhileTheEditorShowsOnlyStoresTheTabAndZoom)
{
    auto& shell = OpenEditor();
    // A component counts as showing when it is visible and sits in a native window, so the shell
    // needs both steps before isShowing can be true.
    shell.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    shell.setVisible (true);
    TestSupport::PumpMessages (50);
    ASSERT_TRUE (root->isShowing());
    const double zoomBefore = root->GetZoom();
    const bool tabBefore = root->IsTabWindowShowing();

    // showtab is the opposite of what is on screen. Whatever the start was, a restore that reached
    // the window would be seen as a change.
    juce::ValueTree state ("savedState", { { "zoom", 1.5 }, { "showtab", ! tabBefore }, { "lasttab", 0 } });
    TestSupport::CapturingLogger log;
    root->LoadPluginStateFromValueTree (state);
    TestSupport::PumpMessages (100);

    EXPECT_EQ (root->GetPendingZoom(), 1.5);
    EXPECT_EQ (root->IsPendingTabShown(), ! tabBefore);
    EXPECT_EQ (root->GetPendingTab(), 0);
    EXPECT_EQ (root->GetZoom(), zoomBefore);
    EXPECT_EQ (root->IsTabWindowShowing(), tabBefore);
    EXPECT_FALSE (log.Contains ("Doing delayed zoom of "));

    // Undoes addToDesktop, so the shell has no native window left when the fixture takes it down.
    shell.removeFromDesktop();
}

// The counterpart of the case above: the editor exists but has no native window, so the restored
// tab and zoom are carried out by an update that runs later from the message loop.
TEST_F (EditorTest, AnEditorThatIsNotShowingTakesTheRestoredTabAndZoomAtTheNextUpdate)
{
    OpenEditor();
    ASSERT_FALSE (root->isShowing());
    ASSERT_FALSE (root->IsTabWindowShowing());

    TestSupport::CapturingLogger log;
    root->LoadPluginStateFromValueTree (juce::ValueTree ("savedState", { { "zoom", 1.5 }, { "showtab", true }, { "lasttab", 0 } }));
    // Checked before any message has run. This separates the deferred update from a change made
    // inside the load call itself.
    EXPECT_FALSE (root->IsTabWindowShowing()) << "not before the deferred update";

    TestSupport::PumpMessages (100);
    EXPECT_TRUE (log.Contains ("Doing delayed zoom of 1.5"));
    EXPECT_TRUE (root->IsTabWindowShowing());
    EXPECT_TRUE (log.Contains ("GuiManager::SetZoom(1.5,false)"));
}

// Puts values of the wrong range, size or kind under one key at a time. Each refusal has to leave
// one log line and the same result as if the key were missing.
TEST_F (EditorTest, HostileValuesAreRefusedWithALogLine)
{
    auto& prefs = *KxPrefs::GetInstance();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Each case starts from: pending zoom 1.25, pending tab 1, setting tab 1, quality 3, type 2.
    struct Case { const char* key; juce::var value; bool refused; const char* what; };
    // Some integers are chosen because cutting them to 32 bits would make them look valid: 2^32 +
    // 1 becomes 1 and 2^40 becomes 0, both existing tabs. The range must be checked before the
    // value is narrowed. NaN compares false with both ends of a range, so it needs a check that
    // does not rely on being below or above. Text is accepted when it reads as a number in range,
    // such as 0.75 or 4.
    const Case cases[] = {
        { "zoom", nan, true, "zoom NaN" },
        { "zoom", inf, true, "zoom infinite" },
        { "zoom", 0.0, true, "zoom 0" },
        { "zoom", -1.5, true, "zoom negative" },
        { "zoom", EditorLimits::maxZoom + 0.01, true, "zoom above the limit" },
        { "zoom", 1e308, true, "zoom 1e308" },
        { "zoom", "big", true, "zoom as text" },
        { "zoom", EditorLimits::maxZoom, false, "the largest zoom" },
        { "zoom", "0.75", false, "zoom as numeric text" },
        { "lasttab", -1, true, "lasttab negative" },
        { "lasttab", 3, true, "lasttab 3" },
        { "lasttab", (juce::int64) 1 << 40, true, "lasttab 2^40" },
        { "lasttab", nan, true, "lasttab NaN" },
        { "lasttab", 1e300, true, "lasttab 1e300" },
        { "lasttab", 2, false, "lasttab none" },
        { "currentTab", -5, true, "currentTab negative" },
        { "currentTab", ((juce::int64) 1 << 32) + 1, true, "currentTab 2^32 + 1" },
        { "currentTab", -1e300, true, "currentTab -1e300" },
        { "currentTab", "-2147483648", true, "currentTab INT_MIN as text" },
        { "currentTab", 0, false, "currentTab MIDI" },
        { "quality", 5, true, "quality 5" },
        { "quality", 1000000, true, "quality 1e6" },
        { "quality", nan, true, "quality NaN" },
        { "quality", 0.5, true, "quality 0.5" },
        { "quality", "4", false, "quality as text" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set directly, because the start state has no currentTab key and a missing one keeps the
        // setting of the case before.
        prefs.lastTabShowing = 1;
        juce::ValueTree start ("savedState", { { "zoom", 1.25 }, { "lasttab", 1 }, { "quality", 3 } });
        root->LoadPluginStateFromValueTree (start);
        ASSERT_EQ (root->GetPendingZoom(), 1.25);

        // Zoom and lasttab repeat the start values and quality is left out, so quality reads as 1
        // unless the case supplies it. The line below then overwrites one of these keys or adds
        // the one under test.
        juce::ValueTree state ("savedState", { { "zoom", 1.25 }, { "lasttab", 1 } });
        state.setProperty (c.key, c.value, nullptr);
        TestSupport::CapturingLogger log;
        root->LoadPluginStateFromValueTree (state);

        // Counts the lines instead of just looking for one, so a value refused twice fails too.
        // The key is part of the text, so a refusal of some other key is not mistaken for this
        // one.
        EXPECT_EQ (log.Count ("LoadPluginStateFromValueTree() refused " + juce::String (c.key)), c.refused ? 1 : 0)
            << log.GetLines().joinIntoString ("\n");
        const double zoom = root->GetPendingZoom();
        const int tab = root->GetPendingTab(), setting = prefs.lastTabShowing, quality = processor->GetCore()->quality;
        // The ranges must hold for accepted values as well as refused ones.
        EXPECT_TRUE (EditorLimits::IsZoomAccepted (zoom));
        EXPECT_TRUE (tab >= 0 && tab <= 2);
        EXPECT_TRUE (setting >= 0 && setting <= 2);
        EXPECT_TRUE (quality >= 1 && quality <= 4);

        if (c.refused)
        {
            // A refused value reads as a missing one.
            const juce::String key (c.key);
            // With lasttab 3, for example, the tab becomes 2 as for a missing key, while zoom
            // stays 1.25. A refused currentTab leaves the setting at 1, because a missing one
            // keeps what was there. Quality is 1 whether it was refused or absent.
            EXPECT_EQ (zoom, key == "zoom" ? 1.0 : 1.25);
            EXPECT_EQ (tab, key == "lasttab" ? 2 : 1);
            EXPECT_EQ (setting, 1);
            EXPECT_EQ (quality, 1);
        }
    }

    auto& presets = *root->GetPresetManager();
    PresetInfo current;
    // The preset type has no default to fall back on here: a refused one keeps the current type. 2
    // is used because 2^40 cut to 32 bits would give 0 and be noticed.
    current.presetType = 2;
    presets.SetCurrentPreset (current);

    struct TypeCase { juce::var type; const char* what; };
    const TypeCase types[] = { { 1e300, "1e300" }, { nan, "NaN" }, { (juce::int64) 1 << 40, "2^40" } };

    for (const auto& c : types)
    {
        juce::ValueTree state ("savedState");
        // The name is a number instead of a text, so the load also has to get past a value of the
        // wrong kind.
        state.appendChild (juce::ValueTree ("curpreset", { { "presetType", c.type }, { "name", nan } }), nullptr);
        TestSupport::CapturingLogger log;
        root->LoadPluginStateFromValueTree (state);
        EXPECT_EQ (presets.GetCurrentPreset().presetType, 2) << c.what;
        EXPECT_TRUE (log.Contains ("refused presetType")) << c.what;
    }
}

TEST_F (EditorTest, AStateGoesThroughTheProcessorIntoASecondInstance)
{
    auto& presets = *root->GetPresetManager();
    PresetInfo info;
    info.name = "Lead";
    info.location = "/lead.velmarpreset";
    // Loaded before the values below are set by hand, because this state has no bUsingMPEInPreset
    // or bDirty and loading it switches both off.
    root->LoadPluginStateFromValueTree (juce::ValueTree ("savedState", { { "quality", 2 }, { "showtab", true }, { "lasttab", 1 } }));
    presets.SetCurrentPreset (info);
    root->SetMPEMode (true);
    TestSupport::SetEngineVolume (*processor, 0.625);
    root->SetDirty (true, false);

    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);
    const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    // A missing child gives an invalid tree and in the end a null pointer, which the assertion
    // catches. The blob belongs to tree, so it can be read as long as tree is alive.
    const auto* blob = tree.getChildWithName ("pt").getChildWithName ("pd").getProperty ("ModuleStateData").getBinaryData();
    ASSERT_NE (blob, nullptr);
    EXPECT_EQ (*blob, VolumeBlob (0.625)) << "the engine's own state";

    auto second = TestSupport::CreateProcessor();
    // Without an engine the second instance would keep the state for later instead of applying it,
    // and the checks below would say nothing about the restore.
    ASSERT_NE (second->GetCore()->module, nullptr);
    auto& secondRoot = *second->GetCore()->guiManager;
    second->setStateInformation (bytes.getData(), (int) bytes.getSize());

    EXPECT_EQ (TestSupport::ReadEngineCounters (*second).volume, 0.625);
    EXPECT_EQ (secondRoot.GetPresetManager()->GetCurrentPreset(), info);
    EXPECT_TRUE (secondRoot.IsMPEMode());
    EXPECT_TRUE (secondRoot.IsDirty());
    EXPECT_TRUE (secondRoot.IsPendingTabShown());
    EXPECT_EQ (secondRoot.GetPendingTab(), 1);
    EXPECT_EQ (second->GetCore()->quality.load(), 2);

    // The engine's state changes in the first instance and comes back from the saved bytes.
    TestSupport::SetEngineVolume (*processor, 0.125);
    // The volume is 0.125 at this point, so 0.625 afterwards has to come from the saved bytes.
    processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_EQ (EngineCounters().volume, 0.625);
}

//==============================================================================
TEST_F (PluginStateWithoutEngine, SavingWithNothingKeptHandsBackAnInvalidTreeAndThreeLogLines)
{
    TestSupport::CapturingLogger log;
    juce::ValueTree state ("savedState");
    root->SavePluginStateToValueTree (state);

    // The tree was valid when it was passed in. Handing back an invalid one tells having no state
    // apart from a state without properties.
    EXPECT_FALSE (state.isValid());
    EXPECT_EQ (log.GetLinesOfThisThread(), juce::StringArray ({ "GuiManager::SavePluginStateToValueTree() Enter",
                                                     "GuiManager::SavePluginStateToValueTree -> Module was not loaded.",
                                                     "GuiManager::SavePluginStateToValueTree() Exit" }));
}

// Follows one state through its whole way: it arrives without an engine and is kept, goes back to
// the host on a save, and is applied from the message loop after the engine has been loaded.
TEST_F (PluginStateWithoutEngine, AStateIsKeptHandedBackAndAppliedWhenTheEngineArrives)
{
    const auto older = MakeState (0.25);
    // setProperty returns the tree, so the change can be chained. The two states differ in volume
    // and zoom, which shows later which of them was kept.
    const auto newer = MakeState (0.75).setProperty ("zoom", 1.5, nullptr);

    {
        TestSupport::CapturingLogger log;
        root->LoadPluginStateFromValueTree (older);
        root->LoadPluginStateFromValueTree (newer);
        // Both loads are put aside and logged; the later one replaces the earlier one.
        EXPECT_EQ (log.Count ("GuiManager::LoadPluginStateFromValueTree: Failed to restore state as module is not loaded.  Saving for later."), 2);
        EXPECT_EQ (root->GetPendingZoom(), 1.0) << "nothing is applied";
    }

    // Done twice, because handing the state back must not use it up: a host may save any number of
    // times before the engine is there.
    for (int save = 0; save < 2; ++save)
    {
        TestSupport::CapturingLogger log;
        juce::ValueTree state ("savedState");
        root->SavePluginStateToValueTree (state);

        EXPECT_EQ (state.getType().toString(), "failedState");
        // The root gets the type failedState, which a ValueTree cannot change after it is made.
        // The expected tree is therefore built under that type and filled from the newer state.
        juce::ValueTree expected ("failedState");
        expected.copyPropertiesAndChildrenFrom (newer, nullptr);
        EXPECT_TRUE (state.isEquivalentTo (expected)) << "the newer state, exactly";
        EXPECT_EQ (log.GetLinesOfThisThread(), juce::StringArray ({ "GuiManager::SavePluginStateToValueTree() Enter",
                                                         "GuiManager::SavePluginStateToValueTree -> Module was not loaded.",
                                                         "GuiManager::SavePluginStateToValueTree -> Restored the previous plugin state data back to host.",
                                                         "GuiManager::SavePluginStateToValueTree() Exit" }));

        // What the host holds is a copy: changing it leaves the kept state alone.
        state.removeAllChildren (nullptr);
    }

    // Asking for the kept state while there is still no engine must not lose it.
    root->LoadFailedState();
    EXPECT_TRUE (root->HasFailedState()) << "kept until an engine can take it";

    TestSupport::InstallDemoEngine();
    TestSupport::CapturingLogger log;
    // Loading the engine leaves bLoadFailedState set, and the kept state is applied when the
    // messages run. The checks therefore come after the pump.
    ASSERT_TRUE (root->LoadModuleCode());
    EXPECT_TRUE (root->bLoadFailedState);
    TestSupport::PumpMessages (100);

    EXPECT_EQ (log.Count ("Loading Failed Plugin State"), 1);
    EXPECT_FALSE (root->HasFailedState());
    // 0.75 and zoom 1.5 belong to the newer state; the older one would give 0.25 and 1.25.
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).volume, 0.75);
    EXPECT_EQ (root->GetPendingZoom(), 1.5);
    EXPECT_TRUE (root->IsDirty());
    EXPECT_EQ (root->GetPresetManager()->GetCurrentPreset().name, "Bass");
    EXPECT_FALSE (root->bLoadGlobalMappings) << "the state's own mappings apply";

    juce::ValueTree state ("savedState");
    root->SavePluginStateToValueTree (state);
    EXPECT_EQ (state.getType().toString(), "savedState") << "now the instance's own state";
    // The kept state had lasttab 0 and a missing key would give 2, so the restored value has
    // reached the next save.
    EXPECT_EQ ((double) state.getProperty ("lasttab"), 0.0);
}
