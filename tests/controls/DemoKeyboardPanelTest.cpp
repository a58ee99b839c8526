// The demo engine's keyboard in a real editor window: a click plays the synth, the key is drawn
// down, and the MIDI the processor receives is shown on the keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include "ControlFixture.h"
#include "DemoEditor.h"
#include "DemoEngineProbe.h"
#include "DemoKeyboardProbe.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/KxKeyboard.h"

using ControlTest::MouseAt;

namespace
{
// Returns a snapshot by value, so it has to be read again after each action whose effect is
// checked.
DemoKeyboardProbe::State ReadKeyboard (KxModule& module)
{
    DemoKeyboardProbe::State state {};
    module.Dispatch (nullptr, DemoKeyboardProbe::readKeyboard, 0.0, 0, 0, 0, &state);
    return state;
}

int ActiveVoices (KxModule& module)
{
    DemoEngineProbe::Counters counters {};
    module.Dispatch (nullptr, DemoEngineProbe::readCounters, 0.0, 0, 0, 0, &counters);
    return counters.activeVoices;
}
}

TEST (DemoKeyboardPanel, ClickingAKeyPlaysTheSynthAndIncomingNotesShowOnTheKeys)
{
    // Has to come before the editor is made, because that opens a window.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    ControlTest::DemoEditor demo;
    // Stops here when no engine was bound, since the lines below use the module without checking
    // it.
    ASSERT_TRUE (demo.IsOpen());
    auto* core = &demo.Core();
    // Only a reference: demo still owns the processor and takes it down after the editor.
    auto& processor = demo.processor;
    processor->prepareToPlay (48000.0, 256);

    auto* panel = core->guiManager->GetContainer();
    auto* control = dynamic_cast<KxKeyboard*> (panel->FindControlById (ReadKeyboard (*core->module).id).get());
    ASSERT_NE (control, nullptr);
    EXPECT_TRUE (control->isShowing());
    EXPECT_EQ (control->getBoundsInParent(), juce::Rectangle<int> (DemoKeyboardProbe::x, DemoKeyboardProbe::y,
                                                                   DemoKeyboardProbe::width, DemoKeyboardProbe::height));

    // Its place in page one is its own.
    for (auto* other : panel->CopyControlTable())
        if (other != control && other->GetComponent() != nullptr && other->GetComponent()->getParentComponent() == control->getParentComponent())
            EXPECT_FALSE (other->GetComponent()->getBoundsInParent().intersects (control->getBoundsInParent())) << other->GetName();

    // The keys are a component inside the control, so the mouse positions and pixels below are in
    // their coordinates, not the control's.
    auto& keys = control->GetKeyboard();
    EXPECT_EQ (keys.getRangeStart(), DemoKeyboardProbe::lowestNote);
    EXPECT_EQ (keys.getRangeEnd(), DemoKeyboardProbe::highestNote);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Feeds whatever midi holds at the time of the call and returns the left channel's peak. The
    // buffer is as long as the block size given to prepareToPlay.
    const auto block = [&]
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        return buffer.getMagnitude (0, 0, 256);
    };

    // A block without input first, to show that no voice sounds before the click.
    block();
    EXPECT_EQ (ActiveVoices (*core->module), 0);

    // The first C, low on its key.
    const juce::Point<float> c (4.0f, 36.0f);
    keys.mouseDown (MouseAt (keys, c, juce::ModifierKeys::leftButtonModifier, c));
    // The click is counted at once, before another audio block has run.
    EXPECT_EQ (ReadKeyboard (*core->module).notesPlayed, 1);
    EXPECT_TRUE (control->GetState().isNoteOn (1, DemoKeyboardProbe::lowestNote));

    float peak = 0.0f;

    // Eight blocks are 2048 samples, about 43 ms, so the peak is not judged by the very start of
    // the attack alone.
    for (int i = 0; i < 8; ++i)
        peak = juce::jmax (peak, block());

    EXPECT_EQ (ActiveVoices (*core->module), 1);
    EXPECT_GT (peak, 0.01f);

    // Drawn down in the key-down colour the engine chose, under the held notes' play overlay.
    juce::Image image (juce::Image::ARGB, keys.getWidth(), keys.getHeight(), true);
    {
        // The inner scope ends the Graphics object, and with it the drawing, before pixels are
        // read from the image.
        juce::Graphics g (image);
        keys.paintEntireComponent (g, true);
    }
    const auto down = image.getPixelAt (4, 36);
    // The overlay is about half opaque, so the mix comes to roughly red 165, green 155 and blue
    // 108; the tolerance of 3 allows for rounding in the blend.
    const auto expected = juce::Colour (0xff4a90d9).overlaidWith (juce::Colour (0x80ffa500));
    EXPECT_NEAR (down.getRed(), expected.getRed(), 3) << down.toDisplayString (true);
    EXPECT_NEAR (down.getGreen(), expected.getGreen(), 3) << down.toDisplayString (true);
    EXPECT_NEAR (down.getBlue(), expected.getBlue(), 3) << down.toDisplayString (true);
    // Compared exactly, since no overlay is blended over a key that is up.
    EXPECT_EQ (image.getPixelAt (20, 36).getARGB(), 0xfff4f1eau) << "D stays up";

    keys.mouseUp (MouseAt (keys, c, {}, c));
    // The release clears the key's state directly, with no audio block or message pumping in
    // between.
    EXPECT_FALSE (control->GetState().isNoteOn (1, DemoKeyboardProbe::lowestNote));

    // A note from the host is shown on the keys once the message thread takes it.
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 10);
    block();
    midi.clear();
    // The audio block only hands the note over; the key state changes when this thread, which is
    // the message thread, handles its messages.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return control->GetState().isNoteOn (1, 64); }));
    EXPECT_EQ (ReadKeyboard (*core->module).notesShown, 1);
    // The count is still the one from the click. If showing a note also played it, a note from the
    // host would sound twice.
    EXPECT_EQ (ReadKeyboard (*core->module).notesPlayed, 1) << "a shown note is not played again";
}
