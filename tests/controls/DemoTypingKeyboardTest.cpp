// The typing keyboard in a real editor window on the demo engine: keys typed on the display's
// keyboard reach the engine as MIDI notes and controllers while the window is shown, and stop
// when it is hidden.
#include <gtest/gtest.h>

#include <cstdlib>
#include "DemoEditor.h"
#include "DemoEngineProbe.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "XKeys.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"

namespace
{
// X key codes of a PC keyboard: scan code + 8.
constexpr int keyA = 0x1E + 8, keyW = 0x11 + 8, key5 = 0x06 + 8, keyK = 0x25 + 8, keyControl = 0x1D + 8;
constexpr unsigned int controlMask = 4;

struct Event
{
    int status, data1, data2;
};

std::vector<Event> EngineMidi (KxpluginAudioProcessor& processor)
{
    const auto counters = TestSupport::ReadEngineCounters (processor);
    std::vector<Event> events;

    for (int i = 0; i < juce::jmin (counters.midiEventCount, DemoEngineProbe::maxMidiEvents); ++i)
        events.push_back ({ counters.midiEvents[i].status, counters.midiEvents[i].data1, counters.midiEvents[i].data2 });

    return events;
}

bool Contains (const std::vector<Event>& events, Event wanted)
{
    for (const auto& e : events)
        if (e.status == wanted.status && e.data1 == wanted.data1 && e.data2 == wanted.data2)
            return true;

    return false;
}
}

TEST (DemoTypingKeyboard, KeysTypedInTheWindowPlayTheEngine)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    ControlTest::DemoEditor demo;
    ASSERT_TRUE (demo.IsOpen());
    auto& processor = *demo.processor;
    processor.prepareToPlay (48000.0, 256);
    auto* gui = demo.Core().guiManager.get();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto blocks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    };

    const auto peerWindow = (unsigned long) (juce::pointer_sized_uint) demo.editor->getPeer()->getNativeHandle();
    const auto type = [&] (int keycode, bool press, unsigned int state = 0)
    {
        ASSERT_TRUE (XKeys::SendKey (peerWindow, keycode, press, state));
        TestSupport::PumpMessages (60);
        blocks (2);
    };

    // Ctrl+K, typed with the focus on the panel, opens the window over it; the window takes the
    // focus. With Ctrl held the key carries a control character as its text, not the letter.
    demo.editor->grabKeyboardFocus();
    TestSupport::PumpMessages (60);
    type (keyControl, true);
    type (keyK, true, controlMask);
    type (keyK, false, controlMask);
    type (keyControl, false, controlMask);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return gui->IsQwertyKeyboardShowing(); }, 5000));
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&]
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && gui->isParentOf (focused);
    }, 5000)) << "the window's dialog has the keyboard focus";

    blocks (1);
    const auto before = EngineMidi (processor).size();

    // A plays C5 (note 60) at velocity 90; W plays C sharp; 5 sets the modulation.
    type (keyA, true);
    auto events = EngineMidi (processor);
    EXPECT_TRUE (Contains (events, { 0x90, 60, 90 })) << "events seen: " << events.size() - before;
    EXPECT_GE (TestSupport::ReadEngineCounters (processor).activeVoices, 1);

    type (keyW, true);
    type (keyW, false);
    type (keyA, false);
    type (key5, true);
    type (key5, false);
    events = EngineMidi (processor);
    EXPECT_TRUE (Contains (events, { 0x90, 61, 90 }));
    EXPECT_TRUE (Contains (events, { 0x80, 61, 0 }));
    EXPECT_TRUE (Contains (events, { 0x80, 60, 0 }));
    EXPECT_TRUE (Contains (events, { 0xB0, 1, 69 }));

    // Ctrl+K again hides it; hidden, the window plays nothing.
    type (keyControl, true);
    type (keyK, true, controlMask);
    type (keyK, false, controlMask);
    type (keyControl, false, controlMask);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! gui->IsQwertyKeyboardShowing(); }, 5000));
    const auto count = EngineMidi (processor).size();
    type (keyA, true);
    type (keyA, false);
    EXPECT_EQ (EngineMidi (processor).size(), count);
}
