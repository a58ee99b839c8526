// The "mpe" tree of presets and plug-in states: written by one instance and read by another,
// hostile trees, the preset loader's clearing, and the MPE table's sort order that presets keep.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "KxHost.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "gui/EditorFixture.h"
#include "gui/GuiManager.h"
#include "gui/GuiTestControls.h"
#include "gui/KxContainer.h"
#include "midi/MPEAssignmentManager.h"
#include "presets/PresetManager.h"

namespace MPEPresetTreeTests
{
using namespace GuiTest;

namespace
{
// An engine record whose channel pointer leads into its own array, so a test can read what the
// manager wrote for channel n as values[n]. The pointer refers to this very object, so a copy
// would still point at the first one's array.
struct MpeRecord : public FakeModuleControl
{
    MpeRecord() { mpeChannelValues = values; }

    double values[16] {};
};

/** One instance without a processor: an engine that notes its opcodes, and named controls. */
struct Instance
{
    Instance()
    {
        core.CreateHost (9);
        BindInProcess (core, &engine);
    }

    // The engine is declared after the core and so is destroyed before it; unbinding here keeps
    // the core from holding a pointer to a dead engine. The controls then go while the core and
    // the records they point to are still alive.
    ~Instance()
    {
        BindInProcess (core, nullptr);
        controls.clear();
    }

    // Makes a control with its record and puts it into the core's container. Both are held through
    // unique_ptr, so the returned reference stays valid when later calls make the vectors grow. An
    // empty display name falls back to the name.
    TestControl& Add (const juce::String& name, const juce::String& displayName = {})
    {
        records.push_back (std::make_unique<MpeRecord>());
        controls.push_back (std::make_unique<TestControl> (&core));
        auto& control = *controls.back();
        // The record and the names are in place before the control is registered, so the container
        // never sees a half-made control.
        control.moduleControl = records.back().get();
        control.SetName (name);
        control.SetDisplayName (displayName.isNotEmpty() ? displayName : name);
        core.guiManager->GetContainer()->RegisterControl (&control);
        return control;
    }

    // The cast is unchecked. It holds for controls made by Add, which gives them an MpeRecord; any
    // other control must not be passed here.
    MpeRecord& RecordOf (const TestControl& control)
    {
        return *static_cast<MpeRecord*> (control.moduleControl);
    }

    MPEAssignmentManager& Mpe() { return *core.mpeManager; }

    /** The list as (name, paramType, polarity, relativeMode, min, max, amount, curve). */
    using Row = std::tuple<juce::String, int, int, int, double, double, double, float>;

    // Walks the list until GetAssignmentAt returns false, which it does past the last entry. The
    // control id is left out of the row because two instances number their controls differently,
    // so lists can be compared across instances. Numbers compare exactly, without tolerance.
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        MPEAssignment a;

        for (int i = 0; Mpe().GetAssignmentAt (i, a); ++i)
            rows.emplace_back (a.mpeControlName, a.paramType, a.polarity, a.relativeMode, a.min, a.max, a.amount, a.curve);

        return rows;
    }

    KxCore core { nullptr };
    FakeEngine engine;
    std::vector<std::unique_ptr<MpeRecord>> records;
    std::vector<std::unique_ptr<TestControl>> controls;
};

// Fills the values of an assignment but neither name nor id: SetAssignment takes those from the
// control it is given. A relativeMode of 1 is the absolute mode and 0 the relative one; a
// paramType of 0, 1 or 2 stands for X, Y or Z.
MPEAssignment Record (int paramType, int polarity, int relativeMode, double min, double max, double amount, float curve)
{
    MPEAssignment a;
    a.paramType = paramType;
    a.polarity = polarity;
    a.relativeMode = relativeMode;
    a.min = min;
    a.max = max;
    a.amount = amount;
    a.curve = curve;
    return a;
}

/** The tree as a preset file carries it: its binary form, read back. */
juce::ValueTree ThroughBytes (const juce::ValueTree& tree)
{
    // Going through bytes gives a tree that shares no nodes with the source and holds just what
    // the binary form can carry. Handing over the tree itself would not show a property that gets
    // lost or changes its type on the way.
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return juce::ValueTree::readFromData (out.getData(), out.getDataSize());
}

// Lists the names in the order the properties were set. StringArray compares element by element,
// so a test using this pins the order as well as the names.
juce::StringArray PropertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());

    return names;
}
}

TEST (MpePresetTree, OneInstanceWritesWhatAnotherReadsBack)
{
    Instance first;
    auto& cutoff = first.Add ("Cutoff");
    auto& drive = first.Add ("Drive");
    auto& pan = first.Add ("Pan");
    // The controls are assigned in another order than they were added in, and the second instance
    // adds them in a third order. The equal rows below therefore show that the order comes from
    // the tree and not from the container.
    first.Mpe().SetAssignment (drive, Record (1, 0, 1, 0.2, 0.7, 1.0, 0.3f), false);
    first.Mpe().SetAssignment (cutoff, Record (0, 1, 0, 0.0, 1.0, -0.45, -0.6f), false);
    first.Mpe().SetAssignment (pan, Record (2, 0, 0, 0.0, 1.0, 0.5, 0.0f), false);
    first.Mpe().SetPitchBendRange (24, false, false);
    first.Mpe().SetUsesPitchBend (false, false, false);

    juce::ValueTree mpe ("mpe");
    first.Mpe().Save (mpe);

    EXPECT_EQ (PropertyNames (mpe), juce::StringArray ({ "pitchBendRange", "usesPitchBend" }));
    const auto controls = mpe.getChildWithName ("controls");
    ASSERT_EQ (controls.getNumChildren(), 3);
    // Children are typed by their position, so the third one is "c2".
    EXPECT_EQ (controls.getChild (2).getType().toString(), "c2");
    EXPECT_EQ (PropertyNames (controls.getChild (0)),
               juce::StringArray ({ "mpeControlName", "paramType", "polarity", "relativeMode", "min", "max", "amount", "curve" }));

    // The second instance's controls bear the same names under ids of their own.
    Instance second;
    second.Add ("Other");
    auto& pan2 = second.Add ("Pan");
    auto& drive2 = second.Add ("Drive");
    auto& cutoff2 = second.Add ("Cutoff");
    second.Mpe().Load (ThroughBytes (mpe));

    EXPECT_EQ (second.Rows(), first.Rows()) << "the same list in the same order, the curve through float and double";
    EXPECT_EQ (second.Mpe().GetPitchBendRange(), 24);
    EXPECT_FALSE (second.Mpe().UsesPitchBend());
    // Opcode 45 carries 0 although the stored range is 24: with pitch bend off the effective range
    // is 0, while the getter still returns the number that was set.
    EXPECT_EQ (second.engine.journal.joinIntoString (","), "45 v=0,46") << "the effective range, then the assignments";

    MPEAssignment a;
    ASSERT_TRUE (second.Mpe().GetAssignmentForControl (drive2, a));
    EXPECT_EQ (a.mpeControlID, drive2.GetControlId());
    EXPECT_TRUE (second.RecordOf (drive2).mpeAssigned);
    // Drive was saved with relativeMode 1, which reaches the record as mpeAbsolute being true.
    EXPECT_TRUE (second.RecordOf (drive2).mpeAbsolute);
    EXPECT_EQ (second.RecordOf (drive2).mpeMin, 0.2);
    EXPECT_EQ (second.RecordOf (cutoff2).mpeAmount, -0.45);
    EXPECT_TRUE (second.RecordOf (pan2).mpeAssigned);

    // The loaded assignments drive the second instance's controls.
    second.Mpe().SetMPEValue (1, 3, 0.5, 0.5, false);
    EXPECT_DOUBLE_EQ (second.RecordOf (drive2).values[3], std::pow (0.5, 1.0 / ((double) 0.3f + 1.0)));
}

TEST (MpePresetTree, APresetCarriesTheTreeAndOneWithoutItClearsTheState)
{
    Instance instance;
    auto& cutoff = instance.Add ("Cutoff");
    instance.Mpe().SetAssignment (cutoff, Record (2, 0, 0, 0.0, 1.0, 0.25, 0.0f), false);
    instance.Mpe().SetPitchBendRange (12, false, false);
    auto& presets = *instance.core.guiManager->GetPresetManager();

    juce::ValueTree preset ("main");
    presets.WritePresetToValueTree (preset, {}, false, false);
    const auto mpe = preset.getChildWithName ("mpe");
    EXPECT_EQ ((int) mpe["pitchBendRange"], 12);
    EXPECT_EQ (mpe.getChildWithName ("controls").getNumChildren(), 1);

    // A preset without "mpe": no assignments, 48 semitones, pitch bend on.
    juce::ValueTree bare ("main");
    // A copy is needed because a ValueTree node has one parent: appending the original would take
    // "pd" out of the preset, which is loaded again further down. The "pd" child is also what
    // makes the bare tree count as a preset, as the empty "main" below is refused.
    bare.appendChild (preset.getChildWithName ("pd").createCopy(), nullptr);
    ASSERT_TRUE (presets.LoadPreset (bare, false));
    EXPECT_EQ (instance.Mpe().GetAssignmentCount(), 0);
    EXPECT_EQ (instance.Mpe().GetPitchBendRange(), 48);
    EXPECT_TRUE (instance.Mpe().UsesPitchBend());
    // The flag in the engine's record has to fall together with the list entry, otherwise the
    // control would still count as assigned.
    EXPECT_FALSE (instance.RecordOf (cutoff).mpeAssigned);

    // The written preset brings it back.
    ASSERT_TRUE (presets.LoadPreset (preset, false));
    EXPECT_EQ (instance.Mpe().GetAssignmentCount(), 1);
    EXPECT_EQ (instance.Mpe().GetPitchBendRange(), 12);
    EXPECT_TRUE (instance.RecordOf (cutoff).mpeAssigned);

    // A tree that is no preset changes nothing.
    EXPECT_FALSE (presets.LoadPreset (juce::ValueTree ("main"), false));
    EXPECT_EQ (instance.Mpe().GetAssignmentCount(), 1);

    // A new preset starts without assignments.
    presets.NewPreset();
    EXPECT_EQ (instance.Mpe().GetAssignmentCount(), 0);
    EXPECT_EQ (instance.Mpe().GetPitchBendRange(), 48);
}

TEST (MpePresetTree, HostileAndOddTreesLoadWhatTheyCanAndNothingElse)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    using Props = juce::NamedValueSet;
    // One tree to build and the state expected after loading it: top holds the properties of "mpe"
    // itself, children those of the entries below "controls", and the last three fields are the
    // expected result.
    struct Case
    {
        const char* what;
        Props top;
        std::vector<Props> children;   // none at all: no "controls" child
        int range;
        bool usesPitchBend;
        std::vector<Instance::Row> rows;
    };

    const auto child = [] (std::initializer_list<juce::NamedValueSet::NamedValue> values) { return Props (values); };
    // Valid top-level values for the cases that are about the entries, so that a wrong range
    // cannot be what fails them.
    const Props pitch { { "pitchBendRange", 24 }, { "usesPitchBend", true } };

    // NaN and a missing range both read as 0 and are then clamped up to 2, while 1e300 is clamped
    // down to 96. In the last case min 5 becomes 1, amount -7 becomes -1 and curve 4 becomes 1,
    // but an infinite max becomes 0, as does a paramType of 1e300. Numbers given as text are read
    // too: "1" gives polarity 1 and "0.75" gives max 0.75.
    const std::vector<Case> cases {
        { "a range beyond 96 is clamped", { { "pitchBendRange", 200 }, { "usesPitchBend", true } }, {}, 96, true, {} },
        { "a range below 2 is clamped", { { "pitchBendRange", -5 }, { "usesPitchBend", 1 } }, {}, 2, true, {} },
        { "a range that is no number", { { "pitchBendRange", nan }, { "usesPitchBend", "nonsense" } }, {}, 2, false, {} },
        { "a huge range", { { "pitchBendRange", 1.0e300 }, { "usesPitchBend", true } }, {}, 96, true, {} },
        { "nothing set: off", {}, {}, 2, false, {} },
        { "a control that is gone is dropped, the others load", pitch,
          { child ({ { "mpeControlName", "Gone" }, { "paramType", 1 } }),
            child ({ { "mpeControlName", "Drive" }, { "paramType", 2 }, { "max", 0.5 }, { "amount", 0.25 } }) },
          24, true, { { "Drive", 2, 0, 0, 0.0, 0.5, 0.25, 0.0f } } },
        { "missing numbers read as 0, even max and amount", pitch,
          { child ({ { "mpeControlName", "Drive" } }) }, 24, true, { { "Drive", 0, 0, 0, 0.0, 0.0, 0.0, 0.0f } } },
        { "an empty name with id 0 is dropped", pitch,
          { child ({ { "mpeControlName", "" }, { "mpeControlID", 0 }, { "paramType", 1 } }) }, 24, true, {} },
        { "an empty name with an id nobody has is dropped", pitch,
          { child ({ { "mpeControlID", std::numeric_limits<int>::max() } }) }, 24, true, {} },
        { "two children of one control give two entries, whatever their names", pitch,
          { child ({ { "mpeControlName", "Drive" }, { "paramType", 1 } }),
            juce::NamedValueSet ({ { "mpeControlName", "Drive" }, { "paramType", 2 } }) },
          24, true, { { "Drive", 1, 0, 0, 0.0, 0.0, 0.0, 0.0f }, { "Drive", 2, 0, 0, 0.0, 0.0, 0.0, 0.0f } } },
        { "numbers outside their ranges come inside, non-finite ones are 0", pitch,
          { child ({ { "mpeControlName", "Drive" }, { "paramType", 1.0e300 }, { "polarity", "1" }, { "relativeMode", nan },
                     { "min", 5.0 }, { "max", inf }, { "amount", -7.0 }, { "curve", nan } }),
            child ({ { "mpeControlName", "Drive" }, { "min", -1.0 }, { "max", "0.75" }, { "amount", 0.5 }, { "curve", 4.0 } }) },
          24, true, { { "Drive", 0, 1, 0, 1.0, 0.0, -1.0, 0.0f }, { "Drive", 0, 0, 0, 0.0, 0.75, 0.5, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance instance;
        auto& drive = instance.Add ("Drive");
        // No case expects 30, so a Load that left the old range in place would fail in every one
        // of them.
        instance.Mpe().SetPitchBendRange (30, false, false);

        juce::ValueTree mpe ("mpe");

        for (const auto& p : c.top)
            mpe.setProperty (p.name, p.value, nullptr);

        if (! c.children.empty())
        {
            juce::ValueTree controls ("controls");

            for (size_t i = 0; i < c.children.size(); ++i)
            {
                // The second entry gets a type that does not follow the "c0", "c1" pattern. It
                // must load all the same, so entries are found by their position among the
                // children and not by their type.
                juce::ValueTree entry (i == 1 ? "whatever" : "c" + juce::String ((int) i));

                for (const auto& p : c.children[i])
                    entry.setProperty (p.name, p.value, nullptr);

                controls.appendChild (entry, nullptr);
            }

            mpe.appendChild (controls, nullptr);
        }

        // Drops whatever the setup above has noted, so that the opcode looked for below can only
        // come from Load.
        instance.engine.journal.clear();
        instance.Mpe().Load (ThroughBytes (mpe));

        EXPECT_EQ (instance.Rows(), c.rows);
        EXPECT_EQ (instance.Mpe().GetPitchBendRange(), c.range);
        EXPECT_EQ (instance.Mpe().UsesPitchBend(), c.usesPitchBend);
        // contains compares whole entries, so "45 v=9" would not pass for "45 v=96". A case with
        // pitch bend off expects 0 here even though its stored range is 2.
        EXPECT_TRUE (instance.engine.journal.contains ("45 v=" + juce::String (c.usesPitchBend ? c.range : 0)));
        // Drive is the one control of this instance, so its flag must be set exactly when the case
        // leaves a row.
        EXPECT_EQ (instance.RecordOf (drive).mpeAssigned, ! c.rows.empty());
        // An infinite max in the tree must not get as far as the engine's record.
        EXPECT_TRUE (std::isfinite (instance.RecordOf (drive).mpeMax));
    }
}

TEST (MpePresetTree, AnIdNamesTheControlWhenTheNameIsEmpty)
{
    // "First" is there so that a lookup that simply took the first control would give the wrong
    // row.
    Instance instance;
    instance.Add ("First");
    auto& second = instance.Add ("Second");

    juce::ValueTree mpe ("mpe", { { "pitchBendRange", 48 }, { "usesPitchBend", true } });
    juce::ValueTree controls ("controls");
    // The entry has no name, so the id decides. Ids belong to one instance, which is why this tree
    // is built from the control's own id. Max and amount are absent and come out as 0 in the row
    // below.
    controls.appendChild (juce::ValueTree ("c0", { { "mpeControlID", second.GetControlId() }, { "paramType", 2 } }), nullptr);
    mpe.appendChild (controls, nullptr);
    instance.Mpe().Load (mpe);

    EXPECT_EQ (instance.Rows(), (std::vector<Instance::Row> { { "Second", 2, 0, 0, 0.0, 0.0, 0.0, 0.0f } }));
}

TEST (MpePresetTree, OnlyTheFirstAssignmentsOfAHugeTreeAreRead)
{
    Instance instance;
    instance.Add ("Drive");
    juce::ValueTree mpe ("mpe");
    juce::ValueTree controls ("controls");

    // Five entries more than the limit, all for one control. Entries for the same control are not
    // merged, so the count afterwards equals the limit exactly.
    for (int i = 0; i < MPEAssignmentManager::maxAssignmentsRead + 5; ++i)
        controls.appendChild (juce::ValueTree ("c", { { "mpeControlName", "Drive" } }), nullptr);

    mpe.appendChild (controls, nullptr);
    // Created before Load, so that it is listening when the message about the cut is written.
    TestSupport::CapturingLogger log;
    instance.Mpe().Load (mpe);

    EXPECT_EQ (instance.Mpe().GetAssignmentCount(), MPEAssignmentManager::maxAssignmentsRead);
    EXPECT_TRUE (log.Contains ("only the first"));
}

TEST (MpePresetTree, SortingByAColumnIsStableAndFixesTheSavedOrder)
{
    Instance instance;
    // The display names mix upper and lower case, so a plain character comparison would put
    // "Bravo" and "Delta" before "alpha". The one-letter names keep the expected orders short.
    auto& alpha = instance.Add ("a", "alpha");
    auto& bravo = instance.Add ("b", "Bravo");
    auto& charlie = instance.Add ("c", "charlie");
    auto& delta = instance.Add ("d", "Delta");
    instance.Mpe().SetAssignment (alpha, Record (0, 1, 0, 0.0, 1.0, 0.5, 0.2f), false);
    instance.Mpe().SetAssignment (bravo, Record (2, 0, 1, 0.3, 1.0, 1.0, -0.4f), false);
    instance.Mpe().SetAssignment (charlie, Record (1, 0, 0, 0.0, 1.0, 0.9, 0.2f), false);
    instance.Mpe().SetAssignment (delta, Record (2, 1, 1, 0.6, 1.0, 1.0, 0.0f), false);

    const auto order = [&instance]
    {
        juce::String names;
        MPEAssignment a;

        for (int i = 0; instance.Mpe().GetAssignmentAt (i, a); ++i)
            names << a.mpeControlName;

        return names;
    };

    struct Case { int column; bool forwards; const char* order; };
    // Each case sorts the order the case before it left, so moving or adding one changes what the
    // later ones expect. Backwards is not the mirrored list, since ties keep their order: a and c
    // share the curve 0.2, and column 6 gives "bdac" forwards but "acdb" backwards, with a before
    // c both times.
    const Case cases[] = {
        { 1, true, "dcba" },      // display names ignoring case, Z before A
        { 1, false, "abcd" },
        { 2, true, "bdca" },      // Z before X; the two Z rows keep their order
        { 2, false, "acbd" },
        { 3, true, "acbd" },      // relative first
        { 3, false, "bdac" },
        { 4, true, "cabd" },      // then unipolar before bipolar
        { 4, false, "dbac" },
        { 5, true, "cadb" },      // relative: larger amount first; absolute: larger min first
        { 5, false, "bdac" },
        { 6, true, "bdac" },      // smaller curve first; equal curves keep their order
        { 6, false, "acdb" },
        { 9, true, "acdb" },      // no such column: unchanged
    };

    for (const auto& c : cases)
    {
        instance.Mpe().SortAssignments (c.column, c.forwards);
        EXPECT_EQ (order(), c.order) << c.column << " " << c.forwards;
        // The same call again must change nothing: the direction comes from the argument and is
        // not flipped by repeating a column.
        instance.Mpe().SortAssignments (c.column, c.forwards);
        EXPECT_EQ (order(), c.order) << "sorted twice: " << c.column << " " << c.forwards;
    }

    juce::ValueTree mpe ("mpe");
    // The last case left "acdb", so the tree has to begin with a and end with b.
    instance.Mpe().Save (mpe);
    EXPECT_EQ (mpe.getChildWithName ("controls").getChild (0)["mpeControlName"].toString(), "a");
    EXPECT_EQ (mpe.getChildWithName ("controls").getChild (3)["mpeControlName"].toString(), "b");
}

//==============================================================================
TEST_F (EditorTest, MpeAssignmentsTravelWithThePluginState)
{
    auto& mpe = *processor->GetCore()->mpeManager;
    auto* attack = root->GetContainer()->FindControlByName ("attack").get();
    ASSERT_NE (attack, nullptr);
    // These numbers are exact in binary, so the checks further down can compare them without a
    // tolerance after the trip through the state.
    mpe.SetAssignment (*attack, Record (1, 1, 1, 0.25, 0.75, 1.0, 0.5f), true);
    mpe.SetPitchBendRange (36, true, true);

    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);

    auto second = TestSupport::CreateProcessor();
    // The module must be there before the state is set, because the checks below read the engine
    // record behind the control.
    ASSERT_NE (second->GetCore()->module, nullptr);
    second->setStateInformation (bytes.getData(), (int) bytes.getSize());
    // Lets messages posted while the state was being set run before anything is looked up.
    TestSupport::PumpMessages (50);

    auto& secondMpe = *second->GetCore()->mpeManager;
    // Looked up after the load, so the pointer belongs to the container as the restored state left
    // it.
    auto* secondAttack = second->GetCore()->guiManager->GetContainer()->FindControlByName ("attack").get();
    ASSERT_NE (secondAttack, nullptr);

    MPEAssignment a;
    ASSERT_TRUE (secondMpe.GetAssignmentForControl (*secondAttack, a));
    EXPECT_EQ (std::tuple (a.paramType, a.polarity, a.relativeMode, a.min, a.max, a.curve), std::tuple (1, 1, 1, 0.25, 0.75, 0.5f));
    EXPECT_EQ (secondMpe.GetPitchBendRange(), 36);
    // The list alone would not show that the engine side was told, so the record behind the
    // control is checked too.
    ASSERT_NE (secondAttack->moduleControl, nullptr);
    EXPECT_TRUE (secondAttack->moduleControl->mpeAssigned);
    EXPECT_EQ (secondAttack->moduleControl->mpeMin, 0.25);
}
}
