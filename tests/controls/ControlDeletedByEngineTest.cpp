// An engine that deletes a control from inside what the control tells it (a press, a new value
// while it is dragged): the control goes once the engine returns, and the engine hears nothing
// more from it. Run under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "controls/KxKnob.h"

using namespace ControlTest;

namespace
{
/** An engine record that deletes its control when the chosen call reaches it. */
class DeletingRecord : public RecordingEngine::RecordingControl
{
public:
    enum When { onPress, onValue };

    DeletingRecord (KxHost& h, When w) : RecordingControl ("doomed"), host (h), when (w) {}

    void MouseDown (int x, int y, int mods) override
    {
        Heard();
        RecordingControl::MouseDown (x, y, mods);

        if (when == onPress)
            host.DeleteControl (std::exchange (controlId, 0));
    }

    void SetValue (double v, bool flag1, bool flag2, bool firstChange) override
    {
        Heard();
        RecordingControl::SetValue (v, flag1, flag2, firstChange);

        if (when == onValue)
            host.DeleteControl (std::exchange (controlId, 0));
    }

    void MouseMove (int x, int y, int mods) override { Heard(); RecordingControl::MouseMove (x, y, mods); }
    void MouseUp (int x, int y, int mods) override { Heard(); RecordingControl::MouseUp (x, y, mods); }

    /** Calls that reached the record after it deleted its control. */
    int lateCalls = 0;
    int controlId = 0;

private:
    void Heard()
    {
        if (controlId == 0)
            ++lateCalls;
    }

    KxHost& host;
    When when;
};

class ControlDeletedByEngine : public ControlFixture
{
protected:
    ~ControlDeletedByEngine() override { window.removeFromDesktop(); }

    void Send (juce::Point<float> at, bool down)
    {
        TestSupport::SendMouse (window, at, down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys());
    }

    juce::Component window;
};
}

TEST_F (ControlDeletedByEngine, AKnobDeletedFromItsPressOrItsValueGoesSafely)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    window.setSize (200, 200);
    window.addAndMakeVisible (Panel());
    Panel().setBounds (0, 0, 200, 200);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([this] { return window.isShowing(); }, 5000));

    for (const auto when : { DeletingRecord::onPress, DeletingRecord::onValue })
    {
        SCOPED_TRACE (when == DeletingRecord::onPress ? "press" : "value");
        DeletingRecord record (Host(), when);
        const int id = Host().CreateKnob (&record, 0.0, 1.0, 0.5);
        record.controlId = id;
        Host().SetControlPosition (id, 20, 20);
        Host().SetControlSize (id, 60, 60);
        Host().SetControlInterceptsMouse (id, true);
        juce::Component::SafePointer<juce::Component> widget (Find<KxKnob> (id));
        ASSERT_NE (widget, nullptr);

        // Pressed in the middle and dragged upwards: the value rises.
        Send ({ 50.0f, 50.0f }, false);
        Send ({ 50.0f, 50.0f }, true);

        for (float y = 48.0f; y > 10.0f; y -= 4.0f)
            Send ({ 50.0f, y }, true);

        Send ({ 50.0f, 10.0f }, false);

        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return widget == nullptr; }, 5000)) << "the knob stayed";
        EXPECT_EQ (Find<KxKnob> (id), nullptr);
        EXPECT_EQ (record.lateCalls, 0) << "the engine heard of its deleted knob again";
    }
}
