// The demo engine's display controls in a real editor window (under Xvfb in the test command):
// a note played on an audio thread lights the lamp, counts on the counter and moves the meter
// through the update queue; the transpose label hands its number to the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ControlFixture.h"
#include "DemoDisplays.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/KxDigitalCounter.h"
#include "controls/KxLED.h"
#include "controls/KxLabel.h"
#include "controls/KxVUMeter.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/GuiTestControls.h"
#include "gui/KxContainer.h"

namespace
{
DemoDisplaysProbe::DisplayState ReadDisplays (KxModule& module)
{
    DemoDisplaysProbe::DisplayState state {};
    module.Dispatch (nullptr, DemoDisplaysProbe::readDisplays, 0.0, 0, 0, 0, &state);
    return state;
}

/** Plays blocks on a thread of its own, as a host's audio thread would. */
void PlayOnAudioThread (KxpluginAudioProcessor& processor, bool noteOn, int blocks)
{
    GuiTest::OnOtherThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);

        for (int i = 0; i < blocks; ++i)
        {
            juce::MidiBuffer midi;

            if (i == 0)
                midi.addEvent (noteOn ? juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) : juce::MidiMessage::noteOff (1, 60), 0);

            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    });
}
}

TEST (DemoDisplaysPanel, ANoteLightsTheLampCountsAndMovesTheMeterAndTheLabelTransposes)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    auto* core = processor->GetCore();
    ASSERT_NE (core->module, nullptr);
    processor->prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    TestSupport::PumpMessages (200);

    auto& panel = *core->guiManager->GetContainer();
    const auto state = ReadDisplays (*core->module);
    auto* meter = dynamic_cast<KxVUMeter*> (panel.FindControlById (state.meterId).get());
    auto* counter = dynamic_cast<KxDigitalCounter*> (panel.FindControlById (state.counterId).get());
    auto* lamp = dynamic_cast<KxLED*> (panel.FindControlById (state.lampId).get());
    auto* transpose = dynamic_cast<KxLabel*> (panel.FindControlById (state.transposeId).get());
    ASSERT_NE (meter, nullptr);
    ASSERT_NE (counter, nullptr);
    ASSERT_NE (lamp, nullptr);
    ASSERT_NE (transpose, nullptr);

    // Skinned, showing, and inside the displays' part of page one.
    const juce::Rectangle<int> region (640, 0, 160, 310);

    for (juce::Component* widget : { (juce::Component*) meter, (juce::Component*) counter, (juce::Component*) lamp, (juce::Component*) transpose })
    {
        EXPECT_TRUE (widget->isShowing()) << widget->getName();
        EXPECT_TRUE (region.contains (widget->getBoundsInParent())) << widget->getName() << " " << widget->getBoundsInParent().toString();
    }

    EXPECT_TRUE (meter->HasSkin());
    EXPECT_TRUE (counter->HasSkin());
    EXPECT_TRUE (lamp->HasSkin());
    EXPECT_TRUE (counter->GetPictures().unlit);

    PlayOnAudioThread (*processor, true, 20);
    EXPECT_TRUE (ReadDisplays (*core->module).lampOn);
    EXPECT_GT (ReadDisplays (*core->module).lastLevel, 0.0);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return lamp->GetValue() == 1.0 && counter->GetValue() == 1.0 && meter->GetShownLevel() > 0.0f; }));

    PlayOnAudioThread (*processor, false, 400);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return lamp->GetValue() == 0.0 && counter->GetValue() == 0.0; }));

    // The user's number reaches the engine; one beyond the range is put back.
    transpose->setText ("12", juce::sendNotificationSync);
    EXPECT_EQ (ReadDisplays (*core->module).transpose, 12);
    transpose->SetValueFromText ("12");
    transpose->SetValueFromText ("99");
    EXPECT_EQ (transpose->getText(), "12");
    EXPECT_EQ (ReadDisplays (*core->module).transpose, 12);

    editor->removeFromDesktop();
    processor->editorBeingDeleted (editor.get());
    editor.reset();
    processor.reset();
    TestSupport::RemoveDemoEngine();
}
