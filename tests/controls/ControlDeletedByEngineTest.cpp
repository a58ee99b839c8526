// An engine that deletes a control from inside what the control tells it or asks it (a press, a
// new value, a typed value, its value, its text, its menu items): the control goes once the
// engine returns, and the engine hears nothing more from it. Run under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "UserInput.h"
#include "KxModuleOpcode.h"
#include "controls/KxButton.h"
#include "controls/KxKnob.h"
#include "controls/KxToggle.h"
#include "gui/KxToolTip.h"

using namespace ControlTest;

namespace
{
/** An engine record that deletes its control when the chosen call reaches it. */
class DeletingRecord : public RecordingEngine::RecordingControl
{
public:
    // Each value names the one override that deletes; the other overrides just pass the call on to
    // the base record and count it when it comes late.
    enum When { onPress, onValue, onAskedValue, onText };

    DeletingRecord (KxHost& h, When w) : RecordingControl ("doomed"), host (h), when (w) {}

    // Heard runs first, while controlId still holds the id, so the press that triggers the delete
    // is not counted as late. A further call of this kind would find 0 and be counted.
    void MouseDown (int x, int y, int mods) override
    {
        Heard();
        RecordingControl::MouseDown (x, y, mods);

        // The id is swapped for 0 before DeleteControl is entered, so calls the host makes back
        // into this record during the delete already count as late.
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

    // The value is read before the delete and returned after it, so the caller gets an ordinary
    // answer about a control that was given up in the meantime. The record itself is a local of
    // the test and outlives the control.
    double GetValue() override
    {
        Heard();
        const double v = RecordingControl::GetValue();

        if (when == onAskedValue)
            host.DeleteControl (std::exchange (controlId, 0));

        return v;
    }

    const char* GetText() override
    {
        Heard();
        const char* t = RecordingControl::GetText();

        if (when == onText)
            host.DeleteControl (std::exchange (controlId, 0));

        return t;
    }

    // These two delete nothing. They are here to count the rest of a gesture: once a press has
    // deleted the knob, a drag or release that still reached the record would raise lateCalls.
    void MouseMove (int x, int y, int mods) override { Heard(); RecordingControl::MouseMove (x, y, mods); }
    void MouseUp (int x, int y, int mods) override { Heard(); RecordingControl::MouseUp (x, y, mods); }

    /** Calls that reached the record after it deleted its control. */
    int lateCalls = 0;
    // Zero means there is no control to speak of, which holds both before the test stores the new
    // id and after the delete. That is why tests clear lateCalls right after storing the id.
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
    // This runs before the base fixture destroys the remaining controls and the core, so the
    // native window is gone before the panel it showed.
    ~ControlDeletedByEngine() override { window.removeFromDesktop(); }

    // A run of calls with down set and changing positions is a drag; a call without it is a hover
    // before the press and the release after it.
    void Send (juce::Point<float> at, bool down)
    {
        TestSupport::SendMouse (window, at, down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys());
    }

    juce::Component window;
};
}

TEST_F (ControlDeletedByEngine, AKnobDeletedFromItsPressOrItsValueGoesSafely)
{
    // The mouse events go through a real desktop window, which cannot be opened without a display,
    // so the test is skipped there rather than failed.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    window.setSize (200, 200);
    window.addAndMakeVisible (Panel());
    Panel().setBounds (0, 0, 200, 200);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([this] { return window.isShowing(); }));

    for (const auto when : { DeletingRecord::onPress, DeletingRecord::onValue })
    {
        SCOPED_TRACE (when == DeletingRecord::onPress ? "press" : "value");
        DeletingRecord record (Host(), when);
        const int id = Host().CreateKnob (&record, 0.0, 1.0, 0.5);
        record.controlId = id;
        record.lateCalls = 0;   // what the host asked while it made the knob
        // The knob covers 20 to 80 on both axes, which puts its centre at (50, 50), where the
        // press lands.
        Host().SetControlPosition (id, 20, 20);
        Host().SetControlSize (id, 60, 60);
        Host().SetControlInterceptsMouse (id, true);
        // A SafePointer turns null when its component is destroyed, so the test can watch for the
        // deletion without touching freed memory.
        juce::Component::SafePointer<juce::Component> widget (Find<KxKnob> (id));
        ASSERT_NE (widget, nullptr);

        // Pressed in the middle and dragged upwards: the value rises.
        Send ({ 50.0f, 50.0f }, false);
        Send ({ 50.0f, 50.0f }, true);

        // Ten moves, from y = 48 down to y = 12. The last two, 16 and 12, lie above the knob's top
        // edge at 20, so the drag also leaves the widget. In the press case the whole drag comes
        // after the engine asked for the delete.
        for (float y = 48.0f; y > 10.0f; y -= 4.0f)
            Send ({ 50.0f, y }, true);

        Send ({ 50.0f, 10.0f }, false);

        // The deletion may need the message loop to run, so the test pumps until the widget is
        // gone. This also keeps the record alive until then, as it dies at the end of this loop
        // pass.
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return widget == nullptr; })) << "the knob stayed";
        EXPECT_EQ (Find<KxKnob> (id), nullptr);
        EXPECT_EQ (record.lateCalls, 0) << "the engine heard of its deleted knob again";
    }
}

namespace
{
/** An engine that deletes controls as it is asked about one of them. */
class AskDeletingModule : public RecordingEngine::RecordingModule
{
public:
    enum Question { valueText, typedValue, menuItems };

    AskDeletingModule (KxHost& h, Question q) : host (h), question (q) {}

    // The delete comes before the base class makes its text, so the caller receives a text for a
    // control that is already given up. The other two overrides let the base class finish first.
    const char* GetValueText (KxModuleControl* control) override
    {
        Asked (valueText);
        return RecordingModule::GetValueText (control);
    }

    void SetValueFromText (KxModuleControl* control, double value, const char* text) override
    {
        RecordingModule::SetValueFromText (control, value, text);
        Asked (typedValue);
    }

    int Dispatch (KxModuleControl* control, int opcode, double v, int a, int b, int c, const void* p) override
    {
        const int result = RecordingModule::Dispatch (control, opcode, v, a, b, c, p);

        // Dispatch carries many kinds of request, so the opcode is checked; the others go through
        // without being counted.
        if (opcode == (int) KxModuleOpcode::GetContextMenuItems)
            Asked (menuItems);

        return result;
    }

    std::vector<int> doomed;   // deleted at the first such question
    // Questions of the chosen kind keep being counted after doomed has been emptied, so a final
    // count of 1 shows that nothing more was asked after the delete.
    int questions = 0;

private:
    void Asked (Question q)
    {
        if (q != question)
            return;

        ++questions;

        // The list is emptied before the first delete. If DeleteControl leads to another question
        // of this kind, that inner call finds no ids and deletes nothing twice, while this loop
        // goes on over its own copy.
        for (const int id : std::exchange (doomed, {}))
            host.DeleteControl (id);
    }

    KxHost& host;
    const Question question;
};

class ControlDeletedByEngineOnScreen : public ControlDeletedByEngine
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        // The editor root on screen: the value bubble and its editor live in it.
        auto& root = *core.guiManager;
        window.setSize (300, 300);
        window.addAndMakeVisible (root);
        root.setBounds (0, 0, 300, 300);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([this] { return window.isShowing(); }));
    }

    // GoogleTest calls this even when SetUp skipped the test, so every step has to work with a
    // window that was never shown.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        core.guiManager->GetToolTipManager().HideAll();
        // Closing menus and bubbles can leave messages behind; they are handled here while the
        // core and its root still exist.
        TestSupport::PumpMessages (20);
        // A test that returns with its module still set, for instance after a failed ASSERT,
        // leaves the core pointing at a local. It is cleared before the fixture's destructor
        // destroys the controls.
        core.module = nullptr;
        // The core owns the root and the window merely shows it, so it is taken out of the window,
        // not deleted.
        window.removeChildComponent (core.guiManager.get());
    }

    // The knob is 60 by 60 with its top at 20: x = 20 centres it on (50, 50), and x = 100 places a
    // second one beside it without overlap. Its record belongs to the fixture and so outlives the
    // test body.
    KxKnob& MakeKnob (const char* name, int x)
    {
        auto& record = Record (name, name);
        const int id = Host().CreateKnob (&record, 0.0, 1.0, 0.5);
        Host().SetControlPosition (id, x, 20);
        Host().SetControlSize (id, 60, 60);
        auto* knob = Find<KxKnob> (id);
        EXPECT_NE (knob, nullptr);
        return *knob;
    }
};
}

// The bubble asks for the value text as it shows the value and as its editor opens, and hands
// the engine what was typed.
TEST_F (ControlDeletedByEngineOnScreen, AKnobDeletedWhileItsBubbleAsksOrTellsItsEngineGoesSafely)
{
    auto& root = *core.guiManager;
    enum class Step { show, edit, type };

    struct Case
    {
        const char* name;
        AskDeletingModule::Question question;
        Step step;
    };

    // Two cases share the question valueText and differ in what prompts it: showing the bubble or
    // opening its editor. In the third, the value texts asked for on the way are neither counted
    // nor acted on, so the knob lives until the typed value arrives.
    for (const auto& c : { Case { "the shown value's text", AskDeletingModule::valueText, Step::show },
                           Case { "the edited value's text", AskDeletingModule::valueText, Step::edit },
                           Case { "the typed value", AskDeletingModule::typedValue, Step::type } })
    {
        SCOPED_TRACE (c.name);
        AskDeletingModule module (Host(), c.question);
        core.module = &module;
        auto& knob = MakeKnob ("doomed", 20);
        const int id = knob.GetControlId();
        module.doomed = { id };
        juce::Component::SafePointer<juce::Component> widget (&knob);

        if (c.step == Step::show)
            root.GetToolTipManager().ShowTooltip (&knob, false, true);
        else
            root.EditControlValue (&knob);

        if (c.step == Step::type)
        {
            auto* tip = root.GetToolTipManager().FindTooltip (&knob);
            ASSERT_TRUE (tip != nullptr && tip->GetLabel() != nullptr && tip->GetLabel()->getCurrentTextEditor() != nullptr);
            // Key presses go to the window and reach the editor through keyboard focus, so typing
            // waits for it.
            TestSupport::PumpMessagesUntil ([&] { return tip->GetLabel()->getCurrentTextEditor()->hasKeyboardFocus (false); });

            // Selecting everything first makes 0.7 replace the text in the editor instead of being
            // added to it; Return then hands it over.
            UserInput::PressKey (window, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
            UserInput::Type (window, "0.7");
            UserInput::PressKey (window, juce::KeyPress (juce::KeyPress::returnKey));
        }

        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return widget == nullptr; })) << "the knob stayed";
        EXPECT_EQ (module.questions, 1) << "the engine was asked once";
        EXPECT_EQ (Find<KxKnob> (id), nullptr);
        EXPECT_EQ (root.GetUndoManager().getUndoDescriptions(), juce::StringArray()) << "no step for a deleted control";
        EXPECT_FALSE (root.GetToolTipManager().IsValueEditorOpen());
        root.GetToolTipManager().HideAll();
        // The module ends with this loop pass, so the core must let go of it before the next one
        // is made.
        core.module = nullptr;
    }
}

TEST_F (ControlDeletedByEngineOnScreen, AKnobDeletedWhileItsMenuIsBuiltOpensNoMenu)
{
    for (const auto question : { AskDeletingModule::menuItems, AskDeletingModule::valueText })
    {
        SCOPED_TRACE (question == AskDeletingModule::menuItems ? "its menu items" : "its value text");
        AskDeletingModule module (Host(), question);
        core.module = &module;
        auto& knob = MakeKnob ("doomed", 20);
        knob.SetAutomationIndex (0);
        module.doomed = { knob.GetControlId() };
        juce::Component::SafePointer<juce::Component> widget (&knob);

        const juce::Point<float> at (50.0f, 50.0f);
        const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
        // A hover, a right press and a release at the knob's centre, as a user would open the
        // menu.
        TestSupport::SendMouse (window, at, {});
        TestSupport::SendMouse (window, at, right);
        TestSupport::SendMouse (window, at, {});

        EXPECT_EQ (module.questions, 1) << "the engine was asked";
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return widget == nullptr; })) << "the knob stayed";
        // The knob is already gone here; pumping on gives a menu that was opened with a delay the
        // chance to show up and fail the check.
        TestSupport::PumpMessages (50);
        EXPECT_EQ (UserInput::OpenMenu(), nullptr) << "no menu for a deleted control";
        core.module = nullptr;
    }
}

TEST_F (ControlDeletedByEngineOnScreen, ControlsDeletedWhileThePanelAsksTheirDefaultTextsArePassedBy)
{
    AskDeletingModule module (Host(), AskDeletingModule::valueText);
    core.module = &module;
    auto& first = MakeKnob ("first", 20);
    auto& second = MakeKnob ("second", 100);
    const int ids[] = { first.GetControlId(), second.GetControlId() };
    // Both knobs go at the first question, whichever is asked first. The panel is then partway
    // through its controls with one still to visit that has been deleted too, so a second question
    // would make the count 2.
    module.doomed = { ids[0], ids[1] };

    for (const int id : ids)
        Host().SetKnobRange (id, 0.0, 1.0, 0.5, false, 0);

    Panel().RefreshValueTexts();

    EXPECT_EQ (module.questions, 1) << "the deleted controls are asked nothing more";
    TestSupport::PumpMessages (20);

    for (const int id : ids)
        EXPECT_EQ (Find<KxKnob> (id), nullptr);
}

// A button or a toggle given a value asks its engine record for the one it holds, and a button's
// tooltip asks for its text: the engine may delete the control from either question.
TEST_F (ControlDeletedByEngine, AButtonOrToggleDeletedWhileItsEngineIsAskedGoesSafely)
{
    struct Case
    {
        const char* name;
        bool toggle;
        DeletingRecord::When when;
    };

    // These cases call the controls directly and open no window, so unlike the knob tests they
    // also run without a display.
    for (const auto& c : { Case { "button value", false, DeletingRecord::onAskedValue },
                           Case { "toggle value", true, DeletingRecord::onAskedValue },
                           Case { "button text", false, DeletingRecord::onText } })
    {
        SCOPED_TRACE (c.name);
        DeletingRecord record (Host(), c.when);
        const int id = c.toggle ? Host().CreateToggle (&record, false, 0) : Host().CreateButton (&record);
        record.controlId = id;
        record.lateCalls = 0;   // what the host asked while it made the control
        auto* control = Panel().FindControlById (id).get();
        ASSERT_NE (control, nullptr);
        juce::Component::SafePointer<juce::Component> widget (control->GetComponent());

        // The record still returns its text after the delete, but the tooltip is expected to be
        // empty because its button was deleted during the question.
        if (c.when == DeletingRecord::onText)
            EXPECT_EQ (dynamic_cast<KxButton&> (*control).getTooltip(), juce::String());
        else
            control->SetValue (1.0, true, true, true);

        // The test stored the new control's id here, and the record sets it to 0 only when the
        // chosen question arrives, so this proves the delete came from that question.
        EXPECT_EQ (record.controlId, 0) << "the engine was asked";
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return widget == nullptr; })) << "the control stayed";
        EXPECT_EQ (Panel().FindControlById (id), nullptr);
        EXPECT_EQ (record.lateCalls, 0) << "the engine heard of its deleted control again";
    }
}
