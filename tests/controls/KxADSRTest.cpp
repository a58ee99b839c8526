// The ADSR envelope through the host's operations, and what reaches the engine: one record
// through the envelope opcode per applied drag step and per final edit, and the four values in
// the engine's control record.
#include <gtest/gtest.h>

#include "EnvelopeFixture.h"

#include <cmath>
#include <limits>
#include "controls/KxKnob.h"

using namespace EnvelopeTest;

namespace
{
class ADSREnvelopes : public EnvelopeFixture
{
protected:
    /** The engine record's bytes at an offset, as a double. */
    static double RecordDouble (const KxModuleControl* mc, size_t offset)
    {
        double d = 0.0;
        // Copying the bytes reads the double at a raw offset without needing a correctly typed or
        // aligned pointer there.
        std::memcpy (&d, reinterpret_cast<const juce::uint8*> (mc) + offset, sizeof (d));
        return d;
    }
};
}

TEST_F (ADSREnvelopes, ValueSlotsClampToTheRangeAndRangeSlotsDoNotClamp)
{
    auto& e = MakeEnvelope();
    const int id = e.GetControlId();

    // The sustain level is kept twice, as the end of segment 1 and of segment 2, and both must
    // move together or the sustain line would slope. Level 0.7 lies at y 30, as y is (1 - level) *
    // 100.
    Host().SetEnvelopeSustain (id, 0.7);
    EXPECT_DOUBLE_EQ (e.GetSegment (1)->level, 0.7);
    EXPECT_DOUBLE_EQ (e.GetSegment (2)->level, 0.7);
    EXPECT_FLOAT_EQ (e.GetSegment (1)->y1, 30.0f);
    EXPECT_FLOAT_EQ (e.GetSegment (2)->y1, 30.0f);

    // A range is only stored; it takes effect at the next set. So 0.7 survives the new maximum of
    // 0.5 and is cut to 0.5 when it is sent again.
    Host().SetEnvelopeSustainRange (id, 0.0, 0.5);
    EXPECT_DOUBLE_EQ (e.GetSegment (1)->level, 0.7) << "a new range keeps the value";
    Host().SetEnvelopeSustain (id, 0.7);
    EXPECT_DOUBLE_EQ (e.GetSegment (1)->level, 0.5);
    EXPECT_DOUBLE_EQ (e.GetSegment (2)->level, 0.5);

    // The same for times: 0.01 is raised to the minimum of 0.1, and that 0.1 then stays although
    // the next range starts at 0.5.
    Host().SetEnvelopeAttackRange (id, 0.1, 2.0);
    Host().SetEnvelopeAttack (id, 0.01);
    EXPECT_DOUBLE_EQ (e.GetSegment (0)->time, 0.1);
    Host().SetEnvelopeAttackRange (id, 0.5, 4.0);
    EXPECT_DOUBLE_EQ (e.GetSegment (0)->time, 0.1);

    // Numbers that are not finite change nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    Host().SetEnvelopeAttack (id, nan);
    // One bad bound rejects the whole range. The good 4.0 or 0.5 beside it is not taken alone, and
    // the limits from the last valid call remain.
    Host().SetEnvelopeAttackRange (id, nan, 4.0);
    Host().SetEnvelopeAttackRange (id, 0.5, inf);
    EXPECT_DOUBLE_EQ (e.GetSegment (0)->time, 0.1);
    EXPECT_DOUBLE_EQ (e.GetSegment (0)->timeMin, 0.5);
    EXPECT_DOUBLE_EQ (e.GetSegment (0)->timeMax, 4.0);
    EXPECT_TRUE (std::isfinite (e.GetSegment (0)->x1));

    Host().SetEnvelopeDecay (id, 9.0);
    Host().SetEnvelopeRelease (id, 0.25);
    EXPECT_DOUBLE_EQ (e.GetSegment (1)->time, 1.0);
    EXPECT_DOUBLE_EQ (e.GetSegment (3)->time, 0.25);

    // The arguments are red, green, blue and alpha, each cut to its low 8 bits: 0x112 becomes 0x12
    // and 0x178 becomes 0x78, which packs to 0x78123456 with alpha on top.
    Host().SetEnvelopeLineColour (id, 0x112, 0x34, 0x56, 0x178);
    EXPECT_EQ (e.GetLineColour(), 0x78123456u);
    EXPECT_EQ (e.GetSegment (3)->colours[0], 0x78123456u);
    Host().SetEnvelopeLineThickness (id, 3.0f);
    EXPECT_EQ (e.GetSegment (2)->thicknesses[4], 3.0f);

    // The engine hears nothing back from its own settings.
    EXPECT_TRUE (module.sent.empty());
}

TEST_F (ADSREnvelopes, SlotsActOnlyOnADSREnvelopes)
{
    auto& e = MakeEnvelope();
    auto& record = Record ("knob");
    const int knob = Host().CreateKnob (&record, 0.0, 1.0, 0.5);

    // The first id exists but belongs to a knob, the second belongs to nothing. The 0.9 differs
    // from the 0.5 that envelope and knob hold, so a stray write would show.
    for (const int id : { knob, 99999 })
    {
        Host().SetEnvelopeAttack (id, 0.9);
        Host().SetEnvelopeSustain (id, 0.9);
        Host().SetEnvelopeHandlesVisible (id, false);
        Host().SetEnvelopeProgress (id, true, 1, 0.5);
    }

    EXPECT_DOUBLE_EQ (e.GetSegment (0)->time, 0.5);
    EXPECT_DOUBLE_EQ (Find<KxKnob> (knob)->GetValue(), 0.5);
    EXPECT_TRUE (e.AreHandlesVisible());
    EXPECT_FALSE (e.GetMarker().isVisible());

    Host().SetEnvelopeProgress (e.GetControlId(), true, 2, 0.5);
    EXPECT_TRUE (e.GetMarker().isVisible());
    // Attack and decay at 0.5 take 49.5 pixels each, so stage 2 starts at x 99; half of its 99
    // pixels more gives 148.5 before rounding. The y of 50 is the sustain level of 0.5.
    EXPECT_EQ (e.GetMarker().getPosition(), juce::Point<int> (juce::roundToInt (99.0f + 99.0f * 0.5f), 50));
    Host().SetEnvelopeProgress (e.GetControlId(), false, 2, 0.5);
    EXPECT_FALSE (e.GetMarker().isVisible());
}

TEST_F (ADSREnvelopes, ADragSendsEveryStepThenOneFinalRecordAndUndoSendsTheOldValues)
{
    auto& e = MakeEnvelope();
    auto* record = e.moduleControl;
    const auto start = EndOf (e, 1);

    // Four positions with one repeated make three steps, and letting go adds the final record,
    // hence four in all.
    Drag (*e.GetNode (1), start, { start + juce::Point<float> (10.0f, 10.0f), start + juce::Point<float> (20.0f, 20.0f),
                                   start + juce::Point<float> (20.0f, 20.0f), start + juce::Point<float> (30.0f, 20.0f) });

    // The repeated position is no step.
    ASSERT_EQ (module.sent.size(), 4u);
    // A time of 1 is 99 pixels wide and a level of 1 is 100 pixels high, so 10 pixels right and
    // down add 10 / 99 to the decay and take 0.1 from the sustain. The fourth entry repeats the
    // third because the final record carries the last step's values.
    const double times[] = { 0.5 + 10.0 / 99.0, 0.5 + 20.0 / 99.0, 0.5 + 30.0 / 99.0, 0.5 + 30.0 / 99.0 };
    const double levels[] = { 0.4, 0.3, 0.3, 0.3 };

    for (size_t i = 0; i < module.sent.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = module.sent[i];
        EXPECT_EQ (s.control, record);

        // The record's bytes: four doubles, then the final flag.
        double at[4];
        // Attack, decay, sustain and release lie at bytes 0, 8, 16 and 24, which puts the flag at
        // byte 32. Raw bytes are read here to pin that layout.
        std::memcpy (at, s.bytes.data(), sizeof (at));
        EXPECT_DOUBLE_EQ (at[0], 0.5);
        EXPECT_NEAR (at[1], times[i], 1.0e-6);
        EXPECT_NEAR (at[2], levels[i], 1.0e-6);
        EXPECT_DOUBLE_EQ (at[3], 0.5);
        EXPECT_EQ (s.bytes[32], i == 3 ? 1 : 0);
    }

    // The engine's record carries the same values at +1520, +1544, +1568 and +1592.
    EXPECT_DOUBLE_EQ (RecordDouble (record, 1520), 0.5);
    EXPECT_NEAR (RecordDouble (record, 1544), times[3], 1.0e-6);
    EXPECT_NEAR (RecordDouble (record, 1568), 0.3, 1.0e-6);
    EXPECT_DOUBLE_EQ (RecordDouble (record, 1592), 0.5);

    module.sent.clear();
    ASSERT_TRUE (Undo().undo());
    ASSERT_EQ (module.sent.size(), 1u);
    EXPECT_TRUE (module.sent[0].Values().isFinal);
    EXPECT_DOUBLE_EQ (module.sent[0].Values().decay, 0.5);
    EXPECT_DOUBLE_EQ (module.sent[0].Values().sustain, 0.5);
    EXPECT_DOUBLE_EQ (RecordDouble (record, 1568), 0.5);

    ASSERT_TRUE (Undo().redo());
    // The list was not cleared after the undo, so the redo's record is the second one.
    ASSERT_EQ (module.sent.size(), 2u);
    EXPECT_NEAR (module.sent[1].Values().decay, times[3], 1.0e-6);
    EXPECT_TRUE (module.sent[1].Values().isFinal);

    // The release handle reports its own stage only.
    module.sent.clear();
    // The handle is dragged up as well as left, yet only the time changes: the release always ends
    // at level 0. One step and one final record are sent.
    Drag (*e.GetNode (2), EndOf (e, 3), { EndOf (e, 3) + juce::Point<float> (-20.0f, -30.0f) });
    ASSERT_EQ (module.sent.size(), 2u);
    EXPECT_NEAR (module.sent[1].Values().release, 0.5 - 20.0 / 99.0, 1.0e-6);
    EXPECT_NEAR (module.sent[1].Values().sustain, 0.3, 1.0e-6);
    EXPECT_DOUBLE_EQ (e.GetSegment (3)->level, 0.0);
    EXPECT_EQ (module.otherOpcodes, 0);
}

TEST_F (ADSREnvelopes, WithoutAnEngineTheRecordIsStillWrittenAndWithoutARecordTheEngineStillHears)
{
    auto& e = MakeEnvelope();
    // Takes the engine away for two calls and puts it back before the checks. The record must
    // still receive the release of 0.25, though nothing is sent.
    auto* bound = std::exchange (core.module, nullptr);
    Host().SetEnvelopeRelease (e.GetControlId(), 0.25);
    e.EnvelopeChanged (true);
    core.module = bound;
    EXPECT_TRUE (module.sent.empty());
    EXPECT_DOUBLE_EQ (RecordDouble (e.moduleControl, 1592), 0.25);

    // An envelope created without a record still reports to the engine, with a null control in
    // place of the record.
    const int bare = Host().CreateADSREnvelope (nullptr);
    auto* unrecorded = Find<KxGuiADSREnvelope> (bare);
    ASSERT_NE (unrecorded, nullptr);
    unrecorded->EnvelopeChanged (false);
    ASSERT_EQ (module.sent.size(), 1u);
    EXPECT_EQ (module.sent[0].control, nullptr);
    EXPECT_FALSE (module.sent[0].Values().isFinal);
    EXPECT_DOUBLE_EQ (module.sent[0].Values().attack, 0.5);
}

TEST_F (ADSREnvelopes, CallsFromAnotherThreadReachTheEnvelopeOnTheMessageThread)
{
    auto& e = MakeEnvelope();
    const int id = e.GetControlId();
    GuiTest::OnOtherThread ([&] { Host().SetEnvelopeSustain (id, 0.8); });

    EXPECT_DOUBLE_EQ (e.GetSegment (1)->level, 0.5) << "not touched from that thread";
    // Waits for segment 2 and then checks segment 1, as one sustain call has to change both.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return e.GetSegment (2)->level == 0.8; }));
    EXPECT_DOUBLE_EQ (e.GetSegment (1)->level, 0.8);

    // One for an envelope deleted meanwhile is dropped.
    GuiTest::OnOtherThread ([&] { Host().SetEnvelopeAttack (id, 0.9); });
    // The message thread has not pumped since the call was made, so the call is still waiting when
    // the envelope goes. From here on e dangles and must not be used.
    KxComponent::Destroy (&e);
    // Gives the waiting call time to run. There is nothing left to compare; the test passes if the
    // call finds no envelope and does no harm.
    TestSupport::PumpMessages (50);
}
