// The keyboard control and its host operations: creation, ranges, the notes the engine hears for
// played and queued notes, MIDI buffers and their filtering, and the settings the engine makes.
#include <gtest/gtest.h>

#include "KeyboardTestSupport.h"
#include "controls/ControlFixture.h"
#include "controls/KxKnob.h"
#include "core/KxpluginAudioProcessor.h"
#include "midi/KxKeyboard.h"

using namespace ControlTest;

namespace
{
/** Writes down the MIDI messages played on a keyboard. */
class MidiEar : public KxMidiMessageListener
{
public:
    // Keeps the status byte and the two data bytes, which suits three-byte messages such as
    // note-on and note-off. The low half of the status byte is the channel counted from 0. The
    // bytes are stored as ints so that they compare with plain numbers.
    void OnMidiMessage (const juce::MidiMessage& m) override
    {
        messages.push_back ({ m.getRawData()[0], m.getRawData()[1], m.getRawData()[2] });
    }

    std::vector<std::array<int, 3>> messages;
};

// Gives the tests a keyboard on a shown panel and a recording engine behind it. A test makes the
// keyboard with Make, plays it with Press and Release or through the host, and reads the result
// from Notified.
class KeyboardControl : public ControlFixture
{
protected:
    KeyboardControl()
    {
        core.module = &engine;
        // Clicks find their key from the top-level component down: the whole chain is shown.
        for (juce::Component* c = &Panel(); c != nullptr; c = c->getParentComponent())
        {
            c->setVisible (true);

            // Grows what is smaller than 800 x 600 and leaves larger components as they are.
            if (c->getWidth() < 800 || c->getHeight() < 600)
                c->setSize (800, 600);
        }
    }

    // The controls go while the engine is still alive and connected. The engine is a member here
    // and is destroyed before the base fixture, so the core's pointer to it has to be cleared in
    // this body. The loop runs over a copy of the control table, which destroying a control cannot
    // disturb.
    ~KeyboardControl() override
    {
        for (auto* control : Panel().CopyControlTable())
            KxComponent::Destroy (control);

        core.module = nullptr;
    }

    /** A horizontal keyboard of one octave and a bit from middle C: 60..72, 128 x 100. */
    KxKeyboard& Make (int orientation = 0)
    {
        id = Host().CreateKeyboard (&Record ("keys", "Keys"), orientation);
        Host().SetControlPosition (id, 10, 10);
        Host().SetControlSize (id, 128, 100);
        Host().SetKeyboardScrollButtonsVisible (id, false);
        // 60..72 has eight white keys, so 128 pixels come to 16 each: x = 4 lies on C (60) and x =
        // 20 on D (62). The tests' mouse points depend on this range, this width and the hidden
        // scroll buttons.
        Host().SetKeyboardRange (id, 60, 72);
        return *Find<KxKeyboard> (id);
    }

    /** The keyboard opcodes the engine got, as "opcode a b c". */
    std::vector<std::string> Notified() const
    {
        std::vector<std::string> seen;

        // The journal is read and not emptied, so lists grow through a test until it calls
        // engine.journal.Clear().
        for (const auto& call : engine.journal.Of ("Dispatch"))
        {
            const int opcode = (int) call.numbers[0];

            // Relies on the four keyboard opcodes being consecutive: 39 and 40 for a played note
            // and its release, 41 and 42 for a shown one. numbers[1] is the double argument, so a,
            // b and c start at index 2.
            if (opcode >= KxModuleOpcode::KeyboardNoteOn && opcode <= KxModuleOpcode::KeyboardShowNoteOff)
                seen.push_back (std::to_string (opcode) + " " + std::to_string ((int) call.numbers[2]) + " "
                                + std::to_string ((int) call.numbers[3]) + " " + std::to_string ((int) call.numbers[4]));
        }

        return seen;
    }

    void Press (KxKeyboard& control, juce::Point<float> at)
    {
        auto& keys = control.GetKeyboard();
        // Calls the inner keyboard's handler directly, without a window or its peer. The point is
        // in that keyboard's coordinates and also serves as the place where the mouse went down.
        keys.mouseDown (MouseAt (keys, at, juce::ModifierKeys::leftButtonModifier, at));
    }

    void Release (KxKeyboard& control, juce::Point<float> at)
    {
        auto& keys = control.GetKeyboard();
        // No modifiers are passed, since the button is already up when a release arrives.
        keys.mouseUp (MouseAt (keys, at, {}, at));
    }

    RecordingEngine::RecordingModule engine;
    // The id of the keyboard made last; the host operations address the keyboard by it.
    int id = 0;
};

using Strings = std::vector<std::string>;
}

TEST_F (KeyboardControl, CreationNamesRegistersAndShowsAKeyboardWithoutKeyBindings)
{
    auto& control = Make (2);
    EXPECT_EQ (control.GetName(), "keys");
    EXPECT_EQ (control.GetDisplayName(), "Keys");
    EXPECT_EQ (control.GetTypeName(), "keyboard");
    EXPECT_EQ (control.getParentComponent(), &Panel());
    EXPECT_TRUE (control.isVisible());
    EXPECT_EQ (control.GetKeyboard().getBounds(), control.getLocalBounds());
    EXPECT_EQ (control.GetKeyboard().getOrientation(), 2);
    EXPECT_EQ (control.GetKeyboard().getNumKeyMappings(), 0);
    // The outer control declines keyboard focus and the inner keyboard takes it, so typed keys go
    // to the component that holds the key mappings.
    EXPECT_FALSE (control.getWantsKeyboardFocus());
    EXPECT_TRUE (control.GetKeyboard().getWantsKeyboardFocus());

    control.SetDefaultKeyBindings();
    EXPECT_EQ (control.GetKeyboard().getNumKeyMappings(), 16);
}

TEST_F (KeyboardControl, RangesAreClampedAndKeptNonEmpty)
{
    auto& control = Make();
    // The expected values fit clamping the lowest note to 0..126 first and then the highest to
    // lowest + 1..127. For { 200, -5 } that gives 126, then 127; for { 70, 20 } it gives 70, then
    // 71. A range therefore spans at least two notes.
    const struct { int lowest, highest, wantLowest, wantHighest; } cases[] = {
        { 0, 127, 0, 127 }, { 60, 60, 60, 61 }, { 127, 127, 126, 127 }, { 200, -5, 126, 127 }, { 70, 20, 70, 71 }, { -4, 30, 0, 30 },
    };

    for (const auto& c : cases)
    {
        Host().SetKeyboardRange (id, c.lowest, c.highest);
        EXPECT_EQ (control.GetMidiRangeLowest(), c.wantLowest) << c.lowest << " " << c.highest;
        EXPECT_EQ (control.GetMidiRangeHighest(), c.wantHighest) << c.lowest << " " << c.highest;
        // The control and the keyboard inside it both hold the range and must agree.
        EXPECT_EQ (control.GetKeyboard().getRangeStart(), c.wantLowest);
        EXPECT_EQ (control.GetKeyboard().getRangeEnd(), c.wantHighest);
    }
}

TEST_F (KeyboardControl, PlayedNotesReachTheEngineAndTheMidiListener)
{
    auto& control = Make();
    Host().SetKeyboardVelocity (id, 1.0f, true);

    // C at half its length.
    Press (control, { 4, 50 });
    Release (control, { 4, 50 });
    // A played note reaches the engine as its number alone; velocity and channel are left at 0.
    EXPECT_EQ (Notified(), (Strings { "39 60 0 0", "40 60 0 0" }));

    MidiEar ear;
    control.SetMidiListener (&ear);
    Host().SetKeyboardMidiChannel (id, 3);
    Press (control, { 20, 90 });   // D near its end
    Release (control, { 20, 90 });
    ASSERT_EQ (ear.messages.size(), 2u);
    // Channel 3 makes the status 0x90 + 2 = 0x92. The velocity comes from the height of the click:
    // 90 of 100 pixels is 0.9, and 0.9 x 127 = 114.3 gives 114. The release at the same point
    // carries 114 too, with status 0x82.
    EXPECT_EQ (ear.messages[0], (std::array<int, 3> { 0x92, 62, 114 }));
    EXPECT_EQ (ear.messages[1], (std::array<int, 3> { 0x82, 62, 114 }));
    // The listener is a local and the keyboard lives until the fixture is torn down, so it has to
    // be detached here.
    control.SetMidiListener (nullptr);
}

TEST_F (KeyboardControl, QueuedNotesAreShownAndEchoedAsShowOpcodesOnly)
{
    auto& control = Make();
    // Opens the range fully, so that the range filter on buffers plays no part in this test.
    Host().SetKeyboardRange (id, 0, 127);

    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage (0x91, 60, 100), 0);
    buffer.addEvent (juce::MidiMessage (0x81, 60, 0), 1);
    Host().SendMidiToKeyboard (id, &buffer);
    // A null buffer is accepted and queues nothing.
    Host().SendMidiToKeyboard (id, nullptr);

    EXPECT_TRUE (Notified().empty());   // queued, not applied yet
    // Applies the queue by hand, so the test need not wait for the message loop.
    control.ApplyQueuedNotes();
    // Shown notes carry note, velocity and channel; status 0x91 is channel 2. No 39 or 40 appears,
    // so the engine can tell its own notes from those the user plays.
    EXPECT_EQ (Notified(), (Strings { "41 60 100 2", "42 60 0 2" }));
    EXPECT_FALSE (control.GetState().isNoteOn (2, 60));
}

TEST_F (KeyboardControl, OnlyNotesWithinTheMidiRangeOfABufferAreQueued)
{
    auto& control = Make();
    // Both ends belong to the range: 48 and 72 are kept below, while 47 and 80 are dropped.
    Host().SetKeyboardRange (id, 48, 72);

    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage (0x90, 80, 90), 0);           // above the range
    buffer.addEvent (juce::MidiMessage (0x90, 47, 90), 0);           // below it
    buffer.addEvent (juce::MidiMessage (0xb0, 60, 90), 0);           // a controller
    buffer.addEvent (juce::MidiMessage (0xe0, 60, 90), 0);           // pitch bend
    buffer.addEvent (juce::MidiMessage (0x9f, 72, 127), 0);          // kept: channel 16
    buffer.addEvent (juce::MidiMessage (0x90, 48, 1), 0);            // kept
    buffer.addEvent (juce::MidiMessage (0x90, 48, 0), 0);            // a note-on at 0 is a note-off
    buffer.addEvent (juce::MidiMessage::noteOff (1, 48, (juce::uint8) 64), 0);
    Host().SendMidiToKeyboard (id, &buffer);

    // The engine's own notes are not filtered by the range.
    Host().KeyboardNoteOn (id, 1, 80, 0.5f);
    control.ApplyQueuedNotes();

    // The order is that of queueing, across both sources. 0x9f gives channel 16, the note-on with
    // velocity 0 arrives as opcode 42, and the host's 0.5f becomes 63.5, rounded to 64.
    EXPECT_EQ (Notified(), (Strings { "41 72 127 16", "41 48 1 1", "42 48 0 1", "42 48 64 1", "41 80 64 1" }));
    EXPECT_TRUE (control.GetState().isNoteOn (16, 72));
    EXPECT_TRUE (Host().IsKeyboardNoteOn (id, 1, 80));
}

TEST_F (KeyboardControl, AnEngineNoteOnAKeyTheUserHoldsChangesNothingButIsStillEchoed)
{
    auto& control = Make();
    std::vector<std::string> heard;
    KeyboardTest::Ear ear (heard, "k");
    control.GetState().addListener (&ear);

    Press (control, { 4, 90 });
    Host().KeyboardNoteOn (id, 1, 60, 1.0f);
    control.ApplyQueuedNotes();
    // The echo comes although C was already down; the held count below stays at 1 because the
    // engine's note adds no second hold.
    EXPECT_EQ (Notified(), (Strings { "39 60 0 0", "41 60 127 1" }));
    EXPECT_EQ (control.GetKeyboard().GetHeldCount(), 1u);

    Release (control, { 4, 90 });
    // One release ends the note for good: the engine's note-on does not keep it sounding after the
    // user lets go.
    EXPECT_EQ (Notified(), (Strings { "39 60 0 0", "41 60 127 1", "40 60 0 0" }));
    EXPECT_FALSE (control.GetState().isNoteOn (1, 60));
    EXPECT_EQ (control.GetKeyboard().GetHeldCount(), 0u);
    // The ear is destroyed at the end of this test, before the keyboard and its state, so it must
    // not stay registered.
    control.GetState().removeListener (&ear);
}

TEST_F (KeyboardControl, AllNotesOffOnTheMessageThreadReleasesAtOnceAsPlayedReleases)
{
    auto& control = Make();
    Host().KeyboardNoteOn (id, 1, 60, 1.0f);
    Host().KeyboardNoteOn (id, 2, 64, 1.0f);
    control.ApplyQueuedNotes();
    // Drops the two 41 entries from the setup, leaving just the releases to compare.
    engine.journal.Clear();

    Host().KeyboardAllNotesOff (id, 2);
    // ApplyQueuedNotes is not called in between, so the release did not wait in the queue. It
    // comes as opcode 40, like a key let go by the user, and not as 42.
    EXPECT_EQ (Notified(), (Strings { "40 64 0 0" }));
    // Channel 0 means all channels; note 64 is already off and is not reported a second time.
    Host().KeyboardAllNotesOff (id, 0);
    EXPECT_EQ (Notified(), (Strings { "40 64 0 0", "40 60 0 0" }));
    EXPECT_FALSE (Host().IsKeyboardNoteOn (id, 1, 60));
}

TEST_F (KeyboardControl, ANormalisedValueReleasesEverythingAndPlaysItsNote)
{
    auto& control = Make();
    // The value is clamped to 0..1 and scaled over all 128 notes, not over the keyboard's 60..72.
    // The fraction is cut off: 0.5 x 127 = 63.5 gives 63, and 2.0 counts as 1.0 and gives 127.
    const struct { double value; int note; } cases[] = { { 1.0, 127 }, { 0.5, 63 }, { 0.0, 0 }, { 2.0, 127 } };

    for (const auto& c : cases)
    {
        Press (control, { 20, 90 });   // D held by the user
        // Cleared after the press, so the 39 for D is not part of the expected list.
        engine.journal.Clear();
        control.SetNormalizedValue (c.value, true, true, false);
        control.ApplyQueuedNotes();
        // The user's D is released as a played note, then the new note is shown at full velocity
        // on channel 1.
        EXPECT_EQ (Notified(), (Strings { "40 62 0 0", "41 " + std::to_string (c.note) + " 127 1" })) << c.value;
        EXPECT_TRUE (control.GetState().isNoteOn (1, c.note));
        Release (control, { 20, 90 });
        // The note set by this case is still on and would otherwise add its own release to the
        // next case's list.
        control.GetState().allNotesOff (0);
    }
}

TEST_F (KeyboardControl, OperationsOnUnknownIdsOrOtherControlsDoNothing)
{
    auto& control = Make();
    const int knob = Host().CreateKnob (&Record ("knob"), 0.0, 1.0, 0.5);

    // Covers an id of another kind of control, 0, and an id nothing was created with.
    for (const int other : { knob, 0, 99999 })
    {
        Host().KeyboardNoteOn (other, 1, 60, 1.0f);
        Host().SetKeyboardRange (other, 10, 20);
        Host().SetKeyboardOctaveForMiddleC (other, 5);
        Host().SetKeyboardOrientation (other, 1);
        EXPECT_FALSE (Host().IsKeyboardNoteOn (other, 1, 60));
        // 0 is the answer for an id that is no keyboard; the real keyboard reports 3 further down.
        EXPECT_EQ (Host().GetKeyboardOctaveForMiddleC (other), 0);
    }

    // Shows that the stray note-ons were not queued on the one real keyboard either.
    control.ApplyQueuedNotes();
    EXPECT_TRUE (Notified().empty());
    EXPECT_EQ (control.GetMidiRangeLowest(), 60);
    EXPECT_EQ (Host().GetKeyboardOctaveForMiddleC (id), 3);
    EXPECT_EQ (control.GetKeyboard().getOrientation(), 0);
}

TEST_F (KeyboardControl, TheEngineSettingsReachTheKeyboard)
{
    auto& control = Make();
    auto& keys = control.GetKeyboard();

    // An unknown orientation is ignored and the old one stays; it is not clamped to the nearest
    // valid one.
    Host().SetKeyboardOrientation (id, 7);
    EXPECT_EQ (keys.getOrientation(), 0);
    Host().SetKeyboardOrientation (id, 2);
    EXPECT_EQ (keys.getOrientation(), 2);

    Host().SetKeyboardKeySizes (id, 20.0f, 0.5f, 0.6f);
    EXPECT_FLOAT_EQ (keys.getKeyWidth(), 20.0f);
    EXPECT_FLOAT_EQ (keys.getBlackNoteWidthProportion(), 0.5f);
    EXPECT_FLOAT_EQ (keys.getBlackNoteLengthProportion(), 0.6f);

    Host().SetKeyboardScrollButtonsVisible (id, true);
    EXPECT_TRUE (keys.areScrollButtonsVisible());
    Host().SetKeyboardScrollButtonWidth (id, 20);
    EXPECT_EQ (keys.getScrollButtonWidth(), 20);

    // Velocity is limited to 1.0, so 1.5 is stored as 1.0.
    Host().SetKeyboardVelocity (id, 1.5f, false);
    EXPECT_FLOAT_EQ (keys.getVelocity(), 1.0f);
    EXPECT_FALSE (keys.isVelocityFromMousePosition());

    // Setting a channel clamps it, 17 to 16, whereas asking about channel 0 or 17 below is not
    // clamped and simply answers false.
    Host().SetKeyboardMidiChannel (id, 17);
    EXPECT_EQ (keys.getMidiChannel(), 16);
    EXPECT_FALSE (Host().IsKeyboardNoteOn (id, 0, 60));
    EXPECT_FALSE (Host().IsKeyboardNoteOn (id, 17, 60));

    Host().SetKeyboardNoteText (id, 64, "E!");
    Host().SetKeyboardNoteText (id, 65, "F");
    EXPECT_EQ (keys.GetKeyText (64), "E!");
    // Clears the text of one note; 65 keeps its "F" until all texts are cleared.
    Host().ClearKeyboardNoteText (id, 64);
    EXPECT_EQ (keys.GetKeyText (64), "");
    EXPECT_EQ (keys.GetKeyText (65), "F");
    Host().ClearKeyboardNoteTexts (id);
    EXPECT_EQ (keys.GetKeyText (65), "");

    Host().SetKeyboardKeyPressForNote (id, 'z', 0);
    Host().SetKeyboardKeyPressForNote (id, 'x', 1);
    Host().SetKeyboardKeyPressForNote (id, 'c', 1);   // replaces x
    // Notes 0 and 1 have one key each: 'c' took the place of 'x' on note 1, so three calls leave
    // two mappings.
    EXPECT_EQ (keys.getNumKeyMappings(), 2);
    EXPECT_TRUE (keys.keyPressed (juce::KeyPress ('c')));
    EXPECT_FALSE (keys.keyPressed (juce::KeyPress ('x')));
    Host().RemoveKeyboardKeyPressForNote (id, 0);
    EXPECT_EQ (keys.getNumKeyMappings(), 1);
    Host().SetKeyboardKeyPressBaseOctave (id, 4);
    EXPECT_EQ (keys.getKeyPressBaseOctave(), 4);
    Host().SetKeyboardShowKeyPresses (id, true);
    EXPECT_TRUE (keys.GetShowKeyLabels());

    Host().SetKeyboardOctaveForMiddleC (id, 4);
    EXPECT_EQ (Host().GetKeyboardOctaveForMiddleC (id), 4);

    Host().SetKeyboardColours (id, 0xff010101, 0xff020202, 0xff030303, 0xff040404, 0xff050505, 0xff060606, 0xff070707,
                               0xff080808, 0xff090909, 0xff0a0a0a);
    using C = MyMidiKeyboardComponent;
    // Ten different colours go in, so two swapped arguments would show. The table has nine of
    // them; the seventh, 0xff070707, is the text colour of the black keys, which has its own
    // getter and is checked after the loop.
    const struct { int colourId; juce::uint32 argb; } colours[] = {
        { C::whiteNoteColourId, 0xff010101 }, { C::blackNoteColourId, 0xff020202 }, { C::keySeparatorLineColourId, 0xff030303 },
        { C::mouseOverKeyOverlayColourId, 0xff040404 }, { C::keyDownOverlayColourId, 0xff050505 }, { C::textLabelColourId, 0xff060606 },
        { C::upDownButtonBackgroundColourId, 0xff080808 }, { C::upDownButtonArrowColourId, 0xff090909 }, { C::shadowColourId, 0xff0a0a0a },
    };

    for (const auto& c : colours)
        EXPECT_EQ (keys.findColour (c.colourId).getARGB(), c.argb) << std::hex << c.colourId;

    EXPECT_EQ (keys.GetBlackKeyTextColour().getARGB(), 0xff070707u);
}
