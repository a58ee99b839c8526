// The cable layer: what the engine hears as cables come and go, geometry, timers, colours and
// the move-away behaviour.
#include <gtest/gtest.h>

#include "CableFixture.h"

using namespace ControlTest;

namespace
{
using Log = std::vector<std::string>;

// Drives a cable layer against an engine that records the calls it gets. Jacks register with the
// layer, ConnectJacks joins two of them and informs the engine, and deleting a cable or a jack
// undoes this; the tests compare the engine's log as a whole, so order and repeats count. Geometry
// is read from the cable after the shared settings are fixed, and the timers are stepped by
// calling timerCallback directly, so no test waits for a real interval. The last test swaps in an
// engine that deletes a jack in the middle of a call.
class Cables : public CableFixture {};

TEST_F (Cables, TheEngineHearsEveryAttachmentThroughTheCallsOfItsApiVersion)
{
    struct Case
    {
        // With version 0 the calls go to the jack itself, logged with the "jack." prefix; with
        // version 2 they go to the module and name the jack.
        int apiVersion;
        Log expected;
    };

    // The order is part of the contract: the cable exists in the engine before an end is attached,
    // and both ends are let go before it is destroyed.
    const Case cases[] = {
        { 0, { "CreateCable 0 cable1", "jack.ConnectCable out cable1", "jack.ConnectCable in cable1",
               "jack.DisconnectCable out", "jack.DisconnectCable in", "DestroyCable cable1" } },
        { 2, { "CreateCable 0 cable1", "ConnectCable out cable1", "ConnectCable in cable1",
               "DisconnectCable out", "DisconnectCable in", "DestroyCable cable1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.apiVersion);
        core.moduleApiVersion = c.apiVersion;
        // Drops the record of the round before, so front() below is the cable made in this round.
        engine.cableRecords.clear();
        engine.log.clear();
        auto& out = MakeJack ("out", 1, 100, 100);
        auto& in = MakeJack ("in", 0, 300, 140);

        auto* cable = Mgr().ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);
        ASSERT_NE (cable, nullptr);
        EXPECT_EQ (engine.cableRecords.front().hostId, cable->GetControlId());
        EXPECT_EQ (cable->GetName(), "cable1");

        // The same id again is no news to the engine.
        out.SetCableId (cable->GetControlId(), false);
        EXPECT_TRUE (Mgr().DeleteCable (cable->GetControlId(), false));
        // Comparing the full log also proves that the repeated SetCableId added no second connect
        // call.
        EXPECT_EQ (engine.log, c.expected);
        EXPECT_EQ (out.GetCableId(), 0);
        EXPECT_EQ (in.GetCableId(), 0);

        KxComponent::Destroy (&out);
        KxComponent::Destroy (&in);
    }
}

TEST_F (Cables, AMidiCableHasNoEngineSideAndAnUnregisteredFirstJackMakesNoCable)
{
    auto& out = MakeJack ("m1", 3, 0, 0);
    auto& in = MakeJack ("m2", 2, 100, 0);

    // No jack has this id. The call returns null and leaves no half-made cable in the layer's
    // list.
    EXPECT_EQ (Mgr().ConnectJacks (12345678, in.GetControlId(), false, nullptr), nullptr);
    EXPECT_EQ (Mgr().GetNumCables(), 0);

    auto* cable = Mgr().ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);
    ASSERT_NE (cable, nullptr);
    // Without an engine-side control there is no level to read, so GetSignalLevel gives 0. The
    // jacks are still told about the connection, with null in place of the cable, and the log has
    // no CreateCable entry.
    EXPECT_EQ (cable->moduleControl, nullptr);
    EXPECT_EQ (cable->GetKind(), 1);
    EXPECT_EQ (cable->GetSignalLevel(), 0.0);
    EXPECT_EQ (engine.log, (Log { "ConnectCable m1 null", "ConnectCable m2 null" }));
}

TEST_F (Cables, SameTypeJacksAreRefusedAndLeftFree)
{
    auto& a = MakeJack ("a", 0, 0, 0);
    auto& b = MakeJack ("b", 0, 100, 0);
    // A cable with both ends free lets SetJacks be tested on its own. A refusal must leave no
    // trace: if one end kept its id, that jack would count as occupied by a cable that was never
    // made.
    auto* cable = Mgr().CreateCable (0);

    EXPECT_FALSE (cable->SetJacks (a.GetControlId(), b.GetControlId(), false));
    EXPECT_EQ (cable->GetJackIdA(), 0);
    EXPECT_EQ (cable->GetJackIdB(), 0);
    EXPECT_EQ (a.GetCableId(), 0);
    EXPECT_EQ (b.GetCableId(), 0);
}

TEST_F (Cables, DeleteAndRemoveAllFreeEveryEndAndDestroyEachCableOnce)
{
    auto& o1 = MakeJack ("o1", 1, 0, 0);
    auto& i1 = MakeJack ("i1", 0, 100, 0);
    auto& o2 = MakeJack ("o2", 5, 0, 100);
    auto& i2 = MakeJack ("i2", 4, 100, 100);
    Mgr().ConnectJacks (o1.GetControlId(), i1.GetControlId(), false, nullptr);
    // Joined input first, so i2 is end A of the second cable. That is why i2 comes before o2 in
    // the expected log: ends are released in the order A, B.
    Mgr().ConnectJacks (i2.GetControlId(), o2.GetControlId(), false, nullptr);
    engine.log.clear();

    // An unknown id is reported with false and reaches the engine with nothing, as the log
    // compared below shows.
    EXPECT_FALSE (Mgr().DeleteCable (999999, true));
    Mgr().RemoveAllCables();

    // RemoveAllCables works in two passes: it frees the ends of both cables first and only then
    // destroys the cables, in list order.
    EXPECT_EQ (engine.log, (Log { "DisconnectCable o1", "DisconnectCable i1", "DisconnectCable i2", "DisconnectCable o2",
                                  "DestroyCable cable1", "DestroyCable cable2" }));
    EXPECT_EQ (Mgr().GetNumCables(), 0);
    EXPECT_EQ (core.guiManager->GetUndoManager().getNumActionsInCurrentTransaction(), 0);

    // Removing again finds nothing to destroy.
    engine.log.clear();
    Mgr().RemoveAllCables();
    EXPECT_TRUE (engine.log.empty());
}

TEST_F (Cables, AJackDeletedWhileHoldingACableTakesTheCableWithIt)
{
    auto& out = MakeJack ("out", 1, 0, 0);
    auto& in = MakeJack ("in", 0, 100, 0);
    Mgr().ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);
    engine.log.clear();

    // Only one jack is deleted, yet the log matches an ordinary cable removal: both ends are
    // disconnected before the cable is destroyed, and the surviving jack is free for a new one.
    Host().DeleteControl (out.GetControlId());

    EXPECT_EQ (Mgr().GetNumCables(), 0);
    EXPECT_EQ (Mgr().GetNumJacks(), 1);
    EXPECT_EQ (in.GetCableId(), 0);
    EXPECT_EQ (engine.log, (Log { "DisconnectCable out", "DisconnectCable in", "DestroyCable cable1" }));
}

TEST_F (Cables, JacksRegisterOnceAndLeaveTheListInOrder)
{
    auto& a = MakeJack ("a", 0, 0, 0);
    auto& b = MakeJack ("b", 1, 0, 0);
    // MakeJack has already registered this jack, so adding it again must not change the count.
    Mgr().AddJack (&a);
    EXPECT_EQ (Mgr().GetNumJacks(), 2);

    Mgr().RemoveJack (&a);
    // Removing a jack that is no longer listed does nothing; in particular it must not take b out
    // instead.
    Mgr().RemoveJack (&a);
    EXPECT_EQ (Mgr().GetNumJacks(), 1);
    EXPECT_EQ (Mgr().FindJack (b.GetControlId()), &b);
    EXPECT_EQ (Mgr().FindJack (a.GetControlId()), nullptr);
}

//==============================================================================
TEST_F (Cables, WidthAndSagFollowTheJacksAndTheThickness)
{
    struct Case
    {
        int size;
        double thickness;
        juce::Point<int> topLeftA, topLeftB;
        float width;
        juce::Point<float> target;
    };

    // Ends 200 px apart at y 100 and 140: d = 203, so the target lies 40.6 below the lower end.
    const Case cases[] = {
        { 16, 1.0, { 92, 92 }, { 292, 132 }, 4.0f, { 200.0f, 180.6f } },
        { 16, 0.5, { 92, 92 }, { 292, 132 }, 2.0f, { 200.0f, 180.6f } },
        { 80, 1.0, { 60, 60 }, { 360, 60 }, 16.0f, { 250.0f, 160.0f } },
        { 2, 1.0, { 99, 99 }, { 399, 99 }, 1.0f, { 250.0f, 160.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        // Undoes the thickness of the round before; the new one is set before the cable is made,
        // so its first path is built with it.
        PlainSettings();
        Settings().thickness = c.thickness;
        auto& a = MakeJack ("a", 1, c.topLeftA.x, c.topLeftA.y, c.size);
        auto& b = MakeJack ("b", 0, c.topLeftB.x, c.topLeftB.y, c.size);
        auto* cable = Mgr().ConnectJacks (a.GetControlId(), b.GetControlId(), false, nullptr);

        EXPECT_FLOAT_EQ (cable->GetWidth(), c.width);
        EXPECT_NEAR (cable->GetTargetControl().x, c.target.x, 1.0e-3);
        EXPECT_NEAR (cable->GetTargetControl().y, c.target.y, 1.0e-3);
        // With nothing bending the cable aside, the point it heads for is its rest point.
        EXPECT_EQ (cable->GetRestControl(), cable->GetTargetControl());
        EXPECT_FLOAT_EQ (cable->GetDirection(), 1.0f) << "end A of type 1 is the source";

        Mgr().RemoveAllCables();
        KxComponent::Destroy (&a);
        KxComponent::Destroy (&b);
    }
}

TEST_F (Cables, ADraggedEndSagsATenthAndA3DCoreKeepsAtLeastOnePixel)
{
    EXPECT_FLOAT_EQ (Cable::CoreWidth (8.0f, true), 3.0f);
    EXPECT_FLOAT_EQ (Cable::CoreWidth (4.0f, true), 1.0f);
    EXPECT_FLOAT_EQ (Cable::CoreWidth (4.0f, false), 4.0f);

    PlainSettings();
    auto& a = MakeJack ("a", 0, 92, 92);
    auto* cable = Mgr().CreateCable (0);
    // Id 0 for the second jack leaves that end free, and SetLooseEnd then places it. This is the
    // state of a cable that is being dragged.
    cable->SetJacks (a.GetControlId(), 0, false);
    cable->SetLooseEnd ({ 400.0f, 100.0f });

    EXPECT_TRUE (cable->isDragged);
    EXPECT_FLOAT_EQ (cable->GetSagFactor(), 0.1f);
    // The ends lie 300 px apart at y 100. A fully attached cable would sag 300 / 5 = 60 px; the
    // factor 0.1 makes it 6, so y is 106.
    EXPECT_NEAR (cable->GetTargetControl().y, 100.0f + 300.0f * 0.1f / 5.0f, 1.0e-3);
    // While dragged the direction is 1 although end A has type 0; once attached, an end A of type
    // 0 gives -1.
    EXPECT_FLOAT_EQ (cable->GetDirection(), 1.0f);
}

TEST_F (Cables, SagTicksCoverFifteenPercentAndStopAtTheTargetWithoutRebuilding)
{
    PlainSettings();
    auto& a = MakeJack ("a", 1, 92, 92);
    auto& b = MakeJack ("b", 0, 392, 92);
    auto* cable = Mgr().ConnectJacks (a.GetControlId(), b.GetControlId(), false, nullptr);
    EXPECT_EQ (cable->GetControlPoint(), cable->GetTargetControl()) << "a new curve starts at rest";

    // Move one jack: the curve follows with animation, 15 % of the remaining way per tick.
    b.setTopLeftPosition (392, 192);
    // True means that the ends had moved. The target jumps to the new rest point while the drawn
    // control point stays behind for the sag timer to move.
    ASSERT_TRUE (cable->UpdatePath (true, false));
    const auto start = cable->GetControlPoint();
    const auto target = cable->GetTargetControl();
    // If the two were equal, the tick checks below would pass without any movement.
    ASSERT_NE (start, target);

    Mgr().timerCallback (CableMgr::sagTimer);
    const auto expected = start + (target - start) * 0.15f;
    EXPECT_NEAR (cable->GetControlPoint().x, expected.x, 1.0e-3);
    EXPECT_NEAR (cable->GetControlPoint().y, expected.y, 1.0e-3);

    for (int i = 0; i < 100; ++i)
        Mgr().timerCallback (CableMgr::sagTimer);

    // Covering 15 % of the rest per tick leaves 0.85 of it each time, which alone would only
    // approach the target. Exact equality therefore needs the last small step to land on it, and
    // that is what lets the cable come to rest.
    EXPECT_EQ (cable->GetControlPoint(), target);
    const int builds = cable->GetPathBuildCount();
    Mgr().timerCallback (CableMgr::sagTimer);
    Mgr().timerCallback (CableMgr::sagTimer);
    EXPECT_EQ (cable->GetPathBuildCount(), builds) << "a resting cable builds nothing";
    EXPECT_FALSE (cable->UpdatePath (true, false)) << "nothing moved";
}

//==============================================================================
TEST_F (Cables, AnimationSpeedSetsIntervalsSpeedsAndTimers)
{
    struct Case
    {
        double speed;
        bool running;
        int spawnMs;
        float pixelsPerSecond;
    };

    // The pixel speeds lie on 60 + 184 * speed, so 0.1 gives 78.4 and 0.5 gives 152. A speed of
    // 7.0 is clamped to 1.0 and gives the same row. 0.005 lies within the range and is stored as
    // it is, but is too slow to keep the animation running.
    const Case cases[] = {
        { 0.5, true, 1290, 152.0f },
        { 1.0, true, 489, 244.0f },
        { 7.0, true, 489, 244.0f },
        { 0.1, true, 1929, 78.4f },
        { 0.005, false, 0, 0.0f },
        { -1.0, false, 0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.speed);
        // Each case must start from a running spawn timer, also after a case that stopped it,
        // because only then is the new interval held back until the next tick.
        Mgr().SetAnimationSpeed (0.5, false);   // from a running animation
        Mgr().SetAnimationSpeed (c.speed, true);
        const auto& s = Settings();

        EXPECT_EQ (s.animationSpeed, juce::jlimit (0.0, 1.0, c.speed));
        EXPECT_EQ (s.animationRunning, c.running);
        EXPECT_EQ (Mgr().isTimerRunning (CableMgr::signalSpawnTimer), c.running);
        EXPECT_EQ (Mgr().isTimerRunning (CableMgr::signalStepTimer), c.running);

        if (c.running)
        {
            EXPECT_EQ (s.spawnIntervalMs, c.spawnMs);
            EXPECT_NEAR (s.signalSpeed, c.pixelsPerSecond, 1.0e-3);
            EXPECT_EQ (Mgr().getTimerInterval (CableMgr::signalStepTimer), CableMgr::signalStepMs);
            EXPECT_TRUE (Mgr().IsSpawnRestartPending()) << "the running spawn timer takes the new interval at its tick";
            // This tick stands for the old interval running out; it restarts the timer with the
            // new interval and clears the pending flag.
            Mgr().timerCallback (CableMgr::signalSpawnTimer);
            EXPECT_FALSE (Mgr().IsSpawnRestartPending());
            EXPECT_EQ (Mgr().getTimerInterval (CableMgr::signalSpawnTimer), c.spawnMs);
        }
    }

    // Stopped, a new speed starts the spawn timer at once with its interval.
    Mgr().SetAnimationSpeed (0.0, false);
    Mgr().SetAnimationSpeed (0.5, false);
    EXPECT_TRUE (Mgr().isTimerRunning (CableMgr::signalSpawnTimer));
    EXPECT_EQ (Mgr().getTimerInterval (CableMgr::signalSpawnTimer), 1290);
}

TEST_F (Cables, SignalDotsStartOnTheHoveredJacksCablesAndTravelToTheOtherEnd)
{
    PlainSettings();
    Mgr().SetAnimationSpeed (0.5, true);
    // The types are the reverse of the names: the jack called out has type 0 and receives, the one
    // called in has type 1 and is the source. Signals therefore run from end B to end A.
    auto& out = MakeJack ("out", 0, 92, 92);
    auto& in = MakeJack ("in", 1, 392, 92);
    auto* cable = Mgr().ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);
    auto& record = engine.cableRecords.front();
    // The cable reads its level from the engine's record, and a level of 0 would start no dots.
    record.level = 0.5;
    EXPECT_FLOAT_EQ (cable->GetDirection(), -1.0f) << "end A of type 0 receives";

    Mgr().timerCallback (CableMgr::signalSpawnTimer);
    EXPECT_TRUE (cable->GetSignals().isEmpty()) << "no jack under the pointer";

    Mgr().SetHoverJack (in.GetControlId());
    Mgr().timerCallback (CableMgr::signalSpawnTimer);
    ASSERT_EQ (cable->GetSignals().size(), 1);
    // Distance is measured from end A, so a dot that starts at end B begins at the full length.
    EXPECT_FLOAT_EQ (cable->GetSignals()[0].distance, cable->GetLength());

    Mgr().timerCallback (CableMgr::sagTimer);
    EXPECT_FLOAT_EQ (cable->GetSignals()[0].distance, cable->GetLength()) << "the sag timer moves no dot";
    Mgr().timerCallback (CableMgr::signalStepTimer);
    // One step covers 150 ms at 152 px per second, which is 22.8 px, subtracted because the
    // direction is -1.
    EXPECT_NEAR (cable->GetSignals()[0].distance, cable->GetLength() - 150.0f * 152.0f / 1000.0f, 1.0e-3);

    // A hundred steps make 2280 px, far more than this cable between jacks 300 px apart, so the
    // dot must have passed the end.
    for (int i = 0; i < 100; ++i)
        Mgr().timerCallback (CableMgr::signalStepTimer);

    EXPECT_TRUE (cable->GetSignals().isEmpty()) << "dots leave at the far end";

    // A silent cable starts none; leaving the jack clears the dots.
    record.level = 0.0;
    Mgr().timerCallback (CableMgr::signalSpawnTimer);
    EXPECT_TRUE (cable->GetSignals().isEmpty());
    record.level = 1.0;
    Mgr().timerCallback (CableMgr::signalSpawnTimer);
    Mgr().SetHoverJack (0);
    Mgr().timerCallback (CableMgr::signalSpawnTimer);
    EXPECT_TRUE (cable->GetSignals().isEmpty());
}

TEST_F (Cables, APolyCableAveragesTheVoicesItsBlockNamesWithinThe32ItHolds)
{
    auto& out = MakeJack ("out", 5, 0, 0);
    auto& in = MakeJack ("in", 4, 100, 0);
    auto* cable = Mgr().ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);
    auto& record = engine.cableRecords.front();
    ASSERT_EQ (cable->GetKind(), 2);

    for (int i = 0; i < 32; ++i)
    {
        // The first values are 1 to 32 and the second all -1, so the average reveals both which
        // array was read and how many voices were counted.
        record.kind.polyCable.firstValues[i] = 1.0 + i;
        record.kind.polyCable.secondValues[i] = -1.0;
    }

    KxCableVoiceBlock block {};

    struct Case
    {
        bool attach;
        int voices;
        juce::uint8 selector;
        double level;
    };

    // Zero or negative counts give 0.0, not a division by zero. Four voices give 10 / 4 = 2.5.
    // Counts above 32 are cut to 32, so the sum is 528 and the average 16.5; reading on would
    // leave the array.
    const Case cases[] = {
        { false, 4, 1, 0.0 },                  // no block
        { true, 0, 1, 0.0 },
        { true, -3, 1, 0.0 },
        { true, 4, 1, (1 + 2 + 3 + 4) / 4.0 },
        { true, 4, 0, -1.0 },
        { true, 33, 1, 16.5 },                 // 1..32: the record holds no 33rd value
        { true, 1 << 30, 1, 16.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.voices);
        block.voiceCount = c.voices;
        block.selectsFirstValues = c.selector;
        record.cableVoiceBlock = c.attach ? &block : nullptr;
        EXPECT_DOUBLE_EQ (cable->GetSignalLevel(), c.level);
    }

    // The block is a local variable and the record belongs to the fixture's engine, so the pointer
    // is cleared before the block goes out of scope.
    record.cableVoiceBlock = nullptr;
}

//==============================================================================
TEST_F (Cables, RandomColoursAreBrightEnoughAndAFixedColourIsKeptAsItIs)
{
    // The colours are random, so one sample would prove little.
    for (int i = 0; i < 200; ++i)
    {
        const auto c = Mgr().GetNewCableColour();
        const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
        // Blue weighs so little here that pure blue scores only about 0.26 at full strength. A
        // colour that misses the perceived 0.7 is therefore accepted if its plain brightness is
        // 0.7.
        const float perceived = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
        EXPECT_TRUE (perceived >= 0.7f - 1.0e-3f || std::abs (c.getBrightness() - 0.7f) < 0.01f) << c.toDisplayString (true);
        EXPECT_EQ (c.getAlpha(), 255);
    }

    // An alpha of 0x40 shows that a fixed colour is returned unchanged, whereas random ones come
    // out opaque.
    Mgr().SetCableColour (false, juce::Colour (0x40123456));
    EXPECT_EQ (Mgr().GetNewCableColour(), juce::Colour (0x40123456));
    EXPECT_FALSE (Mgr().IsRandomColour());
}

TEST_F (Cables, ShowAndTransparencyChangeOnlyWhenAsked)
{
    Mgr().SetTransparency (3.0);
    EXPECT_EQ (Mgr().GetTransparency(), 1.0f);
    Mgr().SetTransparency (-1.0);
    EXPECT_EQ (Mgr().GetTransparency(), 0.0f);

    Mgr().SetCableThickness (0.05);
    // The lower limit is a float, and 0.1f widened to double is not the double 0.1, so the
    // expected value needs the same conversion.
    EXPECT_DOUBLE_EQ (Settings().thickness, (double) 0.1f);

    EXPECT_TRUE (Mgr().IsShowingCables());
    Mgr().SetShowCables (false);
    EXPECT_FALSE (Mgr().IsShowingCables());
}

//==============================================================================
TEST_F (Cables, NearbyCablesBendAwayFromThePointerAndComeBackWhenItLeaves)
{
    PlainSettings();
    Settings().movesAway = true;

    // A vertical cable: it bends 100 px sideways, away from the pointer, and keeps that side.
    auto& top = MakeJack ("top", 1, 292, 92);
    // The centres are (300, 100) and (300, 400), so the rest control point also has x 300.
    auto& bottom = MakeJack ("bottom", 0, 292, 392);
    auto* cable = Mgr().ConnectJacks (top.GetControlId(), bottom.GetControlId(), false, nullptr);
    const auto rest = cable->GetRestControl();

    // Far away: nothing.
    Mgr().HandlePointerAt ({ 100, 250 }, {});
    EXPECT_FALSE (cable->IsBentAway());

    // Left of the cable: pushed right.
    Mgr().HandlePointerAt ({ 290, 250 }, {});
    ASSERT_TRUE (cable->IsBentAway());
    // The pointer is at x 290, left of the cable, so the target moves 100 px to the right, from
    // 300 to 400.
    EXPECT_FLOAT_EQ (cable->GetTargetControl().x, 300.0f + 100.0f);
    EXPECT_EQ (cable->GetMoveDelay(), 10);

    // The pointer is now right of x 300. Choosing the side afresh would send the target to 200 and
    // make the cable jump across the pointer.
    Mgr().HandlePointerAt ({ 305, 250 }, {});
    EXPECT_FLOAT_EQ (cable->GetTargetControl().x, 400.0f) << "the side is kept while the pointer stays near";

    // The move waits its ten ticks, then starts.
    for (int i = 0; i < 10; ++i)
        Mgr().timerCallback (CableMgr::sagTimer);

    EXPECT_EQ (cable->GetControlPoint(), rest);
    // The first ten ticks only count down the delay; the eleventh is the first to move the curve.
    Mgr().timerCallback (CableMgr::sagTimer);
    EXPECT_GT (cable->GetControlPoint().x, rest.x);

    // Leaving lets it return to its rest sag.
    Mgr().HandlePointerAt ({ 100, 250 }, {});
    EXPECT_FALSE (cable->IsBentAway());
    EXPECT_EQ (cable->GetTargetControl(), rest);
}

TEST_F (Cables, APanelMouseMoveReachesTheLayerAndMoveAwayOffLeavesCablesAlone)
{
    PlainSettings();
    auto& a = MakeJack ("a", 1, 92, 192);
    auto& b = MakeJack ("b", 0, 492, 192);
    auto* cable = Mgr().ConnectJacks (a.GetControlId(), b.GetControlId(), false, nullptr);
    const auto nearCable = cable->GetPath().getPointAlongPath (cable->GetLength() * 0.5f).roundToInt();

    Panel().mouseMove (MouseAt (Panel(), nearCable.toFloat(), {}, nearCable.toFloat()));
    // The pointer position is recorded even when cables do not move away from it.
    EXPECT_EQ (Mgr().GetPointerPosition(), nearCable);
    EXPECT_FALSE (cable->IsBentAway()) << "move-away is off";

    // The flag is read at the mouse move, so the existing cable reacts without being rebuilt.
    Settings().movesAway = true;
    Panel().mouseMove (MouseAt (Panel(), nearCable.toFloat(), {}, nearCable.toFloat()));
    EXPECT_TRUE (cable->IsBentAway());
    EXPECT_LT (cable->GetTargetControl().y, cable->GetRestControl().y) << "a flat cable lifts above its ends";
}
}

namespace
{
/** An engine that deletes one jack as it hears that jack's cable come or go. */
class JackDeletingEngine : public CableEngine
{
public:
    explicit JackDeletingEngine (KxHost& h) : host (h) {}

    void ConnectCable (KxModuleControl* jack, KxModuleControl* cable) override
    {
        // The base class logs and handles the call first, so the deletion strikes while the layer
        // is still waiting for the engine to return.
        CableEngine::ConnectCable (jack, cable);

        if (onConnect && jack == doomed)
            Delete();
    }

    void DisconnectCable (KxModuleControl* jack) override
    {
        CableEngine::DisconnectCable (jack);

        if (! onConnect && jack == doomed)
            Delete();
    }

    KxHost& host;
    KxModuleControl* doomed = nullptr;
    int doomedId = 0;
    bool onConnect = true;

private:
    void Delete()
    {
        // Cleared before the deletion, because deleting a jack disconnects its cable and can call
        // back into this engine for the same jack; the comparison with doomed then no longer
        // matches.
        doomed = nullptr;
        // The id is set to 0 before DeleteControl runs. The test reads that 0 as proof that the
        // deletion was triggered.
        host.DeleteControl (std::exchange (doomedId, 0));
    }
};
}

// Run under AddressSanitizer: the jack is freed only once the engine's call has returned.
TEST_F (Cables, AJackItsEngineDeletesAsACableComesOrGoesIsFreedSafely)
{
    for (const bool onConnect : { true, false })
    {
        SCOPED_TRACE (onConnect ? "connect" : "disconnect");
        JackDeletingEngine deleting (Host());
        core.module = &deleting;
        auto& out = MakeJack ("out", 1, 100, 100);
        auto& in = MakeJack ("in", 0, 300, 140);
        // The jack may be gone after ConnectJacks, so its id is copied now and the reference is
        // not used afterwards. The SafePointer below turns null by itself when the component is
        // deleted.
        const int inId = in.GetControlId();
        juce::Component::SafePointer<juce::Component> inWidget (&in);
        deleting.doomed = in.moduleControl;
        deleting.doomedId = inId;
        deleting.onConnect = onConnect;

        auto* cable = Mgr().ConnectJacks (out.GetControlId(), inId, false, nullptr);

        // In the connect round the jack is already deleted inside ConnectJacks, so the returned
        // cable is not looked at.
        if (! onConnect)
        {
            ASSERT_NE (cable, nullptr);
            Mgr().DeleteCable (cable->GetControlId(), false);
        }

        // The jack is freed later from the message queue, so messages must be pumped before it can
        // disappear.
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return inWidget == nullptr; })) << "the jack stayed";
        EXPECT_EQ (Panel().FindControlById (inId), nullptr);
        EXPECT_EQ (deleting.doomedId, 0) << "the engine was told";

        Mgr().RemoveAllCables();
        KxComponent::Destroy (&out);
        // Lets queued messages run while the local engine still exists; after that the fixture's
        // engine is put back, before the local one is destroyed at the end of the round.
        TestSupport::PumpMessages (20);
        core.module = &engine;
    }
}
