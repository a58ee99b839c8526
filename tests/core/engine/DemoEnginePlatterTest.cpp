// The demo engine's platters: the LFO multiple and the vibrato multiple, which it fills with
// sub-jacks and grows and shrinks through its own records; their sub-jacks stand for "lfo out"
// and "vibrato in", so a cable dragged from one platter to the other is heard.
#include <gtest/gtest.h>

#include "DemoEngineProbe.h"
#include "DemoEngineSound.h"
#include "DemoPlatterProbe.h"
#include "KxHost.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/Cable.h"
#include "controls/ControlFixture.h"
#include "controls/CableMgr.h"
#include "controls/KxJack.h"
#include "controls/KxMultiJack.h"
#include "controls/PlatterLayout.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/PluginPropertiesFile.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

using namespace DemoPlatterProbe;

namespace
{
// Tests look at each platter from two sides: ReadState asks the engine for its record, and Platter
// turns the id in that record into the framework's control. Partner supplies the far ends for
// cables. State structs are snapshots, so a test reads again after each change.
class DemoEnginePlatter : public TestSupport::EngineTest
{
protected:
    // This product ships without cables; the framework's cables are tested on the demo engine.
    const TestSupport::ScopedCablesFeature cablesOn;

    void TearDown() override
    {
        // Cables go first, while the jacks at both ends still exist. Mgr() reaches the manager
        // through the processor, so this and the partner clean-up run before the base class's
        // TearDown.
        Mgr().RemoveAllCables();

        if (editor != nullptr)
        {
            editor->removeFromDesktop();
            // A JUCE processor keeps a pointer to its active editor. It has to forget it before
            // reset() deletes the editor, whose destructor asserts as much.
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }

        for (const int id : partnerIds)
            KxComponent::Destroy (Mgr().FindJack (id));

        PluginPropertiesFile::GetDefaultPath().deleteFile();
        EngineTest::TearDown();
    }

    KxCore& Core() { return *processor->GetCore(); }
    KxModule& Module() { return *Core().module; }
    CableMgr& Mgr() { return *GetCableMgr (&Core()); }

    State ReadState (int platter)
    {
        // Zeroed first, so a refused call hands back ids and counts of 0. The check is an EXPECT
        // because gtest's ASSERT macros cannot be used in a function that returns a value.
        State state {};
        EXPECT_EQ (Module().Dispatch (nullptr, readPlatter, 0.0, platter, 0, 0, &state), 1);
        return state;
    }

    KxMultiJack* Platter (int platter = lfoMult)
    {
        auto* panel = Core().guiManager->GetContainer();
        // The cast gives null when the id finds no control or one of another class, so tests check
        // the result before using it. The panel keeps ownership.
        return dynamic_cast<KxMultiJack*> (panel->FindControlById (ReadState (platter).platterId).get());
    }

    DemoEngineProbe::JackState Jacks()
    {
        DemoEngineProbe::JackState state {};
        EXPECT_EQ (Module().Dispatch (nullptr, DemoEngineProbe::readJacks, 0.0, 0, 0, 0, &state), 1);
        return state;
    }

    /** A jack of the test's own, as another engine part would place it. */
    KxJack& Partner (int x, int y, int type = 0)
    {
        // CreateJack is given the record's address. A deque never moves its elements on
        // emplace_back, so earlier records stay where their jacks expect them; a growing vector
        // would relocate them.
        auto& record = partnerRecords.emplace_back();
        const int id = Core().host->CreateJack (&record, type);
        partnerIds.push_back (id);
        auto* jack = Mgr().FindJack (id);
        jack->setBounds (x, y, 32, 32);
        return *jack;
    }

    std::vector<float> PlayNote (int totalSamples) { return DemoEngineSound::PlayHeldNote (*processor, totalSamples); }

    /** The editor window on the (virtual) display, laying the panel out as a user sees it. */
    void OpenEditor()
    {
        // createEditorIfNeeded leaves deletion to the caller, so the fixture owns the editor until
        // TearDown.
        editor.reset (processor->createEditorIfNeeded());
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        TestSupport::PumpMessages (200);
    }

    /** A user's left-button drag through the pressed platter's own mouse handlers: pressed at its
        centre, moved and released over the other platter's centre. */
    static void Drag (KxMultiJack& from, KxMultiJack& onto)
    {
        using ControlTest::MouseAt;
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        const auto press = from.getLocalBounds().toFloat().getCentre();
        // The pressed component receives the whole drag, so the drop point is converted from the
        // other platter's coordinates into those of the pressed one.
        const auto drop = from.getLocalPoint (&onto, onto.getLocalBounds().toFloat().getCentre());

        from.mouseDown (MouseAt (from, press, left, press));

        // With press (10, 10) and drop (110, 10) the moves go to (16, 16), (60, 10), (111, 10) and
        // (110, 10): a clear start, the midpoint, then a last small step while already over the
        // target.
        for (auto p : { press + juce::Point<float> (6.0f, 6.0f), (press + drop) * 0.5f, drop + juce::Point<float> (1.0f, 0.0f), drop })
            from.mouseDrag (MouseAt (from, p, left, press));

        from.mouseUp (MouseAt (from, drop, left, press));
    }

    struct PartnerRecord final : KxJackModuleControl {};
    std::deque<PartnerRecord> partnerRecords;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::vector<int> partnerIds;
};

TEST_F (DemoEnginePlatter, ThePlattersAreFilledWithTheEnginesSubJacks)
{
    for (int p = 0; p < numPlatters; ++p)
    {
        const auto& spec = platters[p];
        SCOPED_TRACE (spec.name);
        const auto state = ReadState (p);
        ASSERT_NE (state.platterId, 0);
        auto* platter = Platter (p);
        ASSERT_NE (platter, nullptr);
        EXPECT_EQ (platter->moduleControl, state.control);
        EXPECT_EQ (platter->GetName(), juce::String (spec.name));
        EXPECT_EQ (platter->GetJackType(), spec.jackType);
        EXPECT_TRUE (platter->HasSkin());
        EXPECT_TRUE (platter->isVisible());
        EXPECT_EQ (platter->getBounds(), juce::Rectangle<int> (spec.x, spec.y, size, size));
        // Both counts are asserted, not just expected, because the loop below uses jackCount to
        // index jackIds.
        ASSERT_EQ (state.jackCount, initialJacks);
        ASSERT_EQ (platter->GetNumJacks(), initialJacks);

        for (int i = 0; i < state.jackCount; ++i)
        {
            auto* jack = platter->GetJackById (state.jackIds[i]);
            ASSERT_NE (jack, nullptr);
            EXPECT_EQ (jack->getParentComponent(), platter);
            EXPECT_EQ (jack->GetJackType(), spec.jackType);
            EXPECT_EQ (jack->getWidth(), size);
            // While the platter is closed its sub-jacks exist as full-size children but stay
            // hidden; opening it is what shows them.
            EXPECT_FALSE (jack->isVisible());
        }

        EXPECT_EQ (state.added, 0);

        // Closed, it covers no other control of the page.
        for (auto* other : platter->getParentComponent()->getChildren())
        {
            if (other != platter && other->isVisible())
            {
                EXPECT_FALSE (other->getBounds().intersects (platter->getBounds())) << other->getName();
            }
        }
    }

    // The probe's first argument picks the platter; nothing is read for another number.
    State state {};
    // The two numbers just outside the valid range, one past the last platter and one before the
    // first, must both be answered with 0.
    EXPECT_EQ (Module().Dispatch (nullptr, readPlatter, 0.0, numPlatters, 0, 0, &state), 0);
    EXPECT_EQ (Module().Dispatch (nullptr, readPlatter, 0.0, -1, 0, 0, &state), 0);
    EXPECT_NE (ReadState (lfoMult).platterId, ReadState (vibratoMult).platterId);
}

TEST_F (DemoEnginePlatter, TheEngineGrowsAndShrinksThePlatter)
{
    auto* platter = Platter();
    ASSERT_NE (platter, nullptr);
    std::vector<Cable*> cables;

    // The engine starts with six sub-jacks. Each pass takes a free one, so only the sixth
    // connection leaves none free and makes the engine add a seventh.
    for (int i = 0; i < initialJacks; ++i)
    {
        auto* sub = platter->GetFreeJack();
        ASSERT_NE (sub, nullptr);
        // Partners are 32 wide and placed 40 apart, at x = 300, 340 and so on up to 500, so they
        // do not overlap.
        auto& partner = Partner (300 + 40 * i, 200);
        cables.push_back (Mgr().ConnectJacks (sub->GetControlId(), partner.GetControlId(), false, nullptr));
    }

    auto state = ReadState (lfoMult);
    EXPECT_EQ (platter->GetNumJacks(), 7) << "all busy: the engine made one more";
    EXPECT_EQ (state.added, 1);
    EXPECT_EQ (state.jackCount, 7);
    EXPECT_NE (platter->GetJackById (state.jackIds[6]), nullptr);

    // Counted after the growth, and over the manager's whole set, partners included. Only the
    // difference of one matters below.
    const int before = Mgr().GetNumJacks();
    // Before this, six of seven sub-jacks hold cables. Deleting one cable leaves five busy and two
    // free, and the engine keeps just one spare, so the count falls back to six.
    Mgr().DeleteCable (cables.front()->GetControlId(), false);
    state = ReadState (lfoMult);
    EXPECT_EQ (platter->GetNumJacks(), 6) << "two free: the freed one goes back";
    EXPECT_EQ (state.removed, 1);
    EXPECT_EQ (state.jackCount, 6);
    EXPECT_EQ (Mgr().GetNumJacks(), before - 1) << "the engine dropped its record: the cable layer lets the jack go at once";

    // The host deletes the given-back jack itself, later.
    EXPECT_EQ (platter->GetNumPendingDeletes(), 1);
    // The timer callback is called by hand so the pending delete runs now. The manager's count
    // must not drop a second time, as it had already let the jack go.
    platter->timerCallback (KxMultiJack::deleteTimer);
    EXPECT_EQ (platter->GetNumPendingDeletes(), 0);
    EXPECT_EQ (Mgr().GetNumJacks(), before - 1);
}

TEST_F (DemoEnginePlatter, ASubJackCarriesTheLfoIntoTheVibratoInput)
{
    using namespace DemoEngineProbe;
    JackState jacks {};
    ASSERT_EQ (Module().Dispatch (nullptr, readJacks, 0.0, 0, 0, 0, &jacks), 1);
    auto* platter = Platter();
    ASSERT_NE (platter, nullptr);
    // Sub-jack 3 is picked on purpose instead of the first free one: any position on the platter
    // has to stand for the LFO output.
    auto* cable = Mgr().ConnectJacks (platter->GetJack (3)->GetControlId(), jacks.ids[vibratoInJack], false, nullptr);
    ASSERT_NE (cable, nullptr);

    // The earlier read predates the cable, so the struct is filled again before its vibrato flag
    // is tested.
    ASSERT_EQ (Module().Dispatch (nullptr, readJacks, 0.0, 0, 0, 0, &jacks), 1);
    EXPECT_TRUE (jacks.vibrato);

    // Opened, the sub-jack faces its cable's far end, up and right of the platter: the first
    // slot within a step of that direction is the rightmost one.
    Mgr().GetCableSettings().platterAnimations = false;
    // With animations off, Open puts the platter and its sub-jacks in their final places at once,
    // so size and positions can be checked on the next lines.
    platter->Open (false);
    EXPECT_EQ (platter->getWidth(), 3 * size);
    EXPECT_EQ (platter->GetJack (3)->getPosition(),
               PlatterLayout::SlotPosition (0, 6, platter->getWidth(), platter->getHeight(), size / 2));
    EXPECT_TRUE (platter->GetJack (3)->isVisible());
    // Closed before animations are switched back on, so the platter is not left in the middle of a
    // movement.
    platter->Close();
    Mgr().GetCableSettings().platterAnimations = true;

    Mgr().DeleteCable (cable->GetControlId(), false);
    ASSERT_EQ (Module().Dispatch (nullptr, readJacks, 0.0, 0, 0, 0, &jacks), 1);
    EXPECT_FALSE (jacks.vibrato);
}

TEST_F (DemoEnginePlatter, EveryLfoPatchPointBendsThePitchThroughEveryVibratoPatchPoint)
{
    using namespace DemoEngineProbe;

    // Names for the cable ends, not ids: the jacks belong to the running engine, so idOf looks
    // them up inside each pass.
    enum End { lfoOut, lfoSub, vibratoIn, vibratoSub, otherOutput };

    struct Case
    {
        const char* name;
        End from, to;
        bool vibrato;
    };

    const Case cases[] = {
        { "lfo out to a vibrato sub-jack", lfoOut, vibratoSub, true },
        { "an lfo sub-jack to a vibrato sub-jack", lfoSub, vibratoSub, true },
        { "an lfo sub-jack to vibrato in", lfoSub, vibratoIn, true },
        { "another output to a vibrato sub-jack", otherOutput, vibratoSub, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto jacks = Jacks();
        const auto idOf = [&] (End end)
        {
            switch (end)
            {
                case lfoOut: return jacks.ids[lfoOutJack];
                case lfoSub: return Platter (lfoMult)->GetJack (2)->GetControlId();
                case vibratoIn: return jacks.ids[vibratoInJack];
                case vibratoSub: return Platter (vibratoMult)->GetJack (4)->GetControlId();
                // Type 1 makes this an output jack of the test's own. It is created only when a
                // case asks for it, and it has no tie to the LFO.
                case otherOutput: return Partner (300, 200, 1).GetControlId();
            }

            // Not reached for the five ends above; the lambda still has to return a value on every
            // path.
            return 0;
        };

        auto* cable = Mgr().ConnectJacks (idOf (c.from), idOf (c.to), false, nullptr);
        ASSERT_NE (cable, nullptr);
        // For the last case the cable itself is made, as asserted above, yet the flag must stay
        // false: the engine looks at what feeds the vibrato, not merely at whether something is
        // plugged in.
        EXPECT_EQ (Jacks().vibrato, c.vibrato);

        Mgr().DeleteCable (cable->GetControlId(), false);
        EXPECT_FALSE (Jacks().vibrato);
    }
}

// Drops join the first free sub-jacks of two platters, so the two multiples are where a user can
// drag a cable the engine hears.
TEST_F (DemoEnginePlatter, ACableDraggedBetweenTheMultiplesIsHeardUntilItIsUndone)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    OpenEditor();
    constexpr int samples = 48000 / 2;
    // The reference without a cable. PlayNote works in blocks of 512, so asking for 24000 samples
    // gives 47 blocks, 24064 samples, in this and every later rendering, which keeps them
    // comparable.
    const auto dry = PlayNote (samples);
    auto& undo = Core().guiManager->GetUndoManager();

    const struct
    {
        int from, onto;     // DemoPlatterProbe::Platter
    } cases[] = { { lfoMult, vibratoMult }, { vibratoMult, lfoMult } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (platters[c.from].name) + " onto " + platters[c.onto].name);
        auto* from = Platter (c.from);
        auto* onto = Platter (c.onto);
        ASSERT_TRUE (from != nullptr && onto != nullptr);
        // Emptied so that the undo below can only take back this pass's drag, not a step left by
        // setup or by the previous direction.
        undo.clearUndoHistory();

        Drag (*from, *onto);

        EXPECT_TRUE (Mgr().IsIdle());
        ASSERT_EQ (Mgr().GetNumCables(), 1);
        auto* cable = Mgr().GetCable (0);
        ASSERT_TRUE (cable->GetJackA() != nullptr && cable->GetJackB() != nullptr);
        // No cable exists before the drag, so the first free sub-jack is number 0 on both
        // platters. End A follows the drop, not the platter's role, so the ends swap in the second
        // pass.
        EXPECT_EQ (cable->GetJackA(), onto->GetJack (0)) << "the drop target's side is end A";
        EXPECT_EQ (cable->GetJackB(), from->GetJack (0));
        ASSERT_NE (cable->moduleControl, nullptr);

        auto jacks = Jacks();
        EXPECT_TRUE (jacks.vibrato);
        EXPECT_EQ (jacks.cables, 1);
        // The engine counts two connections for this single cable, and both must be gone after the
        // undo.
        EXPECT_EQ (jacks.connections, 2);
        EXPECT_GT (DemoEngineSound::Difference (PlayNote (samples), dry), 1.0e-3) << "the pitch bends";

        EXPECT_TRUE (undo.undo());
        EXPECT_EQ (Mgr().GetNumCables(), 0);
        jacks = Jacks();
        EXPECT_FALSE (jacks.vibrato);
        EXPECT_EQ (jacks.cables, 0);
        EXPECT_EQ (jacks.connections, 0);
        // Exact equality, sample by sample, is possible because PlayNote sends Panic first and so
        // starts from silence each time. Any leftover vibrato would show.
        EXPECT_EQ (PlayNote (samples), dry);

        // Redone, the same sub-jacks hold it and it is heard again.
        EXPECT_TRUE (undo.redo());
        // The cable is fetched from the manager again, since the pointer taken before the undo may
        // no longer be valid.
        ASSERT_EQ (Mgr().GetNumCables(), 1);
        EXPECT_EQ (Mgr().GetCable (0)->GetJackA(), onto->GetJack (0));
        EXPECT_TRUE (Jacks().vibrato);
        // The next direction expects exactly one cable after its drag and free first sub-jacks, so
        // this one must not stay.
        Mgr().RemoveAllCables();
    }
}
}
