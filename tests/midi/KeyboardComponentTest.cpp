// The plain keyboard: key geometry and the note under a point in the three orientations,
// scrolling, and playing by mouse sources and computer keys.
#include <gtest/gtest.h>

#include <set>

#include "KeyboardTestSupport.h"
#include "TestSupport.h"
#include "controls/ControlFixture.h"
#include "midi/MyMidiKeyboardComponent.h"

using KeyboardTest::Ear;

namespace
{
/** A keyboard whose mouse sources and timer step the test drives. */
class TestKeyboard : public MyMidiKeyboardComponent
{
public:
    using MyMidiKeyboardComponent::MyMidiKeyboardComponent;
    using MyMidiKeyboardComponent::updateNoteUnderMouse;
};

// Shared setup for the tests below. Notes the keyboards play go into state, ear listens to state,
// and what it hears lands in log as text such as "s on 1:60@50": its prefix, on or off, channel,
// note, and velocity in hundredths. Tests therefore check playing by comparing log as a whole,
// which also pins the order of events.
class KeyboardComponent : public ::testing::Test
{
protected:
    KeyboardComponent() { state.addListener (&ear); }
    // The body of a destructor runs before the members are destroyed, so ear is taken off the list
    // while both it and state are still alive.
    ~KeyboardComponent() override { state.removeListener (&ear); }

    /** One octave from middle C without scroll buttons: 112 pixels of keys along the axis. */
    std::unique_ptr<TestKeyboard> OneOctave (int orientation, int across = 100)
    {
        auto keyboard = std::make_unique<TestKeyboard> (state, orientation);
        keyboard->setScrollButtonsVisible (false);
        // Notes 60 to 71 hold seven white keys, and 7 x 16 = 112, so the octave fills the
        // component exactly and position 0 along the axis is the edge of a key.
        keyboard->setAvailableRange (60, 71);
        // Only orientation 0 lays the keys along x; any other value puts the 112 pixels on the
        // height.
        keyboard->setSize (orientation == 0 ? 112 : across, orientation == 0 ? across : 112);
        keyboard->setVisible (true);
        return keyboard;
    }

    MyMidiKeyboardState state;
    // Declared before ear, which is constructed with it; members are destroyed in reverse, so log
    // outlives ear.
    std::vector<std::string> log;
    Ear ear { log, "s" };
};

juce::Rectangle<float> R (float x, float y, float w, float h) { return { x, y, w, h }; }
}

TEST_F (KeyboardComponent, KeyPositionsFollowTheWidthAndBlackKeyRatio)
{
    TestKeyboard keyboard (state, 0);
    keyboard.setAvailableRange (0, 127);

    // Along one octave from C, in white-key widths of 16 with ratio 0.7.
    const struct { int note; float start, length; } cases[] = {
        { 0, 0.0f, 16.0f }, { 1, 9.28f, 11.2f }, { 2, 16.0f, 16.0f }, { 3, 27.52f, 11.2f }, { 4, 32.0f, 16.0f },
        { 5, 48.0f, 16.0f }, { 6, 56.16f, 11.2f }, { 9, 80.0f, 16.0f }, { 10, 92.64f, 11.2f }, { 12, 112.0f, 16.0f },
    };

    // A black key is 0.7 x 16 = 11.2 long and straddles the boundary between its white neighbours
    // by an amount that differs per note. Note 1 starts 0.6 of its length before the boundary at
    // 16 (16 - 6.72 = 9.28), note 3 only 0.4 before the one at 32 (32 - 4.48 = 27.52).
    for (const auto& c : cases)
    {
        const auto pos = keyboard.getKeyPosition (c.note, 16.0f);
        EXPECT_NEAR (pos.getStart(), c.start, 1.0e-4f) << c.note;
        EXPECT_NEAR (pos.getLength(), c.length, 1.0e-4f) << c.note;
    }
}

TEST_F (KeyboardComponent, KeyRectanglesInTheThreeOrientations)
{
    // Black keys reach 70 of the 100 pixels across. Orientation 1 runs downwards with them against
    // the right edge, hence x = 30. Orientation 2 runs upwards with them against the left edge, so
    // positions are mirrored in the height: note 61 sits at 112 - 9.28 - 11.2 = 91.52.
    const struct { int orientation, note; juce::Rectangle<float> rect; } cases[] = {
        { 0, 60, R (0, 0, 16, 100) },      { 0, 61, R (9.28f, 0, 11.2f, 70) },  { 0, 64, R (32, 0, 16, 100) },
        { 0, 71, R (96, 0, 16, 100) },
        { 1, 60, R (0, 0, 100, 16) },      { 1, 61, R (30, 9.28f, 70, 11.2f) }, { 1, 64, R (0, 32, 100, 16) },
        { 2, 60, R (0, 96, 100, 16) },     { 2, 61, R (0, 91.52f, 70, 11.2f) }, { 2, 64, R (0, 64, 100, 16) },
        { 2, 71, R (0, 0, 100, 16) },
    };

    for (const auto& c : cases)
    {
        auto keyboard = OneOctave (c.orientation);
        const auto r = keyboard->getRectangleForKey (c.note);
        EXPECT_NEAR (r.getX(), c.rect.getX(), 1.0e-3f) << c.orientation << " " << c.note;
        EXPECT_NEAR (r.getY(), c.rect.getY(), 1.0e-3f) << c.orientation << " " << c.note;
        EXPECT_NEAR (r.getWidth(), c.rect.getWidth(), 1.0e-3f) << c.orientation << " " << c.note;
        EXPECT_NEAR (r.getHeight(), c.rect.getHeight(), 1.0e-3f) << c.orientation << " " << c.note;
    }

    // An orientation outside 0 to 2 gives an empty rectangle instead of falling back to one of the
    // known layouts.
    auto unknown = OneOctave (7);
    EXPECT_TRUE (unknown->getRectangleForKey (60).isEmpty());
}

TEST_F (KeyboardComponent, TheNoteUnderAPointAndItsVelocityFactorInTheThreeOrientations)
{
    // The same places on the keys, seen from each orientation: a white key's middle, a black
    // key's middle, a white key below its black neighbour, the last key, and outside.
    const struct { int orientation; float x, y; int note; float factor; } cases[] = {
        { 0, 4, 50, 60, 0.5f },   { 0, 12, 35, 61, 0.5f },  { 0, 12, 80, 60, 0.8f },  { 0, 111, 99, 71, 0.99f },
        { 0, 4, 0, 60, 0.0f },    { 0, -1, 5, -1, 0.0f },   { 0, 112, 5, -1, 0.0f },  { 0, 30.9f, 10, 63, 10.0f / 70.0f },
        { 1, 50, 4, 60, 0.5f },   { 1, 65, 12, 61, 0.5f },  { 1, 20, 12, 60, 0.8f },  { 1, 50, 111, 71, 0.5f },
        { 2, 50, 108, 60, 0.5f }, { 2, 35, 100, 61, 0.5f }, { 2, 80, 100, 60, 0.8f }, { 2, 50, 1, 71, 0.5f },
    };

    for (const auto& c : cases)
    {
        auto keyboard = OneOctave (c.orientation);
        // Starts at a value no case expects, so the rows outside the keys also prove that the
        // factor is written as 0 when the note is -1.
        float factor = -1.0f;
        // The factor is the depth into the key divided by that key's own length. In orientation 0,
        // y = 35 on black key 61 gives 35 / 70 = 0.5, while y = 80 lies past the black key and
        // gives 80 / 100 on white key 60. Orientation 1 measures from the right edge: x = 65 gives
        // (100 - 65) / 70 = 0.5.
        EXPECT_EQ (keyboard->getNoteAndVelocityAtPosition ({ c.x, c.y }, factor), c.note) << c.orientation << " " << c.x << "," << c.y;
        EXPECT_NEAR (factor, c.factor, 1.0e-4f) << c.orientation << " " << c.x << "," << c.y;
    }
}

TEST_F (KeyboardComponent, ScrollButtonsShowWhereThereIsMoreToScrollAndMoveByOctaves)
{
    TestKeyboard keyboard (state, 0);
    keyboard.setSize (600, 100);
    keyboard.setVisible (true);

    // 75 white keys of 16 need 1200 pixels.
    EXPECT_EQ (keyboard.getLowestVisibleKey(), 48);
    EXPECT_TRUE (keyboard.getScrollDownButton().isVisible());
    EXPECT_TRUE (keyboard.getScrollUpButton().isVisible());
    EXPECT_EQ (keyboard.getScrollDownButton().getBounds(), juce::Rectangle<int> (0, 0, 12, 100));
    EXPECT_EQ (keyboard.getScrollUpButton().getBounds(), juce::Rectangle<int> (588, 0, 12, 100));
    // Note 48 is four octaves up, so 4 x 7 = 28 white keys of 16 pixels lie before it: 448.
    EXPECT_FLOAT_EQ (keyboard.getScrollOffset(), 448.0f);

    // Down goes to the next C below and stops at 0; up goes to the next C above. From 60 that
    // would be 72, but scrolling stops at 65: 38 white keys lie before it, leaving 1200 - 608 =
    // 592 pixels, which fit in 600. From 64, 608 would remain.
    const struct { int from; bool up; int to; } cases[] = {
        { 0, false, 0 }, { 13, false, 12 }, { 12, false, 0 }, { 50, true, 60 }, { 60, true, 65 },
    };

    for (const auto& c : cases)
    {
        keyboard.setLowestVisibleKey (c.from);
        auto& button = c.up ? keyboard.getScrollUpButton() : keyboard.getScrollDownButton();
        button.triggerClick();
        // The click is a message of its own: once one posted after it has run, so has the click.
        bool clicked = false;
        juce::MessageManager::callAsync ([&clicked] { clicked = true; });
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&clicked] { return clicked; }));
        EXPECT_EQ (keyboard.getLowestVisibleKey(), c.to) << c.from << (c.up ? " up" : " down");
    }

    keyboard.setLowestVisibleKey (0);
    EXPECT_FALSE (keyboard.getScrollDownButton().isVisible());

    // Everything fits: back to the range start, no buttons.
    keyboard.setAvailableRange (60, 72);
    // The lowest key was 0, now below the range, so it moves up to 60. The eight white keys from
    // 60 to 72 take 128 of the 600 pixels.
    EXPECT_EQ (keyboard.getLowestVisibleKey(), 60);
    EXPECT_FALSE (keyboard.getScrollDownButton().isVisible());
    EXPECT_FALSE (keyboard.getScrollUpButton().isVisible());
}

TEST_F (KeyboardComponent, TheWheelScrollsAlongTheKeys)
{
    TestKeyboard keyboard (state, 1);
    keyboard.setSize (100, 600);
    juce::MouseWheelDetails wheel {};
    // With keys 16 wide this delta is worth one key, and a positive one scrolls towards the lower
    // notes: 48 becomes 47.
    wheel.deltaY = 1.0f / 16.0f;
    keyboard.mouseWheelMove (ControlTest::MouseAt (keyboard, { 5, 5 }, {}, { 5, 5 }), wheel);
    EXPECT_FLOAT_EQ (keyboard.getLowestVisibleKeyFloat(), 47.0f);
}

TEST_F (KeyboardComponent, MouseSourcesPlayWithTheirPositionsVelocity)
{
    auto keyboard = OneOctave (0);
    // The second argument makes the velocity depend on where the key is struck; with 1.0 the
    // logged velocity equals the position factor.
    keyboard->setVelocity (1.0f, true);

    keyboard->updateNoteUnderMouse ({ 4, 50 }, true, 0);     // 60 at half length
    keyboard->updateNoteUnderMouse ({ 40, 0 }, true, 0);     // drag to 64 at the top
    keyboard->updateNoteUnderMouse ({ 40, 50 }, true, 1);    // a second finger on 64
    keyboard->updateNoteUnderMouse ({ 40, 50 }, false, 0);   // the first lets go: 64 still held
    EXPECT_TRUE (state.isNoteOn (1, 64));
    // The last source to leave 64 ends the note, so the log has one on and one off for it although
    // two sources held it. The off carries the velocity of the release position, 50.
    keyboard->updateNoteUnderMouse ({ 40, 50 }, false, 1);
    keyboard->updateNoteUnderMouse ({ 4, 50 }, true, 32);    // no slot for source 32

    EXPECT_EQ (log, (std::vector<std::string> { "s on 1:60@50", "s off 1:60@0", "s on 1:64@0", "s off 1:64@50" }));

    log.clear();
    // Velocity is now fixed: striking at depth 90 logs 80, not 0.8 x 90 = 72.
    keyboard->setVelocity (0.8f, false);
    using ControlTest::MouseAt;
    keyboard->mouseDown (MouseAt (*keyboard, { 4, 90 }, {}, { 4, 90 }));
    keyboard->mouseDrag (MouseAt (*keyboard, { -5, 50 }, {}, { 4, 90 }));   // off the keys: the note stays
    EXPECT_TRUE (state.isNoteOn (1, 60));
    keyboard->mouseUp (MouseAt (*keyboard, { -5, 50 }, {}, { 4, 90 }));
    EXPECT_EQ (log, (std::vector<std::string> { "s on 1:60@80", "s off 1:60@80" }));
}

TEST_F (KeyboardComponent, ComputerKeysPlayFromTheBindingOctaveWithTheirExactModifiers)
{
    auto keyboard = OneOctave (0);
    std::set<int> down;
    juce::ModifierKeys mods;
    // The lambdas read down and mods by reference, so changing those variables presses and
    // releases keys for the next keyStateChanged call.
    keyboard->setKeyStateSource ([&down] (int code) { return down.count (code) > 0; }, [&mods] { return mods; });

    // keyPressed just tells whether the key has a binding; it plays nothing, as the log checked
    // below starts with the notes from keyStateChanged.
    EXPECT_TRUE (keyboard->keyPressed (juce::KeyPress ('w', 0, 0)));
    EXPECT_FALSE (keyboard->keyPressed (juce::KeyPress ('z', 0, 0)));

    down = { 'a', 'w' };
    EXPECT_TRUE (keyboard->keyStateChanged (true));
    EXPECT_FALSE (keyboard->keyStateChanged (true));   // nothing new
    down = { 'w' };
    EXPECT_TRUE (keyboard->keyStateChanged (false));
    mods = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);   // shift is not part of 'w''s binding
    // 'w' is still down, but its binding no longer matches once shift is held, so note 73 is
    // released.
    EXPECT_TRUE (keyboard->keyStateChanged (false));

    // Bindings from the last to the first; offsets count from the C of octave 6.
    EXPECT_EQ (log, (std::vector<std::string> { "s on 1:73@100", "s on 1:72@100", "s off 1:72@0", "s off 1:73@0" }));

    // A binding past note 127 plays nothing.
    log.clear();
    mods = {};
    // Base octave 10 starts at 10 x 12 = 120. 'a' has offset 0 and 'p' offset 15, which gives 135.
    keyboard->setKeyPressBaseOctave (10);
    down = { 'a', 'p' };   // 120 and 135
    keyboard->keyStateChanged (true);
    down = {};
    keyboard->keyStateChanged (false);
    EXPECT_EQ (log, (std::vector<std::string> { "s on 1:120@100", "s off 1:120@0" }));
}

TEST_F (KeyboardComponent, ANewChannelReleasesEveryHeldKeyAndStaysWithin1To16)
{
    auto keyboard = OneOctave (0);
    std::set<int> down { 'a' };
    keyboard->setKeyStateSource ([&down] (int code) { return down.count (code) > 0; }, [] { return juce::ModifierKeys(); });
    keyboard->keyStateChanged (true);
    keyboard->updateNoteUnderMouse ({ 4, 50 }, true, 3);

    // Channel 0 is limited to 1, the channel already in use, yet both the computer key's note and
    // the mouse source's note are released.
    keyboard->setMidiChannel (0);
    EXPECT_EQ (keyboard->getMidiChannel(), 1);
    EXPECT_EQ (log, (std::vector<std::string> { "s on 1:72@100", "s on 1:60@50", "s off 1:72@0", "s off 1:60@0" }));

    keyboard->setMidiChannel (20);
    EXPECT_EQ (keyboard->getMidiChannel(), 16);
}

TEST_F (KeyboardComponent, StateChangesFromElsewhereRepaintOnlyTheKeysThatChanged)
{
    auto keyboard = OneOctave (0);
    keyboard->refreshChangedKeys();
    // Sent straight to state on channel 2, so the keyboard can learn of it only through the state.
    state.noteOn (2, 64, 1.0f);
    // The mask has one bit per channel, the lowest for channel 1: 0x0001 hides this note and
    // 0x0002 shows it. The drawn state is read after refreshChangedKeys, which brings it up to
    // date.
    keyboard->setMidiChannelsToDisplay (0x0001);
    keyboard->refreshChangedKeys();
    EXPECT_FALSE (keyboard->isKeyDrawnDown (64));
    keyboard->setMidiChannelsToDisplay (0x0002);
    keyboard->refreshChangedKeys();
    EXPECT_TRUE (keyboard->isKeyDrawnDown (64));
}
