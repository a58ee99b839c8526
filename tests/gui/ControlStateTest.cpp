// The "pd" tree of the panel: every stateful control's keys in table order, the engine's blob,
// the default-state snapshot that stands in for controls a preset lacks, and what the engine hears.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "GuiTestControls.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "presets/PresetManager.h"

using namespace GuiTest;

namespace
{
// The text ends in the opening quote, so what follows it in a log line is the control's name:
// "Loading default state for control 'env' missing in preset." names env.
const juce::String missingLine ("Loading default state for control '");

// The order is the tree's own: a ValueTree appends a new property and overwrites an existing one
// in place. A key written twice is therefore listed once, where it was first written.
juce::StringArray PropertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());

    return names;
}

// strlen leaves out the terminating zero, so "initial" gives 7 bytes, the 7 of "SetState 7" in the
// engine's journal. A zero inside the text would cut the block short there.
juce::MemoryBlock Bytes (const char* text)
{
    return { text, std::strlen (text) };
}

/** A panel with an engine of the test's own and, by id: knob "cutoff" (10), a control without
    state (15), knob "gain" (20), curve "env" (30) and a second knob "gain" (40). */
class ControlState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BindInProcess (core, &engine);

        cutoff = &Add (std::make_unique<StateKnob> (&core, "cutoff", 0.5), 10);
        Add (std::make_unique<TestControl> (&core), 15).SetName ("plain");
        gain = &Add (std::make_unique<StateKnob> (&core, "gain", 0.25), 20);
        env = &Add (std::make_unique<StateCurve> (&core, "env"), 30);
        // It has the name of control 20 but another id and start value, so a saved 0.25 or 0.75
        // tells which of the two wrote the key.
        secondGain = &Add (std::make_unique<StateKnob> (&core, "gain", 0.75), 40);

        // Four different values, so swapped points would show. All are exact in binary, which lets
        // the tests compare them with EXPECT_EQ after a trip through the tree's doubles.
        env->points[0] = 0.125f;
        env->points[1] = 0.25f;
        env->points[2] = 0.625f;
        env->points[3] = 0.875f;
        engine.state = Bytes ("initial");
    }

    // Members are destroyed in reverse order, the engine before the core. Unbinding here keeps the
    // core from holding a pointer to an engine that is gone.
    void TearDown() override { BindInProcess (core, nullptr); }

    // Sets the id, registers the control with the panel and moves it into controls, which owns it.
    // The returned reference has the concrete type and is good until that element is removed.
    template <class Control>
    Control& Add (std::unique_ptr<Control> control, int id)
    {
        // Taken before the move below, which leaves the unique_ptr empty.
        auto& added = *control;
        // The id comes before the registration, because the panel's table is sorted by id.
        control->SetControlId (id, true);
        Panel().RegisterControl (control.get());
        controls.push_back (std::move (control));
        return added;
    }

    KxContainer& Panel() { return *core.guiManager->GetContainer(); }

    /** Every knob and the curve away from the values they started with. */
    void MoveEverything()
    {
        // 0.0 is no knob's start value (0.5, 0.25, 0.75) and 0.5 is no start value of a curve
        // point, so a start value seen after a load was put there by that load.
        for (auto* knob : { cutoff, gain, secondGain })
            knob->widgetValue = 0.0;

        for (auto& point : env->points)
            point = 0.5f;
    }

    // Declared first and so destroyed last: the controls below are built with a pointer to this
    // core.
    KxCore core { nullptr };
    FakeEngine engine;
    // Owns the controls; the raw pointers below point into it.
    std::vector<std::unique_ptr<TestControl>> controls;
    StateKnob* cutoff = nullptr;
    StateKnob* gain = nullptr;
    StateKnob* secondGain = nullptr;
    StateCurve* env = nullptr;
};
}

TEST_F (ControlState, SaveWritesStatefulControlsInTableOrderThenTheEngineBlob)
{
    juce::ValueTree pd ("pd");
    Panel().SaveState (pd);

    // Ids 10, 20, 30 and 40 write in that order. The second "gain" overwrites the key of the first
    // and adds no name at the end, and "plain" (15) leaves no key at all.
    EXPECT_EQ (PropertyNames (pd), juce::StringArray ({ "cutoff", "gain", "env.ctrl1.x", "env.ctrl1.y", "env.ctrl2.x",
                                                        "env.ctrl2.y", "ModuleStateData" }));
    EXPECT_EQ ((double) pd["gain"], 0.75) << "the later of two controls named alike wins";
    EXPECT_EQ ((double) pd["env.ctrl2.x"], 0.625);
    // An ASSERT, since the next line dereferences the pointer; it is null when the property is
    // missing or not binary.
    ASSERT_NE (pd["ModuleStateData"].getBinaryData(), nullptr);
    EXPECT_EQ (*pd["ModuleStateData"].getBinaryData(), Bytes ("initial"));

    // An engine without state keeps the blob the tree had, and writes none into a fresh tree.
    engine.state.reset();
    Panel().SaveState (pd);
    EXPECT_EQ (*pd["ModuleStateData"].getBinaryData(), Bytes ("initial"));

    juce::ValueTree fresh ("pd");
    Panel().SaveState (fresh);
    EXPECT_FALSE (fresh.hasProperty ("ModuleStateData"));
}

TEST_F (ControlState, ARoundTripGivesEveryControlAndTheEngineTheirState)
{
    juce::ValueTree pd ("pd");
    Panel().SaveState (pd);
    MoveEverything();
    // Saving asks the engine for its state and leaves entries of its own; they must go, as the
    // journal is compared whole below.
    engine.journal.clear();
    TestSupport::CapturingLogger log;

    Panel().LoadState (pd);

    EXPECT_EQ (cutoff->widgetValue, 0.5);
    EXPECT_EQ (gain->widgetValue, 0.75) << "both controls named alike get the saved value";
    EXPECT_EQ (secondGain->widgetValue, 0.75);
    EXPECT_EQ (env->points[1], 0.25f);
    EXPECT_EQ (env->points[3], 0.875f);
    // Comparing the whole list also catches an extra call or one out of order. The journal gives
    // just the size of the blob, so its bytes are checked on the next line.
    EXPECT_EQ (engine.journal, juce::StringArray ({ "23 b=0", "SetState 7", "24" }));
    EXPECT_EQ (engine.lastSetState, Bytes ("initial"));
    EXPECT_EQ (log.Count (missingLine), 0);
}

TEST_F (ControlState, ControlsATreeLacksTakeTheDefaultStateWithALogLine)
{
    // Taken while the controls still have their start values. MoveEverything then takes them away
    // from these before each load.
    Panel().SnapshotDefaultState();

    struct Case
    {
        const char* what;
        // A std::function lets generic lambdas stand in the table: their auto& becomes
        // juce::ValueTree&.
        std::function<void (juce::ValueTree&)> fill;
        juce::StringArray missing;         // controls logged, in table order
        juce::StringArray engineHears;
    };

    // "gain" is listed twice where its key is missing, once for each control of that name. The
    // engine gets a blob of 0 bytes but not one that is text, and the snapshot's own blob never
    // fills in: the last two cases have no SetState entry.
    const Case cases[] =
    {
        { "only the engine's blob",
          [] (auto& pd) { pd.setProperty ("ModuleStateData", Bytes ("preset"), nullptr); },
          { "cutoff", "gain", "env", "gain" }, { "23 b=0", "SetState 6", "24" } },
        { "a blob of 0 bytes",
          [] (auto& pd) { pd.setProperty ("ModuleStateData", juce::MemoryBlock(), nullptr); },
          { "cutoff", "gain", "env", "gain" }, { "23 b=0", "SetState 0", "24" } },
        { "a blob that is text, and one key of the curve",
          [] (auto& pd) { pd.setProperty ("ModuleStateData", "not binary", nullptr); pd.setProperty ("env.ctrl2.y", 0.5, nullptr); },
          { "cutoff", "gain", "gain" }, { "23 b=0", "24" } },
        { "every control, no blob",
          [] (auto& pd) { for (auto* key : { "cutoff", "gain", "env.ctrl1.x" }) pd.setProperty (key, 0.5, nullptr); },
          {}, { "23 b=0", "24" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The load of the case before left its values in the controls, so they are moved away
        // again.
        MoveEverything();
        engine.journal.clear();
        TestSupport::CapturingLogger log;
        juce::ValueTree pd ("pd");
        c.fill (pd);

        Panel().LoadState (pd);

        juce::StringArray logged;

        // Cuts out what lies between the first two quotes of a line, so the names can be compared
        // with the missing list, order and repeats included.
        for (const auto& line : log.GetLines())
            if (line.contains (missingLine))
                logged.add (line.fromFirstOccurrenceOf ("'", false, false).upToFirstOccurrenceOf ("'", false, false));

        EXPECT_EQ (logged, c.missing);
        EXPECT_EQ (engine.journal, c.engineHears);

        if (c.missing.contains ("cutoff"))
            EXPECT_EQ (cutoff->widgetValue, 0.5) << "the default";

        // points[2] is saved as "env.ctrl2.x", which no case sets: 0.625 can come from the
        // snapshot alone, and 0.5 is what MoveEverything left.
        if (c.missing.contains ("env"))
            EXPECT_EQ (env->points[2], 0.625f) << "the default's four keys";
        else
            EXPECT_EQ (env->points[2], 0.5f) << "the curve is left alone when the tree has one of its keys";
    }

    // The loop looked at the start of the line and the name; this checks the full wording, with a
    // tree that has no properties at all.
    TestSupport::CapturingLogger log;
    Panel().LoadState (juce::ValueTree ("pd"));
    EXPECT_TRUE (log.Contains ("Loading default state for control 'env' missing in preset."));
}

TEST_F (ControlState, TheSnapshotHoldsEveryControlAndTheBlobAndLoadingItNeverLogs)
{
    Panel().SnapshotDefaultState();

    // The snapshot first saves and then loads what it saved, which is why a GetState comes before
    // the same three entries as in a round trip.
    EXPECT_EQ (engine.journal, juce::StringArray ({ "GetState", "23 b=0", "SetState 7", "24" }))
        << "the engine hears its own initial state once";
    // The checks at the end of the test read the second snapshot through this same reference.
    const auto& defaults = Panel().GetDefaultState();
    EXPECT_EQ (defaults.getType().toString(), "default");
    // "cutoff", one "gain", four keys of the curve and the blob make 7.
    EXPECT_EQ (PropertyNames (defaults).size(), 7);

    // A control the snapshot lacks is not reported when the snapshot itself is loaded.
    auto& late = Add (std::make_unique<StateKnob> (&core, "late", 0.3), 50);
    MoveEverything();
    TestSupport::CapturingLogger log;

    Panel().ReloadDefaultState();

    EXPECT_EQ (log.Count (missingLine), 0);
    EXPECT_EQ (cutoff->widgetValue, 0.5);
    // MoveEverything does not touch this knob, so 0.3 means that the load left it alone.
    EXPECT_EQ (late.widgetValue, 0.3);

    // Each snapshot replaces the last one whole.
    engine.state.reset();
    // Deletes the knob "late", the last one added, which also takes it out of the panel's table.
    // The reference late must not be used from here on.
    controls.pop_back();
    Panel().SnapshotDefaultState();
    // Saving into a tree that already has a blob keeps it when the engine has no state, so its
    // absence shows that the snapshot did not write over the old tree.
    EXPECT_FALSE (defaults.hasProperty ("ModuleStateData"));
    EXPECT_FALSE (defaults.hasProperty ("late"));
}

TEST_F (ControlState, WithoutEngineControlsAreStillSavedAndLoaded)
{
    BindInProcess (core, nullptr);
    juce::ValueTree pd ("pd");
    Panel().SaveState (pd);
    MoveEverything();

    Panel().LoadState (pd);

    // The 7 properties of a save with an engine, less the blob.
    EXPECT_EQ (PropertyNames (pd).size(), 6);
    EXPECT_EQ (cutoff->widgetValue, 0.5);
    EXPECT_EQ (env->points[0], 0.125f);
    EXPECT_TRUE (engine.journal.isEmpty());
}

TEST_F (ControlState, TheEngineIsToldWhenASavedStateOrTheLastPresetIsRestored)
{
    auto* presets = core.guiManager->GetPresetManager();
    ASSERT_NE (presets, nullptr);

    // Either flag alone is enough to turn the first journal entry from b=0 into b=1.
    struct Case { const char* what; bool restoringPluginState, loadingLastPreset; const char* begin; };
    const Case cases[] =
    {
        { "a preset", false, false, "23 b=0" },
        { "the plug-in state", true, false, "23 b=1" },
        { "the last used preset", false, true, "23 b=1" },
    };

    for (const auto& c : cases)
    {
        engine.journal.clear();
        // Both flags are written on each pass, so none stays set from the case before.
        presets->bRestoringPluginState = c.restoringPluginState;
        presets->SetLoadingLastPreset (c.loadingLastPreset);

        juce::ValueTree preset ("preset");
        preset.appendChild (juce::ValueTree ("pd"), nullptr);
        EXPECT_TRUE (presets->LoadPreset (preset, false));

        // On an empty StringArray the index gives an empty string, so a load the engine never
        // heard of fails here without a crash.
        EXPECT_EQ (engine.journal[0], c.begin) << c.what;
    }

    presets->bRestoringPluginState = false;
    presets->SetLoadingLastPreset (false);
}

namespace
{
/** An engine with a value text of its own for each control record. */
class TextEngine : public FakeEngine
{
public:
    // The pointer leads into the map's string and holds until that entry is changed or removed. A
    // record without an entry gives null.
    const char* GetValueText (KxModuleControl* control) override
    {
        const auto found = texts.find (control);
        return found != texts.end() ? found->second.c_str() : nullptr;
    }

    std::map<KxModuleControl*, std::string> texts;
};
}

TEST (DefaultValueTexts, ControlsWithADefaultValueTakeTheEnginesTextOnceBound)
{
    struct Case { const char* engineText; bool hasDefault, hasRecord; const char* expected; };
    // In the second case the byte e9 begins a UTF-8 sequence that never continues; read as a
    // single character it is U+00E9, which is c3 a9 in UTF-8.
    const Case cases[] = {
        { "12.5 kHz", true, true, "12.5 kHz" },
        { "caf\xe9", true, true, "caf\xc3\xa9" },   // not UTF-8: one character per byte
        { "-6 dB", false, true, "old" },              // no default value
        { "-6 dB", true, false, "old" },              // no engine record
    };

    KxCore core { nullptr };
    TextEngine engine;
    // Declared before the controls and so destroyed after them, since the controls keep raw
    // pointers to these records.
    std::vector<std::unique_ptr<FakeModuleControl>> records;
    std::vector<std::unique_ptr<TestControl>> controls;

    for (const auto& c : cases)
    {
        records.push_back (std::make_unique<FakeModuleControl>());
        controls.push_back (std::make_unique<TestControl> (&core));
        auto& control = *controls.back();
        control.bHasDefaultValue = c.hasDefault;
        control.defaultValueText = "old";
        control.moduleControl = c.hasRecord ? records.back().get() : nullptr;
        // The engine has a text even for the record that is not linked to its control, so "old" in
        // the last case is due to the missing link.
        engine.texts[records.back().get()] = c.engineText;
        core.guiManager->GetContainer()->RegisterControl (&control);
    }

    // Nothing to ask without an engine.
    BindInProcess (core, nullptr);
    core.guiManager->GetContainer()->RefreshValueTexts();
    EXPECT_EQ (controls[0]->defaultValueText, "old");

    BindInProcess (core, &engine);
    core.guiManager->GetContainer()->RefreshValueTexts();
    // The engine is destroyed before the core at the end of the test, so it is unbound first.
    BindInProcess (core, nullptr);

    // The expected bytes are wrapped as UTF-8, because juce::String takes a plain char pointer to
    // be ASCII.
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (controls[i]->defaultValueText, juce::CharPointer_UTF8 (cases[i].expected)) << cases[i].engineText;
}
