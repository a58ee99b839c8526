// The keyboard state: which notes are held per channel and who is told, in what order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeyboardTestSupport.h"
#include "midi/MyMidiKeyboardState.h"

using KeyboardTest::Ear;

namespace
{
// Feeds scripted note-ons, note-offs and all-notes-off calls to a keyboard state and compares what
// its listeners write down with the expected texts. The table test runs its cases through Play,
// each on a fresh state and log, and then asks the state about a whole grid of channels and notes.
// The other tests call the state directly: for channel masks, for the order and removal of
// listeners, and for a listener that calls back into the state that is telling it.
struct Step
{
    enum Kind { on, off, allOff } kind;
    // An allOff step uses the channel alone, where 0 stands for all channels; its note and
    // velocity are fillers.
    int channel, note;
    float velocity;
};

void Play (MyMidiKeyboardState& state, const std::vector<Step>& steps)
{
    for (const auto& s : steps)
    {
        switch (s.kind)
        {
            case Step::on: state.noteOn (s.channel, s.note, s.velocity); break;
            case Step::off: state.noteOff (s.channel, s.note, s.velocity); break;
            case Step::allOff: state.allNotesOff (s.channel); break;
        }
    }
}
}

TEST (KeyboardState, ListenersHearEveryChangeAsTheTableSays)
{
    using S = Step;
    const struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // Velocities appear as rounded percentages, so 0.25f reads "@25"; notes ended by allOff
        // are told with velocity 0.
        std::vector<std::string> heard;
        std::vector<std::pair<int, int>> onAfter;   // (channel, note) still on
    } cases[] = {
        { "a repeated note-on is told twice, one note-off clears it, a second tells nobody",
          { { S::on, 1, 60, 0.5f }, { S::on, 1, 60, 0.5f }, { S::off, 1, 60, 0.25f }, { S::off, 1, 60, 0.25f } },
          { "e on 1:60@50", "e on 1:60@50", "e off 1:60@25" }, {} },
        { "channels 0 and 17 are told but hold nothing",
          { { S::on, 0, 60, 1.0f }, { S::on, 17, 61, 1.0f }, { S::off, 0, 60, 0.0f }, { S::off, 17, 61, 0.0f } },
          { "e on 0:60@100", "e on 17:61@100" }, {} },
        { "notes outside 0..127 are ignored",
          { { S::on, 1, 128, 1.0f }, { S::on, 1, -1, 1.0f }, { S::off, 1, 128, 1.0f } }, {}, {} },
        { "every channel off goes channel by channel, then note by note",
          { { S::on, 5, 64, 1.0f }, { S::on, 3, 60, 1.0f }, { S::on, 3, 62, 1.0f }, { S::allOff, 0, 0, 0.0f } },
          { "e on 5:64@100", "e on 3:60@100", "e on 3:62@100", "e off 3:60@0", "e off 3:62@0", "e off 5:64@0" }, {} },
        { "one channel off leaves the others",
          { { S::on, 2, 40, 1.0f }, { S::on, 4, 40, 1.0f }, { S::allOff, 4, 0, 0.0f } },
          { "e on 2:40@100", "e on 4:40@100", "e off 4:40@0" }, { { 2, 40 } } },
        { "a note-off of another channel changes nothing",
          { { S::on, 2, 40, 1.0f }, { S::off, 3, 40, 1.0f } }, { "e on 2:40@100" }, { { 2, 40 } } },
    };

    for (const auto& c : cases)
    {
        // A new state per case keeps a note left on, such as 2:40, out of the next case.
        MyMidiKeyboardState state;
        std::vector<std::string> log;
        Ear ear (log, "e");
        state.addListener (&ear);
        Play (state, c.steps);

        EXPECT_EQ (log, c.heard) << c.name;

        // The grid goes one past both ends of channels 1..16 and notes 0..127, so queries out of
        // range must answer false as well.
        for (int channel = 0; channel <= 17; ++channel)
        {
            for (int note = -1; note <= 128; ++note)
            {
                const bool expected = std::find (c.onAfter.begin(), c.onAfter.end(), std::make_pair (channel, note)) != c.onAfter.end();
                // ASSERT leaves the test at the first wrong pair, instead of reporting up to 18 x
                // 130 of them.
                ASSERT_EQ (state.isNoteOn (channel, note), expected) << c.name << " " << channel << ":" << note;
            }
        }
    }
}

TEST (KeyboardState, ChannelMasksAskAnyOfTheirChannels)
{
    MyMidiKeyboardState state;
    state.noteOn (3, 60, 1.0f);
    state.noteOn (16, 61, 1.0f);

    // Channel n is bit n - 1 of the mask: channel 3 is 0x0004 and channel 16 is 0x8000. So 0x0003
    // asks channels 1 and 2 and misses note 60, and 0x7fff leaves out just channel 16.
    const struct { int mask, note; bool on; } cases[] = {
        { 0x0004, 60, true }, { 0x0003, 60, false }, { 0xffff, 60, true }, { 0x8000, 61, true },
        { 0x7fff, 61, false }, { 0xffff, 62, false }, { 0xffff, 128, false }, { 0xffff, -1, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (state.isNoteOnForChannels (c.mask, c.note), c.on) << c.mask << " " << c.note;
}

TEST (KeyboardState, ListenersAreToldNewestFirstOnceEachAndMayLeave)
{
    MyMidiKeyboardState state;
    std::vector<std::string> log;
    Ear first (log, "first"), second (log, "second");
    state.addListener (&first);
    state.addListener (&second);
    state.addListener (&first);   // already there: ignored

    state.noteOn (1, 60, 1.0f);
    // Adding "first" again must not move it to the front either, or it would be heard before
    // "second".
    EXPECT_EQ (log, (std::vector<std::string> { "second on 1:60@100", "first on 1:60@100" }));

    log.clear();
    state.removeListener (&second);
    state.noteOff (1, 60, 0.0f);
    EXPECT_EQ (log, (std::vector<std::string> { "first off 1:60@0" }));
}

TEST (KeyboardState, AListenerMayCallTheStateFromItsCallback)
{
    // The lock is recursive: a listener that releases what was just played does not deadlock.
    struct Releaser : MyMidiKeyboardStateListener
    {
        // This runs while noteOn is still telling its listeners. The note has to be held by then:
        // a note-off for a note that is not on tells nobody, and offs would stay 0.
        void handleNoteOn (MyMidiKeyboardState* s, int channel, int note, float) override { s->noteOff (channel, note, 0.0f); }
        void handleNoteOff (MyMidiKeyboardState*, int, int, float) override { ++offs; }
        int offs = 0;
    } releaser;

    MyMidiKeyboardState state;
    state.addListener (&releaser);
    state.noteOn (1, 60, 1.0f);

    EXPECT_FALSE (state.isNoteOn (1, 60));
    EXPECT_EQ (releaser.offs, 1);
}
