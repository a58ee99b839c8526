// The typing-keyboard window: showing, hiding and stepping aside, its place and size, and what its
// computer keys, buttons and sliders play. Keys come from a key state the tests hold.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <vector>

#include "TestSupport.h"
#include "controls/ControlFixture.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/Platform.h"
#include "gui/GuiManager.h"
#include "midi/KxKeyboard.h"
#include "midi/MTK.h"
#include "midi/MTKDrawing.h"
#include "presets/PresetManager.h"
#include "windows/SafeDialog.h"

namespace MTKTests
{
namespace
{
/** Writes down the MIDI the window sends. */
class MidiEar : public KxMidiMessageListener
{
public:
    // Shorter messages are padded with zeros, so a test can compare three bytes whatever the
    // length. The bytes are copied because the raw pointer belongs to the message.
    void OnMidiMessage (const juce::MidiMessage& m) override
    {
        const auto* d = m.getRawData();
        messages.push_back ({ d[0], m.getRawDataSize() > 1 ? d[1] : 0, m.getRawDataSize() > 2 ? d[2] : 0 });
    }

    /** The pitch-bend values sent, 0..16383. */
    std::vector<int> Bends() const
    {
        // A bend is 14 bits, low seven first: 0xE0 0x00 0x40 gives 0 | (64 << 7) = 8192, the
        // centre. The whole status byte is compared, so bends on channels other than the first are
        // left out.
        std::vector<int> values;

        for (const auto& m : messages)
            if (m[0] == 0xE0)
                values.push_back (m[1] | (m[2] << 7));

        return values;
    }

    // Matches the status byte together with its channel nibble, so 0x90 finds note-ons of channel
    // 1. The result keeps the order of sending.
    std::vector<std::array<int, 3>> Of (int status) const
    {
        std::vector<std::array<int, 3>> found;

        for (const auto& m : messages)
            if (m[0] == status)
                found.push_back (m);

        return found;
    }

    // In order of arrival. Tests clear it before a step so that they count what that step sent.
    std::vector<std::array<int, 3>> messages;
};

// Gives one key code per scan code, in the same order, whatever keyboard the test machine has.
// Callers may therefore change an entry by the index of its scan code.
juce::Array<int> UsLayout (const juce::Array<int>& scanCodes)
{
    juce::Array<int> codes;

    for (const auto code : scanCodes)
        codes.add (Platform::getUSLayoutKeyCode (code));

    return codes;
}

// Gives each test a window whose keyboard is the set `down` and the modifiers `mods`. Press and
// Release change those and then notify the window, which asks for the key state through the
// callbacks; what it sends lands in `ear`.
class TypingKeyboard : public ::testing::Test
{
protected:
    TypingKeyboard()
    {
        window = std::make_unique<MTK> (core);
        // Both callbacks read the fixture's members at the moment of the call, so the window must
        // not outlive the fixture.
        window->SetKeyStateSource ([this] (int code) { return down.count (code) > 0; }, [this] { return mods; });
        window->SetLayoutSource (UsLayout);
        window->Reset();
        // Connected after Reset, so what Reset sends directly is not recorded.
        window->SetMidiOutput (&ear);
        // Reset moves the sliders with queued notifications.
        TestSupport::PumpMessages (30);
        // Drops whatever the queued slider notifications sent, so a test starts with an empty
        // record.
        ear.messages.clear();
    }

    // The order matters. The window goes while the ear and key state it refers to still exist. The
    // modal dialog must go by hand too: `modalContent` is declared after it and would otherwise be
    // destroyed first, under a dialog still showing it.
    ~TypingKeyboard() override
    {
        window.reset();
        modal.reset();
    }

    GuiManager& Gui() { return *core.guiManager; }
    SafeDialog* Dialog() { return window->GetDialog(); }

    // The key set and modifiers must change before the call, because keyStateChanged does not say
    // which key moved. The key stays down until Release, so several can be held at once.
    void Press (int keyCode, juce::ModifierKeys modifiers = {})
    {
        down.insert (keyCode);
        mods = modifiers;
        window->keyStateChanged (true, nullptr);
    }

    // The modifiers are replaced, not kept: to let a key go with shift still held, pass shift here
    // as well.
    void Release (int keyCode, juce::ModifierKeys modifiers = {})
    {
        down.erase (keyCode);
        mods = modifiers;
        window->keyStateChanged (false, nullptr);
    }

    /** Runs the glide timer's ticks by hand until it stops (at most 100). */
    int Glide()
    {
        // Calling the timer callback directly makes the tick count independent of real time. The
        // limit keeps a glide that does not end from hanging the test; with no timer running the
        // result is 0.
        int ticks = 0;

        while (window->isTimerRunning() && ticks < 100)
        {
            window->timerCallback();
            ++ticks;
        }

        return ticks;
    }

    /** The note the computer key plays now, -1 for none. */
    int NotePlayedBy (int keyCode)
    {
        // Wipes the earlier record, so read anything still needed from it first.
        ear.messages.clear();
        Press (keyCode);
        // The key is let go before the result is read, so no note is left held for the next call.
        Release (keyCode);
        const auto ons = ear.Of (0x90);
        // More than one note-on also gives -1, so a key that plays two notes fails the comparison.
        return ons.size() == 1 ? ons[0][1] : -1;
    }

    KxCore core { nullptr };
    MidiEar ear;
    // Key codes held now. As a set, it keeps one entry for a key pressed twice, and one Release
    // lifts it.
    std::set<int> down;
    juce::ModifierKeys mods;
    std::unique_ptr<MTK> window;
    std::unique_ptr<SafeDialog> modal;
    juce::Component modalContent;
};

//==============================================================================
TEST_F (TypingKeyboard, ShowsHidesAndStepsAsideForTheBrowserAndModalDialogs)
{
    auto* presets = Gui().GetPresetManager();
    ASSERT_NE (presets, nullptr);
    modalContent.setSize (200, 80);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        // `showing` is the wish to have the window up, and survives the browser and modal dialogs.
        // `open` and `visible` describe the dialog itself: the browser closes it, while a modal
        // dialog leaves it open but invisible.
        bool showing, open, visible, suspended;
    };

    // The browser reaches the window through the preset manager, which forwards its messages.
    const auto browser = [&] (bool opens)
    {
        presets->actionListenerCallback (opens ? PresetManager::dropShowingMessage : PresetManager::dropHidingMessage);
        TestSupport::PumpMessages (40);
    };

    // The steps run on one window and each starts from the state the one before left, so their
    // order is part of the test. A row put in or taken out changes what the following rows must
    // expect.
    const std::vector<Step> steps = {
        { "never shown", [] {}, false, false, false, false },
        { "shown", [&] { window->Show(); }, true, true, true, false },
        { "shown again", [&] { window->Show(); }, true, true, true, false },
        { "browser opens", [&] { browser (true); }, true, false, false, true },
        { "browser closes", [&] { browser (false); }, true, true, true, false },
        { "modal dialog opens", [&] {
              modal = std::make_unique<SafeDialog> (true, false, false);
              modal->ShowCentred (&Gui(), &modalContent, "Question", "question");
              TestSupport::PumpMessages (40); }, true, true, false, true },
        { "modal dialog closes", [&] { modal->Close(); TestSupport::PumpMessages (40); }, true, true, true, false },
        { "hidden", [&] { window->Hide(); }, false, false, false, false },
        { "hidden again", [&] { window->Hide(); }, false, false, false, false },
        { "browser opens while hidden", [&] { browser (true); }, false, false, false, false },
        { "browser closes while hidden", [&] { browser (false); }, false, false, false, false },
        { "show deferred", [&] { window->ShowDeferred(); }, true, false, false, false },
        { "deferred show arrives", [&] { TestSupport::PumpMessages (40); }, true, true, true, false },
        { "browser opens, then hidden", [&] { browser (true); window->Hide(); }, false, false, false, false },
        { "browser closes after hiding", [&] { browser (false); }, false, false, false, false },
        { "shown once more", [&] { window->Show(); }, true, true, true, false },
        { "close box", [&] { Dialog()->buttonClicked (Dialog()->GetCloseButton()); }, false, false, false, false },
        { "browser opens after the close box", [&] { browser (true); }, false, false, false, false },
    };

    for (const auto& step : steps)
    {
        step.act();
        // Fetched again after the action, and checked for null, since a step may run before there
        // is a dialog.
        auto* d = Dialog();
        const bool open = d != nullptr && d->IsOpen();
        EXPECT_EQ (window->IsShowing(), step.showing) << step.what;
        EXPECT_EQ (open, step.open) << step.what;
        EXPECT_EQ (open && d->isVisible(), step.visible) << step.what;
        EXPECT_EQ (window->IsSuspended(), step.suspended) << step.what;
        // Taken away, the window leaves the computer keys to others.
        EXPECT_EQ (window->keyPressed (juce::KeyPress ('a', 0, 'a'), nullptr), ! step.suspended) << step.what;
        // 'a' is a note key and 'z' an octave key. Both are taken even in the rows where the
        // window is hidden, because what decides is suspension, not visibility.
        EXPECT_EQ (window->keyPressed (juce::KeyPress ('z', 0, 'z'), nullptr), ! step.suspended) << step.what;
    }
}

// Suspension belongs to one editor: the modal dialog here is shown over the GUI of a second core,
// and the first core's window must stay up.
TEST_F (TypingKeyboard, AModalDialogOfAnotherEditorLeavesTheWindowAlone)
{
    window->Show();
    KxCore other { nullptr };
    modalContent.setSize (200, 80);
    modal = std::make_unique<SafeDialog> (true, false, false);
    modal->ShowCentred (other.guiManager.get(), &modalContent, "Question", "question");
    TestSupport::PumpMessages (40);

    EXPECT_FALSE (window->IsSuspended());
    EXPECT_TRUE (Dialog()->isVisible());
    // Must come before `other` goes out of scope, as the dialog was shown in that core's GUI.
    modal.reset();
}

TEST_F (TypingKeyboard, ReopensWhereTheDialogWasAndStaysReachable)
{
    window->Show();
    auto* d = Dialog();
    ASSERT_NE (d, nullptr);
    // The pointer `d` is used through the whole test, across hiding, closing and reopening, so it
    // relies on the window keeping the same dialog object.
    EXPECT_EQ (d->getParentComponent(), &Gui());
    EXPECT_NEAR (d->getBounds().getCentreX(), Gui().getWidth() / 2, 8) << "first show centred";
    // Inset and border count twice, once for the left side and once for the right.
    EXPECT_EQ (d->getWidth(), window->getWidth() + 2 * SafeDialog::contentInset + 2 * SafeDialog::borderWidth);

    d->setTopLeftPosition (30, 40);
    window->Hide();
    window->Show();
    EXPECT_EQ (d->getPosition(), juce::Point<int> (30, 40)) << "after hiding";

    d->setTopLeftPosition (50, 20);
    d->buttonClicked (d->GetCloseButton());
    EXPECT_FALSE (window->IsShowing());
    window->Show();
    EXPECT_EQ (d->getPosition(), juce::Point<int> (50, 20)) << "after the close box";

    Gui().GetPresetManager()->actionListenerCallback (PresetManager::dropShowingMessage);
    // Pumped after both messages, so that the closing is carried out before the reopening is asked
    // for.
    TestSupport::PumpMessages (40);
    Gui().GetPresetManager()->actionListenerCallback (PresetManager::dropHidingMessage);
    TestSupport::PumpMessages (40);
    EXPECT_EQ (d->getPosition(), juce::Point<int> (50, 20)) << "after the browser";

    // Left far off to the right and below: pulled back so that 40 pixels stay inside.
    d->setTopLeftPosition (Gui().getWidth() - 5, Gui().getHeight() - 5);
    window->Hide();
    window->Show();
    // Put at width - 5, the dialog would show 5 pixels; reopening must move it left by at least
    // 35.
    EXPECT_LE (d->getX() + SafeDialog::keepInside, Gui().getWidth());
    EXPECT_LE (d->getY() + SafeDialog::keepInside, Gui().getHeight());

    // Off to the left and above: 40 pixels of its width stay, its top does not leave the editor.
    d->setTopLeftPosition (-5000, -300);
    window->Hide();
    window->Show();
    // On this side it is the right edge that counts: it must lie at least 40 pixels inside the
    // editor.
    EXPECT_GE (d->getRight(), SafeDialog::keepInside);
    EXPECT_EQ (d->getY(), 0);
}

TEST_F (TypingKeyboard, ResizesOnlyInWidthBetweenItsLimitsKeepingTheScrollPlace)
{
    window->Show();
    auto* d = Dialog();
    ASSERT_NE (d, nullptr);
    const int height = window->getHeight();
    EXPECT_EQ (height, 115);

    auto& view = window->GetViewport();
    const int keyboardWidth = view.getViewedComponent()->getWidth();
    EXPECT_EQ (keyboardWidth, 1344) << "128 notes of 18-pixel white keys";
    // Starts at half of the scrollable range, so that the fraction to be kept is 0.5.
    view.setViewPosition ((keyboardWidth - view.getViewWidth()) / 2, 0);

    // Grabs the dialog 2 pixels inside its right edge. The edge is worked out on each call because
    // the width has changed since the last one. The drag also moves 30 pixels down, to show that
    // the height does not follow.
    const auto drag = [&] (int dx)
    {
        const juce::Point<float> edge ((float) d->getWidth() - 2.0f, 60.0f);
        d->mouseDown (ControlTest::MouseAt (*d, edge, juce::ModifierKeys::leftButtonModifier, edge));
        d->mouseDrag (ControlTest::MouseAt (*d, edge + juce::Point<float> ((float) dx, 30.0f), juce::ModifierKeys::leftButtonModifier, edge));
        d->mouseUp (ControlTest::MouseAt (*d, edge + juce::Point<float> ((float) dx, 30.0f), {}, edge));
    };

    // Scroll place as a share of the scrollable range, 0 at the left end and 1 at the right. It
    // needs a keyboard wider than the view, or the divisor is not positive.
    const auto fraction = [&]
    {
        return (double) view.getViewPositionX() / (double) (keyboardWidth - view.getViewWidth());
    };

    drag (300);
    // From a start width of 518: 518 + 300 = 818.
    EXPECT_EQ (window->getWidth(), 818);
    EXPECT_EQ (window->getHeight(), height) << "the height never changes";
    EXPECT_NEAR (fraction(), 0.5, 0.01);

    // Far more than the width there is, so the result is the lower limit; the next drag finds the
    // upper one the same way.
    drag (-5000);
    EXPECT_EQ (window->getWidth(), 400);
    EXPECT_NEAR (fraction(), 0.5, 0.01);
    drag (5000);
    EXPECT_EQ (window->getWidth(), 1530);
    EXPECT_EQ (window->getHeight(), height);
}

TEST_F (TypingKeyboard, CollapsingWheelingAndFollowingThePlayedKeys)
{
    auto& box = window->GetKeyboardBox();
    EXPECT_EQ (box.getX(), 163);
    const int expandedWidth = box.getWidth();

    window->ShowControls (false);
    EXPECT_EQ (box.getX(), 18);
    // Collapsing moves the left edge from 163 to 18 and the width grows by the same 145 pixels, so
    // the right edge stays in place.
    EXPECT_EQ (box.getWidth(), expandedWidth + 163 - 18);
    window->ShowControls (true);
    EXPECT_EQ (box.getX(), 163);
    EXPECT_EQ (box.getWidth(), expandedWidth);

    // The start layout (C5 .. E6) is in view; one wheel notch is one white key.
    auto& view = window->GetViewport();
    auto& keys = window->GetKeyboard().GetKeyboard();
    // Spans the lowest and highest key of the start layout, notes 60 to 76; if both ends are in
    // view, so is what lies between.
    const auto played = keys.getRectangleForKey (60).getUnion (keys.getRectangleForKey (76));
    EXPECT_GE (played.getX(), (float) view.getViewPositionX());
    EXPECT_LE (played.getRight(), (float) (view.getViewPositionX() + view.getViewWidth()));

    const int x = view.getViewPositionX();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.1f;
    window->mouseWheelMove (ControlTest::MouseAt (*window, {}, {}, {}), wheel);
    EXPECT_EQ (view.getViewPositionX(), x + 18);
    EXPECT_EQ ((int) window->GetScrollBar().getCurrentRangeStart(), x + 18) << "the scroll bar follows";
    wheel.deltaY = 0.1f;
    window->mouseWheelMove (ControlTest::MouseAt (*window, {}, {}, {}), wheel);
    EXPECT_EQ (view.getViewPositionX(), x);

    // 200 notches of 18 pixels are 3600, more than the whole keyboard is wide, so the left end is
    // reached from any place.
    for (int i = 0; i < 200; ++i)
        window->mouseWheelMove (ControlTest::MouseAt (*window, {}, {}, {}), wheel);

    EXPECT_EQ (view.getViewPositionX(), 0) << "never past the left end";

    // Keys out of view are brought in, centred; keys in view stay where they are.
    window->ScrollToMappedKeys();
    const int centred = view.getViewPositionX();
    EXPECT_NEAR (played.getCentreX() - (float) centred, (float) view.getViewWidth() / 2.0f, 1.0f);
    // The keys are in view now, so a second call must not move anything.
    window->ScrollToMappedKeys();
    EXPECT_EQ (view.getViewPositionX(), centred);
}

//==============================================================================
TEST_F (TypingKeyboard, HeldBendKeysGlideAndSpringBack)
{
    Press ('-');
    EXPECT_EQ (window->GetBendTarget(), -1.0f);
    // This local hides the fixture's key set of the same name until the end of the test. Press and
    // Release still use the set.
    const int down = Glide();
    const auto bends = ear.Bends();
    ASSERT_FALSE (bends.empty());
    // From 0 to -1 in steps of 0.05 is 20 ticks; one fewer is allowed for float rounding at the
    // end.
    EXPECT_GE (down, 19);
    EXPECT_LE (down, 20);
    // (-0.05 + 1) * 8192 = 7782.4, sent as 7782.
    EXPECT_NEAR (bends.front(), 7782, 1) << "one step of 0.05";
    EXPECT_EQ (bends.back(), 0);
    // Read backwards the values must rise, so forwards they fall. Equal neighbours pass.
    EXPECT_TRUE (std::is_sorted (bends.rbegin(), bends.rend())) << "falling all the way";
    EXPECT_EQ (window->GetBendSlider().getValue(), -1.0);

    ear.messages.clear();
    Release ('-');
    EXPECT_EQ (window->GetBendTarget(), 0.0f);
    Glide();
    const auto back = ear.Bends();
    ASSERT_FALSE (back.empty());
    EXPECT_EQ (back.back(), 8192);
    EXPECT_TRUE (std::is_sorted (back.begin(), back.end()));
    EXPECT_EQ (ear.messages.back(), (std::array<int, 3> { 0xE0, 0x00, 0x40 }));

    // '+' while '-' is held turns the glide at once; letting '-' go aims at the centre although
    // '+' is still down.
    Press ('-');
    // A single tick takes the bend off the centre, so '+' arrives in the middle of a glide.
    window->timerCallback();
    Press ('+');
    EXPECT_EQ (window->GetBendTarget(), 1.0f);
    Release ('-');
    EXPECT_EQ (window->GetBendTarget(), 0.0f);
    Release ('+');
    // Runs the glide out, or the timer would still be going when the shift case below checks that
    // it is not.
    Glide();

    // Modifiers must match exactly: shift with '-' is no bend key.
    ear.messages.clear();
    Press ('-', juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (window->GetBendTarget(), 0.0f);
    EXPECT_FALSE (window->isTimerRunning());
    Release ('-');
    EXPECT_TRUE (ear.messages.empty());
}

TEST_F (TypingKeyboard, BendAndModulationBytes)
{
    // The value sent is (bend + 1) * 8192 with the fraction dropped, low seven bits first. -0.5
    // gives 4096, bytes 0x00 0x20. 0.0001 gives 8192.8, which must go out as 8192; the next value
    // up would have a low byte of 0x01.
    const struct
    {
        float bend;
        std::array<int, 3> bytes;
    } bends[] = {
        { -1.0f, { 0xE0, 0x00, 0x00 } },
        { -0.5f, { 0xE0, 0x00, 0x20 } },
        { 0.0f, { 0xE0, 0x00, 0x40 } },
        { 0.5f, { 0xE0, 0x00, 0x60 } },
        { 1.0f, { 0xE0, 0x7F, 0x7F } },   // 16384 clamped to 16383
        { 0.0001f, { 0xE0, 0x00, 0x40 } },
    };

    for (const auto& c : bends)
    {
        ear.messages.clear();
        window->SendPitchBend (c.bend);
        ASSERT_EQ (ear.messages.size(), 1u);
        EXPECT_EQ (ear.messages[0], c.bytes) << c.bend;
    }

    // The digit keys: controller 1 on channel 1, the slider following.
    const int controllerValues[] = { 0, 13, 27, 41, 55, 69, 83, 97, 111, 127 };

    // Every press must change the value, because an unchanged one sends nothing. Going down, key 0
    // follows key 1 and so has something to change.
    for (int digit = 9; digit >= 0; --digit)
    {
        ear.messages.clear();
        Press ('0' + digit);
        Release ('0' + digit);
        ASSERT_EQ (ear.messages.size(), 1u) << digit;
        EXPECT_EQ (ear.messages[0], (std::array<int, 3> { 0xB0, 0x01, controllerValues[digit] })) << digit;
    }

    // The loop ended on key 0, so the first '5' is a change and sends the one message counted
    // below.
    ear.messages.clear();
    Press ('5');
    Release ('5');
    EXPECT_NEAR (window->GetModSlider().getValue(), 0.55, 1.0e-6);
    Press ('5');
    Release ('5');
    EXPECT_EQ (ear.messages.size(), 1u) << "the same value again sends nothing";

    // Without a target nothing is sent and nothing moves.
    window->SendPitchBend (0.0f);
    window->SetMidiOutput (nullptr);
    ear.messages.clear();
    Press ('9');
    Release ('9');
    Press ('-');
    Glide();
    Release ('-');
    Glide();
    EXPECT_TRUE (ear.messages.empty());
    // Still the value of key 5: the press of '9' without a target was not stored either.
    EXPECT_EQ (window->GetModulation(), 0.55f);
    EXPECT_NEAR (window->GetModSlider().getValue(), 0.55, 1.0e-6);
    EXPECT_EQ (window->GetBendSlider().getValue(), 0.0);
}

TEST_F (TypingKeyboard, TheBendSliderBendsAtOnceAndSpringsBack)
{
    auto& slider = window->GetBendSlider();
    // The synchronous notification runs the listener before setValue returns, so the bend can be
    // read on the next line: (0.5 + 1) * 8192 = 12288.
    slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (ear.Bends(), std::vector<int> { 12288 });
    EXPECT_FALSE (window->isTimerRunning()) << "no glide";

    window->sliderDragEnded (&slider);
    // The return to the centre arrives through the message queue, so it has to be waited for. Two
    // bends are expected in all, the drag and the return, with no glide steps between.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ear.Bends().size() == 2; }));
    EXPECT_EQ (ear.Bends().back(), 8192);

    // The velocity slider gives the played notes their velocity and shows its number.
    window->GetVelocitySlider().setValue (64.0, juce::sendNotificationSync);
    EXPECT_EQ (window->GetVelocity(), 64);
    ear.messages.clear();
    Press ('A');
    Release ('A');
    ASSERT_EQ (ear.Of (0x90).size(), 1u);
    EXPECT_EQ (ear.Of (0x90)[0][2], 64);
}

TEST_F (TypingKeyboard, TabSustainsWhileHeldAndShiftTabLatches)
{
    auto& keys = window->GetKeyboard().GetKeyboard();
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const int tab = juce::KeyPress::tabKey;

    Press (tab);
    EXPECT_TRUE (keys.GetSustain());
    Release (tab);
    EXPECT_FALSE (keys.GetSustain());

    // A note released while sustained sounds on until the sustain ends.
    Press (tab);
    Press ('A');
    Release ('A');
    // The note-off is held back by the sustain and comes when tab is let go.
    EXPECT_TRUE (ear.Of (0x80).empty());
    Release (tab);
    EXPECT_EQ (ear.Of (0x80).size(), 1u);

    // Shift with tab both switches the sustain on and locks it; the same keys pressed again undo
    // both.
    Press (tab, shift);
    EXPECT_TRUE (keys.GetSustain());
    EXPECT_TRUE (window->IsSustainLocked());
    Release (tab, shift);
    EXPECT_TRUE (keys.GetSustain()) << "latched";
    Press (tab);
    Release (tab);
    EXPECT_TRUE (keys.GetSustain()) << "tab does nothing while latched";
    Press (tab, shift);
    Release (tab, shift);
    EXPECT_FALSE (keys.GetSustain());
    EXPECT_FALSE (window->IsSustainLocked());

    // The sustain button switches without touching the latch; the close box ends sustain.
    window->buttonClicked (&window->GetSustainButton());
    EXPECT_TRUE (keys.GetSustain());
    EXPECT_FALSE (window->IsSustainLocked());
    // The close box belongs to the dialog, so the window has to be shown before it can be clicked.
    window->Show();
    Dialog()->buttonClicked (Dialog()->GetCloseButton());
    EXPECT_FALSE (keys.GetSustain());
}

TEST_F (TypingKeyboard, KeysPlayByPositionWithOctaveAndStepShifts)
{
    // From C of octave 5: the lower row plays the white keys, the upper row the black ones.
    const struct
    {
        // A key plays by its place on the keyboard. 'R' lies between 'D' (64) and 'F' (65), and
        // 'I' between 'J' (71) and 'K' (72): no black key fits there, so they stay silent. The
        // layout ends at ';' (76).
        int key;
        int note;
    } startLayout[] = {
        { 'A', 60 }, { 'W', 61 }, { 'S', 62 }, { 'E', 63 }, { 'D', 64 }, { 'F', 65 }, { 'T', 66 },
        { 'G', 67 }, { 'Y', 68 }, { 'H', 69 }, { 'U', 70 }, { 'J', 71 }, { 'K', 72 }, { 'O', 73 },
        { 'L', 74 }, { 'P', 75 }, { ';', 76 }, { '\'', -1 }, { 'Q', -1 }, { 'R', -1 }, { 'I', -1 }, { '[', -1 },
    };

    for (const auto& c : startLayout)
        EXPECT_EQ (NotePlayedBy (c.key), c.note) << (char) c.key;

    // 'c' steps to B of octave 4, 'v' back.
    Press ('c');
    Release ('c');
    EXPECT_EQ (window->GetOctave(), 4);
    // One step below C of octave 5 is B of octave 4, so 'A' falls from 60 to 59 and 'S' takes the
    // C.
    EXPECT_EQ (NotePlayedBy ('A'), 59);
    EXPECT_EQ (NotePlayedBy ('S'), 60);
    EXPECT_EQ (NotePlayedBy ('E'), 61) << "the black key right of the white key before it";
    Press ('v');
    Release ('v');
    EXPECT_EQ (window->GetOctave(), 5);
    EXPECT_EQ (NotePlayedBy ('A'), 60);

    // A start on a black note takes the first upper-row key.
    window->StepKeys (1);
    // The start is now 61, a black note. 'A' can hold white notes only, so it gets 62 and 'Q', to
    // its upper left, gets 61.
    EXPECT_EQ (NotePlayedBy ('Q'), 61);
    EXPECT_EQ (NotePlayedBy ('A'), 62);
    window->StepKeys (-1);

    // Octaves stop at 0 and 8.
    for (int i = 0; i < 7; ++i)
    {
        Press ('z');
        Release ('z');
    }

    // Five of the seven presses get from octave 5 to 0; the other two must have no effect.
    EXPECT_EQ (window->GetOctave(), 0);
    EXPECT_EQ (NotePlayedBy ('A'), 0);
    window->StepKeys (-1);
    EXPECT_EQ (NotePlayedBy ('A'), 0) << "no layout below note 0";

    for (int i = 0; i < 10; ++i)
    {
        Press ('x');
        Release ('x');
    }

    EXPECT_EQ (window->GetOctave(), 8);
    EXPECT_EQ (NotePlayedBy ('A'), 96);
    // The top key of the lower row lies 16 notes above the start: 96 + 16 = 112.
    EXPECT_EQ (NotePlayedBy (';'), 112);

    for (int i = 0; i < 11; ++i)
        window->StepKeys (1);

    // Eleven steps up from C: 96 + 11 = 107. A twelfth would need octave 9 and is refused.
    EXPECT_EQ (NotePlayedBy ('A'), 107) << "the highest start: B of the highest octave";
    window->StepKeys (1);
    EXPECT_EQ (window->GetOctave(), 8);
    EXPECT_EQ (NotePlayedBy ('A'), 107) << "no octave above to step into";

    // Reset: velocity 90, octave 5, from C.
    window->Reset();
    // Octave and step shift were both at their upper ends, so Reset has to clear both for 'A' to
    // play 60 again.
    EXPECT_EQ (window->GetOctave(), 5);
    ear.messages.clear();
    Press ('A');
    ASSERT_EQ (ear.Of (0x90).size(), 1u);
    EXPECT_EQ (ear.Of (0x90)[0], (std::array<int, 3> { 0x90, 60, 90 }));
    Release ('A');
}

TEST_F (TypingKeyboard, AKeyWithoutAPrintableNameStaysUnbound)
{
    // S types no ASCII character on this layout.
    window->SetLayoutSource ([] (const juce::Array<int>& scanCodes)
    {
        // The result has the order of the scan codes, so the entry for S can be blanked at the
        // index of its scan code.
        auto codes = UsLayout (scanCodes);

        for (int i = 0; i < scanCodes.size(); ++i)
            if (scanCodes[i] == 0x1F)
                codes.set (i, 0);

        return codes;
    });
    // Lays the keys out again, with the new source, from C.
    window->LayoutKeys (0);

    auto& keys = window->GetKeyboard().GetKeyboard();
    // The notes in the layout count from the C of the octave, so 2 is the D that 'S' would play:
    // 60 + 2 = 62. The entry stays in the list, with key code 0 in place of a key.
    const int index = keys.getKeyPressNotes().indexOf (2);
    ASSERT_GE (index, 0);
    EXPECT_EQ (keys.getKeyPresses()[index].getKeyCode(), 0);

    // Every key down at once: D is played, S's note never.
    ear.messages.clear();

    // Starts at 1, so code 0 is not among the keys held down. If the unbound entry were matched by
    // some other key, note 62 would sound here.
    for (int code = 1; code < 128; ++code)
        down.insert (code);

    window->keyStateChanged (true, nullptr);
    bool played62 = false, played64 = false;

    for (const auto& m : ear.Of (0x90))
    {
        played62 = played62 || m[1] == 62;
        played64 = played64 || m[1] == 64;
    }

    EXPECT_FALSE (played62);
    EXPECT_TRUE (played64);
    // Lets the keys go and tells the window, so no note is held when the test ends.
    down.clear();
    window->keyStateChanged (false, nullptr);
}

TEST_F (TypingKeyboard, NotesHeldWhenTheWindowIsTakenAwayAreReleased)
{
    window->Show();
    modalContent.setSize (200, 80);

    // Four ways to take the window from the user. The first two work through messages and have to
    // be pumped; hiding and the close box must release the note before they return.
    const std::vector<std::pair<const char*, std::function<void()>>> takeAways = {
        { "browser", [&] {
              Gui().GetPresetManager()->actionListenerCallback (PresetManager::dropShowingMessage);
              TestSupport::PumpMessages (40); } },
        { "modal dialog", [&] {
              modal = std::make_unique<SafeDialog> (true, false, false);
              modal->ShowCentred (&Gui(), &modalContent, "Question", "question");
              TestSupport::PumpMessages (40); } },
        { "hidden", [&] { window->Hide(); } },
        { "close box", [&] { Dialog()->buttonClicked (Dialog()->GetCloseButton()); } },
    };

    for (const auto& [what, takeAway] : takeAways)
    {
        ear.messages.clear();
        Press ('A');
        ASSERT_EQ (ear.Of (0x90).size(), 1u) << what;
        takeAway();
        // 'A' is still in the key set here, so the note-off comes from the window being taken away
        // and not from the key.
        EXPECT_EQ (ear.Of (0x80).size(), 1u) << what;

        // The window back as it was, the key up.
        down.clear();
        // The same clean-up serves all four rows: the modal pointer is null in three of them, and
        // the browser's closing message is sent even where it was not opened.
        modal.reset();
        Gui().GetPresetManager()->actionListenerCallback (PresetManager::dropHidingMessage);
        TestSupport::PumpMessages (40);
        window->Show();
        ASSERT_FALSE (window->IsSuspended()) << what;
    }
}

TEST_F (TypingKeyboard, AnOctaveChangeReleasesTheHeldNote)
{
    Press ('A');
    ASSERT_EQ (ear.Of (0x90).size(), 1u);
    // 'A' is still held while the octave changes. The note-off must name 60, the note that was
    // started, not the one 'A' would play an octave higher.
    Press ('x');
    Release ('x');
    ASSERT_EQ (ear.Of (0x80).size(), 1u) << "the note of the old octave is not left on";
    EXPECT_EQ (ear.Of (0x80)[0][1], 60);
    Release ('A');
}

//==============================================================================
TEST (TypingKeyboardDrawing, BarsShowAtLeastOneColumn)
{
    // Paints the slider straight into an image, with no window on screen, so single pixels can be
    // checked. At 52 pixels wide, with 2 left free on either side, the bar has 48 columns, x = 2
    // to 49.
    const auto render = [] (bool bipolar, double value)
    {
        YellowSlider slider ("s", bipolar);
        slider.setRange (bipolar ? -1.0 : 0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setSize (52, 16);
        juce::Image image (juce::Image::ARGB, 52, 16, true);
        juce::Graphics g (image);
        slider.paint (g);
        return image;
    };

    // Looks at one pixel in the middle row, and the colour must match exactly.
    const auto isBar = [] (const juce::Image& image, int x) { return image.getPixelAt (x, 8).getARGB() == 0xff896aa8u; };

    // Bipolar at the middle: the centre column (2 + 48 / 2) only.
    const auto middle = render (true, 0.0);
    EXPECT_TRUE (isBar (middle, 26));
    EXPECT_FALSE (isBar (middle, 25));
    EXPECT_FALSE (isBar (middle, 27));

    // Unipolar at its minimum: the first column.
    const auto minimum = render (false, 0.0);
    EXPECT_TRUE (isBar (minimum, 2));
    EXPECT_FALSE (isBar (minimum, 3));

    // Bipolar below the middle: from the left of the centre up to and including it.
    const auto low = render (true, -0.5);
    // -0.5 lies a quarter of the way from -1 to 1, so the bar starts at 2 + 48 / 4 = 14 and column
    // 13 stays empty.
    EXPECT_TRUE (isBar (low, 14));
    EXPECT_TRUE (isBar (low, 26));
    EXPECT_FALSE (isBar (low, 27));
    EXPECT_FALSE (isBar (low, 13));
}
}
}
