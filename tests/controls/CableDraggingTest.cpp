// Dragging cables between jacks and connecting them in connect mode, driven by the jacks' own
// mouse handlers as a user's gestures reach them.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "CableFixture.h"
#include "PlatterFixture.h"
#include "controls/CableDrawing.h"
#include "gui/AlertSound.h"

using namespace ControlTest;

namespace
{
using Log = std::vector<std::string>;

// Button states for the events: a release carries the button too, since JUCE reports in mouseUp
// the button that was let go.
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);

/** Counts the alert sounds instead of playing them. */
struct AlertCounter
{
    // The hook captures this, so it has to be taken out again before the counter dies at the end
    // of its test.
    AlertCounter() { AlertSound::SetHook ([this] { ++count; }); }
    ~AlertCounter() { AlertSound::SetHook ({}); }
    int count = 0;
};

// Drives single jacks that lie directly on the panel. Points are given in panel coordinates and
// turned into the jack's own before a handler is called, because a component's mouse events are
// relative to itself, even when the pointer has left it.
class Dragging : public CableFixture
{
protected:
    // getBounds() is relative to the parent, so this is a panel point only for a jack whose parent
    // is the panel; sub-jacks of a platter need the conversion that PlatterDragging::Centre makes.
    juce::Point<float> Centre (const KxJack& jack) const { return jack.getBounds().toFloat().getCentre(); }

    juce::Point<float> InJack (KxJack& jack, juce::Point<float> panelPoint)
    {
        return jack.getLocalPoint (&Panel(), panelPoint);
    }

    /** Presses the jack's centre and drags to each panel point in turn. */
    void PressAndDrag (KxJack& jack, std::initializer_list<juce::Point<float>> panelPoints)
    {
        // Kept in the fixture because later drags and the release must name the same mouse-down
        // position. ReleaseAt therefore relies on a PressAndDrag before it.
        press = { (float) jack.getWidth() * 0.5f, (float) jack.getHeight() * 0.5f };
        jack.mouseDown (MouseAt (jack, press, left, press));

        for (auto p : panelPoints)
            jack.mouseDrag (MouseAt (jack, InJack (jack, p), left, press));
    }

    void ReleaseAt (KxJack& jack, juce::Point<float> panelPoint)
    {
        jack.mouseUp (MouseAt (jack, InJack (jack, panelPoint), left, press));
    }

    /** A Ctrl-click; the release keeps Ctrl unless told otherwise. */
    void CtrlClick (KxJack& jack, bool ctrlAtRelease = true)
    {
        // Press and release share one point, so the gesture has no movement in it and cannot be
        // taken for a drag.
        const juce::Point<float> p (2.0f, 2.0f);
        jack.mouseDown (MouseAt (jack, p, ctrlLeft, p));
        jack.mouseUp (MouseAt (jack, p, ctrlAtRelease ? ctrlLeft : left, p));
    }

    // Looks at the open transaction only. Zero means the gesture recorded nothing, even though it
    // may have named a transaction.
    int ActionsInTransaction() { return core.guiManager->GetUndoManager().getNumActionsInCurrentTransaction(); }
    juce::String TransactionName() { return core.guiManager->GetUndoManager().getCurrentTransactionName(); }

    /** Every jack names a cable that exists and has the jack at one of its ends. */
    void ExpectJacksAgreeWithCables (std::initializer_list<KxJack*> jacks)
    {
        for (auto* jack : jacks)
        {
            SCOPED_TRACE (jack->GetName().toStdString());

            // Id 0 stands for a free jack. Otherwise the link must hold in both directions: the
            // jack's id leads to a live cable, and that cable names the jack as end A or end B.
            // The ASSERT below leaves only this helper, not the calling test.
            if (jack->GetCableId() == 0)
                continue;

            auto* cable = jack->GetCable();
            ASSERT_NE (cable, nullptr);
            EXPECT_TRUE (cable->GetJackA() == jack || cable->GetJackB() == jack);
        }
    }

    // The drawer is a child of the manager only while a drag is on, so its parent tells whether it
    // is on screen.
    bool DrawerIsShown() { return Mgr().GetDragDrawer().getParentComponent() == &Mgr(); }

    juce::Point<float> press;
};

//==============================================================================
// Between jacks that sit in no platter a drop makes no cable unless the cable went back where it
// was: cables are made between platter slots only.
TEST_F (Dragging, WhereADroppedCableEndsUp)
{
    struct Case
    {
        const char* name;
        const char* pick;
        const char* dropOn;      // a jack's name, or "panel"
        bool cableKept;          // the cable from out to in is the same object, on the same ends
        int cablesLeft;
        bool bystanderKept;      // the cable from busyOut to busyIn
    };

    // Every row starts with two cables, out to in and busyOut to busyIn. Putting end A back keeps
    // both. Picking up end B turns the cable round, leaving end A loose, so the same drop on "in"
    // is no return to the old state; outside a platter no new cable takes its place and one of the
    // two remains. The last three rows start at a free jack and never touch either cable, so two
    // remain.
    const Case cases[] = {
        { "end A back on its jack", "out", "out", true, 2, true },
        { "end B back on its jack", "in", "in", false, 1, true },
        { "end A over empty panel", "out", "panel", false, 1, true },
        { "end A onto a free partner", "out", "freeOut", false, 1, true },
        { "end A onto a non-partner holding a cable", "out", "busyIn", false, 1, true },
        { "end B onto a partner holding a cable", "in", "busyIn", false, 1, true },
        { "new cable over empty panel", "freeOut", "panel", true, 2, true },
        { "new cable onto a partner holding a cable", "freeOut", "busyIn", true, 2, true },
        { "new cable onto its own jack", "freeOut", "freeOut", true, 2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& out = MakeJack ("out", 1, 100, 100);
        auto& in = MakeJack ("in", 0, 300, 140);
        auto& freeOut = MakeJack ("freeOut", 1, 100, 300);
        auto& busyIn = MakeJack ("busyIn", 0, 500, 300);
        auto& busyOut = MakeJack ("busyOut", 1, 600, 450);
        // Holds just the jacks that rows name. busyOut only keeps the bystander's other end and is
        // never picked or dropped on.
        const std::map<std::string, KxJack*> byName { { "out", &out }, { "in", &in }, { "freeOut", &freeOut }, { "busyIn", &busyIn } };

        auto* cable = Mgr().ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);
        auto* bystander = Mgr().ConnectJacks (busyOut.GetControlId(), busyIn.GetControlId(), false, nullptr);
        // The ids are taken now because the drop may destroy the cables; afterwards they are
        // looked up by id, and the old pointer is compared but not followed.
        const int cableId = cable->GetControlId(), bystanderId = bystander->GetControlId();
        // Empties the history after the set-up, so that what is counted below comes from the drag
        // alone.
        core.guiManager->GetUndoManager().clearUndoHistory();

        auto& picked = *byName.at (c.pick);
        const auto drop = std::string (c.dropOn) == "panel" ? juce::Point<float> (720.0f, 40.0f) : Centre (*byName.at (c.dropOn));
        // Two steps: 30 px right and down from the picked jack, then to 1 px right of the drop
        // point. Even a row that drops on the jack it started from has thus left it and come back,
        // and the release itself still moves the pointer by that 1 px.
        PressAndDrag (picked, { Centre (picked) + juce::Point<float> (30.0f, 30.0f), drop + juce::Point<float> (1.0f, 0.0f) });
        EXPECT_FALSE (Mgr().IsIdle());
        EXPECT_TRUE (DrawerIsShown());
        ReleaseAt (picked, drop);

        EXPECT_TRUE (Mgr().IsIdle());
        EXPECT_FALSE (DrawerIsShown());
        EXPECT_EQ (Mgr().GetDragCable(), nullptr);
        EXPECT_FALSE (picked.IsDraggingCable());
        EXPECT_EQ (TransactionName(), "Connect Cable");
        EXPECT_EQ (Mgr().GetNumCables(), c.cablesLeft);
        EXPECT_EQ (Mgr().FindCable (bystanderId) != nullptr, c.bystanderKept);
        ExpectJacksAgreeWithCables ({ &out, &in, &freeOut, &busyIn, &busyOut });

        auto* kept = Mgr().FindCable (cableId);
        EXPECT_EQ (kept != nullptr, c.cableKept);

        if (kept != nullptr && c.cableKept)
        {
            // The same object must survive on its old ends. Finding an equal cable under the old
            // id would not show that the drag put it back instead of making another.
            EXPECT_EQ (kept, cable);
            EXPECT_EQ (kept->GetJackA(), &out);
            EXPECT_EQ (kept->GetJackB(), &in);
            EXPECT_FALSE (kept->isDragged);
        }
        else
        {
            // Both jacks must forget the cable, the anchored one as well as the picked one; an id
            // left behind would name a cable that no longer exists.
            EXPECT_EQ (out.GetCableId(), 0);
            EXPECT_EQ (in.GetCableId(), 0);
        }

        // Holds for all rows: where freeOut is the drop target no cable is made, and where it is
        // the start the new cable is thrown away.
        EXPECT_EQ (freeOut.GetCableId(), 0);

        // Going back where it was, or making nothing new, records nothing; a replaced
        // bystander's removal is recorded.
        if (c.cableKept && c.bystanderKept)
        {
            EXPECT_EQ (ActionsInTransaction(), 0);
        }

        // Cables go before the jacks they hang on. The next row makes jacks with the same names at
        // the same places, so nothing of this one may stay.
        Mgr().RemoveAllCables();

        for (auto* jack : { &out, &in, &freeOut, &busyIn, &busyOut })
            KxComponent::Destroy (jack);
    }
}

TEST_F (Dragging, ANewCableFollowsThePointerAndLeavesNothingWhenDroppedOverThePanel)
{
    auto& out = MakeJack ("out", 1, 100, 100);
    core.guiManager->GetUndoManager().clearUndoHistory();
    // Making the jack may have reached the engine too; from here the log holds the drag alone.
    engine.log.clear();

    PressAndDrag (out, { { 150.0f, 120.0f }, { 250.0f, 200.0f } });

    auto* cable = Mgr().GetDragCable();
    ASSERT_NE (cable, nullptr);
    EXPECT_TRUE (cable->isDragged);
    EXPECT_EQ (cable->GetJackA(), &out);
    // No partner is near, so the loose end lies exactly on the pointer. It shows the second drag
    // point, not the first.
    EXPECT_EQ (cable->GetPointB(), juce::Point<float> (250.0f, 200.0f));
    EXPECT_FLOAT_EQ (cable->GetSagFactor(), 0.1f);
    EXPECT_TRUE (Mgr().GetDragDrawer().Holds (cable));
    EXPECT_EQ (Mgr().GetDragDrawer().getBounds(), Mgr().getLocalBounds());
    // The layer's cached image would be redrawn at every step of the drag.
    EXPECT_EQ (Mgr().GetCableDrawer().getCachedComponentImage(), nullptr);

    ReleaseAt (out, { 400.0f, 420.0f });

    EXPECT_EQ (Mgr().GetNumCables(), 0);
    EXPECT_EQ (out.GetCableId(), 0);
    // The dragged cable is a real one in the engine from the start: it is created and connected at
    // the jack, and dropping it over the panel has to undo both, disconnecting before it destroys.
    EXPECT_EQ (engine.log, (Log { "CreateCable 0 cable1", "ConnectCable out cable1", "DisconnectCable out", "DestroyCable cable1" }));
    EXPECT_EQ (TransactionName(), "Connect Cable");
    // The transaction has been opened and named, but a cable that was made and lost within one
    // gesture leaves no action in it.
    EXPECT_EQ (ActionsInTransaction(), 0);
    // The cached image that was dropped for the drag has to be back, and the drag layer must hold
    // no pointer to the cable that is gone.
    EXPECT_NE (Mgr().GetCableDrawer().getCachedComponentImage(), nullptr);
    EXPECT_TRUE (Mgr().GetDragDrawer().GetCables().isEmpty());
}

TEST_F (Dragging, PickingUpAnEndFreesItAndTheOtherEndHoldsTheCable)
{
    auto& out = MakeJack ("out", 1, 100, 100);
    auto& in = MakeJack ("in", 0, 300, 140);
    auto* cable = Mgr().ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);
    engine.log.clear();

    PressAndDrag (in, { { 320.0f, 300.0f } });

    EXPECT_EQ (Mgr().GetDragCable(), cable);
    EXPECT_EQ (in.GetCableId(), 0);
    EXPECT_EQ (out.GetCableId(), cable->GetControlId());
    EXPECT_EQ (cable->GetJackIdA(), 0) << "end B was picked up, so end A is loose";
    EXPECT_EQ (cable->GetJackB(), &out);
    // The ends have been turned round for the drag, and committedA and committedB still tell where
    // the cable was: out at A and in at B.
    EXPECT_EQ (cable->committedA, out.GetControlId());
    EXPECT_EQ (cable->committedB, in.GetControlId());
    // Turning the cable round means that the engine lets go of both ends and then connects only
    // the anchor, which keeps the cable it had.
    EXPECT_EQ (engine.log, (Log { "DisconnectCable out", "DisconnectCable in", "ConnectCable out cable1" }));

    // The anchor goes away during the drag: its cable goes with it and the drop finds nothing.
    Host().DeleteControl (out.GetControlId());
    EXPECT_EQ (Mgr().GetDragCable(), nullptr);
    // Mouse events go on to the jack that took the press, whatever became of the cable, so the
    // drag and the release must both cope with a null drag cable.
    in.mouseDrag (MouseAt (in, InJack (in, { 330.0f, 310.0f }), left, press));
    ReleaseAt (in, Centre (in));

    EXPECT_EQ (Mgr().GetNumCables(), 0);
    EXPECT_EQ (in.GetCableId(), 0);
    EXPECT_TRUE (Mgr().IsIdle());
    EXPECT_FALSE (DrawerIsShown());
}

// A 40 px partner jack at (400, 300): its centre is (420, 320). The loose end snaps inside the
// square from 10 px before the centre (inclusive) to 10 px after it (exclusive).
TEST_F (Dragging, TheLooseEndSnapsToAPartnersCentreWithinTenPixels)
{
    struct Case
    {
        float dx, dy;
        int targetType;
        bool snaps;
    };

    // The limit is on dx and dy separately, not on the distance: (9.9, 9.9) is about 14 px away
    // and still snaps. (-10, -10) puts the pointer at (410, 310), on the included edges, while
    // (10, 0) puts it at (430, 320), on an excluded one. The last two rows are well inside the
    // square but aim at types 1 and 3, which are no partners for an output of type 1.
    const Case cases[] = {
        { -9.9f, 0.0f, 0, true },   { 10.0f, 0.0f, 0, false },  { -10.0f, -10.0f, 0, true },
        { 9.9f, 9.9f, 0, true },    { 0.0f, 10.0f, 0, false },  { -10.1f, 0.0f, 0, false },
        { -9.9f, 0.0f, 1, false },  { 0.0f, 0.0f, 3, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy) + " type " + juce::String (c.targetType));
        auto& out = MakeJack ("out", 1, 100, 100);
        auto& target = MakeJack ("target", c.targetType, 400, 300, 40);
        const juce::Point<float> pointer (420.0f + c.dx, 320.0f + c.dy);

        PressAndDrag (out, { { 200.0f, 200.0f }, pointer });
        auto* cable = Mgr().GetDragCable();
        ASSERT_NE (cable, nullptr);
        // A snapped end sits half a pixel right of and below the jack's centre, hence 420.5 and
        // 320.5; otherwise it is the pointer's position unchanged.
        EXPECT_EQ (cable->GetPointB(), c.snaps ? juce::Point<float> (420.5f, 320.5f) : pointer);

        // Let go far from the target, so that no row ends in a connection and the jacks can be
        // destroyed with no cable on them.
        ReleaseAt (out, { 700.0f, 50.0f });
        KxComponent::Destroy (&out);
        KxComponent::Destroy (&target);
    }
}

//==============================================================================
TEST_F (Dragging, ConnectModeJoinsTheFirstEndToEachPartnerClicked)
{
    AlertCounter alerts;
    auto& out = MakeJack ("out", 1, 100, 100);
    auto& otherOut = MakeJack ("otherOut", 1, 100, 200);
    auto& in = MakeJack ("in", 0, 300, 100);
    auto& otherIn = MakeJack ("otherIn", 0, 300, 200);
    core.guiManager->GetUndoManager().clearUndoHistory();

    // The release keeps Ctrl, so the mode stays on for the clicks that follow. This first click
    // only chooses an end: no cable exists until a partner is clicked.
    CtrlClick (out);
    EXPECT_TRUE (Mgr().IsConnectMode());
    EXPECT_EQ (Mgr().GetFirstEndType(), 1);
    EXPECT_EQ (TransactionName(), "Connect Cable");
    EXPECT_EQ (Mgr().GetNumCables(), 0);

    // Not a partner of the first end: nothing.
    CtrlClick (otherOut);
    EXPECT_EQ (Mgr().GetNumCables(), 0);

    CtrlClick (in);
    ASSERT_EQ (Mgr().GetNumCables(), 1);
    auto* cable = Mgr().GetCable (0);
    // Between plain jacks the first end becomes end A. A platter clicked as the partner takes end
    // A itself, as ConnectModeTakesTheNextFreeSubJackOrComplains shows.
    EXPECT_EQ (cable->GetJackA(), &out);
    EXPECT_EQ (cable->GetJackB(), &in);
    EXPECT_FALSE (cable->isDragged);

    // The first end is taken now and sits in no platter, so no free jack stands in for it.
    CtrlClick (otherIn);
    EXPECT_EQ (Mgr().GetNumCables(), 1);
    EXPECT_EQ (alerts.count, 1);
    EXPECT_EQ (otherIn.GetCableId(), 0);

    // A click released without Ctrl still counts, then ends the mode.
    CtrlClick (otherIn, false);
    // The click is tried first and raises the second alert; only then does the release without
    // Ctrl end the mode and forget the first end.
    EXPECT_EQ (alerts.count, 2);
    EXPECT_FALSE (Mgr().IsConnectMode());
    EXPECT_EQ (Mgr().GetFirstEndType(), CableMgr::noEndType);

    // A new round chooses a new first end: an input this time, which becomes end A.
    CtrlClick (otherIn);
    CtrlClick (otherOut);
    ASSERT_EQ (Mgr().GetNumCables(), 2);
    // Which end is A follows the order of the clicks, not the type: here the input was clicked
    // first. The cable from out to in is still there at index 0.
    EXPECT_EQ (Mgr().GetCable (1)->GetJackA(), &otherIn);
    EXPECT_EQ (Mgr().GetCable (1)->GetJackB(), &otherOut);

    // A partner that already holds a cable, outside any platter: the alert, nothing else.
    Mgr().SetConnectMode (false);
    auto& thirdOut = MakeJack ("thirdOut", 1, 100, 300);
    CtrlClick (thirdOut);
    CtrlClick (in);
    // The one new alert comes from the click on the busy jack; choosing thirdOut as first end was
    // silent. The cable that "in" holds must be the same object as before.
    EXPECT_EQ (alerts.count, 3);
    EXPECT_EQ (Mgr().GetNumCables(), 2);
    EXPECT_EQ (thirdOut.GetCableId(), 0);
    EXPECT_EQ (in.GetCable(), cable);
    ExpectJacksAgreeWithCables ({ &out, &otherOut, &in, &otherIn, &thirdOut });
}

TEST_F (Dragging, ConnectModeEndsWhenCtrlIsUpAwayFromJacks)
{
    auto& out = MakeJack ("out", 1, 100, 100);
    auto& in = MakeJack ("in", 0, 300, 100);

    struct Case
    {
        const char* name;
        std::function<void()> end;
        bool stillOn;
    };

    // The rows call different entry points: the manager's mouseUp and HandleMouseMove, and the
    // jack's modifierKeysChanged. In the third row the event belongs to the jack, not the panel,
    // so the manager leaves the mode alone although Ctrl is up; otherwise the manager could end it
    // on a release that is the jack's to handle.
    const Case cases[] = {
        { "release on the panel without Ctrl", [&] { Mgr().mouseUp (MouseAt (Panel(), { 600, 500 }, left, { 600, 500 })); }, false },
        { "release on the panel with Ctrl", [&] { Mgr().mouseUp (MouseAt (Panel(), { 600, 500 }, ctrlLeft, { 600, 500 })); }, true },
        { "release of a press on a jack", [&] { Mgr().mouseUp (MouseAt (in, { 2, 2 }, left, { 2, 2 })); }, true },
        { "Ctrl let go over a jack", [&] { in.modifierKeysChanged ({}); }, false },
        { "a move without Ctrl", [&] { Mgr().HandleMouseMove (MouseAt (Panel(), { 600, 500 }, {}, { 600, 500 })); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row needs a fresh first end. The click's own release keeps Ctrl, so that nothing
        // but the row's action can end the mode.
        CtrlClick (out);
        ASSERT_TRUE (Mgr().IsConnectMode());
        ASSERT_EQ (Mgr().GetFirstEndType(), 1);

        c.end();
        EXPECT_EQ (Mgr().IsConnectMode(), c.stillOn);
        EXPECT_EQ (Mgr().GetFirstEndType(), c.stillOn ? 1 : CableMgr::noEndType);
        // Needed after the two rows that leave the mode on: the next click on "out" must start a
        // round, not count as a partner in this one.
        Mgr().SetConnectMode (false);
    }
}

//==============================================================================
// Platters of outputs (type 1) and inputs (type 0), six 40 px sub-jacks each, closed.
class PlatterDragging : public PlatterFixture
{
protected:
    // A platter's sub-jacks have the platter's coordinates, so the bounds are converted from
    // whatever parent the component has. It works for a platter on the panel and for a sub-jack
    // inside one.
    juce::Point<float> Centre (const juce::Component& c) { return Mgr().getLocalArea (c.getParentComponent(), c.getBounds()).toFloat().getCentre(); }

    /** The layer's operations as a jack or platter calls them: press, moves, release. */
    void Carry (KxJack& from, bool allPlatterCables, juce::Point<float> to)
    {
        // The drag starts at the platter's centre, not at the sub-jack's, since a closed platter
        // is grabbed as a whole; from must therefore belong to a platter.
        const auto start = Centre (*from.GetMultiJack());
        Mgr().BeginCableDrag (&from, start, allPlatterCables);
        // The first move goes 20 px right and 20 px down, past the 10 px a drag has to cover
        // before platters react. A drop back on the start is then a real return and not a click.
        Mgr().DragCable (start + juce::Point<float> (20.0f, 20.0f), MouseAt (Panel(), start + juce::Point<float> (20.0f, 20.0f), left, start));
        Mgr().DragCable (to + juce::Point<float> (1.0f, 0.0f), MouseAt (Panel(), to + juce::Point<float> (1.0f, 0.0f), left, start));
        Mgr().EndCableDrag (to);
    }

    Cable* Connect (KxJack& a, KxJack& b, juce::Colour colour)
    {
        // A null colour leaves the choice to the manager; here the test's own is passed so that a
        // cable can be recognised after it has been remade under another id.
        return Mgr().ConnectJacks (a.GetControlId(), b.GetControlId(), false, &colour);
    }

    juce::UndoManager& Undo() { return core.guiManager->GetUndoManager(); }
};

TEST_F (PlatterDragging, AnEndDroppedBackOnItsPlatterKeepsOrRemakesTheCable)
{
    struct Case
    {
        const char* name;
        bool pickEndA;
        bool fullOuts;      // the outputs grew a seventh sub-jack because six were busy
        bool sameCable;
        bool undoable;
    };

    // End A goes back to where the cable was, so nothing changes. Picking up end B turns the cable
    // round, and dropping it on its own platter makes a new one in its place, which can be undone.
    const Case cases[] = {
        { "end A: the same cable, nothing to undo", true, false, true, false },
        { "end A of a grown platter: the same cable, nothing to undo", true, true, true, false },
        { "end B: a new cable, same colour", false, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& outs = MakePlatter (1, 100, 100);
        auto& ins = MakePlatter (0, 400, 300);
        const juce::Colour colour (0xff3366cc);
        auto* cable = Connect (*outs.GetJack (0), *ins.GetJack (0), colour);
        const int cableId = cable->GetControlId();

        // Sub-jack 0 is already in use; connecting 1 to 5 fills all six, and the platter adds a
        // seventh. The condition on fullOuts skips the loop in the other rows.
        for (int i = 1; c.fullOuts && i < 6; ++i)
            Connect (*outs.GetJack (i), MakeJack ("far", 0, 40 * i, 500), juce::Colours::red);

        // Taken after the growth, so the grown row expects seven sub-jacks and seven must remain.
        // Freeing a sub-jack for the drag and filling it again must neither remove the spare nor
        // add an eighth.
        const int cables = Mgr().GetNumCables(), outJacks = outs.GetNumJacks();
        auto& picked = c.pickEndA ? *outs.GetJack (0) : *ins.GetJack (0);
        Undo().clearUndoHistory();

        Carry (picked, false, Centre (*picked.GetMultiJack()));

        ASSERT_EQ (Mgr().GetNumCables(), cables);
        // Reached through the inputs' first sub-jack in all rows: the anchor when end A was picked
        // up, and the slot that the drag freed when end B was.
        auto* now = ins.GetJack (0)->GetCable();
        ASSERT_NE (now, nullptr);
        EXPECT_EQ (now->GetControlId() == cableId, c.sameCable);
        EXPECT_EQ (now->GetBaseColour(), colour);
        EXPECT_EQ (outs.CountConnectedJacks(), c.fullOuts ? 6 : 1);
        EXPECT_EQ (outs.GetNumJacks(), outJacks);
        EXPECT_EQ (ins.CountConnectedJacks(), 1);
        EXPECT_EQ (now->GetJackA(), c.pickEndA ? outs.GetJack (0) : ins.GetJack (0)) << "the drop target's side is end A of a new cable";
        EXPECT_FALSE (now->isDragged);
        EXPECT_TRUE (Mgr().IsIdle());
        // The history was emptied after the connections were made, so an available undo can only
        // come from the drag.
        EXPECT_EQ (Undo().canUndo(), c.undoable);

        Mgr().RemoveAllCables();
        KxComponent::Destroy (&outs);
        KxComponent::Destroy (&ins);
    }
}

TEST_F (PlatterDragging, ShiftCarriesEveryCableOfThePlatterToTheDropTarget)
{
    auto& outs = MakePlatter (1, 100, 100);
    auto& ins = MakePlatter (0, 400, 300);
    auto& otherIns = MakePlatter (0, 600, 100);
    Connect (*outs.GetJack (0), *ins.GetJack (0), juce::Colours::red);
    Connect (*outs.GetJack (1), *ins.GetJack (1), juce::Colours::green);
    Connect (*outs.GetJack (2), *ins.GetJack (2), juce::Colours::blue);

    // Picked up at the inputs: every cable of that platter follows, the outputs hold them.
    Carry (*ins.GetJack (1), true, Centre (otherIns));

    EXPECT_EQ (Mgr().GetNumCables(), 3);
    EXPECT_EQ (ins.CountConnectedJacks(), 0);
    EXPECT_EQ (otherIns.CountConnectedJacks(), 3);
    EXPECT_EQ (outs.CountConnectedJacks(), 3);

    juce::Array<juce::Colour> colours;

    // The order of the cables after the move is left open: colours are collected and looked up as
    // a set, while each cable must run from the drop target at end A to the outputs at end B.
    for (int i = 0; i < Mgr().GetNumCables(); ++i)
    {
        auto* cable = Mgr().GetCable (i);
        colours.add (cable->GetBaseColour());
        EXPECT_EQ (cable->GetJackA()->GetMultiJack(), &otherIns);
        EXPECT_EQ (cable->GetJackB()->GetMultiJack(), &outs);
    }

    EXPECT_TRUE (colours.contains (juce::Colours::red) && colours.contains (juce::Colours::green) && colours.contains (juce::Colours::blue));
}

// Over an open platter the drop lands on the sub-jack under the pointer, for every carried cable
// in turn: the first one placed there must not be replaced by the next of the same drop.
TEST_F (PlatterDragging, AShiftDropOnAnOpenPlatterKeepsEveryCableTheDropPlaced)
{
    // The drop is aimed at a sub-jack's position read straight after Open(), so nothing may still
    // be moving into place.
    Animations (false);

    for (const bool targetBusy : { false, true })
    {
        SCOPED_TRACE (targetBusy ? "onto a busy sub-jack" : "onto a free sub-jack");
        auto& outs = MakePlatter (1, 100, 100);
        auto& ins = MakePlatter (0, 400, 300);
        auto& otherIns = MakePlatter (0, 600, 100);
        auto& otherOuts = MakePlatter (1, 100, 400);
        const juce::Colour colours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue };

        for (int i = 0; i < 3; ++i)
            Connect (*outs.GetJack (i), *ins.GetJack (i), colours[i]);

        // In the busy case a fourth cable fills the very sub-jack the drop aims at. Id 0 means
        // there is none, and the check for its removal is then skipped.
        const int oldId = targetBusy ? Connect (*otherOuts.GetJack (0), *otherIns.GetJack (0), juce::Colours::white)->GetControlId() : 0;
        otherIns.Open (false);
        ASSERT_TRUE (otherIns.GetJack (0)->isVisible());

        // All three cables arrive at one point, but a sub-jack holds one cable. One takes the
        // aimed slot and the others need further ones, so three connected sub-jacks are expected.
        // The busy case goes from four cables to three: only the cable that was there before the
        // drop gives way.
        Carry (*ins.GetJack (1), true, Centre (*otherIns.GetJack (0)));

        if (targetBusy)
        {
            EXPECT_EQ (Mgr().FindCable (oldId), nullptr) << "the target's own cable was replaced";
        }

        EXPECT_EQ (Mgr().GetNumCables(), 3);
        EXPECT_EQ (ins.CountConnectedJacks(), 0);
        EXPECT_EQ (otherIns.CountConnectedJacks(), 3);
        EXPECT_EQ (outs.CountConnectedJacks(), 3);
        EXPECT_EQ (otherOuts.CountConnectedJacks(), 0);

        // Looking up by colour shows that each of the three cables survived; a count of three
        // alone could hide that one was lost and another doubled.
        for (const auto colour : colours)
        {
            Cable* found = nullptr;

            for (int i = 0; i < Mgr().GetNumCables(); ++i)
                if (Mgr().GetCable (i)->GetBaseColour() == colour)
                    found = Mgr().GetCable (i);

            ASSERT_NE (found, nullptr) << colour.toString();
            EXPECT_EQ (found->GetJackA()->GetMultiJack(), &otherIns);
            EXPECT_EQ (found->GetJackB()->GetMultiJack(), &outs);
        }

        Mgr().RemoveAllCables();

        for (auto* platter : { &outs, &ins, &otherIns, &otherOuts })
            KxComponent::Destroy (platter);
    }
}

TEST_F (PlatterDragging, ReleasingOverAnOpenPlattersBusySubJackReplacesItsCable)
{
    Animations (false);
    auto& outs = MakePlatter (1, 100, 100);
    auto& otherOuts = MakePlatter (1, 100, 400);
    auto& ins = MakePlatter (0, 400, 300);
    auto* old = Connect (*otherOuts.GetJack (0), *ins.GetJack (0), juce::Colours::red);
    // Kept because the drop destroys the old cable, after which the pointer must not be used.
    const int oldId = old->GetControlId();
    ins.Open (false);
    ASSERT_TRUE (ins.GetJack (0)->isVisible());

    // The drag starts at a free output, so this is a new cable and not a moved one. Aimed at an
    // open platter's sub-jack it takes exactly that one, even though sub-jacks 1 to 5 are free.
    Carry (*outs.GetJack (0), false, Centre (*ins.GetJack (0)));

    EXPECT_EQ (Mgr().FindCable (oldId), nullptr);
    EXPECT_EQ (otherOuts.CountConnectedJacks(), 0);
    ASSERT_EQ (Mgr().GetNumCables(), 1);
    // The side that was dropped on becomes end A, here the input, and the output where the drag
    // began becomes end B.
    EXPECT_EQ (Mgr().GetCable (0)->GetJackA(), ins.GetJack (0));
    EXPECT_EQ (Mgr().GetCable (0)->GetJackB(), outs.GetJack (0));
}

TEST_F (PlatterDragging, PlattersThatCannotTakeTheCableGreyAndGetTheEnginesStateBack)
{
    auto& outs = MakePlatter (1, 100, 100);
    auto& ins = MakePlatter (0, 400, 300);
    auto& otherIns = MakePlatter (0, 600, 100);
    auto& otherOuts = MakePlatter (1, 100, 400);
    Connect (*outs.GetJack (0), *ins.GetJack (0), juce::Colours::red);
    Connect (*otherOuts.GetJack (0), *otherIns.GetJack (0), juce::Colours::red);

    // The loose end was at the outputs, so only outputs can take it.
    const auto start = Centre (outs);
    Mgr().BeginCableDrag (outs.GetJack (0), start, false);
    // Exactly 10 px from the start, which is still too little: platters grey only beyond that
    // distance.
    Mgr().DragCable (start + juce::Point<float> (10.0f, 0.0f), MouseAt (Panel(), start + juce::Point<float> (10.0f, 0.0f), left, start));
    EXPECT_TRUE (ins.isEnabled()) << "not yet more than 10 px";

    // The cable is anchored at the inputs. Both input platters grey, including the one with the
    // anchor, while the other output platter stays usable and is where the pointer now rests.
    Mgr().DragCable (Centre (otherOuts), MouseAt (Panel(), Centre (otherOuts), left, start));
    EXPECT_FALSE (ins.isEnabled());
    EXPECT_FALSE (otherIns.isEnabled());
    EXPECT_TRUE (ins.IsGreyedByConnectMode());
    EXPECT_TRUE (otherOuts.isEnabled());
    EXPECT_TRUE (otherOuts.IsHovered()) << "a platter with a cable under the pointer waits to open";
    EXPECT_TRUE (otherOuts.isTimerRunning (KxMultiJack::dwellTimer));

    // The engine disables one of them meanwhile.
    Host().SetControlEnabled (otherIns.GetControlId(), false);
    const auto back = Centre (outs) + juce::Point<float> (2.0f, 0.0f);
    Mgr().DragCable (back, MouseAt (Panel(), back, left, start));
    EXPECT_FALSE (otherOuts.IsHovered()) << "the pointer moved on to another platter";

    Mgr().EndCableDrag (back);
    EXPECT_TRUE (ins.isEnabled());
    EXPECT_FALSE (ins.IsGreyedByConnectMode());
    EXPECT_FALSE (otherIns.isEnabled()) << "the engine's wish holds";
    EXPECT_FALSE (otherIns.IsGreyedByConnectMode());
    // The drop was 2 px from where the drag began, on the platter the loose end came from, so the
    // cable is back on the outputs.
    EXPECT_EQ (outs.CountConnectedJacks(), 1);
}

TEST_F (PlatterDragging, ConnectModeTakesTheNextFreeSubJackOrComplains)
{
    AlertCounter alerts;
    auto& outs = MakePlatter (1, 100, 100);
    auto& ins = MakePlatter (0, 400, 300);
    auto& in1 = MakeJack ("in1", 0, 600, 100);
    auto& in2 = MakeJack ("in2", 0, 600, 200);
    auto& first = *outs.GetJack (0);

    // The manager's functions are called directly here, so no release is involved and the mode
    // stays on until it is switched off below.
    Mgr().SetConnectMode (true);
    Mgr().ConnectModeClickJack (&first);
    EXPECT_TRUE (ins.isEnabled());
    EXPECT_FALSE (outs.isEnabled()) << "outputs cannot take the first end's cable";

    Mgr().ConnectModeClickJack (&in1);
    ASSERT_NE (first.GetCable(), nullptr);
    EXPECT_EQ (first.GetCable()->GetJackB(), &in1);

    // The first end is taken now: the next free sub-jack of its platter stands in.
    Mgr().ConnectModeClickJack (&in2);
    ASSERT_EQ (Mgr().GetNumCables(), 2);
    ASSERT_NE (in2.GetCable(), nullptr);
    EXPECT_EQ (in2.GetCable()->GetJackA(), outs.GetJack (1));

    // A closed platter clicked as the partner: its sub-jack becomes end A.
    Mgr().ConnectModeClickPlatter (&ins);
    ASSERT_NE (ins.GetJack (0)->GetCable(), nullptr);
    EXPECT_EQ (ins.GetJack (0)->GetCable()->GetJackA(), ins.GetJack (0));
    // The third cable moves the first end on again, to sub-jack 2. A free one was found both
    // times, so there has been no alert.
    EXPECT_EQ (ins.GetJack (0)->GetCable()->GetJackB(), outs.GetJack (2));
    EXPECT_EQ (alerts.count, 0);

    Mgr().SetConnectMode (false);
    EXPECT_TRUE (outs.isEnabled());
    EXPECT_FALSE (outs.IsGreyedByConnectMode());

    // A full platter whose engine makes no more sub-jacks: the alert, and the platter opens.
    RecordOf (ins).refuseAdd = true;

    // Starts at 1 because sub-jack 0 still holds the cable from the click above; with 1 to 5
    // connected, all six are busy.
    for (int i = 1; i < ins.GetNumJacks(); ++i)
        Connect (MakeJack ("o", 1, 20 * i, 500), *ins.GetJack (i), juce::Colours::red);

    const int cables = Mgr().GetNumCables();
    Mgr().SetConnectMode (true);
    // Three of the outputs' six sub-jacks are still free, so this side can supply an end and the
    // alert can only be about the inputs.
    Mgr().ConnectModeClickPlatter (&outs);
    EXPECT_EQ (Mgr().GetFirstEndType(), 1);
    Mgr().ConnectModeClickPlatter (&ins);
    EXPECT_EQ (alerts.count, 1);
    EXPECT_TRUE (ins.IsOpen());
    EXPECT_EQ (Mgr().GetNumCables(), cables);
}

//==============================================================================
// Undo of what drags and connect mode do. Undo steps name their ends by platter and index, so
// every end here sits on a platter: outputs (type 1) at the left, inputs (type 0) at the right.
class DragUndo : public PlatterDragging
{
protected:
    // Some of these tests open a platter and at once aim at one of its sub-jacks.
    DragUndo() { Animations (false); }

    // Called once per case, so every case starts with free sub-jacks. The members are pointers for
    // that reason: they are set anew each time, and are stale between DestroyPlatters() and the
    // next call.
    void MakePlatters()
    {
        outs = &MakePlatter (1, 100, 100);
        otherOuts = &MakePlatter (1, 100, 400);
        ins = &MakePlatter (0, 400, 300);
        otherIns = &MakePlatter (0, 600, 100);
    }

    void DestroyPlatters()
    {
        // The order matters: cables first, then the platters they hang on, and the history last,
        // so that it also loses anything recorded on the way. The next case checks canUndo() and
        // must not meet steps that name platters of this one.
        Mgr().RemoveAllCables();

        for (auto* p : { outs, otherOuts, ins, otherIns })
            KxComponent::Destroy (p);

        Undo().clearUndoHistory();
    }

    /** The colour of the cable that joins those two sub-jacks; nothing when they are not joined. */
    static std::optional<juce::Colour> Between (KxMultiJack* p, int i, KxMultiJack* q, int j)
    {
        // Both ends are checked, as each sub-jack could hold some other cable. An index without a
        // sub-jack also gives nothing, which matters after an undo that takes a grown one away.
        auto* a = p->GetJack (i);
        auto* b = q->GetJack (j);
        auto* cable = a != nullptr ? a->GetCable() : nullptr;

        if (cable == nullptr || b == nullptr || b->GetCable() != cable)
            return std::nullopt;

        return cable->GetBaseColour();
    }

    /** A Ctrl-click on a closed platter; the release keeps Ctrl unless told otherwise. */
    static void CtrlClick (KxMultiJack& platter, bool ctrlAtRelease = true)
    {
        // The press and the release share a point, so the platter sees a click. Without Ctrl at
        // the release, the click still connects and then ends the mode.
        const juce::Point<float> p (2.0f, 2.0f);
        platter.mouseDown (MouseAt (platter, p, ctrlLeft, p));
        platter.mouseUp (MouseAt (platter, p, ctrlAtRelease ? ctrlLeft : left, p));
    }

    std::vector<int> IdsOf (const KxMultiJack& platter) const
    {
        // Ids in slot order: comparing two such lists shows not only a sub-jack added or lost but
        // also one that changed its place.
        std::vector<int> ids;

        for (int i = 0; i < platter.GetNumJacks(); ++i)
            ids.push_back (platter.GetJack (i)->GetControlId());

        return ids;
    }

    const juce::Point<float> emptyPanel { 720.0f, 560.0f };
    const juce::Colour red { 0xffff0000 }, blue { 0xff0000ff };
    TestPlatter* outs = nullptr;
    TestPlatter* otherOuts = nullptr;
    TestPlatter* ins = nullptr;
    TestPlatter* otherIns = nullptr;
};

TEST_F (DragUndo, ACableDroppedOverThePanelIsRemovedAndUndoBringsItBackWithItsColour)
{
    for (const bool pickEndA : { true, false })
    {
        SCOPED_TRACE (pickEndA ? "picked up at end A" : "picked up at end B");
        MakePlatters();
        // Slots 2 and 3 rather than the first free ones, so that undo has to go by the recorded
        // index: a cable put into the next free slots would join 0 and 0.
        Connect (*outs->GetJack (2), *ins->GetJack (3), blue);

        Carry (pickEndA ? *outs->GetJack (2) : *ins->GetJack (3), false, emptyPanel);
        EXPECT_EQ (Mgr().GetNumCables(), 0);
        EXPECT_EQ (Undo().getUndoDescription(), "Connect Cable");

        ASSERT_TRUE (Undo().undo());
        // Comparing the optional with a colour checks two things at once, since an empty one is
        // unequal to any colour.
        EXPECT_EQ (Between (outs, 2, ins, 3), blue);
        EXPECT_EQ (Mgr().GetNumCables(), 1);
        // The cable was set up through Connect, and the history was not cleared after that.
        // Nothing is left to undo, so connecting in that way records no step.
        EXPECT_FALSE (Undo().canUndo());

        ASSERT_TRUE (Undo().redo());
        EXPECT_EQ (Mgr().GetNumCables(), 0);
        EXPECT_EQ (outs->CountConnectedJacks() + ins->CountConnectedJacks(), 0);
        DestroyPlatters();
    }
}

// The moved cable joins outs 0 and otherIns 0 (blue); the one in its way joins otherOuts 0 and
// ins 0 (red). Either end of the moved cable is carried onto the open platter slot of that type.
TEST_F (DragUndo, ReplacingABusySubJacksCableIsOneUndoStepForBothCables)
{
    struct Case
    {
        const char* name;
        bool pickEndA;
    };

    const Case cases[] = { { "end B onto the busy input", false }, { "end A onto the busy output", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MakePlatters();
        Connect (*outs->GetJack (0), *otherIns->GetJack (0), blue);
        Connect (*otherOuts->GetJack (0), *ins->GetJack (0), red);
        // The target has the type of the end that is carried, and the anchor is the far end of the
        // blue cable. Carrying its input end aims at ins 0 with outs 0 holding on; carrying its
        // output end aims at otherOuts 0 with otherIns 0 holding on. In both cases the red cable
        // is in the way.
        auto* target = c.pickEndA ? otherOuts : ins;
        auto* anchor = c.pickEndA ? otherIns : outs;
        target->Open (false);
        ASSERT_TRUE (target->GetJack (0)->isVisible());

        Carry (c.pickEndA ? *outs->GetJack (0) : *otherIns->GetJack (0), false, Centre (*target->GetJack (0)));

        // Used after the drop and again after redo, which has to give the same result: the blue
        // cable on the target's slot, and the red one gone with both of its ends free.
        const auto afterDrop = [&]
        {
            EXPECT_EQ (Mgr().GetNumCables(), 1);
            EXPECT_EQ (Between (target, 0, anchor, 0), blue);
            EXPECT_FALSE (Between (otherOuts, 0, ins, 0).has_value());
            EXPECT_FALSE (Between (outs, 0, otherIns, 0).has_value());
        };

        afterDrop();
        EXPECT_EQ (Undo().getUndoDescription(), "Connect Cable");

        // A single undo has to restore both cables. If the removal of red were a step of its own,
        // one of the two would be missing here and canUndo() would still be true.
        ASSERT_TRUE (Undo().undo());
        EXPECT_FALSE (Undo().canUndo()) << "one step";
        EXPECT_EQ (Mgr().GetNumCables(), 2);
        EXPECT_EQ (Between (outs, 0, otherIns, 0), blue);
        EXPECT_EQ (Between (otherOuts, 0, ins, 0), red);

        ASSERT_TRUE (Undo().redo());
        afterDrop();
        DestroyPlatters();
    }
}

TEST_F (DragUndo, UndoingAMoveDeletesTheNewCableBeforeTheOldOneComesBack)
{
    struct Case
    {
        const char* name;
        bool toOtherPlatter;   // else end B goes back onto its own platter, which remakes the cable
    };

    const Case cases[] = { { "to another platter", true }, { "end B back onto its platter", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MakePlatters();
        const int oldId = Connect (*outs->GetJack (0), *ins->GetJack (0), red)->GetControlId();
        auto* target = c.toOtherPlatter ? otherIns : ins;

        Carry (*ins->GetJack (0), false, Centre (*target));

        // Slot 0 in both cases: the other platter is empty, and on its own platter the drag has
        // just freed slot 0. The cable is a new one either way, with the drop target as end A.
        auto* moved = target->GetJack (0)->GetCable();
        ASSERT_NE (moved, nullptr);
        EXPECT_NE (moved->GetControlId(), oldId);
        EXPECT_EQ (moved->GetJackA(), target->GetJack (0));
        EXPECT_EQ (moved->GetJackB(), outs->GetJack (0));
        EXPECT_EQ (moved->GetBaseColour(), red);
        // Copied as a string, because the undo destroys the cable and its control while the log is
        // still to be searched for that name.
        const std::string movedName = moved->moduleControl->name;
        EXPECT_EQ (Undo().getUndoDescription(), "Connect Cable");
        // The drag has also created and destroyed cables; only what the undo does may be searched.
        engine.log.clear();

        ASSERT_TRUE (Undo().undo());

        // The old cable needs the output slot the new one holds.
        const auto destroyed = std::find (engine.log.begin(), engine.log.end(), "DestroyCable " + movedName);
        // rfind with position 0 tests for a prefix. The new cable's name is not known beforehand,
        // so any creation counts.
        const auto created = std::find_if (engine.log.begin(), engine.log.end(), [] (const std::string& s) { return s.rfind ("CreateCable", 0) == 0; });
        ASSERT_NE (destroyed, engine.log.end());
        ASSERT_NE (created, engine.log.end());
        // Both iterators point into the same log, so the smaller one is the earlier entry. The two
        // asserts above are needed first: an entry that was not found would be end() and could
        // pass or fail here for the wrong reason.
        EXPECT_LT (destroyed, created);
        ASSERT_EQ (Mgr().GetNumCables(), 1);
        auto* back = ins->GetJack (0)->GetCable();
        ASSERT_NE (back, nullptr);
        EXPECT_EQ (back->GetJackA(), outs->GetJack (0)) << "the old ends, in their old order";
        EXPECT_EQ (back->GetJackB(), ins->GetJack (0));
        EXPECT_EQ (back->GetBaseColour(), red);
        EXPECT_EQ (otherIns->CountConnectedJacks(), 0);
        DestroyPlatters();
    }
}

TEST_F (DragUndo, EveryConnectionWhileConnectModeStaysOnIsOneUndoStep)
{
    MakePlatters();

    // The first click picks the outputs as first end, the second joins slot 0 to ins 0, and the
    // third joins the next free slot, 1, to otherIns 0 and ends the mode because its release lacks
    // Ctrl. That makes two cables in one round.
    CtrlClick (*outs);
    CtrlClick (*ins);
    CtrlClick (*otherIns, false);
    ASSERT_FALSE (Mgr().IsConnectMode());
    // The colours are chosen by the manager here, so they are kept to check that redo brings back
    // the same ones and does not choose again.
    const auto first = Between (outs, 0, ins, 0), second = Between (outs, 1, otherIns, 0);
    ASSERT_TRUE (first.has_value());
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (Undo().getUndoDescription(), "Connect Cable");

    // A second round is a step of its own.
    CtrlClick (*ins);
    CtrlClick (*otherOuts, false);
    const auto third = Between (otherOuts, 0, ins, 1);
    ASSERT_TRUE (third.has_value());
    EXPECT_EQ (Mgr().GetNumCables(), 3);

    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (Mgr().GetNumCables(), 2);
    EXPECT_FALSE (Between (otherOuts, 0, ins, 1).has_value());

    // The first round goes in one step: the count falls from two to zero, and nothing is left to
    // undo.
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (Mgr().GetNumCables(), 0);
    EXPECT_FALSE (Undo().canUndo());

    // Redo replays the rounds in their old order, one per call; after the first call the third
    // cable must still be missing.
    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (Between (outs, 0, ins, 0), first);
    EXPECT_EQ (Between (outs, 1, otherIns, 0), second);
    EXPECT_EQ (Mgr().GetNumCables(), 2);
    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (Between (otherOuts, 0, ins, 1), third);
}

// Five of the inputs' six sub-jacks are busy; the sixth cable makes the platter grow a seventh.
TEST_F (DragUndo, ASubJackGrownForTheCableGoesAndComesBackWithIt)
{
    struct Case
    {
        const char* name;
        std::function<void()> connect;
    };

    // The lambdas capture this and read outs and ins when they run, so the list can be built
    // before any platter exists and still use the ones made for each case.
    const Case cases[] = {
        { "dragged onto the closed platter", [this] { Carry (*outs->GetJack (0), false, Centre (*ins)); } },
        { "in connect mode", [this] { CtrlClick (*outs); CtrlClick (*ins, false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MakePlatters();

        for (int i = 0; i < 5; ++i)
            Connect (*otherOuts->GetJack (i), *ins->GetJack (i), red);

        // Taken while slot 5 is still free, so the list has the original six ids and not the one
        // that is about to be added.
        const auto before = IdsOf (*ins);
        Undo().clearUndoHistory();

        c.connect();
        // The cable itself goes to slot 5, the last free one. With all six busy the platter adds a
        // spare at index 6, whose id is noted to check that undo removes this one and no other.
        ASSERT_EQ (ins->GetNumJacks(), 7);
        const auto colour = Between (outs, 0, ins, 5);
        ASSERT_TRUE (colour.has_value());
        const int grownId = ins->GetJack (6)->GetControlId();
        EXPECT_EQ (Undo().getUndoDescription(), "Connect Cable");

        ASSERT_TRUE (Undo().undo());
        // Connecting and growing have to be one step, or an undo would leave an empty seventh
        // sub-jack behind.
        EXPECT_FALSE (Undo().canUndo());
        EXPECT_EQ (IdsOf (*ins), before) << "the grown sub-jack went, the others stayed in place";
        EXPECT_EQ (ins->GetJackById (grownId), nullptr);
        EXPECT_EQ (ins->CountConnectedJacks(), 5);
        EXPECT_FALSE (Between (outs, 0, ins, 5).has_value());

        ASSERT_TRUE (Undo().redo());
        ASSERT_EQ (ins->GetNumJacks(), 7);
        EXPECT_EQ (Between (outs, 0, ins, 5), colour);
        EXPECT_EQ (ins->GetJack (6)->GetCable(), nullptr) << "the grown sub-jack is free again";
        // The sub-jack made again need not have its old id, so the last entry is left out and only
        // the first six are compared with the list from before.
        auto redone = IdsOf (*ins);
        redone.pop_back();
        EXPECT_EQ (redone, before) << "the sub-jack made again sits after the others";
        DestroyPlatters();
    }
}
}
