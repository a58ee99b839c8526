// Undo and redo of cable changes and of platters growing and shrinking: steps name platters and
// indices, so they survive the cables and sub-jacks being made again.
#include <gtest/gtest.h>

#include "PlatterFixture.h"
#include "controls/CableUndo.h"
#include "controls/MultiJackUndo.h"
#include "gui/GuiManager.h"

using namespace ControlTest;

namespace
{
class CableUndoTest : public PlatterFixture
{
protected:
    CableUndoTest()
    {
        PlainSettings();
        outs = &MakePlatter (1, 100, 100);
        ins = &MakePlatter (0, 500, 300);
    }

    juce::UndoManager& Undo() { return core.guiManager->GetUndoManager(); }

    /** A recorded connection between the two platters' sub-jacks at those indices. */
    Cable* Connect (int outIndex, int inIndex, juce::Colour colour, bool withUndo = true)
    {
        Undo().beginNewTransaction ("Connect Cable");
        return Mgr().ConnectJacks (outs->GetJack (outIndex)->GetControlId(), ins->GetJack (inIndex)->GetControlId(),
                                   withUndo, &colour);
    }

    /** The colour of the cable between those sub-jacks, or nothing when there is none. */
    std::optional<juce::Colour> CableBetween (int outIndex, int inIndex)
    {
        auto* a = outs->GetJack (outIndex);
        auto* b = ins->GetJack (inIndex);

        if (a == nullptr || b == nullptr || a->GetCable() == nullptr || a->GetCable() != b->GetCable())
            return std::nullopt;

        return a->GetCable()->GetBaseColour();
    }

    TestPlatter* outs = nullptr;
    TestPlatter* ins = nullptr;
    const juce::Colour red { 0xFFFF0000 }, blue { 0xFF0000FF };
};

TEST_F (CableUndoTest, AConnectionIsUndoneAndRedoneBetweenTheSamePlatterSlotsWithItsColour)
{
    ASSERT_NE (Connect (2, 3, red), nullptr);
    EXPECT_EQ (Undo().getUndoDescription(), "Connect Cable");

    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (Mgr().GetNumCables(), 0);

    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (CableBetween (2, 3), red);
    EXPECT_EQ (Mgr().GetNumCables(), 1);
}

TEST_F (CableUndoTest, ADisconnectionIsUndoneWithTheOldColourAndRedoneAgain)
{
    auto* cable = Connect (0, 1, blue, false);
    Undo().beginNewTransaction ("Disconnect Cable");
    ASSERT_TRUE (Mgr().DeleteCable (cable->GetControlId(), true));
    EXPECT_FALSE (CableBetween (0, 1).has_value());

    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (CableBetween (0, 1), blue);

    ASSERT_TRUE (Undo().redo());
    EXPECT_FALSE (CableBetween (0, 1).has_value());
}

TEST_F (CableUndoTest, AColourChangeIsMadeByItsFirstPerformAndUndoneAndRedone)
{
    auto* cable = Connect (0, 0, red, false);
    Undo().beginNewTransaction ("Set Cable Color");
    ASSERT_TRUE (Undo().perform (new CableUndo (&core, cable, blue)));
    EXPECT_EQ (CableBetween (0, 0), blue);

    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (CableBetween (0, 0), red);
    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (CableBetween (0, 0), blue);
}

TEST_F (CableUndoTest, StepsThatCannotFindTheirEndsChangeNothing)
{
    // A platter that shrank below the recorded index: undo finds no end and leaves the rest.
    CableUndo step (&core, CableUndo::connectMode, outs->GetJack (5)->GetControlId(), ins->GetJack (0)->GetControlId(), red);
    EXPECT_EQ (step.GetEndA().name, outs->GetName());
    EXPECT_EQ (step.GetEndA().index, 5);
    Connect (0, 0, red, false);

    while (outs->GetNumJacks() > 5)
        ASSERT_TRUE (outs->RemovePlatterJack (outs->GetJack (outs->GetNumJacks() - 1)->GetControlId(), false));

    EXPECT_TRUE (step.undo());
    EXPECT_TRUE (step.perform()) << "the first perform only marks the change as made";
    EXPECT_FALSE (step.perform());
    EXPECT_EQ (Mgr().GetNumCables(), 1);

    // Jacks outside any platter are kept with index -1 and are never replayed.
    auto& out = MakeJack ("loose out", 1, 10, 10);
    auto& in = MakeJack ("loose in", 0, 60, 10);
    CableUndo loose (&core, CableUndo::disconnectMode, out.GetControlId(), in.GetControlId(), red);
    EXPECT_EQ (loose.GetEndA().index, -1);
    EXPECT_TRUE (loose.undo());
    EXPECT_EQ (out.GetCable(), nullptr);
}

TEST_F (CableUndoTest, AReplayedConnectionOnAnOccupiedEndMakesNoSecondCable)
{
    ASSERT_NE (Connect (1, 1, red), nullptr);
    ASSERT_TRUE (Undo().undo());

    // Someone else takes the in-platter's slot before the redo.
    Connect (0, 1, blue, false);
    Undo().redo();
    EXPECT_FALSE (Undo().canUndo() || Undo().canRedo()) << "a failed replay clears the history";
    EXPECT_EQ (Mgr().GetNumCables(), 1);
    EXPECT_EQ (CableBetween (0, 1), blue);

    // The same for a disconnection undone onto an occupied end.
    auto* cable = Connect (2, 2, red, false);
    CableUndo removal (&core, CableUndo::disconnectMode, cable->GetJackIdA(), cable->GetJackIdB(), red);
    Mgr().DeleteCable (cable->GetControlId(), false);
    Connect (2, 3, blue, false);
    EXPECT_TRUE (removal.undo());
    EXPECT_FALSE (CableBetween (2, 2).has_value());
    EXPECT_EQ (CableBetween (2, 3), blue);
}

TEST_F (CableUndoTest, ASubJackGivenBackComesBackAtItsIndexWithTheEnginesNewId)
{
    // Seven sub-jacks; the one at index 5 goes and is brought back by undo.
    outs->EnsureJackCount (7);
    ASSERT_EQ (outs->GetNumJacks(), 7);
    auto* gone = outs->GetJack (5);
    const int oldId = gone->GetControlId();
    const int lastId = outs->GetJack (6)->GetControlId();

    MultiJackUndo step (&core, MultiJackUndo::jackRemoved, gone);
    EXPECT_EQ (step.GetIndex(), 5);
    ASSERT_TRUE (outs->RemovePlatterJack (oldId, false));
    EXPECT_TRUE (step.perform()) << "the first perform only marks the change as made";
    EXPECT_EQ (outs->GetNumJacks(), 6);

    ASSERT_TRUE (step.undo());
    ASSERT_EQ (outs->GetNumJacks(), 7);
    auto* back = outs->GetJack (5);
    ASSERT_NE (back, nullptr);
    EXPECT_NE (back->GetControlId(), oldId) << "the engine's new id stays";
    EXPECT_EQ (step.GetJackId(), back->GetControlId());
    EXPECT_EQ (outs->GetJack (6)->GetControlId(), lastId);

    // Lookups find the new sub-jack and the control table is still in id order.
    EXPECT_EQ (Panel().FindControlById (back->GetControlId()).get(), back);
    EXPECT_EQ (Mgr().FindJack (back->GetControlId()), back);
    const auto table = Panel().CopyControlTable();
    EXPECT_TRUE (std::is_sorted (table.begin(), table.end(), [] (auto* x, auto* y) { return x->GetControlId() < y->GetControlId(); }));

    // Redo gives it back again, by the id it has now.
    ASSERT_TRUE (step.perform());
    EXPECT_EQ (outs->GetNumJacks(), 6);
    EXPECT_EQ (outs->GetJackById (step.GetJackId()), nullptr);
}

TEST_F (CableUndoTest, ASubJackStepDoesNothingWhenThePlatterIsGoneOrTheEngineRefuses)
{
    auto* added = outs->AddPlatterJack (false);
    ASSERT_NE (added, nullptr);
    MultiJackUndo step (&core, MultiJackUndo::jackAdded, added);
    ASSERT_TRUE (step.perform());

    ASSERT_TRUE (step.undo());
    RecordOf (*outs).refuseAdd = true;
    const int count = outs->GetNumJacks();
    EXPECT_FALSE (step.perform()) << "the engine made no sub-jack";
    EXPECT_EQ (outs->GetNumJacks(), count);

    RecordOf (*outs).refuseAdd = false;
    KxComponent::Destroy (outs);
    EXPECT_FALSE (step.perform());
    EXPECT_FALSE (step.undo());
}
}

namespace
{
TEST_F (CableUndoTest, MenuColoursAreOneUndoStepPerMenuChoice)
{
    Connect (0, 0, red, false);
    Connect (1, 1, red, false);

    // The platter's menu colours every cable of the platter in one transaction.
    outs->ApplyMenuResult (KxMultiJack::colourItem, false, blue);
    EXPECT_EQ (Undo().getUndoDescription(), "Set Cable Color");
    EXPECT_EQ (CableBetween (0, 0), blue);
    EXPECT_EQ (CableBetween (1, 1), blue);

    // A sub-jack's own menu colours its cable alone.
    ins->GetJack (0)->ApplyMenuResult (KxJack::colourItem, false, juce::Colours::green);
    EXPECT_EQ (CableBetween (0, 0), juce::Colours::green);

    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (CableBetween (0, 0), blue);
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (CableBetween (0, 0), red);
    EXPECT_EQ (CableBetween (1, 1), red);
    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (CableBetween (1, 1), blue);
}
}
