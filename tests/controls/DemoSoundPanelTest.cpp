// The demo engine's sound corner in a real editor window: a click on its scope plays the pluck
// the sound view shows, the engine renders it into its output, and the scope paints.
#include <gtest/gtest.h>

#include <cstdlib>
#include "ControlFixture.h"
#include "DemoEditor.h"
#include "DemoEngineProbe.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/KxCanvas.h"
#include "controls/KxSoundView.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

using ControlTest::MouseAt;

namespace
{
// Reads the engine's sound counters through its probe opcode. The call belongs to no control,
// hence the null first argument, and the engine answers by writing into the struct behind the last
// pointer before Dispatch returns. The struct starts zeroed, so a field the engine leaves alone
// reads as 0.
DemoEngineProbe::SoundState ReadSound (KxModule& module, int play = 0)
{
    DemoEngineProbe::SoundState state {};
    module.Dispatch (nullptr, DemoEngineProbe::readSound, 0.0, play, 0, 0, &state);
    return state;
}
}

TEST (DemoSoundPanel, ClickingTheScopePlaysThePluckIntoTheEnginesOutput)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    ControlTest::DemoEditor demo;
    ASSERT_TRUE (demo.IsOpen());
    auto* core = &demo.Core();
    auto& processor = demo.processor;
    processor->prepareToPlay (44100.0, 512);

    // The engine assigns the control ids, so the test asks for them instead of fixing numbers
    // here.
    const auto before = ReadSound (*core->module);
    auto* panel = core->guiManager->GetContainer();
    auto* view = dynamic_cast<KxSoundView*> (panel->FindControlById (before.viewId).get());
    auto* scope = dynamic_cast<KxCanvas*> (panel->FindControlById (before.canvasId).get());
    ASSERT_NE (view, nullptr);
    ASSERT_NE (scope, nullptr);
    EXPECT_TRUE (view->isShowing());
    EXPECT_TRUE (scope->isShowing());

    // Both inside the demo's corner of page one (x 520..800, y 320..470).
    const juce::Rectangle<int> corner (520, 320, 280, 150);
    EXPECT_TRUE (corner.contains (view->getBoundsInParent())) << view->getBoundsInParent().toString();
    EXPECT_TRUE (corner.contains (scope->getBoundsInParent())) << scope->getBoundsInParent().toString();

    // The pluck follows the host's rate: 0.6 s at 44.1 kHz.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return view->GetLength() == 26460; }));
    ASSERT_NE (view->GetThumbnail(), nullptr);
    // The thumbnail counts in seconds, the view in samples: 26460 / 44100 = 0.6.
    EXPECT_NEAR (view->GetThumbnail()->getTotalLength(), 0.6, 1e-6);

    const juce::Point<float> at (20.0f, 20.0f);
    // The handler is called directly, so the play count can be read on the next line without
    // pumping messages.
    scope->mouseDown (MouseAt (*scope, at, juce::ModifierKeys::leftButtonModifier, at));
    EXPECT_EQ (ReadSound (*core->module).plays, 1);
    EXPECT_TRUE (view->IsPlaying());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    // 60 blocks of 512 are 30720 samples. The pluck's 26460 end inside block 52, so the loop runs
    // past its end.
    for (int block = 0; block < 60; ++block)
    {
        // The buffer is reused, so the last block's output must not be fed back in or counted in
        // the peak.
        buffer.clear();
        processor->processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, 512));
    }

    EXPECT_GT (peak, 0.05f) << "the pluck reached the output";
    // Exactly the pluck's length, not the 30720 samples processed: rendering stops at its end.
    EXPECT_EQ (ReadSound (*core->module).renderedSamples, 26460);
    EXPECT_GT (view->GetPosition(), 0);

    // No messages ran during the block loop, so the view's stop and the scope's painting are
    // waited for here.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! view->IsPlaying() && ReadSound (*core->module).scopePaints > 0; }));
    EXPECT_FALSE (ReadSound (*core->module).playing);
}
