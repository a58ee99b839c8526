// The demo engine's velocity curve and transpose scrollbar: the user bends the curve and the
// same velocity plays louder; the user moves the scrollbar and new notes play higher.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ControlFixture.h"
#include "DemoEngineProbe.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/KxCurveControl.h"
#include "controls/KxScrollbar.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/PluginPropertiesFile.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

using ControlTest::MouseAt;
using namespace DemoEngineProbe;

namespace
{
// Runs the demo engine without an editor window. The tests take control ids from the engine's own
// report, act on those controls directly, and then judge the result both by the engine's state and
// by the sound it renders.
class DemoCurvePanel : public TestSupport::EngineTest
{
protected:
    void TearDown() override
    {
        // Settings a test leaves in the default properties file would otherwise be there for the
        // next test.
        PluginPropertiesFile::GetDefaultPath().deleteFile();
        EngineTest::TearDown();
    }

    // Asks the engine anew on each call, so a result kept from earlier still shows the state
    // before a gesture. The struct starts zeroed, so an unanswered request leaves ids that fail
    // the tests' greater-than-zero checks.
    CurvePanelState State()
    {
        CurvePanelState state {};
        EXPECT_EQ (processor->GetCore()->module->Dispatch (nullptr, readCurvePanel, 0.0, 0, 0, 0, &state), 1);
        return state;
    }

    template <class Kind>
    Kind* Find (int id)
    {
        // Null both when no control has the id and when it is of another kind. The caller does not
        // own the result.
        return dynamic_cast<Kind*> (processor->GetCore()->guiManager->GetContainer()->FindControlById (id).get());
    }

    /** The left output of note 69 at a velocity, held from silence for a fifth of a second. */
    std::vector<float> PlayNote (int velocity)
    {
        // Ends whatever an earlier call left sounding, since the note below never gets a note-off
        // and would add to the next measurement.
        processor->GetCore()->module->Dispatch (nullptr, KxModuleOpcode::Panic, 0.0, 0, 0, 0, nullptr);
        std::vector<float> out;

        // 20 blocks of 480 samples give 9600, and Measure reads the last 4800 of them.
        for (int block = 0; block < 20; ++block)
        {
            juce::MidiBuffer midi;

            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) velocity), 0);

            juce::AudioBuffer<float> buffer (2, 480);
            buffer.clear();
            processor->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 480);
        }

        return out;
    }

    /** Peak level and upward zero crossings over the second half, after the attack. */
    static std::pair<float, int> Measure (const std::vector<float>& samples)
    {
        float peak = 0.0f;
        int crossings = 0;

        // Starting halfway also keeps samples[i - 1] inside the vector for two samples or more; an
        // empty vector gives zero for both results.
        for (size_t i = samples.size() / 2; i < samples.size(); ++i)
        {
            peak = std::max (peak, std::abs (samples[i]));
            // A step from below zero to zero or above counts once, so a plain wave adds one per
            // cycle: 440 Hz over 4800 samples at 48 kHz gives about 44.
            crossings += samples[i - 1] < 0.0f && samples[i] >= 0.0f ? 1 : 0;
        }

        return { peak, crossings };
    }
};

TEST_F (DemoCurvePanel, BendingTheCurveUpPlaysTheSameVelocityLouderAndAStateLoadBringsItBack)
{
    const auto before = State();
    ASSERT_GT (before.curveId, 0);
    EXPECT_NEAR (before.velocityGains[64], 64.0 / 127.0, 0.01) << "the straight curve keeps the plain response";
    const auto quiet = Measure (PlayNote (64));

    auto* curve = Find<KxCurveControl> (before.curveId);
    ASSERT_NE (curve, nullptr);
    EXPECT_EQ (curve->getBounds(), juce::Rectangle<int> (velocityCurveX, velocityCurveY, velocityCurveWidth, velocityCurveHeight));

    // Point 1's handle sits at the middle; 80 pixels up raise it by 0.4.
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> handle (60, 50), up (60, -30);
    curve->mouseEnter (MouseAt (*curve, handle, {}, handle));
    curve->mouseDown (MouseAt (*curve, handle, left, handle));
    curve->mouseDrag (MouseAt (*curve, up, left, handle));
    curve->mouseUp (MouseAt (*curve, up, left, handle));

    const auto bent = State();
    // The drag takes point 1 from (0.5, 0.5) to (0.5, 0.9). A quadratic curve from (0, 0) to (1,
    // 1) drawn towards that point has the height 1.8 t (1 - t) + t * t, and t = 64 / 127 gives
    // 0.704.
    EXPECT_NEAR (bent.velocityGains[64], 0.704, 0.01);
    // The curve's end stays fixed, so full velocity keeps full gain.
    EXPECT_NEAR (bent.velocityGains[127], 1.0, 1.0e-6);
    // Close to zero the same formula is nearly 1.8 t, the slope of the line from the origin to
    // point 1.
    EXPECT_NEAR (bent.velocityGains[1], 2.0 * 0.9 / 127.0, 0.002);
    const auto loud = Measure (PlayNote (64));
    // The expected ratio is about 1.40, from 0.704 over 0.504. Comparing two notes cancels the
    // synth's own output level.
    EXPECT_NEAR (loud.first / quiet.first, 0.704 / (64.0 / 127.0), 0.05) << "the note is louder by the curve's gain";

    // The curve's shape is panel state: a load brings it back and the engine reads it again.
    juce::ValueTree pd ("pd");
    auto* panel = processor->GetCore()->guiManager->GetContainer();
    panel->SaveState (pd);
    // Straightens the curve after the save, and the check below confirms that the engine has the
    // straight gains again. Without this step the 0.704 after the load could simply be left over
    // from the drag.
    processor->GetCore()->host->SetCurveControlPoint1 (before.curveId, 0.5f, 0.5f);
    curve->mouseUp (MouseAt (*curve, handle, left, handle));
    EXPECT_NEAR (State().velocityGains[64], 64.0 / 127.0, 0.01);
    panel->LoadState (pd);
    EXPECT_NEAR (State().velocityGains[64], 0.704, 0.01);
}

TEST_F (DemoCurvePanel, MovingTheScrollbarTransposesTheNextNotes)
{
    const auto before = State();
    ASSERT_GT (before.scrollbarId, 0);
    auto* bar = Find<KxScrollbar> (before.scrollbarId);
    ASSERT_NE (bar, nullptr);
    EXPECT_TRUE (bar->isVisible());
    // The range starts at the thumb's left edge and is as long as the thumb.
    EXPECT_EQ (bar->getCurrentRange(), juce::Range<double> (transposeCentre, transposeCentre + transposeThumb));
    EXPECT_EQ (before.transposeSemitones, 0);
    const auto plain = Measure (PlayNote (100));

    // A drag of the thumb to the right end: an octave up.
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // The thumb starts centred, so the middle of the bar lies on it and the press takes hold of
    // the thumb instead of the track.
    const auto thumb = juce::Point<float> ((float) transposeBarWidth / 2.0f, (float) transposeBarHeight / 2.0f);
    bar->mouseDown (MouseAt (*bar, thumb, left, thumb));
    bar->mouseDrag (MouseAt (*bar, thumb + juce::Point<float> (200.0f, 0.0f), left, thumb));
    bar->mouseUp (MouseAt (*bar, thumb + juce::Point<float> (200.0f, 0.0f), left, thumb));
    // The scrollbar reports its move through the message queue, so the engine hears of it only
    // while messages are pumped.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return State().scrollMessages > 0; }));

    const auto moved = State();
    EXPECT_EQ (moved.transposeSemitones, 12);
    // The position is that of the thumb's left edge, so the furthest it can go is the range less
    // the thumb's length.
    EXPECT_EQ (moved.scrollbarControl->kind.scrollPosition, transposeRange - transposeThumb);
    const auto higher = Measure (PlayNote (100));
    // An octave doubles the frequency, so windows of equal length hold twice the crossings, for
    // instance 44 and then 88.
    EXPECT_NEAR ((double) higher.second / plain.second, 2.0, 0.1) << plain.second << " -> " << higher.second;
}
}
