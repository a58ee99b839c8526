// The typing keyboard in a real editor window on the demo engine: keys typed on the display's
// keyboard reach the engine as MIDI notes and controllers while the window is shown, and stop
// when it is hidden.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include "DemoEditor.h"
#include "DemoEngineProbe.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "XKeys.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "windows/SafeDialog.h"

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
    // Other test programs on the same display may take its focus meanwhile: it is taken back
    // (to the typing keyboard once that is open) before each key.
    const auto keepFocus = [&]
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused != nullptr && gui->isParentOf (focused))
            return;

        juce::Component* target = demo.editor.get();

        for (auto* child : gui->getChildren())
            if (auto* dialog = dynamic_cast<SafeDialog*> (child); dialog != nullptr && dialog->GetDialogId() == "MTK" && dialog->IsOpen())
                target = dialog;

        target->grabKeyboardFocus();
        TestSupport::PumpMessages (60);
    };

    const auto send = [&] (int keycode, bool press, unsigned int state = 0)
    {
        ASSERT_TRUE (XKeys::SendKey (peerWindow, keycode, press, state));
        TestSupport::PumpMessages (30);
    };

    // Keys typed until what they do shows (the engine hears MIDI with the next blocks): a key
    // typed while another program held the focus went elsewhere, and is typed again.
    const auto typeUntil = [&] (const std::function<void()>& keys, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            keepFocus();
            keys();

            if (TestSupport::PumpMessagesUntil ([&] { blocks (1); return done(); }, 1000))
                return true;
        }

        return false;
    };

    const auto ctrlK = [&]
    {
        send (keyControl, true);
        send (keyK, true, controlMask);
        send (keyK, false, controlMask);
        send (keyControl, false, controlMask);
    };

    const auto heard = [&] (Event e) { return Contains (EngineMidi (processor), e); };

    // Ctrl+K, typed with the focus on the panel, opens the window over it; the window takes the
    // focus. With Ctrl held the key carries a control character as its text, not the letter.
    ASSERT_TRUE (typeUntil (ctrlK, [&] { return gui->IsQwertyKeyboardShowing(); }));

    // A plays C5 (note 60) at velocity 90; W plays C sharp; 5 sets the modulation.
    ASSERT_TRUE (typeUntil ([&] { send (keyA, false); send (keyA, true); }, [&] { return heard ({ 0x90, 60, 90 }); }));
    EXPECT_GE (TestSupport::ReadEngineCounters (processor).activeVoices, 1);
    EXPECT_TRUE (typeUntil ([&] { send (keyW, true); send (keyW, false); },
                            [&] { return heard ({ 0x90, 61, 90 }) && heard ({ 0x80, 61, 0 }); }));
    EXPECT_TRUE (typeUntil ([&] { send (keyA, false); }, [&] { return heard ({ 0x80, 60, 0 }); }));
    EXPECT_TRUE (typeUntil ([&] { send (key5, true); send (key5, false); }, [&] { return heard ({ 0xB0, 1, 69 }); }));

    // Ctrl+K again hides it; hidden, the window plays nothing.
    ASSERT_TRUE (typeUntil (ctrlK, [&] { return ! gui->IsQwertyKeyboardShowing(); }));
    blocks (2);
    const auto count = EngineMidi (processor).size();
    send (keyA, true);
    send (keyA, false);
    blocks (2);
    EXPECT_EQ (EngineMidi (processor).size(), count);
}
