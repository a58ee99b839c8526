// MPE assignments configure the engine's control record, and per-channel values reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include <memory>
#include <tuple>

#include "TestSupport.h"
#include "gui/GuiTestControls.h"
#include "KxHost.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/MPEAssignmentManager.h"

using namespace GuiTest;

namespace
{
/** An engine record with the 16 per-channel values the engine provides. */
struct MpeRecord : public FakeModuleControl
{
    // The base's pointer leads into this very object, so a copied or moved record would still
    // point at the values of the one it came from. Tests therefore keep a record where it was
    // built while a control uses it.
    MpeRecord() { mpeChannelValues = values; }

    double values[16] {};
};

// Gives a test a core with a host and a container full of test controls. The members' order
// matters: the controls are declared after the core, so they are destroyed first, while the core
// they were built on still exists.
class MpeLink : public ::testing::Test
{
protected:
    MpeLink() { core.CreateHost (9); }

    // The fixture owns the control, the caller owns the record, and the control only borrows it.
    // The returned reference stays good when more controls are added, because the vector moves its
    // pointers and not the controls.
    TestControl& AddControl (MpeRecord& record)
    {
        controls.push_back (std::make_unique<TestControl> (&core));
        controls.back()->moduleControl = &record;
        core.guiManager->GetContainer()->RegisterControl (controls.back().get());
        return *controls.back();
    }

    MPEAssignmentManager& Manager() { return *core.mpeManager; }

    // Compares the whole marker array, so a loop that stops one channel short makes this false.
    static bool AllMarked (const MpeRecord& record, juce::uint16 marker)
    {
        return std::all_of (std::begin (record.mpeChannelChanged), std::end (record.mpeChannelChanged),
                            [marker] (juce::uint16 m) { return m == marker; });
    }

    KxCore core { nullptr };
    std::vector<std::unique_ptr<TestControl>> controls;
};
}

TEST_F (MpeLink, AnAssignmentConfiguresTheRecordAndMarksEveryChannel)
{
    MpeRecord record;
    auto& control = AddControl (record);

    // The numbers are dimension, polarity and relative mode. Despite its name, a relative mode of
    // 1 means absolute, which is why mpeAbsolute is expected below.
    Manager().AssignControl (control, 1, 0, 1);

    EXPECT_TRUE (record.mpeAssigned);
    EXPECT_TRUE (record.mpeAbsolute);
    EXPECT_EQ (record.mpeMax, 1.0);
    EXPECT_EQ (record.mpeAmount, 1.0);
    EXPECT_TRUE (AllMarked (record, 1)) << "all 16 channels, the last one too";

    // The second argument says whether the removal becomes an undo step; here it does not.
    Manager().RemoveAssignment (control, false);
    EXPECT_FALSE (record.mpeAssigned);
    EXPECT_FALSE (control.HasMPEAssignment());
}

TEST_F (MpeLink, ChannelValuesAreClampedMarkedAndBounded)
{
    MpeRecord record;
    auto& control = AddControl (record);
    Manager().AssignControl (control, 0, 0, 0);
    // An assignment leaves markers behind in the record, so they are wiped before the values are
    // looked at.
    std::fill (std::begin (record.mpeChannelChanged), std::end (record.mpeChannelChanged), (juce::uint16) 0);

    // The rows run in order on one record, so a row can depend on the value the row before it
    // stored. The marker tells what the call did: 0 for nothing to report, 1 for a changed value,
    // 2 for a forced one. For channel 15, 3.0 is stored as 1.0 with marker 1, then 1.0 is equal
    // and leaves 0, then the same 1.0 with the mark flag gives 2. A value that is not finite is
    // refused even when forced.
    struct Case { int channel; double value; bool mark, clear; double stored; juce::uint16 marker; };
    const Case cases[] = {
        { 15, 3.0, false, false, 1.0, 1 },    // clamped
        { 15, 1.0, false, false, 1.0, 0 },    // same value, no mark: untouched
        { 15, 1.0, true, false, 1.0, 2 },     // forced
        { 15, std::numeric_limits<double>::quiet_NaN(), false, false, 1.0, 0 },   // refused, not marked
        { 15, std::numeric_limits<double>::quiet_NaN(), true, false, 1.0, 0 },
        { 15, -std::numeric_limits<double>::infinity(), false, false, 1.0, 0 },
        { 3, -0.5, false, false, -0.5, 1 },
        { 3, 0.7, false, true, 0.0, 0 },      // cleared, no marker
    };

    for (const auto& c : cases)
    {
        // Starts from 0 so that the marker read afterwards comes from this call and not from an
        // earlier row.
        record.mpeChannelChanged[c.channel] = 0;
        control.SetMPEChannelValue (c.channel, c.value, c.mark, c.clear);
        EXPECT_EQ (record.values[c.channel], c.stored) << c.channel << " " << c.value;
        EXPECT_EQ (record.mpeChannelChanged[c.channel], c.marker) << c.channel << " " << c.value;
    }

    const double before[16] = {};
    std::copy (std::begin (record.values), std::end (record.values), const_cast<double*> (before));

    for (int outside : { -1, 16 })
        control.SetMPEChannelValue (outside, 0.5, true, false);

    EXPECT_TRUE (std::equal (std::begin (record.values), std::end (record.values), before));
}

// Runs a sequence of calls through the manager and checks the stored value and the marker after
// each, then the cases in which a control has to be passed over.
TEST_F (MpeLink, SetMPEValueWritesTheBlockAsTheTableSays)
{
    // A bipolar relative assignment to Z: it takes the alternative value.
    MpeRecord record;
    auto& control = AddControl (record);
    // Dimension 2, polarity 1, relative mode 0: the one combination that takes the alternative
    // value, so the table's stored numbers follow its alt column.
    Manager().AssignControl (control, 2, 1, 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The steps build on each other and must keep their order. The equality check uses the
    // incoming value before clamping: 3.0 is stored as 1.0, and a second 3.0 differs from that
    // 1.0, so it is written and marked again. A repeated 0.6 equals what is stored and leaves the
    // marker at 0. Dimension 3 is the reset: it stores 0.0 whatever value and force flag come with
    // it, and sets no marker.
    struct Step { const char* what; int dimension, channel; double value, alt; bool force; double stored; juce::uint16 marker; };
    const Step steps[] = {
        { "alternative value", 2, 4, 0.1, 0.6, false, 0.6, 1 },
        { "same value: untouched", 2, 4, 0.1, 0.6, false, 0.6, 0 },
        { "same value forced", 2, 4, 0.1, 0.6, true, 0.6, 2 },
        { "other dimension", 1, 4, 0.9, 0.9, false, 0.6, 0 },
        { "no dimension", 7, 4, 0.9, 0.9, true, 0.6, 0 },
        { "clamped", 2, 4, 0.0, 3.0, false, 1.0, 1 },
        { "compared before clamping: written again", 2, 4, 0.0, 3.0, false, 1.0, 1 },
        { "in range again", 2, 4, 0.0, -0.25, false, -0.25, 1 },
        { "NaN is no value: refused", 2, 4, 0.0, nan, false, -0.25, 0 },
        { "forced too", 2, 4, 0.0, nan, true, -0.25, 0 },
        { "so is infinity", 2, 4, 0.0, std::numeric_limits<double>::infinity(), false, -0.25, 0 },
        { "reset clears and leaves the marker", 3, 4, 0.5, 0.5, true, 0.0, 0 },
        { "reset once more", 3, 4, 0.5, 0.5, false, 0.0, 0 },
        { "another channel", 2, 15, 0.0, -0.5, false, -0.5, 1 },
    };

    for (const auto& step : steps)
    {
        // Clears all 16 markers, because the steps use more than one channel and each expects the
        // marker of its own call.
        std::fill (std::begin (record.mpeChannelChanged), std::end (record.mpeChannelChanged), (juce::uint16) 0);
        Manager().SetMPEValue (step.dimension, step.channel, step.value, step.alt, step.force);

        const double stored = record.values[step.channel];
        EXPECT_TRUE (std::isnan (step.stored) ? std::isnan (stored) : stored == step.stored) << step.what << ": " << stored;
        EXPECT_EQ (record.mpeChannelChanged[step.channel], step.marker) << step.what;
    }

    // Channels outside 0..15 touch nothing, not even the neighbouring memory.
    const std::vector<double> before (std::begin (record.values), std::end (record.values));

    for (int outside : { -1, 16, 1000 })
        Manager().SetMPEValue (2, outside, 0.3, 0.3, true);

    EXPECT_EQ (std::vector<double> (std::begin (record.values), std::end (record.values)), before);

    // Without a module control, or without an assignment copy, a control is skipped.
    TestControl bare (&core);
    // This control is registered and gets an assignment to the same dimension, but no record is
    // ever attached to it. The call below has to pass over it and still deliver 0.4 to the first
    // control.
    core.guiManager->GetContainer()->RegisterControl (&bare);
    Manager().AssignControl (bare, 2, 0, 0);
    Manager().SetMPEValue (2, 5, 0.4, 0.4, false);
    EXPECT_EQ (record.values[5], 0.4);
    // Takes away the control's own copy while the manager is not told. Delivery depends on that
    // copy, so the 0.8 sent next does not arrive and 0.4 stays.
    control.SetMPEAssignment (nullptr);
    Manager().SetMPEValue (2, 5, 0.8, 0.8, false);
    EXPECT_EQ (record.values[5], 0.4);
}

TEST_F (MpeLink, AResetClearsTheChannelOfEveryAssignedControl)
{
    MpeRecord records[3];

    for (int d = 0; d < 3; ++d)
    {
        // One control for each dimension 0, 1 and 2, so each value sent below reaches just one
        // record. Value and alternative are both 0.5, which makes the choice between them
        // irrelevant here.
        Manager().AssignControl (AddControl (records[d]), d, 0, 0);
        Manager().SetMPEValue (d, 9, 0.5, 0.5, false);
        Manager().SetMPEValue (d, 8, 0.5, 0.5, false);
        ASSERT_EQ (records[d].values[9], 0.5);
    }

    // Dimension 3 belongs to no assignment; it clears channel 9 in all three dimensions at once.
    // The 1.0 is ignored, as the zeros below show.
    Manager().SetMPEValue (3, 9, 1.0, 1.0, false);

    for (const auto& r : records)
    {
        EXPECT_EQ (r.values[9], 0.0);
        EXPECT_EQ (r.values[8], 0.5) << "other channels stay";
    }
}

TEST_F (MpeLink, TheEnginesValuesReachTheControlsOfTheirDimension)
{
    MpeRecord pitchRecord, pressureRecord, bipolarRecord;
    auto& pitch = AddControl (pitchRecord);
    auto& pressure = AddControl (pressureRecord);
    auto& bipolar = AddControl (bipolarRecord);
    Manager().AssignControl (pitch, 0, 0, 0);
    Manager().AssignControl (pressure, 2, 0, 0);
    Manager().AssignControl (bipolar, 2, 1, 0);

    // Sent through the host from another thread, as an engine may do. The checks below read the
    // records at once, so the delivery has to be finished when this returns. Both dimension 2
    // controls are reached, one with 0.25 and the other with 0.75, and the pitch control is left
    // alone.
    OnOtherThread ([&] { core.host->SetMPEValue (2, 5, 0.25, 0.75, false); });

    EXPECT_EQ (pitchRecord.values[5], 0.0);
    EXPECT_EQ (pressureRecord.values[5], 0.25);
    EXPECT_EQ (bipolarRecord.values[5], 0.75) << "bipolar relative assignments take the alternative value";

    core.host->SetMPEValue (3, 5, 0.0, 0.0, false);
    EXPECT_EQ (pressureRecord.values[5], 0.0);
    EXPECT_EQ (bipolarRecord.values[5], 0.0);

    // A deleted control is simply not found.
    controls.erase (controls.begin() + 1);
    // The erased control was assigned before the bipolar one, so delivery has to get past its
    // entry to reach the control behind it.
    core.host->SetMPEValue (2, 6, 0.5, 0.5, false);
    EXPECT_EQ (bipolarRecord.values[6], 0.5);
}

// Prepares 64 assigned controls first, then counts allocations only while another thread delivers
// values to them.
TEST_F (MpeLink, DeliveringValuesAllocatesNothing)
{
    if (! TestSupport::InstallAllocationHooks())
        GTEST_SKIP() << "allocation hooks need a sanitizer build";

    // Held by pointer because the vector grows while controls already refer to earlier records,
    // and a record must not move.
    std::vector<std::unique_ptr<MpeRecord>> records;

    for (int i = 0; i < 64; ++i)
    {
        records.push_back (std::make_unique<MpeRecord>());
        MPEAssignment a;
        // The remainders mix the paths a value can take: three dimensions, both polarities, and a
        // curve on dimension 0, so the shaping runs under the count as well.
        a.paramType = i % 3;
        a.polarity = i % 2;
        a.curve = i % 3 == 0 ? 0.5f : 0.0f;
        Manager().SetAssignment (AddControl (*records.back()), a, false);
    }

    // Set to zero only now, since building the controls and their assignments allocates.
    TestSupport::ResetAllocationCount();

    OnOtherThread ([this]
    {
        // Counting is switched on for one thread, so it has to happen inside the function that
        // thread runs. Starting the thread then stays out of the count.
        TestSupport::CountAllocationsOnThisThread (true);

        // The reset comes first on purpose of the checks below: if dimension 3 were sent last, it
        // would clear the values they read. Even channels are forced and odd ones are not, so both
        // ways are counted.
        for (int dimension : { 3, 0, 1, 2 })
            for (int channel = 0; channel < 16; ++channel)
                core.host->SetMPEValue (dimension, channel, 0.25, -0.5, channel % 2 == 0);

        TestSupport::CountAllocationsOnThisThread (false);
    });

    EXPECT_EQ (TestSupport::GetAllocationCount(), 0);
    // Record 2 has dimension 2, polarity 0 and no curve, so it takes 0.25 as sent. Record 1 has
    // polarity 1 and takes -0.5.
    EXPECT_EQ (records[2]->values[3], 0.25);
    EXPECT_EQ (records[1]->values[3], -0.5) << "bipolar relative: the alternative value";
}

// Dimension 3 has no name even though SetMPEValue accepts it as a reset, and a number outside the
// three gives an empty string rather than an error.
TEST (MpeDimensionNames, ShortAndLongFormsAndNothingOutsideTheThree)
{
    struct Case { int dimension; bool withSense; const char* name; };
    const Case cases[] = {
        { 0, false, "X" }, { 1, false, "Y" }, { 2, false, "Z" },
        { 0, true, "X (Pitch)" }, { 1, true, "Y (Timbre)" }, { 2, true, "Z (Pressure)" },
        { 3, false, "" }, { 3, true, "" }, { -1, true, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MPEAssignmentManager::GetDimensionName (c.dimension, c.withSense), juce::String (c.name))
            << c.dimension << " " << c.withSense;
}

TEST_F (MpeLink, ValuesAreShapedByTheCurveBeforeTheyAreClamped)
{
    struct Case { float curve; double value; double stored; };
    // A positive curve c raises the size of the value to 1 / (1 + c), a negative one to 1 - c.
    // With c = -0.5 the exponent is 1.5, so 0.25 becomes 0.125 and -0.25 becomes -0.125. With c =
    // 0.5 the exponent is 1 / 1.5, and 0.25 rises to about 0.397.
    const Case cases[] = {
        { 0.0f, 0.25, 0.25 },                          // linear
        { 0.5f, 0.0, 0.0 },                            // zero stays zero
        { 0.5f, 0.25, std::pow (0.25, 1.0 / 1.5) },
        { -0.5f, 0.25, std::pow (0.25, 1.5) },
        { -0.5f, -0.25, -std::pow (0.25, 1.5) },       // the sign is kept
        { 1.0f, 4.0, 1.0 },                            // shaped to 2, then clamped
    };

    for (const auto& c : cases)
    {
        MpeRecord record;
        auto& control = AddControl (record);
        MPEAssignment assignment;
        assignment.paramType = 1;
        assignment.curve = c.curve;
        Manager().SetAssignment (control, assignment, false);

        // The alternative is 0.0, so taking it by mistake would show up in the rows that expect
        // something else.
        Manager().SetMPEValue (1, 9, c.value, 0.0, false);
        EXPECT_DOUBLE_EQ (record.values[9], c.stored) << c.curve << " " << c.value;

        // The control stays registered after this round, but its record ends with it. Without the
        // removal, the next round's value for dimension 1 would be written into a record that no
        // longer exists.
        Manager().RemoveAssignment (control, false);
    }
}

TEST_F (MpeLink, OnlyBipolarRelativeAssignmentsTakeTheAlternativeValue)
{
    // All four combinations of the two settings, with 0.25 sent as the value and 0.75 as the
    // alternative. Only polarity 1 together with relative mode 0 stores 0.75.
    struct Case { int polarity, relativeMode; double stored; };
    const Case cases[] = { { 1, 0, 0.75 }, { 1, 1, 0.25 }, { 0, 0, 0.25 }, { 0, 1, 0.25 } };

    for (const auto& c : cases)
    {
        MpeRecord record;
        auto& control = AddControl (record);
        Manager().AssignControl (control, 0, c.polarity, c.relativeMode);
        Manager().SetMPEValue (0, 2, 0.25, 0.75, false);
        EXPECT_EQ (record.values[2], c.stored) << c.polarity << " " << c.relativeMode;
        // Needed before the record goes out of scope, since the control outlives it and would
        // still be sent the next round's value.
        Manager().RemoveAssignment (control, false);
    }
}

namespace
{
/** The MPE link with an engine that writes down the opcodes it hears, and the editor's undo. */
class MpeEdits : public MpeLink
{
protected:
    MpeEdits() { BindInProcess (core, &engine); }
    // The engine is a member of this class and is gone before the base's core is destroyed, so the
    // core has to let go of it here.
    ~MpeEdits() override { BindInProcess (core, nullptr); }

    juce::UndoManager& Undo() { return core.guiManager->GetUndoManager(); }

    // Collects the ids in list order by asking for one index after another until the manager
    // reports that there is none.
    std::vector<int> AssignedIds()
    {
        std::vector<int> ids;
        MPEAssignment a;

        for (int i = 0; Manager().GetAssignmentAt (i, a); ++i)
            ids.push_back (a.mpeControlID);

        return ids;
    }

    // Its journal holds one string per message: the opcode, followed by the value where there is
    // one. In these tests 46 goes with added or removed assignments, 45 carries the pitch-bend
    // range, and 44 the MPE mode.
    FakeEngine engine;
};
}

TEST_F (MpeEdits, AddAndRemoveAreUndoneAndRedoneAndTellTheEngine)
{
    MpeRecord record;
    auto& control = AddControl (record);

    Manager().AssignControl (control, 2, 0, 0);
    EXPECT_EQ (engine.journal, juce::StringArray ({ "46" }));
    EXPECT_EQ (Undo().getUndoDescription(), "Add MPE");

    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (Manager().GetAssignmentCount(), 0);
    EXPECT_FALSE (record.mpeAssigned);
    EXPECT_FALSE (control.HasMPEAssignment());

    // Drops whatever the undo sent, so that the single 46 expected below can only come from the
    // redo.
    engine.journal.clear();
    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (AssignedIds(), std::vector<int> { control.GetControlId() });
    EXPECT_TRUE (record.mpeAssigned);
    EXPECT_EQ (engine.journal, juce::StringArray ({ "46" })) << "redo tells the engine again";

    engine.journal.clear();
    Manager().RemoveAssignment (control, true);
    EXPECT_EQ (Undo().getUndoDescription(), "Remove MPE");
    EXPECT_FALSE (record.mpeAssigned);
    EXPECT_EQ (engine.journal, juce::StringArray ({ "46" }));

    ASSERT_TRUE (Undo().undo());
    EXPECT_TRUE (record.mpeAssigned);
    EXPECT_EQ (Manager().GetAssignmentCount(), 1);

    // Removing a control that has none still tells the engine and records nothing.
    MpeRecord otherRecord;
    auto& other = AddControl (otherRecord);
    // Taken before the removal, because what counts is that no action is added, not how many there
    // are.
    const int steps = Undo().getNumActionsInCurrentTransaction();
    engine.journal.clear();
    Manager().RemoveAssignment (other, true);
    EXPECT_EQ (engine.journal, juce::StringArray ({ "46" }));
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), steps);
}

TEST_F (MpeEdits, ReassigningStartsAFreshRecordAndUndoBringsTheOldOneBack)
{
    MpeRecord record;
    auto& control = AddControl (record);
    MPEAssignment tuned;
    tuned.paramType = 1;
    tuned.relativeMode = 1;
    tuned.min = 0.2;
    tuned.max = 0.6;
    tuned.amount = -0.5;
    tuned.curve = 0.3f;
    // Set without an undo step, so the change below is the only step there is to take back.
    Manager().SetAssignment (control, tuned, false);
    engine.journal.clear();

    // The control already has an assignment, so this replaces it and the step is named a change.
    // Nothing of the tuned settings is carried over: minimum, maximum, amount and curve return to
    // 0, 1, 1 and 0.
    Manager().AssignControl (control, 0, 1, 0);
    EXPECT_EQ (Undo().getUndoDescription(), "Change MPE");
    EXPECT_TRUE (engine.journal.isEmpty()) << "a changed assignment reaches the engine through its record";

    // dimension, minimum, maximum, amount, curve
    const auto fields = [this, &control]
    {
        MPEAssignment now;
        EXPECT_TRUE (Manager().GetAssignmentForControl (control, now));
        return std::tuple { now.paramType, now.min, now.max, now.amount, now.curve };
    };

    EXPECT_EQ (fields(), std::tuple (0, 0.0, 1.0, 1.0, 0.0f));
    EXPECT_EQ (record.mpeMax, 1.0);

    ASSERT_TRUE (Undo().undo());
    // Undo has to bring back every tuned field, not just the dimension, and write them into the
    // engine's record too.
    EXPECT_EQ (fields(), std::tuple (1, 0.2, 0.6, -0.5, 0.3f));
    EXPECT_EQ (record.mpeMin, 0.2);
    EXPECT_TRUE (record.mpeAbsolute);
    EXPECT_EQ (Manager().GetAssignmentCount(), 1);
}

TEST_F (MpeEdits, ClearAllIsOneStepThatRestoresOrderAndPitchBend)
{
    MpeRecord records[3];
    std::vector<int> ids;

    for (auto& r : records)
    {
        auto& control = AddControl (r);
        Manager().AssignControl (control, 1, 0, 0);
        ids.push_back (control.GetControlId());
    }

    Manager().SetPitchBendRange (24, true, true);
    engine.journal.clear();

    Manager().ClearAll (true);
    EXPECT_EQ (Manager().GetAssignmentCount(), 0);
    EXPECT_EQ (Manager().GetPitchBendRange(), 48);
    EXPECT_TRUE (Manager().UsesPitchBend());
    // One 46 for each of the three removed assignments, then the range going from 24 back to its
    // default of 48.
    EXPECT_EQ (engine.journal, juce::StringArray ({ "46", "46", "46", "45 v=48" }));
    EXPECT_EQ (Undo().getUndoDescription(), "Clear MPE");

    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (AssignedIds(), ids) << "the old order";
    EXPECT_EQ (Manager().GetPitchBendRange(), 24);
    EXPECT_TRUE (std::all_of (std::begin (records), std::end (records), [] (auto& r) { return r.mpeAssigned; }));
    // The next step to undo is already the one made before the clearing, which proves that three
    // removals and the range change were a single step.
    EXPECT_EQ (Undo().getUndoDescription(), "Set MPE Pitch Range");

    // Already at the defaults: no pitch-bend message and no pitch step.
    ASSERT_TRUE (Undo().redo());
    engine.journal.clear();
    Manager().ClearAll (true);
    EXPECT_TRUE (engine.journal.isEmpty());
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 0);
}

TEST_F (MpeEdits, PitchBendSettingsAreClampedUndoneAndSent)
{
    struct Case { int semitones; int stored; };
    // The range is held within 2 to 96: 1 is raised to 2, 200 is cut to 96, and 12 passes
    // unchanged. The engine is sent the stored number, not the one asked for.
    for (const auto& c : { Case { 1, 2 }, Case { 200, 96 }, Case { 12, 12 } })
    {
        engine.journal.clear();
        Manager().SetPitchBendRange (c.semitones, true, true);
        EXPECT_EQ (Manager().GetPitchBendRange(), c.stored) << c.semitones;
        EXPECT_EQ (engine.journal, juce::StringArray ({ "45 v=" + juce::String (c.stored) }));
    }

    // The current range again while on: nothing at all.
    engine.journal.clear();
    Manager().SetPitchBendRange (12, true, true);
    EXPECT_TRUE (engine.journal.isEmpty());
    // The one action is still the change to 12 from the loop; asking for 12 again added none.
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 1);

    // Switched off, then undone: on again with the range that was set.
    Manager().SetUsesPitchBend (false, true, true);
    EXPECT_FALSE (Manager().UsesPitchBend());
    // Switching off is sent as a range of 0, while the manager keeps 12 for itself. That is how
    // the undo below can return to it.
    EXPECT_EQ (engine.journal, juce::StringArray ({ "45 v=0" }));
    ASSERT_TRUE (Undo().undo());
    EXPECT_TRUE (Manager().UsesPitchBend());
    EXPECT_EQ (Manager().GetPitchBendRange(), 12);

    // A range set while off, undone: stays on, at the old range.
    Manager().SetUsesPitchBend (false, false, false);
    Manager().SetPitchBendRange (30, true, true);
    ASSERT_TRUE (Undo().undo());
    // Bend was off before the 30 was set, yet it is on after the undo: the step takes back the
    // range and not the switch.
    EXPECT_TRUE (Manager().UsesPitchBend());
    EXPECT_EQ (Manager().GetPitchBendRange(), 12);
}

TEST_F (MpeEdits, SettingsGoToABoundEngineOnly)
{
    Manager().SetUsesPitchBend (false, false, false);
    engine.journal.clear();
    Manager().SendSettingsToModule();
    // The order is mode, pitch bend, assignments. The mode is 0 because the feature is missing,
    // and the range is 0 because bend was switched off above.
    EXPECT_EQ (engine.journal, juce::StringArray ({ "44 v=0", "45 v=0", "46" }));

    // MPE mode takes the feature this product ships without, and the setting.
    const TestSupport::ScopedMPEFeature mpeOn;
    Manager().SetUsesPitchBend (true, false, false);
    engine.journal.clear();
    Manager().SendSettingsToModule();
    EXPECT_EQ (engine.journal, juce::StringArray ({ "44 v=1", "45 v=48", "46" }));

    // With no engine bound, sending the settings and assigning a control must both still work, and
    // nothing may reach the old engine's journal.
    BindInProcess (core, nullptr);
    engine.journal.clear();
    Manager().SendSettingsToModule();
    MpeRecord record;
    Manager().AssignControl (AddControl (record), 0, 0, 0);
    EXPECT_TRUE (engine.journal.isEmpty());
}

TEST_F (MpeEdits, RebindingFindsRebuiltControlsByName)
{
    MpeRecord oldRecord, goneRecord;
    auto& old = AddControl (oldRecord);
    old.SetName ("Cutoff");
    auto& gone = AddControl (goneRecord);
    gone.SetName ("Drive");
    Manager().AssignControl (old, 0, 0, 0);
    Manager().AssignControl (gone, 1, 0, 0);

    // The engine's controls are rebuilt: the same name comes back with a new id, the other not.
    controls.clear();
    MpeRecord newRecord;
    auto& rebuilt = AddControl (newRecord);
    rebuilt.SetName ("Cutoff");

    // Matches by name, since the rebuilt control has another id. The entries keep their places:
    // the first now leads to the new control, the second stays in the list without one.
    Manager().RebindControls();

    MPEAssignment a;
    ASSERT_TRUE (Manager().GetAssignmentAt (0, a));
    EXPECT_EQ (a.mpeControlID, rebuilt.GetControlId());
    EXPECT_EQ (a.control.get(), &rebuilt);
    ASSERT_TRUE (Manager().GetAssignmentAt (1, a));
    EXPECT_EQ (a.control.get(), nullptr);

    // Undo steps of a control that is gone do nothing, and still succeed.
    EXPECT_TRUE (Undo().undo());
    EXPECT_TRUE (Undo().undo());
    // Both steps were recorded for controls that no longer exist. Undoing them removes neither
    // entry, not even the one that now belongs to the rebuilt control.
    EXPECT_EQ (Manager().GetAssignmentCount(), 2);
}

TEST_F (MpeEdits, AnEngineThatHasBeenLoadedHearsTheSettingsLast)
{
    // Set quietly, so the 12 expected below can only come from the messages sent when the engine
    // is loaded.
    Manager().SetPitchBendRange (12, false, false);
    engine.journal.clear();

    core.guiManager->OnModuleLoaded();

    // Must stop the test if there are fewer than three messages, because the next line steps back
    // three from the end and would start before the array. Other messages may come earlier; only
    // the last three are compared.
    ASSERT_GE (engine.journal.size(), 3);
    const juce::StringArray last (engine.journal.begin() + engine.journal.size() - 3, 3);
    EXPECT_EQ (last, juce::StringArray ({ "44 v=0", "45 v=12", "46" }));
}
