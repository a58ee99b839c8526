// The envelope editor: layout, skews in both directions, node drags from mouse sequences, the
// progress marker and undo of edits.
#include <gtest/gtest.h>

#include <cmath>

#include "EnvelopeFixture.h"
#include "controls/KxEnvelopeUndo.h"
#include "controls/KxKnob.h"

using namespace EnvelopeTest;

namespace
{
class Envelopes : public EnvelopeFixture
{
};

/** A bare envelope of one segment: time 1 and the given level, on the whole width. */
class OneSegment : public EnvelopeFixture
{
protected:
    OneSegment()
    {
        envelope.AddSegment (juce::Uuid());
        envelope.GetSegment (0)->widthShare = 100;
        envelope.SetSegmentTime (0, 1.0);
        envelope.setSize (100, 100);
    }

    ~OneSegment() override { KxComponent::Destroy (&envelope); }

    KxGuiEnvelope& envelope = *new KxGuiEnvelope (&core);
};
}

TEST_F (Envelopes, AFreshEnvelopeLaysItsStagesOutInQuarterShares)
{
    auto& e = MakeEnvelope();

    struct Case
    {
        int segment;
        float x0, y0, x1, y1;
    };

    const Case cases[] = {
        { 0, 0.0f, 100.0f, 49.5f, 0.0f },
        { 1, 49.5f, 0.0f, 99.0f, 50.0f },
        { 2, 99.0f, 50.0f, 198.0f, 50.0f },
        { 3, 198.0f, 50.0f, 247.5f, 100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.segment);
        const auto* s = e.GetSegment (c.segment);
        EXPECT_FLOAT_EQ (s->x0, c.x0);
        EXPECT_FLOAT_EQ (s->y0, c.y0);
        EXPECT_FLOAT_EQ (s->x1, c.x1);
        EXPECT_FLOAT_EQ (s->y1, c.y1);
    }

    // Without a handle skin there are no margins and the handles have no size.
    EXPECT_EQ (e.GetMargins().left + e.GetMargins().top + e.GetMargins().right + e.GetMargins().bottom, 0);
    ASSERT_EQ (e.GetNodeCount(), 3);
    EXPECT_EQ (e.GetNode (1)->getBounds(), juce::Rectangle<int> (99, 50, 0, 0));
    EXPECT_TRUE (e.GetNode (1)->isVisible());
}

TEST_F (Envelopes, HandleImagesSetTheMarginsAndTheHandlesSitOnTheEndPoints)
{
    auto& e = MakeEnvelope();
    const auto skin = AddNodeSkin (11, 8);
    Host().SetEnvelopeHandleSkin (e.GetControlId(), skin.toString().toRawUTF8());

    const auto m = e.GetMargins();
    EXPECT_EQ (std::vector<int> ({ m.left, m.top, m.right, m.bottom }), std::vector<int> ({ 5, 4, 6, 4 }));

    // The attack rises from the bottom edge to the top margin; W = 389, H = 92, shares of 97.
    const auto* attack = e.GetSegment (0);
    EXPECT_FLOAT_EQ (attack->x0, 5.0f);
    EXPECT_FLOAT_EQ (attack->y0, 100.0f);
    EXPECT_FLOAT_EQ (attack->x1, 5.0f + 96.0f * 0.5f);
    EXPECT_FLOAT_EQ (attack->y1, 4.0f);

    for (int i = 0; i < e.GetNodeCount(); ++i)
    {
        auto* node = e.GetNode (i);
        const auto end = EndOf (e, node->GetSegmentIndex());
        EXPECT_EQ (node->getBounds(), juce::Rectangle<int> (juce::roundToInt (end.x - 5), juce::roundToInt (end.y - 4), 11, 8));
    }

    // A skin without a normal image leaves the handles 1 x 1.
    Host().SetEnvelopeHandleSkin (e.GetControlId(), AddNodeSkin (0, 0).toString().toRawUTF8());
    EXPECT_EQ (e.GetNode (0)->getWidth(), 1);
    EXPECT_EQ (e.GetNode (0)->getHeight(), 1);
}

TEST_F (Envelopes, SkewsPlaceValuesAndDragsGiveThemBack)
{
    struct Case
    {
        double k, value;
    };

    const Case cases[] = { { 1.0, 0.3 }, { 2.0, 0.5 }, { 0.5, 0.2 }, { 3.0, 0.8 }, { 0.3, 0.05 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("k " + juce::String (c.k) + " value " + juce::String (c.value));
        auto& e = MakeEnvelope ("skewed " + std::to_string (&c - cases));
        const int id = e.GetControlId();
        Host().SetEnvelopeDecaySkew (id, c.k);
        Host().SetEnvelopeSustainSkew (id, c.k);
        Host().SetEnvelopeDecay (id, c.value);
        Host().SetEnvelopeSustain (id, c.value);

        // The decay end lies in x [49.5, 148.5] and y [0, 100].
        const auto* decay = e.GetSegment (1);
        EXPECT_NEAR (decay->x1, 49.5 + 99.0 * std::pow (c.value, c.k), 1.0e-3);
        EXPECT_NEAR (decay->y1, 100.0 - 100.0 * std::pow (c.value, c.k), 1.0e-3);

        // Moving the handle away and back to where the values put it gives the values back.
        const auto at = EndOf (e, 1);
        Drag (*e.GetNode (1), at, { at + juce::Point<float> (-20.0f, 20.0f), at });
        EXPECT_NEAR (decay->time, c.value, 1.0e-6);
        EXPECT_NEAR (decay->level, c.value, 1.0e-6);
    }

    // The documented pair: k = 2 puts 0.5 a quarter along; the middle of the range is 0.5^0.5.
    auto& e = MakeEnvelope ("square");
    Host().SetEnvelopeDecaySkew (e.GetControlId(), 2.0);
    Host().SetEnvelopeDecay (e.GetControlId(), 0.5);
    const auto* decay = e.GetSegment (1);
    EXPECT_FLOAT_EQ (decay->x1, 49.5f + 99.0f * 0.25f);
    const float middle = 49.5f + 99.0f * 0.5f;
    Drag (*e.GetNode (1), EndOf (e, 1), { { middle, decay->y1 } });
    EXPECT_NEAR (decay->time, std::sqrt (0.5), 1.0e-6);

    // A skew of 0 or below is ignored.
    Host().SetEnvelopeDecaySkew (e.GetControlId(), 0.0);
    Host().SetEnvelopeDecaySkew (e.GetControlId(), -2.0);
    EXPECT_DOUBLE_EQ (decay->timeSkew, 0.5);
}

TEST_F (Envelopes, DragsStayInTheirShareAndAlongTheirAxes)
{
    auto& e = MakeEnvelope();
    const auto* attack = e.GetSegment (0);
    const auto* decay = e.GetSegment (1);
    const auto* sustain = e.GetSegment (2);

    // Far right stops at x + share - 1, the end of the range.
    Drag (*e.GetNode (1), EndOf (e, 1), { EndOf (e, 1) + juce::Point<float> (500.0f, 0.0f) });
    EXPECT_FLOAT_EQ (decay->x1, 49.5f + 99.0f);
    EXPECT_DOUBLE_EQ (decay->time, 1.0);

    // The attack handle moves in time only.
    Drag (*e.GetNode (0), EndOf (e, 0), { EndOf (e, 0) + juce::Point<float> (0.0f, 40.0f) });
    EXPECT_DOUBLE_EQ (attack->time, 0.5);
    EXPECT_DOUBLE_EQ (attack->level, 1.0);

    // Lowering the decay end takes the sustain stage along.
    Drag (*e.GetNode (1), EndOf (e, 1), { EndOf (e, 1) + juce::Point<float> (0.0f, 30.0f) });
    EXPECT_NEAR (decay->level, 0.2, 1.0e-6);
    EXPECT_NEAR (sustain->level, 0.2, 1.0e-6);
    EXPECT_FLOAT_EQ (sustain->y1, 80.0f);
}

TEST_F (Envelopes, OneDragIsOneUndoStepThatUndoAndRedoReplay)
{
    auto& e = MakeEnvelope();
    const auto* decay = e.GetSegment (1);
    const auto start = EndOf (e, 1);

    // A click without a move records nothing and tells nobody.
    Drag (*e.GetNode (1), start, {});
    EXPECT_FALSE (Undo().canUndo());
    EXPECT_TRUE (module.sent.empty());

    // Let go back on the old values: final, but no step; the handle is where it was let go.
    Drag (*e.GetNode (1), start, { start + juce::Point<float> (5.0f, 0.0f) }, start);
    EXPECT_FALSE (Undo().canUndo());
    ASSERT_EQ (module.sent.size(), 2u);
    EXPECT_TRUE (module.sent.back().Values().isFinal);
    EXPECT_DOUBLE_EQ (module.sent.back().Values().decay, 0.5);
    EXPECT_DOUBLE_EQ (decay->time, 0.5);
    EXPECT_EQ (EndOf (e, 1), start);

    Drag (*e.GetNode (1), start, { start + juce::Point<float> (10.0f, 10.0f), start + juce::Point<float> (20.0f, 20.0f) });
    EXPECT_EQ (Undo().getUndoDescriptions(), juce::StringArray ("Adjust env shown"));
    const double newTime = decay->time, newLevel = decay->level;
    EXPECT_NEAR (newTime, 0.5 + 20.0 / 99.0, 1.0e-6);
    EXPECT_NEAR (newLevel, 0.3, 1.0e-6);

    ASSERT_TRUE (Undo().undo());
    EXPECT_DOUBLE_EQ (decay->time, 0.5);
    EXPECT_DOUBLE_EQ (decay->level, 0.5);
    EXPECT_DOUBLE_EQ (e.GetSegment (2)->level, 0.5) << "the following sustain stage comes back too";
    EXPECT_EQ (EndOf (e, 1), start);

    ASSERT_TRUE (Undo().redo());
    EXPECT_DOUBLE_EQ (decay->time, newTime);
    EXPECT_DOUBLE_EQ (decay->level, newLevel);
    EXPECT_DOUBLE_EQ (e.GetSegment (2)->level, newLevel);
}

TEST_F (Envelopes, UndoOfAnEnvelopeThatIsGoneOrReplacedChangesNothing)
{
    auto& e = MakeEnvelope ("env");
    Drag (*e.GetNode (1), EndOf (e, 1), { EndOf (e, 1) + juce::Point<float> (10.0f, 0.0f) });
    ASSERT_TRUE (Undo().canUndo());
    KxComponent::Destroy (&e);
    module.sent.clear();

    Undo().undo();
    EXPECT_TRUE (module.sent.empty());
    KxEnvelopeUndo gone (&core, "env", 0.1, 0.9, 0.2, 0.8, 1, true);
    EXPECT_FALSE (gone.undo());

    // The same name on a knob is no envelope.
    auto& record = Record ("env");
    const int knob = Host().CreateKnob (&record, 0.0, 1.0, 0.25);
    KxEnvelopeUndo action (&core, "env", 0.1, 0.9, 0.2, 0.8, 1, true);
    EXPECT_FALSE (action.perform());
    EXPECT_FALSE (action.undo());
    EXPECT_DOUBLE_EQ (Find<KxKnob> (knob)->GetValue(), 0.25);

    // A segment the envelope does not have.
    auto& other = MakeEnvelope ("other");
    KxEnvelopeUndo beyond (&core, "other", 0.1, 0.9, 0.2, 0.8, 4, false);
    EXPECT_FALSE (beyond.perform());
    EXPECT_DOUBLE_EQ (other.GetSegment (3)->time, 0.5);
}

TEST_F (OneSegment, TheMarkerKeepsToItsSegmentsMainDirection)
{
    // From (0, 100) to (99, 50.5): |slope| 0.5, so x leads and a change of y alone is held back.
    envelope.SetSegmentLevel (0, 0.495);
    ASSERT_NEAR (envelope.GetSegment (0)->y1, 50.5f, 1.0e-4);
    auto& marker = envelope.GetMarker();

    struct Step
    {
        double fraction;
        bool force;
        juce::Point<int> expected;
    };

    const Step steps[] = {
        { 0.290, false, { 29, 86 } },   // first placement on the segment: moves
        { 0.296, false, { 29, 86 } },   // target (29, 85): y alone would change
        { 0.296, true, { 29, 85 } },    // forced
        { 0.290, false, { 29, 85 } },
        { 0.305, false, { 30, 85 } },   // x changes: moves
        { 0.0, false, { 0, 100 } },
        { 1.5, false, { 99, juce::roundToInt (50.5f) } },   // limited to the end point
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.fraction) + (s.force ? " forced" : ""));
        envelope.SetProgress (true, 0, s.fraction, s.force);
        EXPECT_TRUE (marker.isVisible());
        EXPECT_EQ (marker.getPosition(), s.expected);
    }

    envelope.SetProgress (true, -1, 0.5, false);
    EXPECT_FALSE (marker.isVisible());
    envelope.SetProgress (true, 0, 0.5, false);
    EXPECT_TRUE (marker.isVisible());
    envelope.SetProgress (false, 0, 0.5, false);
    EXPECT_FALSE (marker.isVisible());
}

TEST_F (OneSegment, AMarkerSkinSizesTheMarkerWhichIsCentredAndFollowsLayouts)
{
    envelope.SetSegmentLevel (0, 1.0);
    const auto skin = AddNodeSkin (10, 6);
    envelope.SetMarkerSkin (skin);
    auto& marker = envelope.GetMarker();
    EXPECT_EQ (marker.getWidth(), 10);
    EXPECT_EQ (marker.getHeight(), 6);
    EXPECT_EQ (envelope.GetMargins().left, 0) << "the marker's skin sets no margins";

    envelope.SetProgress (true, 0, 1.0, false);
    EXPECT_EQ (marker.getPosition(), juce::Point<int> (99 - 5, 0 - 3));

    // A layout places the marker again at its fraction.
    envelope.SetProgress (true, 0, 0.5, false);
    envelope.setSize (200, 100);
    const auto* s = envelope.GetSegment (0);
    EXPECT_EQ (marker.getPosition(), juce::Point<int> (juce::roundToInt (s->x0 + (s->x1 - s->x0) * 0.5f) - 5,
                                                       juce::roundToInt (s->y0 + (s->y1 - s->y0) * 0.5f) - 3));
}
