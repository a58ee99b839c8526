// The demo engine's ADSR envelope: it sits in its place on page one with its handle skin, a drag
// of its handles reshapes the notes the engine plays, and it agrees with the attack and release
// knobs in both directions.
#include <gtest/gtest.h>

#include "DemoEngineProbe.h"
#include "DemoEngineSound.h"
#include "DemoEnvelopeProbe.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/ControlFixture.h"
#include "controls/KxADSR.h"
#include "controls/KxKnob.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/PluginPropertiesFile.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

#include <cmath>
#include <vector>

namespace
{
// The engine's state comes through the module's Dispatch, which fills a struct given as the last
// argument; panel controls are found by their id. The tests hold the two views against each other.
class DemoEngineEnvelope : public TestSupport::EngineTest
{
protected:
    void TearDown() override
    {
        // Comes before the base class tears down, because the place of the file is known only
        // while the plug-in instance exists.
        PluginPropertiesFile::GetDefaultPath().deleteFile();
        EngineTest::TearDown();
    }

    KxModule& Module() { return *processor->GetCore()->module; }

    // A snapshot, to be read again after a drag, an undo or a timer tick. EXPECT stands here
    // because gtest's ASSERT macros need a function that returns void.
    DemoEnvelopeProbe::EnvelopeState State()
    {
        DemoEnvelopeProbe::EnvelopeState state {};
        EXPECT_EQ (Module().Dispatch (nullptr, DemoEnvelopeProbe::readEnvelope, 0.0, 0, 0, 0, &state), 1);
        return state;
    }

    DemoEngineProbe::KnobState Knobs()
    {
        DemoEngineProbe::KnobState state {};
        Module().Dispatch (nullptr, DemoEngineProbe::readKnobs, 0.0, 0, 0, 0, &state);
        return state;
    }

    template <class Kind>
    Kind* Find (int id)
    {
        // The cast gives null for a control of another kind, so a wrong id cannot pass as the
        // wanted control.
        return dynamic_cast<Kind*> (processor->GetCore()->guiManager->GetContainer()->FindControlById (id).get());
    }

    KxGuiADSREnvelope& Envelope()
    {
        auto* e = Find<KxGuiADSREnvelope> (State().id);
        EXPECT_NE (e, nullptr);
        return *e;
    }

    /** Drags a node by an offset in one mouse move and lets go there. */
    static void Drag (KxGuiADSREnvelope& e, int node, juce::Point<float> by)
    {
        auto& n = *e.GetNode (node);
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> press (n.getWidth() / 2.0f, n.getHeight() / 2.0f);
        // Mouse positions are relative to the node, which moves during the drag, so its way is
        // measured to correct the release. If the node follows an offset of (0, 60) in full, the
        // release lies at the press point again and the press 60 above it: the span between them
        // stays 60.
        const auto from = n.getPosition();
        n.mouseDown (ControlTest::MouseAt (n, press, left, press));
        n.mouseDrag (ControlTest::MouseAt (n, press + by, left, press));
        // The node has moved under the mouse meanwhile: the press lies behind it now.
        const auto travelled = (n.getPosition() - from).toFloat();
        n.mouseUp (ControlTest::MouseAt (n, press + by - travelled, {}, press - travelled));
    }

    std::vector<float> PlayNote (int holdSamples, int totalSamples) { return DemoEngineSound::PlayNote (*processor, holdSamples, totalSamples); }
    static double Rms (const std::vector<float>& samples, int from, int to) { return DemoEngineSound::Rms (samples, from, to); }

    int Rate() const
    {
        const double prepared = TestSupport::ReadEngineCounters (*processor).lastSampleRate;
        return prepared > 0.0 ? (int) prepared : 48000;
    }
};
}

TEST_F (DemoEngineEnvelope, ItSitsInItsRegionWithItsHandlesAndShowsTheKnobsTimes)
{
    using namespace DemoEnvelopeProbe;
    const auto state = State();
    ASSERT_GT (state.id, 0);
    auto& e = Envelope();

    EXPECT_EQ (e.GetName(), juce::String (name));
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (x, y, width, height));
    EXPECT_EQ (e.getParentComponent(), Find<juce::Component> (Knobs().ids[0])->getParentComponent()) << "on page one";
    EXPECT_TRUE (e.AreHandlesVisible());
    EXPECT_EQ (e.GetNode (0)->getWidth(), nodeSize) << "the handle skin is in the data file";
    EXPECT_EQ (e.GetMargins().left, nodeSize / 2);
    EXPECT_EQ (e.GetLineColour(), lineColour);

    const auto& attack = DemoEngineProbe::knobs[DemoEngineProbe::attackKnob];
    // Segment 0 carries the attack, segment 1 the decay time and, as its level, the sustain, and
    // segment 3 the release.
    EXPECT_DOUBLE_EQ (e.GetSegment (0)->time, attack.def);
    EXPECT_DOUBLE_EQ (e.GetSegment (1)->time, decayDefault);
    EXPECT_DOUBLE_EQ (e.GetSegment (1)->level, sustainDefault);
    EXPECT_DOUBLE_EQ (e.GetSegment (3)->time, DemoEngineProbe::knobs[DemoEngineProbe::releaseKnob].def);
    EXPECT_DOUBLE_EQ (state.decay, decayDefault);
    EXPECT_DOUBLE_EQ (state.sustain, sustainDefault);
}

TEST_F (DemoEngineEnvelope, DraggingTheHandlesReshapesTheNotes)
{
    const int second = Rate(), tenth = second / 10;
    // The reference for the three blocks below, which build on one another in this order.
    const auto plain = PlayNote (second, second + tenth);
    auto& e = Envelope();

    {
        SCOPED_TRACE ("the decay handle pulled down lowers the sustain");
        Drag (e, 1, { 0.0f, 60.0f });
        const auto state = State();
        EXPECT_LT (state.sustain, 0.3);
        // One drag ends in one final change, however many changes it reports on the way.
        EXPECT_EQ (state.finalChanges, 1);
        EXPECT_GE (state.changes, 2);
        EXPECT_EQ (state.control, e.moduleControl);

        const auto low = PlayNote (second, second + tenth);
        // The second half of the held second should lie past attack and decay, where the loudness
        // follows the sustain. Dividing by the plain note cancels the wave and its level, so half
        // the default sustain should give about 0.5.
        EXPECT_NEAR (Rms (low, second / 2, second) / Rms (plain, second / 2, second), state.sustain / DemoEnvelopeProbe::sustainDefault, 0.05);
    }

    {
        SCOPED_TRACE ("undo brings the sustain back");
        // A single undo has to take back the whole drag, so it must directly follow it.
        ASSERT_TRUE (processor->GetCore()->guiManager->GetUndoManager().undo());
        EXPECT_DOUBLE_EQ (State().sustain, DemoEnvelopeProbe::sustainDefault);
        const auto back = PlayNote (second, second + tenth);
        EXPECT_NEAR (Rms (back, second / 2, second), Rms (plain, second / 2, second), 1.0e-3);
    }

    {
        SCOPED_TRACE ("the attack handle pulled right slows the attack; the knob follows");
        Drag (e, 0, { 30.0f, 0.0f });
        const auto state = State();
        // No OnTimer call comes before this: a drag must reach the parameter and the knob without
        // a panel tick.
        const auto knobs = Knobs();
        EXPECT_GT (state.attack, 0.1);
        EXPECT_DOUBLE_EQ (knobs.values[DemoEngineProbe::attackKnob], state.attack);
        EXPECT_DOUBLE_EQ (Find<KxKnob> (knobs.ids[DemoEngineProbe::attackKnob])->GetValue(), state.attack);

        const auto slow = PlayNote (second, second + tenth);
        // At 48000 the window is 2400 samples, 50 ms, which is less than half of an attack longer
        // than 0.1 s.
        EXPECT_LT (Rms (slow, 0, tenth / 2), 0.5 * Rms (plain, 0, tenth / 2));
    }
}

TEST_F (DemoEngineEnvelope, TurningAKnobMovesTheEnvelopeAtTheNextPanelTick)
{
    auto knobs = Knobs();
    // Set on the engine's record and not on the panel's knob, so the envelope has to learn of it
    // from the engine.
    knobs.controls[DemoEngineProbe::releaseKnob]->SetValue (2.0, false, true, false);
    auto& e = Envelope();
    EXPECT_DOUBLE_EQ (e.GetSegment (3)->time, DemoEngineProbe::knobs[DemoEngineProbe::releaseKnob].def);

    // Called by hand, so the test does not wait for a real timer.
    Module().OnTimer (0);
    EXPECT_DOUBLE_EQ (e.GetSegment (3)->time, 2.0);
    EXPECT_EQ (State().changes, 0) << "the engine's own setting is not echoed back";
}
