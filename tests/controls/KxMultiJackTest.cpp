// The platter: sub-jacks that grow and shrink through the engine, its press, drag and click
// rules, its open bounds, the animation's steps and where the sub-jacks sit when it is open.
#include <gtest/gtest.h>
#include <algorithm>

#include "PlatterFixture.h"
#include "controls/MultiJackUndo.h"
#include "controls/PlatterLayout.h"

namespace KxMultiJackTests
{
using namespace ControlTest;

namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys shiftLeft (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);

class Platters : public PlatterFixture
{
protected:
    int Count (const std::string& call) const
    {
        // A prefix match: rfind from position 0 can only succeed at the start of the line. The
        // argument may therefore be a call name alone or a call with the record it concerns.
        return (int) std::count_if (engine.log.begin(), engine.log.end(), [&call] (const std::string& s) { return s.rfind (call, 0) == 0; });
    }
};

TEST_F (Platters, TheEngineFillsThePlatterDuringTheCall)
{
    auto& platter = MakePlatter (0, 100, 100);
    ASSERT_EQ (platter.GetNumJacks(), 6);

    for (int i = 0; i < 6; ++i)
    {
        auto* jack = platter.GetJack (i);
        ASSERT_NE (jack, nullptr);
        EXPECT_EQ (jack->getParentComponent(), &platter);
        EXPECT_FALSE (jack->isVisible()) << "hidden while closed";
        // A closed platter keeps its sub-jacks stacked and hidden; opening spreads them over their
        // slots.
        EXPECT_EQ (jack->getPosition(), juce::Point<int>()) << "at the platter's origin";
        EXPECT_EQ (platter.IndexOfJack (jack), i);
        EXPECT_EQ (jack->GetMultiJack(), &platter);
    }

    // A platter id that names no platter leaves the jack where it is.
    auto& loose = MakeJack ("loose", 0, 10, 10);
    // This id names a control, but a jack and not a platter; the next call uses an id that names
    // nothing. Both must leave the jack on the panel and visible.
    Host().AddJackToMultiJack (loose.GetControlId(), loose.GetControlId());
    Host().AddJackToMultiJack (loose.GetControlId(), 999999);
    EXPECT_EQ (loose.getParentComponent(), &Panel());
    EXPECT_TRUE (loose.isVisible());
    EXPECT_EQ (platter.GetNumJacks(), 6);

    // The host's own create operation makes an empty platter of the type.
    const int id = Host().CreateMultiJack (&platterRecords.front(), 4);
    auto* made = dynamic_cast<KxMultiJack*> (Panel().FindControlById (id).get());
    ASSERT_NE (made, nullptr);
    // Creating the platter through this call does not fill it; sub-jacks have to be added
    // separately.
    EXPECT_EQ (made->GetNumJacks(), 0);
    EXPECT_EQ (made->GetTypeName(), "polyjack");
}

TEST_F (Platters, SubJacksGrowAndShrinkWithTheCablesWhileNoCableIsCarried)
{
    auto& platter = MakePlatter (0, 380, 280);
    std::vector<Cable*> cables;

    for (int i = 0; i < 5; ++i)
        cables.push_back (ConnectFrom (platter, { 100 + 40 * i, 100 }));

    EXPECT_EQ (platter.GetNumJacks(), 6) << "a free sub-jack remains";
    // A new cable carried from a jack elsewhere and dropped over the empty panel.
    auto& carrier = MakeJack ("carrier", 1, 700, 20);
    // The calls that built the platter are dropped here, so the counts after the loop cover only
    // the steps.
    engine.log.clear();

    struct Step
    {
        const char* what;
        bool connect;        // else the next cable from the end of the list goes
        bool carrying;       // a cable drag is under way
        int jacks, pending;
    };

    // Each step starts from where the last one ended, with five cables on six sub-jacks at first.
    // The platter grows when none is free and shrinks when two are, but not below six. Cables
    // after each step run 6, 5, 4, 5, 6, 5, 6, 7, 6, 5. The pending count only rises, as the
    // delete timer is not fired inside the loop.
    const Step steps[] = {
        { "the sixth cable adds a seventh sub-jack", true, false, 7, 0 },
        { "a disconnection leaves two free: the freed one goes", false, false, 6, 1 },
        { "six sub-jacks are kept", false, false, 6, 1 },
        { "", true, false, 6, 1 },
        { "all busy again: a seventh", true, false, 7, 1 },
        { "while carrying, two free do not shrink", false, true, 7, 1 },
        { "", true, true, 7, 1 },
        { "while carrying, all busy does not grow", true, true, 7, 1 },
        { "one free is kept", false, false, 7, 1 },
        { "two free: the freed one goes", false, false, 6, 2 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);

        if (s.carrying)
            Mgr().BeginCableDrag (&carrier, {}, false);

        if (s.connect)
        {
            // A full platter has no free sub-jack, and such a step would connect nothing. This
            // works in the eighth step because one is still free before the seventh cable goes in.
            if (auto* sub = platter.GetFreeJack(); sub != nullptr)
            {
                auto& far = MakeJack ("far", 1, 100, 400);
                cables.push_back (Mgr().ConnectJacks (far.GetControlId(), sub->GetControlId(), false, nullptr));
            }
        }
        else
        {
            // The cable of a sub-jack, not the newest, so the freed jack sits inside the list.
            auto* sub = platter.GetFirstConnectedJack();
            ASSERT_NE (sub, nullptr);
            Mgr().DeleteCable (sub->GetCableId(), false);
        }

        // Ending the drag does not make up for the growth or shrinking that was held back. The
        // counts below are taken after it and still show the old number; the platter catches up at
        // a later connection or disconnection.
        if (s.carrying)
            Mgr().EndCableDrag ({});

        EXPECT_EQ (platter.GetNumJacks(), s.jacks);
        EXPECT_EQ (platter.GetNumPendingDeletes(), s.pending);
    }

    // Two growths and two shrinks, which matches the table. A call made while a cable was carried
    // would raise these counts.
    EXPECT_EQ (Count ("AddPlatterJack"), 2);
    EXPECT_EQ (Count ("RemovePlatterJack"), 2);

    // Given-back sub-jacks have left the control table and go when timer 13 fires.
    engine.log.clear();
    platter.timerCallback (KxMultiJack::deleteTimer);
    EXPECT_EQ (platter.GetNumPendingDeletes(), 0);
    EXPECT_FALSE (platter.isTimerRunning (KxMultiJack::deleteTimer));
    // The fixture keeps one record for each jack it made, including those outside the platter. The
    // difference of two is the pair just deleted.
    EXPECT_EQ (Mgr().GetNumJacks(), (int) jackRecords.size() - 2) << "deleted jacks left the cable layer";
}

TEST_F (Platters, TheEnginesRefusalKeepsTheSubJack)
{
    auto& platter = MakePlatter (0, 380, 280);

    // Six cables take all six sub-jacks, so the last connection makes the engine add a seventh.
    for (int i = 0; i < 6; ++i)
        ConnectFrom (platter, { 100 + 40 * i, 100 });

    ASSERT_EQ (platter.GetNumJacks(), 7);
    RecordOf (platter).refuseRemove = true;
    auto* sub = platter.GetJack (0);
    const int id = sub->GetControlId();
    // Five cables on seven sub-jacks leave two free, so the platter asks to give back the one just
    // freed. The engine refuses, and nothing about the platter may have changed: same count, same
    // jack at the same index, nothing pending.
    Mgr().DeleteCable (sub->GetCableId(), false);

    EXPECT_EQ (platter.GetNumJacks(), 7);
    EXPECT_EQ (platter.GetJack (0), sub);
    EXPECT_EQ (platter.GetNumPendingDeletes(), 0);
    EXPECT_EQ (Panel().FindControlById (id).get(), sub) << "still in the control table";
    EXPECT_FALSE (platter.RemovePlatterJack (id, false));
    EXPECT_FALSE (platter.RemovePlatterJack (123456, false)) << "a jack the platter does not hold";

    // An engine that makes no sub-jack, or names one the platter does not hold.
    RecordOf (platter).refuseAdd = true;
    EXPECT_EQ (platter.AddPlatterJack (false), nullptr);
    RecordOf (platter).refuseAdd = false;
    // The engine now answers with an id that the platter does not hold. The platter must check the
    // answer against its own list instead of trusting it, and report that no sub-jack was added.
    RecordOf (platter).answerWrongId = true;
    EXPECT_EQ (platter.AddPlatterJack (false), nullptr);
}

// Between the engine's consent and timer 13 the engine may have freed the sub-jack's record:
// nothing may find the jack by id or reach the engine through it, also when its deletion ends
// a cable it still held.
TEST_F (Platters, AGivenBackSubJackIsGoneFromTheCableLayerAtOnce)
{
    for (const bool holdsCable : { false, true })
    {
        SCOPED_TRACE (holdsCable ? "holding a cable" : "free");
        auto& platter = MakePlatter (0, 380, 280);
        // Six is the usual count, so asking for seven adds one at index 6. That is the sub-jack
        // given back below.
        platter.EnsureJackCount (7);
        auto* gone = platter.GetJack (6);
        const int id = gone->GetControlId();
        // The name is copied while the record can still be read, for the search through the log at
        // the end.
        const std::string record = gone->moduleControl->name;
        auto& out = MakeJack ("out", 1, 100, 100);
        auto& far = MakeJack ("far", 1, 100, 200);

        if (holdsCable)
            ASSERT_NE (Mgr().ConnectJacks (far.GetControlId(), id, false, nullptr), nullptr);

        ASSERT_TRUE (platter.RemovePlatterJack (id, false));
        // Cleared after the engine's consent, so the log holds only calls made while the sub-jack
        // waits for deletion. The cable count is also taken at this point.
        engine.log.clear();
        const int cables = Mgr().GetNumCables();

        EXPECT_EQ (Mgr().FindJack (id), nullptr);
        EXPECT_EQ (Mgr().ConnectJacks (id, out.GetControlId(), false, nullptr), nullptr);
        EXPECT_EQ (Mgr().ConnectJacks (out.GetControlId(), id, false, nullptr), nullptr);
        Mgr().SetHoverJack (id);
        EXPECT_EQ (Mgr().GetHoverJack(), nullptr);

        // Chosen as the first end in connect mode just before it went.
        Mgr().SetConnectMode (true);
        // This takes a pointer and not an id, so the failed lookup above does not cover it. The
        // object lives until the timer fires, and choosing it as the first end must still lead to
        // no cable when the second jack is clicked.
        Mgr().ConnectModeClickJack (gone);
        Mgr().ConnectModeClickJack (&out);
        Mgr().SetConnectMode (false);
        EXPECT_EQ (Mgr().GetNumCables(), cables);
        EXPECT_EQ (out.GetCableId(), 0);

        // Firing the timer by hand deletes the sub-jack inside the stretch the log covers, so a
        // call to the engine made from its deletion would show below.
        platter.timerCallback (KxMultiJack::deleteTimer);
        EXPECT_EQ (Mgr().GetNumCables(), 0) << "its cable went with it";
        EXPECT_EQ (far.GetCableId(), 0);

        for (const auto& line : engine.log)
            EXPECT_EQ (line.find (record), std::string::npos) << line;

        // The hover is cleared before the jacks are destroyed, and the round removes its own
        // controls, so the second one starts from an empty cable layer.
        Mgr().SetHoverJack (0);
        KxComponent::Destroy (&platter);
        KxComponent::Destroy (&out);
        KxComponent::Destroy (&far);
    }
}

// A sub-jack the engine consents to give back while it still holds a cable (an undone growth
// step after the grown sub-jack was patched without undo, or a direct call): its cable goes at
// once and only its other end is told; the engine never gets a call without the jack's record.
TEST_F (Platters, ASubJackGivenBackHoldingACableTakesItsCableAlongWithoutANullRecord)
{
    struct Case
    {
        const char* name;
        bool byUndo;
    };

    for (const auto& c : { Case { "the growth step undone", true }, Case { "given back directly", false } })
    {
        SCOPED_TRACE (c.name);
        auto& platter = MakePlatter (0, 380, 280);
        platter.EnsureJackCount (7);
        auto* grown = platter.GetJack (6);
        const int id = grown->GetControlId();
        // The undo step is made by hand for a sub-jack that is already there. Its undo() then
        // gives the jack back just as undoing a real growth would.
        MultiJackUndo growth (&core, MultiJackUndo::jackAdded, grown);
        auto& far = MakeJack ("far", 1, 100, 200);
        auto* cable = Mgr().ConnectJacks (far.GetControlId(), id, false, nullptr);
        ASSERT_NE (cable, nullptr);
        // The cable is deleted along with its end, so its record's name has to be taken
        // beforehand.
        const std::string cableRecord = cable->moduleControl->name;
        const int cables = Mgr().GetNumCables();
        engine.log.clear();

        if (c.byUndo)
            EXPECT_TRUE (growth.undo());
        else
            EXPECT_TRUE (platter.RemovePlatterJack (id, false));

        EXPECT_EQ (platter.GetJackById (id), nullptr);
        // The cable must go during the call that gives the jack back, not when the timer fires: at
        // this point the timer has not run yet.
        EXPECT_EQ (Mgr().GetNumCables(), cables - 1) << "the cable went with its end";
        EXPECT_EQ (far.GetCableId(), 0);
        // Exactly one call, for the jack that stays. The given-back end is not announced, because
        // its record may no longer be used.
        EXPECT_EQ (Count ("DisconnectCable far"), 1) << "the other end is told";
        EXPECT_EQ (Count ("DestroyCable " + cableRecord), 1);

        platter.timerCallback (KxMultiJack::deleteTimer);
        EXPECT_EQ (platter.GetNumPendingDeletes(), 0);

        // The search includes what the timer's deletion added, so neither the giving back nor the
        // later deletion may call the engine without a record.
        for (const auto& line : engine.log)
            EXPECT_EQ (line.find ("null"), std::string::npos) << line;

        KxComponent::Destroy (&platter);
        KxComponent::Destroy (&far);
    }
}

TEST_F (Platters, SubJacksWaitingForDeletionGoWithThePlatter)
{
    auto& platter = MakePlatter (0, 380, 280);

    for (int i = 0; i < 6; ++i)
        ConnectFrom (platter, { 100 + 40 * i, 100 });

    // A weak reference turns null when its jack is deleted, so the test can ask whether the object
    // still exists without touching freed memory.
    juce::WeakReference<KxJack> given (platter.GetJack (2));
    // This leaves two sub-jacks free, so the one at index 2 is given back. It is out of the list
    // but still exists, waiting for the timer.
    Mgr().DeleteCable (given->GetCableId(), false);
    ASSERT_EQ (platter.GetNumPendingDeletes(), 1);
    ASSERT_NE (given.get(), nullptr);

    juce::WeakReference<KxJack> kept (platter.GetJack (0));
    // Two kinds of ownership meet here. The platter owns a sub-jack it has given back and must
    // delete it along with itself, as its timer will not fire again. Those the engine still holds
    // are only detached, so kept survives without a parent.
    KxComponent::Destroy (&platter);
    EXPECT_EQ (given.get(), nullptr);
    ASSERT_NE (kept.get(), nullptr) << "the engine deletes the sub-jacks it still has";
    EXPECT_EQ (kept->getParentComponent(), nullptr);
}

//==============================================================================
TEST_F (Platters, APressDragsOpensOrTogglesByTheRules)
{
    // Without animations the platter reaches its new bounds within the call, so they can be
    // checked right after the mouse event.
    Animations (false);

    struct Case
    {
        const char* what;
        int cables;
        juce::ModifierKeys mods;
        float drag;          // distance of the drag after the press; 0 for none
        bool dragging, openAfterPress, openAfterRelease;
    };

    // A drag starts at 3 px. With at most one cable the press itself does nothing yet: moving
    // picks the cable up, and a release without a drag toggles the platter. With two cables it is
    // unclear which one is meant, so the press opens the platter, and its release must not close
    // it again. Shift skips that and drags.
    const Case cases[] = {
        { "one cable, 3 px: the cable is picked up", 1, left, 3.0f, true, false, false },
        { "one cable, 2 px: no drag, the release toggles", 1, left, 2.0f, false, false, true },
        { "one cable, a click toggles open", 1, left, 0.0f, false, false, true },
        { "no cable, a click toggles open", 0, left, 0.0f, false, false, true },
        { "two cables: the press opens, the release keeps it open", 2, left, 0.0f, false, true, true },
        { "two cables with Shift: drags", 2, shiftLeft, 3.0f, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& platter = MakePlatter (0, 380, 280);

        for (int i = 0; i < c.cables; ++i)
            ConnectFrom (platter, { 100 + 40 * i, 100 });

        // The drag picks the cable up, so its sub-jack is free while it is carried.
        auto* dragged = c.cables > 0 ? platter.GetFirstConnectedJack() : platter.GetJack (0);
        const juce::Point<float> press (20.0f, 20.0f);
        platter.mouseDown (MouseAt (platter, press, c.mods, press));
        EXPECT_EQ (platter.IsOpen(), c.openAfterPress);

        if (c.drag > 0.0f)
        {
            // The last argument stays the point of the press, because the drag distance is
            // measured from there and not from the previous event.
            platter.mouseDrag (MouseAt (platter, press + juce::Point<float> (c.drag, 0.0f), c.mods, press));
            EXPECT_EQ (platter.IsDraggingCable(), c.dragging);
            EXPECT_EQ (! Mgr().IsIdle(), c.dragging);

            if (c.dragging)
            {
                EXPECT_EQ (platter.GetDragJack(), dragged);
            }
        }

        const auto release = press + juce::Point<float> (c.drag, 0.0f);
        platter.mouseUp (MouseAt (platter, release, c.mods, press));
        EXPECT_EQ (platter.IsOpen(), c.openAfterRelease);
        EXPECT_TRUE (Mgr().IsIdle()) << "a release ends the drag";

        // A click on the open platter's background closes it.
        if (platter.IsOpen())
        {
            // The centre is free background: six sub-jacks of 40 px sit on a circle of radius 40,
            // so they come no nearer than 20 px to it. A click elsewhere could land on a sub-jack.
            const juce::Point<float> centre ((float) platter.getWidth() / 2.0f, (float) platter.getHeight() / 2.0f);
            platter.mouseDown (MouseAt (platter, centre, left, centre));
            platter.mouseUp (MouseAt (platter, centre, left, centre));
            EXPECT_FALSE (platter.IsOpen());
            EXPECT_EQ (platter.getBounds(), platter.GetHomeBounds());
        }

        // Cables and platter are removed after each case, so that the check for an idle manager
        // and the cable count start afresh.
        Mgr().RemoveAllCables();
        KxComponent::Destroy (&platter);
    }
}

//==============================================================================
TEST_F (Platters, OpenBoundsAreCentredAndKeptInsideTheLayer)
{
    Animations (false);

    struct Case
    {
        const char* what;
        int x, y, count;
        juce::Rectangle<int> open;
    };

    // The platter is 40 px wide, so at (200, 200) its centre is (220, 220) and a side of 120
    // starts at 220 - 60 = 160. At x = 770 the open bounds would run from 730 to 850; the layer
    // ends at 800, so they move to 680. With eight sub-jacks, a radius of 40 would put neighbours
    // about 31 px apart and make them overlap; 56 gives about 43, and 2 * 56 + 40 = 152.
    const Case cases[] = {
        { "six 40 px sub-jacks: 120 x 120 on the same centre", 200, 200, 6, { 160, 160, 120, 120 } },
        { "eight: the circle needs 152", 200, 200, 8, { 144, 144, 152, 152 } },
        { "at the right edge: moved left", 770, 200, 6, { 680, 160, 120, 120 } },
        { "at the bottom edge: moved up", 200, 570, 6, { 160, 480, 120, 120 } },
        { "at the top-left corner: moved in", 10, 10, 6, { 0, 0, 120, 120 } },
        { "without sub-jacks: the closed bounds", 200, 200, 0, { 200, 200, 40, 40 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& platter = MakePlatter (0, c.x, c.y, c.count);
        platter.Open (false);
        EXPECT_EQ (platter.GetTargetBounds(), c.open);
        EXPECT_EQ (platter.getBounds(), c.open) << "without animations the first step arrives";
        EXPECT_FALSE (platter.IsAnimating());
        EXPECT_FALSE (platter.isTimerRunning (KxMultiJack::animationTimer));
        // The close watch has to run as soon as the platter is open, since it is what closes it
        // after the mouse has left.
        EXPECT_TRUE (platter.isTimerRunning (KxMultiJack::closeWatchTimer));
        KxComponent::Destroy (&platter);
    }
}

TEST_F (Platters, TheAnimationMovesLinearlyAndClosesHome)
{
    Animations (true);
    auto& platter = MakePlatter (0, 200, 200);
    platter.Open (false);
    EXPECT_TRUE (platter.IsAnimating());
    EXPECT_EQ (platter.getBounds(), juce::Rectangle<int> (200, 200, 40, 40)) << "t = 0 at the start";

    // x = 200 - trunc (40 t), width = 40 + trunc (80 t), t = elapsed / 300.
    struct Tick
    {
        int elapsed;
        juce::Rectangle<int> bounds;
        bool animating;
    };

    // Position and size are truncated separately. At 40 ms, t = 0.133: 40 t = 5.3 moves the corner
    // by 5, and 80 t = 10.7 adds 10 to the side, giving 195 and 50. At 299 ms both are still one
    // pixel short, and the tick at 300 lands exactly and stops the timer.
    const Tick opening[] = {
        { 40, { 195, 195, 50, 50 }, true },
        { 150, { 180, 180, 80, 80 }, true },
        { 299, { 161, 161, 119, 119 }, true },
        { 300, { 160, 160, 120, 120 }, false },
    };

    const auto start = platter.now;

    for (const auto& tick : opening)
    {
        SCOPED_TRACE (tick.elapsed);
        // The time is set from the start and not added up, so each row stands for itself: the step
        // depends on the time elapsed, not on how many ticks came before.
        platter.now = start + tick.elapsed;
        platter.timerCallback (KxMultiJack::animationTimer);
        EXPECT_EQ (platter.getBounds(), tick.bounds);
        EXPECT_EQ (platter.IsAnimating(), tick.animating);
        EXPECT_EQ (platter.isTimerRunning (KxMultiJack::animationTimer), tick.animating);
    }

    for (int i = 0; i < platter.GetNumJacks(); ++i)
        EXPECT_TRUE (platter.GetJack (i)->isVisible());

    // The close watch: the mouse inside keeps it open, outside closes it.
    platter.mouse = { 60, 60 };
    platter.timerCallback (KxMultiJack::closeWatchTimer);
    EXPECT_TRUE (platter.IsOpen());
    platter.mouse = { 200, 60 };
    platter.timerCallback (KxMultiJack::closeWatchTimer);
    EXPECT_FALSE (platter.IsOpen());
    EXPECT_TRUE (platter.IsAnimating());

    // Closing runs back over the same 300 ms from the open bounds. Halfway, 160 + 20 = 180 and 120
    // - 40 = 80.
    platter.now += 150;
    platter.timerCallback (KxMultiJack::animationTimer);
    EXPECT_EQ (platter.getBounds(), juce::Rectangle<int> (180, 180, 80, 80));

    // Reopened halfway, it opens to its usual size again.
    platter.Open (false);
    // The target is worked out from the home bounds and not from the 80 px the platter has at the
    // moment. Otherwise each interrupted close would open it at another size or place.
    EXPECT_EQ (platter.GetTargetBounds(), juce::Rectangle<int> (160, 160, 120, 120));
    platter.Close();
    // One millisecond past the end: the step must stop at the home bounds rather than run beyond
    // them.
    platter.now += 301;
    platter.timerCallback (KxMultiJack::animationTimer);
    EXPECT_EQ (platter.getBounds(), platter.GetHomeBounds());
    EXPECT_EQ (platter.getBounds(), juce::Rectangle<int> (200, 200, 40, 40));
    EXPECT_FALSE (platter.IsAnimating());

    for (int i = 0; i < platter.GetNumJacks(); ++i)
        EXPECT_FALSE (platter.GetJack (i)->isVisible()) << "hidden when closed";
}

//==============================================================================
// A platter at (380, 280) opens to (340, 240, 120, 120) around (400, 300). Slots of six, clockwise
// from the right: 0 right, 1 lower right, 2 lower left, 3 left, 4 upper left, 5 upper right.
TEST_F (Platters, EachSubJackFacesItsCable)
{
    Animations (false);

    struct Case
    {
        const char* what;
        std::vector<juce::Point<int>> farEnds;   // from the platter's centre, one per cabled sub-jack
        std::vector<int> slots;                  // the slot of each sub-jack, in list order
    };

    // Cabled sub-jacks choose first, and the free ones fill the remaining slots in list order. The
    // choice takes the first slot within one step, 60 degrees for six, not the nearest. Clockwise
    // from the top, (50, -200) lies at about 14 degrees: slot 5 at 30 would be closer, but slot 4
    // at 330 is only 44 away and comes first. In the fifth case the nearer far end belongs to the
    // second sub-jack, so that one gets slot 0 and the first one slot 1.
    const Case cases[] = {
        { "right takes slot 0, down the first slot within a step of it", { { 200, 0 }, { 0, 200 } }, { 0, 1, 2, 3, 4, 5 } },
        { "straight up finds the upper slot", { { 0, -200 } }, { 4, 0, 1, 2, 3, 5 } },
        { "up and a little right finds an upper slot", { { 50, -200 } }, { 4, 0, 1, 2, 3, 5 } },
        { "left", { { -200, -10 } }, { 3, 0, 1, 2, 4, 5 } },
        { "the nearer of two in one direction takes the slot", { { 300, 20 }, { 150, 20 } }, { 1, 0, 2, 3, 4, 5 } },
        { "no cables: the list order", {}, { 0, 1, 2, 3, 4, 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& platter = MakePlatter (0, 380, 280);

        for (const auto& d : c.farEnds)
            ConnectFrom (platter, juce::Point<int> (400, 300) + d);

        ASSERT_EQ (platter.GetNumJacks(), 6);
        platter.Open (false);
        ASSERT_EQ (platter.getBounds(), juce::Rectangle<int> (340, 240, 120, 120));

        for (int i = 0; i < 6; ++i)
        {
            // A sub-jack does not tell its slot, so the test compares its position with the six
            // computed ones. If none matches, slot stays -1 and the check below fails. The 20
            // passed there is half of a sub-jack's 40 px.
            const auto at = platter.GetJack (i)->getPosition();
            int slot = -1;

            for (int u = 0; u < 6; ++u)
                if (PlatterLayout::SlotPosition (u, 6, 120, 120, 20) == at)
                    slot = u;

            EXPECT_EQ (slot, c.slots[(size_t) i]) << "sub-jack " << i;
        }

        Mgr().RemoveAllCables();
        KxComponent::Destroy (&platter);
    }
}

TEST (PlatterLayout, SlotsRunClockwiseFromTheRight)
{
    // A 120 px platter with 40 px sub-jacks: radius 40 around (60, 60), top-left corners.
    EXPECT_EQ (PlatterLayout::SlotPosition (0, 4, 120, 120, 20), juce::Point<int> (80, 40));
    // Slot 1 of four is a quarter turn on. As y grows downwards, that is the bottom: the centre
    // (60, 100) less 20 on both axes gives (40, 80).
    EXPECT_EQ (PlatterLayout::SlotPosition (1, 4, 120, 120, 20), juce::Point<int> (40, 80));
    EXPECT_EQ (PlatterLayout::SlotPosition (2, 4, 120, 120, 20), juce::Point<int> (0, 40));

    // Far ends: right pi/2, down pi, left 3pi/2, up 0.
    const juce::Point<int> c (100, 100);
    // These angles run clockwise from straight up, while the slots are counted from the right.
    // Slot 0 therefore matches an angle of pi/2, not 0.
    EXPECT_NEAR (PlatterLayout::FarEndAngle (c, { 200, 100 }), juce::MathConstants<float>::halfPi, 1e-5);
    EXPECT_NEAR (PlatterLayout::FarEndAngle (c, { 100, 200 }), juce::MathConstants<float>::pi, 1e-5);
    EXPECT_NEAR (PlatterLayout::FarEndAngle (c, { 0, 100 }), 1.5f * juce::MathConstants<float>::pi, 1e-5);
    EXPECT_NEAR (PlatterLayout::FarEndAngle (c, { 100, 0 }), 0.0f, 1e-5);

    // Equal angles keep their order of arrival.
    std::vector<PlatterSlotEntry> entries;
    // The x of each far end holds the entry's place of arrival, since the size is read before the
    // entry goes in. The angles 2.0, 1.0, 2.0, 0.5 arrive as 0 to 3 and are sorted to the arrivals
    // 3, 1, 0, 2. The two entries at 2.0 must come out as 0 before 2.
    for (float a : { 2.0f, 1.0f, 2.0f, 0.5f })
        PlatterLayout::InsertSorted (entries, { nullptr, a, true, { (int) entries.size(), 0 } });
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[0].angle, 0.5f);
    EXPECT_EQ (entries[2].farEnd.x, 0);
    EXPECT_EQ (entries[3].farEnd.x, 2);
}
}
}
