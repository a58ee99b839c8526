// An engine that deletes its keyboard from inside a notification the keyboard sends it (a played
// note, a released one, a queued note shown or released): the keyboard goes, nothing touches it
// afterwards, and the engine hears nothing more from it. Run under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "TestSupport.h"
#include "controls/ControlFixture.h"
#include "midi/KxKeyboard.h"

using namespace ControlTest;

namespace
{
/** Deletes the keyboard it was given the first time it hears one opcode about it. */
class KeyboardDeletingEngine : public RecordingEngine::RecordingModule
{
public:
    int Dispatch (KxModuleControl* control, int opcode, double v, int a, int b, int c, const void* p) override
    {
        RecordingModule::Dispatch (control, opcode, v, a, b, c, p);

        if (opcode == deleteOn && host != nullptr && keyboardId != 0)
            host->DeleteControl (std::exchange (keyboardId, 0));

        return 0;
    }

    KxHost* host = nullptr;
    int keyboardId = 0;
    int deleteOn = 0;
};

class KeyboardDeletedByEngine : public ControlFixture
{
protected:
    KeyboardDeletedByEngine()
    {
        core.module = &engine;
        engine.host = &Host();
    }

    ~KeyboardDeletedByEngine() override
    {
        window.removeFromDesktop();
        core.module = nullptr;
    }

    /** The panel in a window on the desktop, with a keyboard of 60..72 at (10, 10), 128 x 100. */
    KxKeyboard& Make()
    {
        id = Host().CreateKeyboard (&Record ("keys"), 0);
        Host().SetControlPosition (id, 10, 10);
        Host().SetControlSize (id, 128, 100);
        Host().SetKeyboardScrollButtonsVisible (id, false);
        Host().SetKeyboardRange (id, 60, 72);

        window.setSize (400, 300);
        window.addAndMakeVisible (Panel());
        Panel().setBounds (0, 0, 400, 300);
        if (! window.isOnDesktop())
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);

        window.setVisible (true);
        TestSupport::PumpMessagesUntil ([this] { return window.isShowing(); });

        engine.keyboardId = id;
        return *Find<KxKeyboard> (id);
    }

    /** A press or release of the left button at a point of the window, through its peer. */
    void Mouse (juce::Point<float> at, bool down)
    {
        TestSupport::SendMouse (window, at, down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys());
    }

    size_t Heard (int opcode) const
    {
        size_t n = 0;

        for (const auto& call : engine.journal.Of ("Dispatch"))
            n += (int) call.numbers[0] == opcode ? 1 : 0;

        return n;
    }

    juce::Component window;
    KeyboardDeletingEngine engine;
    int id = 0;
};
}

TEST_F (KeyboardDeletedByEngine, FromEachNotificationTheKeyboardGoesAndSaysNothingMore)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    struct Case
    {
        const char* name;
        int opcode;
        std::function<void()> play;
    };

    // Middle C, low on its key, in window coordinates.
    const juce::Point<float> c (14.0f, 100.0f);

    const Case cases[] = {
        { "a key pressed", KxModuleOpcode::KeyboardNoteOn, [this, c]
          {
              Mouse (c, false);
              Mouse (c, true);
              Mouse (c, false);
          } },
        { "a key released", KxModuleOpcode::KeyboardNoteOff, [this, c]
          {
              Mouse (c, false);
              Mouse (c, true);
              Mouse (c, false);
              Mouse (c, true);
              Mouse (c, false);
          } },
        { "queued notes shown", KxModuleOpcode::KeyboardShowNoteOn, [this]
          {
              Host().KeyboardNoteOn (id, 1, 60, 1.0f);
              Host().KeyboardNoteOn (id, 1, 62, 1.0f);
              Host().KeyboardNoteOff (id, 1, 60, 0.0f);
          } },
        { "queued notes released", KxModuleOpcode::KeyboardShowNoteOff, [this]
          {
              juce::MidiBuffer midi;
              midi.addEvent (juce::MidiMessage (0x90, 60, 100), 0);
              midi.addEvent (juce::MidiMessage (0x80, 60, 0), 1);
              midi.addEvent (juce::MidiMessage (0x80, 62, 0), 2);
              Host().SendMidiToKeyboard (id, &midi);
          } },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        engine.journal.Clear();
        engine.deleteOn = test.opcode;

        juce::Component::SafePointer<juce::Component> widget (&Make());
        const int keyboard = id;
        test.play();

        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return widget == nullptr; })) << "the keyboard stayed";
        TestSupport::PumpMessages (60);

        EXPECT_EQ (Find<KxKeyboard> (keyboard), nullptr);
        EXPECT_EQ (Heard (test.opcode), 1u) << "the engine heard of the deleted keyboard again";
        EXPECT_EQ (engine.keyboardId, 0);
    }
}

// The engine deletes its keyboard from a note the keyboard shows it, and the instance goes before
// the message loop runs again: the instance frees the keyboard whose freeing had to wait, and the
// message loop, when it runs, finds nothing left to do.
TEST (KeyboardDeletedByEngineBeforeTheInstanceGoes, TheInstanceFreesTheKeyboard)
{
    ScopedPrefs prefs;
    KeyboardDeletingEngine engine;
    RecordingEngine::RecordingControl record ("keys");
    juce::Component::SafePointer<juce::Component> widget;

    {
        KxCore core { nullptr };
        core.CreateHost (9);
        core.module = &engine;
        engine.host = core.host.get();
        engine.deleteOn = KxModuleOpcode::KeyboardShowNoteOn;
        engine.keyboardId = core.host->CreateKeyboard (&record, 0);

        auto* keyboard = dynamic_cast<KxKeyboard*> (core.guiManager->GetContainer()->FindControlById (engine.keyboardId).get());
        ASSERT_NE (keyboard, nullptr);
        widget = keyboard;

        core.host->KeyboardNoteOn (engine.keyboardId, 1, 60, 1.0f);
        keyboard->ApplyQueuedNotes();
        EXPECT_EQ (engine.keyboardId, 0) << "the engine deleted the keyboard";
        EXPECT_NE (widget, nullptr) << "the keyboard was freed while its notification was under way";
        core.module = nullptr;
    }

    EXPECT_EQ (widget, nullptr) << "the instance went and left the keyboard behind";
    TestSupport::PumpMessages (60);
}
