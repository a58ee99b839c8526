// The preset manager on a running instance of the demo engine: the preset file it writes, saving
// and loading in their fixed order, the standalone tempo, the "Save Changes?" question, stepping,
// and preset files that must change nothing.
#include <gtest/gtest.h>

#include "PresetEditorFixture.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"
#include "gui/KxContainer.h"
#include "gui/KxComponent.h"
#include "midi/ControlMappingManager.h"
#include "midi/MappingTestSupport.h"
#include "online/KxInternet.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"

using namespace GuiTest;

namespace
{
constexpr int cancel = DialogPresenter::cancel, no = DialogPresenter::no, yes = DialogPresenter::yes;

// The plain binary form of a tree, the one readFromData() reads back. It serves both to compare a
// written preset byte for byte and to build the files that must be refused.
juce::MemoryBlock Bytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** Writes down the engine's part of a state load, and what the instance held at its start. */
class OrderEngine : public KxModule
{
public:
    explicit OrderEngine (KxCore& c) : core (c) {}

    // Only the begin and end of a state load are recorded; other opcodes get 0 without a trace.
    // The begin entry also captures the mappings and the undo history at that moment, which shows
    // what the manager had already done before the engine's turn.
    int Dispatch (KxModuleControl*, int opcode, double, int, int, int, const void*) override
    {
        if (opcode == (int) KxModuleOpcode::BeginStateLoad)
        {
            int presetMappings = 0;

            // Counts the mappings that belong to the preset, leaving global ones out. In the round
            // trip test, CC 8 and CC 9 give 2 while the global CC 7 adds nothing.
            for (const auto& m : core.mappingManager->GetMappings())
                presetMappings += m.GetData().isGlobal ? 0 : 1;

            journal.add ("engine: begin state load, preset mappings " + juce::String (presetMappings) + ", undo "
                         + (core.guiManager->GetUndoManager().canUndo() ? "kept" : "empty"));
        }
        else if (opcode == (int) KxModuleOpcode::EndStateLoad)
        {
            journal.add ("engine: end state load");
        }

        return 0;
    }

    // The state data is dropped, so a load into this engine restores no volume. The test therefore
    // loads the file a second time with the real engine.
    void SetState (const void*, int) override { journal.add ("engine: state"); }

    KxCore& core;
    juce::StringArray journal;
};

// Gives the undo history a step without touching the instance. perform() must return true, since
// an UndoManager records only actions that succeeded; it also takes ownership of the object.
struct NoOpStep : juce::UndoableAction
{
    bool perform() override { return true; }
    bool undo() override { return true; }
};

class PresetManagerTest : public PresetEditorTest
{
protected:
    PresetManagerTest() : PresetEditorTest ("Manager Tests") {}

    // The preference lives in a shared instance that outlasts a test. Left on, it would make later
    // tests ask a question where they expect a load.
    void TearDown() override
    {
        KxPrefs::GetInstance()->bAskToSave = false;
        PresetEditorTest::TearDown();
    }

    KxCore& Core() { return *processor->GetCore(); }

    /** A preset saved from the engine's state at that volume, in the user tree. */
    PresetInfo SavePresetAt (const juce::String& name, double volume)
    {
        return SaveAt ("Pads", name, name, volume, false);
    }

    /** Three saved presets shown as the list, volumes 0.1, 0.2, 0.3. */
    void ShowThree()
    {
        // The saves come first because they set the engine's volume and the current preset.
        // Clearing the preset and moving to 0.9 afterwards gives a start with index -1 and a
        // volume none of the three has, so a later 0.1, 0.2 or 0.3 shows which preset was loaded.
        list = { SavePresetAt ("A", 0.1), SavePresetAt ("B", 0.2), SavePresetAt ("C", 0.3) };
        Presets().ShowPresetList (list);
        Presets().SetCurrentPreset ({});
        TestSupport::SetEngineVolume (*processor, 0.9);
    }

    juce::Array<PresetInfo> list;
};
}

TEST_F (PresetManagerTest, APresetFileIsTheTreeMainWithItsFiveValuesAndChildrenInOrder)
{
    Core().SetTempo (133.0);
    PresetInfo info;
    info.name = "Warm";
    info.keywords = "soft pad";
    info.presetType = 2;

    juce::MemoryOutputStream out;
    ASSERT_TRUE (Presets().WritePresetFile (out, info));
    const auto bytes = out.getMemoryBlock();
    const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

    ASSERT_TRUE (tree.hasType ("main"));
    const juce::StringArray properties { "preset_File_Version", "presetName", "presetType", "optionalKeywords", "standaloneTempo" };
    ASSERT_EQ (tree.getNumProperties(), properties.size());

    // The position of each property is checked, not just its presence, so adding or reordering a
    // property in the writer fails here.
    for (int i = 0; i < properties.size(); ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), properties[i]);

    // The binary form stores each value's type with it, so an int written as a double or a string
    // would still convert to the right number. Checking the type catches what the value comparison
    // alone would miss.
    EXPECT_TRUE (tree["preset_File_Version"].isInt());
    EXPECT_EQ ((int) tree["preset_File_Version"], 1);
    EXPECT_TRUE (tree["presetName"].isString());
    EXPECT_TRUE (tree["presetType"].isInt());
    EXPECT_EQ ((int) tree["presetType"], 2);
    EXPECT_TRUE (tree["optionalKeywords"].isString());
    EXPECT_TRUE (tree["standaloneTempo"].isDouble());
    EXPECT_EQ ((double) tree["standaloneTempo"], 133.0);

    juce::StringArray children;

    for (const auto& child : tree)
        children.add (child.getType().toString());

    EXPECT_EQ (children, juce::StringArray ({ "pd", "mpe", "mappings" })) << "no cable layer in this product";
    EXPECT_TRUE (tree.getChildWithName ("pd").hasProperty ("ModuleStateData"));

    // Nothing before or after the tree: its own binary form, byte for byte.
    EXPECT_EQ (Bytes (tree), bytes);
    // Writing a file also remembers the keywords it was given, even though nothing was saved to
    // disk here.
    EXPECT_EQ (Presets().GetLastKeywords(), "soft pad");
}

TEST_F (PresetManagerTest, APresetFileHoldsOnlyThePresetsOwnMappingsThePluginStateBoth)
{
    auto& mappings = *Core().mappingManager;
    mappings.AddMapping (MappingTest::Cc ("volume", 1, 7));
    auto own = MappingTest::Cc ("volume", 1, 8);
    own.isGlobal = false;
    mappings.AddMapping (own);

    // The caller creates the root and so chooses its type; the manager fills in the rest. The last
    // argument decides about global mappings: false writes the preset's own one, true writes both.
    juce::ValueTree file ("main"), state ("pt");
    Presets().WritePresetToValueTree (file, {}, false, false);
    Presets().WritePresetToValueTree (state, {}, false, true);
    EXPECT_EQ (file.getChildWithName ("mappings").getNumChildren(), 1);
    EXPECT_EQ (state.getChildWithName ("mappings").getNumChildren(), 2);
}

TEST_F (PresetManagerTest, SaveAndLoadRoundTripInTheirFixedOrder)
{
    auto& mappings = *Core().mappingManager;
    auto attack = root->GetContainer()->FindControlByName ("attack");
    ASSERT_NE (attack, nullptr);
    const int id = attack->GetControlId();
    const auto cc = [] (int n) { return juce::MidiMessage::controllerEvent (1, n, 0); };
    // Starts from an empty list so that the mapping counts further down are exact: one global and
    // one own at the time of the save.
    mappings.ClearMappingList();
    mappings.AddMapping (MappingTest::Midi ("attack", id, cc (7), 0.0, 1.0, 0.0, true));
    const auto own = MappingTest::Midi ("attack", id, cc (8), 0.0, 1.0, 0.0, false);
    mappings.AddMapping (own);

    const auto saved = SavePresetAt ("RoundTrip", 0.25);
    ASSERT_TRUE (juce::File (saved.location).existsAsFile());

    // Everything changes after the save: volume, a second preset mapping, undo steps, modified.
    TestSupport::SetEngineVolume (*processor, 0.75);
    // Made after the save, so it is not in the file. It brings the preset's own mappings to two,
    // and it must be gone once the load has replaced them.
    mappings.AddMapping (MappingTest::Midi ("attack", id, cc (9), 0.0, 1.0, 0.0, false));
    root->GetUndoManager().beginNewTransaction ("edit");
    root->GetUndoManager().perform (new NoOpStep());
    root->SetDirty (true, false);

    // Declared outside the block, because its journal is read after the swap has ended. The swap
    // itself must end before WaitForLoad(), so the deferred completion runs with the real engine
    // back in place.
    OrderEngine order (Core());
    TestSupport::CapturingLogger log;

    {
        const TestSupport::ScopedEngineSwap swap (Core(), order);
        ASSERT_TRUE (Presets().LoadPresetFile (saved.location, true));
    }

    // With true as the second argument the call returns before the load is complete. Until the
    // completion has run, IsLoading() stays true and a further load is turned down, even for the
    // same file.
    EXPECT_TRUE (Presets().IsLoading()) << "completion deferred";
    EXPECT_FALSE (Presets().LoadPresetFile (saved.location, true)) << "a second load waits for the first";
    WaitForLoad();

    // The history is gone before the panel loads; the last preset's own mappings are replaced
    // only after it.
    EXPECT_EQ (order.journal, juce::StringArray ({ "engine: begin state load, preset mappings 2, undo empty",
                                                    "engine: state", "engine: end state load" }));

    // Picks the known phrases out of the log in the order they were written and skips lines in
    // between. The comparison then checks both that no step is missing and that none is repeated
    // or out of turn.
    juce::StringArray steps;

    for (const auto& line : log.GetLines())
        for (const auto* step : { "Loading preset file", "LoadPreset() ENTER", "Loading preset with version 1",
                                  "Loading preset with name RoundTrip", "LoadPreset() EXIT", "Actually done loading" })
            if (line.contains (step))
                steps.add (step);

    EXPECT_EQ (steps, juce::StringArray ({ "Loading preset file", "LoadPreset() ENTER", "Loading preset with version 1",
                                           "Loading preset with name RoundTrip", "LoadPreset() EXIT", "Actually done loading" }));

    // The real engine gets the saved state.
    ASSERT_TRUE (Presets().LoadPresetFile (saved.location, false));
    EXPECT_EQ (EngineCounters().volume, 0.25);
    juce::StringArray kept;

    // The suffix records the kind next to the description. What remains is the global CC 7, which
    // a preset load leaves alone, and CC 8 from the file; CC 9 is gone.
    for (const auto& m : mappings.GetMappings())
        kept.add (m.GetDescription() + (m.GetData().isGlobal ? " global" : " own"));

    EXPECT_EQ (kept.size(), 2) << kept.joinIntoString (", ");
    EXPECT_TRUE (kept.contains (NorvaneMapping (&Core(), own).GetDescription() + " own")) << kept.joinIntoString (", ");
    EXPECT_FALSE (root->IsDirty());
    EXPECT_FALSE (root->GetUndoManager().canUndo());
    EXPECT_EQ (Presets().GetCurrentPreset().location, saved.location);
    EXPECT_EQ (Presets().GetCurrentPreset().name, "RoundTrip");
    // Lets messages queued during the load arrive. One that reports a parameter change could
    // otherwise set the modified flag after the first check had passed.
    TestSupport::PumpMessages (20);
    EXPECT_FALSE (root->IsDirty()) << "nothing queued marks the loaded state modified";
}

TEST_F (PresetManagerTest, TheStandaloneTempoIsTakenOnlyInTheApplicationAndOnlyWithinRange)
{
    struct Case
    {
        bool application;
        juce::var tempo;     // void: no property
        double expected;
    };

    // Both ends of the range, 1 and 450, are accepted; 0.5 and 500 leave the tempo at 100. A
    // number stored as an int (97) is taken, while text, a missing property, and a valid 140
    // outside the application are not.
    const Case cases[] = {
        { true, 1.0, 1.0 }, { true, 450.0, 450.0 }, { true, 0.5, 100.0 }, { true, 500.0, 100.0 },
        { true, {}, 100.0 }, { true, "fast", 100.0 }, { true, 97, 97.0 }, { false, 140.0, 100.0 },
    };

    for (const auto& c : cases)
    {
        // Lives for one pass of the loop, so the application mode ends with the case and the last
        // one runs as a plug-in.
        std::unique_ptr<TestSupport::ScopedApplication> application;

        if (c.application)
            application = std::make_unique<TestSupport::ScopedApplication>();

        // Back to 100 before each load. Otherwise the 450 taken by the second case would still be
        // there in the third and look like an accepted value.
        Core().StoreHostTempo (100.0);
        juce::ValueTree tree ("main");
        // A tree without a "pd" child is refused, so this empty one is the least that lets the
        // load reach the tempo.
        tree.appendChild (juce::ValueTree ("pd"), nullptr);

        if (! c.tempo.isVoid())
            tree.setProperty ("standaloneTempo", c.tempo, nullptr);

        ASSERT_TRUE (Presets().LoadPreset (tree, false));
        EXPECT_EQ (Core().GetTempo(), c.expected) << c.tempo.toString() << (c.application ? " application" : " plug-in");
    }
}

TEST_F (PresetManagerTest, TheSaveQuestionFollowsModifiedStateSettingAndAnswer)
{
    struct Case
    {
        bool modified, askToSave;
        int answer;              // -1: no question expected; -2: the close box
        bool questioned, loaded, saveWindow, modifiedAfter;
        int index;
    };

    // The question appears only when the instance is modified and the setting is on. "No" loads at
    // once; "yes" opens the save window and keeps row 1 as the pending load; cancel and the close
    // box leave everything as it was, with index -1 and the modified flag set.
    const Case cases[] = {
        { false, false, -1, false, true, false, false, 1 },
        { false, true, -1, false, true, false, false, 1 },
        { true, false, -1, false, true, false, false, 1 },
        { true, true, yes, true, false, true, true, -1 },
        { true, true, no, true, true, false, false, 1 },
        { true, true, cancel, true, false, false, true, -1 },
        { true, true, -2, true, false, false, true, -1 },
    };

    for (const auto& c : cases)
    {
        const auto where = "modified " + juce::String ((int) c.modified) + " ask " + juce::String ((int) c.askToSave)
                           + " answer " + juce::String (c.answer);
        // Each case needs the same start, because the one before may have loaded a preset, opened
        // the save window or left a question behind. SetDirty() comes last so that the saves and
        // loads of the set-up cannot change the flag again.
        ShowThree();
        WaitForLoad();
        Presets().GetSavePresetWindow().Hide();
        presenter->shown.clear();
        KxPrefs::GetInstance()->bAskToSave = c.askToSave;
        root->SetDirty (c.modified, false);

        // Row 1 is B with volume 0.2. While the question is open the call returns false and the
        // engine stays at 0.9; the load, if there is one, follows from the answer.
        const bool loadedAtOnce = Presets().LoadPresetByIndex (1);
        const auto* question = presenter->Find ("load");
        EXPECT_EQ (question != nullptr, c.questioned) << where;

        if (question != nullptr)
        {
            EXPECT_FALSE (loadedAtOnce) << where;
            EXPECT_EQ (question->request.title, "Save Changes?") << where;
            EXPECT_EQ (question->request.text, "Would you like to save your work before proceeding?") << where;
            EXPECT_EQ (question->request.kind, DialogPresenter::Request::Kind::yesNoCancel) << where;

            // The close box reaches the manager by another path than the buttons: it is told the
            // dialog's name and gets no answer. It must have the same effect as cancel.
            if (c.answer == -2)
                Presets().SafeDialogClosing ("load");
            else
                question->onClosed (c.answer, {});
        }

        WaitForLoad();
        TestSupport::PumpMessages (10);
        EXPECT_EQ (EngineCounters().volume == 0.2, c.loaded) << where;
        EXPECT_EQ (Presets().GetCurrentPresetIndex(), c.index) << where;
        EXPECT_EQ (Presets().GetSavePresetWindow().IsShowing(), c.saveWindow) << where;
        EXPECT_EQ (root->IsDirty(), c.modifiedAfter) << where;
        EXPECT_EQ (Presets().GetPendingLoadIndex(), c.answer == yes ? 1 : -1) << where;
        // The "yes" case leaves row 1 pending. Clearing it keeps that from being taken for the
        // next case's result.
        Presets().SetPendingLoadIndex (-1);
    }
}

TEST_F (PresetManagerTest, TheSaveQuestionKeepsTheClickedPresetWhenTheRowsShiftWhileItIsOpen)
{
    for (const int answer : { no, yes })
    {
        const auto where = "answer " + juce::String (answer);
        // Its volume differs from those of A, B and C. Once it is listed first, the old row 2
        // holds B, so loading by the remembered row would give 0.2 where C gives 0.3.
        const auto listedFirst = SavePresetAt ("0 First", 0.5);
        ShowThree();
        WaitForLoad();
        Presets().GetSavePresetWindow().Hide();
        presenter->shown.clear();
        KxPrefs::GetInstance()->bAskToSave = true;
        root->SetDirty (true, false);

        // The call must return false, since the rest of the test needs the question to be open
        // while the list changes.
        ASSERT_FALSE (Presets().LoadPresetByIndex (2)) << where;   // C
        const auto* question = presenter->Find ("load");
        ASSERT_NE (question, nullptr) << where;

        // Another instance's save lists a preset first meanwhile: C is now the fourth row.
        auto shifted = list;
        shifted.insert (0, listedFirst);
        Presets().ShowPresetList (shifted);
        question->onClosed (answer, {});
        WaitForLoad();
        TestSupport::PumpMessages (10);

        // "No" loads C and reports its new row. "Yes" opens the save window, and the pending row
        // must already be the new one, 3, since the load comes after the save.
        if (answer == no)
        {
            EXPECT_EQ (EngineCounters().volume, 0.3) << where;
            EXPECT_EQ (Presets().GetCurrentPresetIndex(), 3) << where;
        }
        else
        {
            EXPECT_TRUE (Presets().GetSavePresetWindow().IsShowing()) << where;
            EXPECT_EQ (Presets().GetPendingLoadIndex(), 3) << where;
        }

        Presets().SetPendingLoadIndex (-1);
        Presets().GetSavePresetWindow().Hide();
    }
}

TEST_F (PresetManagerTest, SteppingWrapsAroundAndAnEmptyListClearsTheCurrentPreset)
{
    // Empty: nothing to load, the current preset is none and listeners hear it.
    Presets().ShowPresetList ({});
    TestSupport::PumpMessages (10);
    EXPECT_EQ (Presets().GetCurrentPresetIndex(), -1);
    Presets().StepPreset (1);
    EXPECT_EQ (Presets().GetCurrentPresetIndex(), -1);

    ShowThree();
    // The steps form a chain in which each starts where the last one ended: none to 0, back from 0
    // to 2, on from 2 to 0, then to 1. The volume confirms that the preset was really loaded and
    // not merely selected.
    const struct { int step; int index; double volume; } steps[] = {
        { 1, 0, 0.1 },     // no current preset: the first
        { -1, 2, 0.3 },    // back from the first: the last
        { 1, 0, 0.1 },     // on from the last: the first
        { 1, 1, 0.2 },
    };

    for (const auto& s : steps)
    {
        Presets().StepPreset (s.step);
        WaitForLoad();
        EXPECT_EQ (Presets().GetCurrentPresetIndex(), s.index) << s.step;
        EXPECT_EQ (EngineCounters().volume, s.volume) << s.step;
    }

    // One entry: both directions stay on it.
    Presets().ShowPresetList ({ list[2] });
    Presets().SetCurrentPreset (list[2]);

    for (const int step : { 1, -1 })
    {
        // The index is 0 before and after, so it cannot show whether a load took place. Moving the
        // volume away first makes the return to 0.3 the proof that the single entry was loaded
        // again.
        TestSupport::SetEngineVolume (*processor, 0.9);
        Presets().StepPreset (step);
        WaitForLoad();
        EXPECT_EQ (Presets().GetCurrentPresetIndex(), 0) << step;
        EXPECT_EQ (EngineCounters().volume, 0.3) << step;
    }
}

TEST_F (PresetManagerTest, ANewPresetStartsFromTheBoundEnginesStateWithTempo120)
{
    const auto saved = SavePresetAt ("Loaded", 0.4);
    ASSERT_TRUE (Presets().LoadPresetFile (saved.location, false));
    // Neither 120 nor the usual start of the other tests, so the tempo found after NewPreset()
    // must have been set by it.
    Core().StoreHostTempo (90.0);

    // Clears the current preset's descriptor and brings back the state taken when the engine was
    // bound, so the 0.4 of the loaded preset does not remain.
    Presets().NewPreset();
    EXPECT_EQ (Presets().GetCurrentPresetIndex(), -1);
    EXPECT_TRUE (Presets().GetCurrentPreset().location.isEmpty());
    EXPECT_TRUE (Presets().GetCurrentPreset().name.isEmpty());
    EXPECT_EQ (Core().GetTempo(), 120.0);
    EXPECT_NE (EngineCounters().volume, 0.4) << "the state the engine had when it was bound";
}

TEST_F (PresetManagerTest, SavingAFactoryPresetWritesItsEditedUserCopyAndTheDatabaseFollows)
{
    ASSERT_TRUE (GetFactoryPresetFolder().createDirectory().wasOk());
    const auto factoryFile = GetFactoryPresetFolder().getChildFile ("Manager Tests/Pads/Factory One.velmarpreset");
    PresetInfo info;
    info.collection = "Manager Tests";
    info.category = "Pads";
    info.name = info.displayName = "Factory One";
    info.presetID = "factory-one";
    info.location = factoryFile.getFullPathName();
    // The descriptor is passed by reference and comes back changed: its location now points into
    // the user tree, and later code has to use that path, not the one it asked for.
    ASSERT_TRUE (Presets().SavePreset (info, false, false)) << "written there only through the factory rule";

    // The first save went to the user tree, since the path is a factory one.
    const auto userFile = userFolder.getChildFile ("Manager Tests/Pads/Factory One.velmarpreset");
    EXPECT_EQ (info.location, userFile.getFullPathName());
    EXPECT_FALSE (factoryFile.existsAsFile());

    // With a factory file present, the save marks the user copy as its edited form.
    juce::MemoryOutputStream bytes;
    // Puts a real file at the factory path by writing the bytes directly, because SavePreset()
    // would send them to the user tree.
    Presets().WritePresetFile (bytes, info);
    ASSERT_TRUE (factoryFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (factoryFile.replaceWithData (bytes.getData(), bytes.getDataSize()));
    // Kept to compare with the file after the next save. A second write could leave the file in
    // place and still alter its contents.
    const auto factoryBytes = factoryFile.loadFileAsString();

    // The first save replaced this with the user path. Without setting it back, the second save
    // would not start from a factory location.
    info.location = factoryFile.getFullPathName();
    TestSupport::CapturingLogger log;
    ASSERT_TRUE (Presets().SavePreset (info, true, true));
    EXPECT_EQ (info.location, userFile.getFullPathName());
    EXPECT_TRUE (info.bIsEditedFactoryPreset);
    EXPECT_EQ (factoryFile.loadFileAsString(), factoryBytes) << "a factory file is never written";

    PresetInfo entry;
    // Looked up by id, which is the same for the factory preset and its user copy. The entry now
    // leads to the copy.
    ASSERT_TRUE (PresetDB::GetInstance()->FindPresetByID ("factory-one", entry));
    EXPECT_EQ (entry.location, userFile.getFullPathName());
    EXPECT_EQ (Presets().GetCurrentPreset().presetID, "factory-one");
    EXPECT_GE (Presets().FindIndexByID ("factory-one"), 0) << "the lists show the saved preset";
    EXPECT_EQ (PresetDB::GetInstance()->GetRecentPresets().front().presetID, "factory-one");
    EXPECT_TRUE (log.Contains ("SavePreset() ENTER") && log.Contains ("SavePreset() EXIT"));
    // Two levels up from the file is the "Manager Tests" folder, so the collection made for this
    // test goes and the factory folder itself stays.
    factoryFile.getParentDirectory().getParentDirectory().deleteRecursively();
}

TEST_F (PresetManagerTest, ASaveThatCannotWriteKeepsTheOldFileAndIsReported)
{
    auto saved = SavePresetAt ("Kept", 0.3);
    const auto before = juce::File (saved.location).loadFileAsString();
    // Taken after the successful save, as the value the three failed saves below must leave
    // untouched.
    const auto current = Presets().GetCurrentPreset();

    int broadcasts = 0;
    struct Counter : juce::ActionListener
    {
        explicit Counter (int& n) : count (n) {}
        void actionListenerCallback (const juce::String& m) override { count += m == "saved_preset" ? 1 : 0; }
        int& count;
    } counter (broadcasts);
    // Registered after the first save, so its broadcast is not counted. The three that follow are,
    // one for each refused save.
    KxInternet::GetInstance()->addActionListener (&counter);

    // Outside the user tree with the database to update: refused.
    PresetInfo outside = saved;
    outside.location = TestSupport::GetTestRoot().getChildFile ("Elsewhere.velmarpreset").getFullPathName();
    EXPECT_FALSE (Presets().SavePreset (outside, true, true));
    EXPECT_FALSE (juce::File (outside.location).existsAsFile());

    // A folder where the file should be: nothing written, the current preset unchanged.
    PresetInfo blocked = saved;
    // A directory with the preset's own file name makes the write fail on disk, after the location
    // has passed as part of the user tree.
    blocked.location = userFolder.getChildFile ("Manager Tests/Pads/Folder.velmarpreset").getFullPathName();
    ASSERT_TRUE (juce::File (blocked.location).createDirectory().wasOk());
    EXPECT_FALSE (Presets().SavePreset (blocked, true, true));

    // Has no location at all, so there is nowhere to write. It still counts as a failed save and
    // is broadcast like the others.
    PresetInfo none;
    EXPECT_FALSE (Presets().SavePreset (none, true, true));

    // Action messages are delivered through the message queue, so they have to run while the
    // counter is still registered. Removing it afterwards is needed because the broadcaster
    // outlives this local object.
    TestSupport::PumpMessages (20);
    KxInternet::GetInstance()->removeActionListener (&counter);
    EXPECT_EQ (broadcasts, 3) << "\"saved_preset\" after failed saves too";
    EXPECT_EQ (juce::File (saved.location).loadFileAsString(), before);
    EXPECT_EQ (Presets().GetCurrentPreset(), current);
}

TEST_F (PresetManagerTest, HostilePresetFilesChangeNothingAndAreReported)
{
    auto& mappings = *Core().mappingManager;
    mappings.ClearMappingList();
    auto own = MappingTest::Cc ("volume", 1, 8);
    own.isGlobal = false;
    mappings.AddMapping (own);
    // Mapping, volume, undo step, modified flag and current name are each given a value of their
    // own here, so a refused load that changes one of them shows up at the end.
    TestSupport::SetEngineVolume (*processor, 0.6);
    root->GetUndoManager().beginNewTransaction ("edit");
    root->GetUndoManager().perform (new NoOpStep());
    root->SetDirty (true, false);
    PresetInfo current;
    current.name = "Before";
    Presets().SetCurrentPresetInfo (current);

    // Each bad tree has one thing wrong: this one has the panel state but the wrong root type, and
    // the next has the right root but no "pd".
    juce::ValueTree badRoot ("Preset");
    badRoot.appendChild (juce::ValueTree ("pd"), nullptr);
    juce::ValueTree noPanel ("main", { { "presetName", "No Panel" } });
    noPanel.appendChild (juce::ValueTree ("mappings"), nullptr);

    // A tree that claims two billion properties in a few bytes.
    juce::MemoryOutputStream huge;
    // In the binary form the type name is followed by the number of properties. The count is
    // 2147483647 and no property data follows, so a reader that trusted it would loop or allocate
    // far beyond the data.
    huge.writeString ("main");
    huge.writeCompressedInt (0x7fffffff);

    struct Case { const char* what; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "root other than main", Bytes (badRoot) },
        { "no panel state", Bytes (noPanel) },
        { "huge counts", huge.getMemoryBlock() },
        { "no tree", juce::MemoryBlock ("just text", 9) },
        { "empty", {} },
    };

    const auto file = userFolder.getChildFile ("Manager Tests/Bad/Bad.velmarpreset");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        TestSupport::CapturingLogger log;
        EXPECT_FALSE (Presets().LoadPresetFile (file.getFullPathName(), true)) << c.what;
        EXPECT_TRUE (log.Contains ("Preset file not loaded")) << c.what << "\n" << log.GetLines().joinIntoString ("\n");
        // A refused file must not leave the manager loading, or it would turn down the load that
        // follows, as it does while a real one is pending.
        EXPECT_FALSE (Presets().IsLoading()) << c.what;

        // The same bytes again, through the entry point that takes a stream. The stream does not
        // copy them, which is fine because the case outlives it.
        juce::MemoryInputStream stream (c.bytes, false);
        EXPECT_FALSE (Presets().LoadPresetFromStream (stream, false)) << c.what;
    }

    // A tree without "pd" handed over directly changes nothing either.
    EXPECT_FALSE (Presets().LoadPreset (noPanel, false));

    // Runs what the refused loads may have queued, so that a change arriving late is caught by the
    // checks below.
    TestSupport::PumpMessages (20);
    EXPECT_EQ (mappings.GetMappings().size(), 1u);
    EXPECT_EQ (EngineCounters().volume, 0.6);
    EXPECT_TRUE (root->GetUndoManager().canUndo());
    EXPECT_TRUE (root->IsDirty());
    EXPECT_EQ (Presets().GetCurrentPreset().name, "Before");

    // Values of the wrong type read as their defaults; the rest loads.
    juce::ValueTree wrongTypes ("main", { { "presetType", "instrument" }, { "presetName", 12 }, { "optionalKeywords", 3.5 } });
    wrongTypes.appendChild (juce::ValueTree ("pd"), nullptr);
    wrongTypes.appendChild (juce::ValueTree ("mpe", { { "pitchBendRange", "wide" } }), nullptr);
    wrongTypes.appendChild (juce::ValueTree ("mappings", { { "x", 1 } }, { juce::ValueTree ("junk") }), nullptr);
    EXPECT_TRUE (Presets().LoadPreset (wrongTypes, false));
    EXPECT_EQ (Presets().GetLastType(), 0);
    file.getParentDirectory().deleteRecursively();
}
