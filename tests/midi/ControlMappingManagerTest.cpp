// The mapping manager: incoming MIDI and keys driving controls, MIDI learn with its undo steps,
// unlearning, and the mapping sets of presets and the global files.
#include <gtest/gtest.h>

#include <cmath>

#include "MappingTestSupport.h"
#include "TestSupport.h"
#include "controls/ControlFixture.h"
#include "controls/KxKnob.h"
#include "controls/KxToggle.h"
#include "midi/ControlMappingManager.h"
#include "midi/MidiMappingTable.h"

using namespace ControlTest;
using M = juce::MidiMessage;

namespace
{
// Builds a six-byte system exclusive message in which only the command byte varies; the table
// below uses command 2 as MMC play.
juce::MidiMessage Mmc (int command)
{
    const juce::uint8 bytes[] = { 0xF0, 0x7F, 0x7F, 0x06, (juce::uint8) command, 0xF7 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes));
}

// Gives the tests knobs and toggles made through the host's create operations, and the core's one
// mapping manager. Mappings refer to controls by id and name, so a test makes its control first
// and puts GetControlId into the mapping.
class Mappings : public ControlFixture
{
protected:
    // This body runs before the base fixture is taken down, so learning ends and the mappings go
    // while the core and its controls still exist.
    ~Mappings() override
    {
        Manager().SetLearnMode (false);
        Manager().ClearMappingList();
    }

    KxKnob& MakeKnob (const std::string& name, int automationIndex = -1)
    {
        auto& record = Record (name, name + " shown");
        // Each knob has the range 0 to 1 and starts at 0.5, so a normalized value equals the plain
        // one and 0.5 means untouched.
        const int id = Host().CreateKnob (&record, 0.0, 1.0, 0.5);
        auto& knob = *Find<KxKnob> (id);

        // A negative index leaves the knob without an automation index. The tests that learn for a
        // knob pass 0 or 1, while those that only apply or store mappings leave it out.
        if (automationIndex >= 0)
            knob.SetAutomationIndex (automationIndex);

        return knob;
    }

    KxToggle& MakeToggle (const std::string& name, int group = 0)
    {
        auto& record = Record (name, name + " shown");
        return *Find<KxToggle> (Host().CreateToggle (&record, false, group));
    }

    ControlMappingManager& Manager() { return *core.mappingManager; }

    std::vector<juce::String> Descriptions()
    {
        std::vector<juce::String> texts;

        // A mapping without a source has an empty description; trimEnd takes off the blank after
        // the colon, so it reads as "cutoff:" in the expected lists.
        for (const auto& m : Manager().GetMappings())
            texts.push_back ((m.GetData().controlName + ": " + m.GetDescription()).trimEnd());

        return texts;
    }

    using Texts = std::vector<juce::String>;
};
}

TEST_F (Mappings, IncomingMessagesDriveTheirControlsByRangeAndCurve)
{
    auto& knob = MakeKnob ("cutoff");
    const int id = knob.GetControlId();

    struct Case { const char* what; NorvaneMappingData mapping; M message; double value; bool consumed; };
    // The value is scaled from the first number of the range to the second, which may be the
    // smaller: 127 in 0.8 to 0.2 gives 0.2. A curve c above 0 uses the exponent 1 / (1 + c), one
    // below 0 uses 1 - c, so controller value 64 becomes about 0.633 at 0.5 and about 0.358 at
    // -0.5. The first, note and pressure cases also send on another channel than the mapping
    // names, as the channel plays no part. Only the note cases expect the message to be consumed.
    const Case cases[] = {
        { "controller at the top", MappingTest::Midi ("cutoff", id, M::controllerEvent (1, 7, 0)), M::controllerEvent (5, 7, 127), 1.0, false },
        { "controller at the bottom", MappingTest::Midi ("cutoff", id, M::controllerEvent (1, 7, 0)), M::controllerEvent (1, 7, 0), 0.0, false },
        { "controller in a range", MappingTest::Midi ("cutoff", id, M::controllerEvent (1, 7, 0), 0.2, 0.6), M::controllerEvent (1, 7, 127), 0.6, false },
        { "inverted range, top", MappingTest::Midi ("cutoff", id, M::controllerEvent (1, 7, 0), 0.8, 0.2), M::controllerEvent (1, 7, 127), 0.2, false },
        { "inverted range, bottom", MappingTest::Midi ("cutoff", id, M::controllerEvent (1, 7, 0), 0.8, 0.2), M::controllerEvent (1, 7, 0), 0.8, false },
        { "rising curve", MappingTest::Midi ("cutoff", id, M::controllerEvent (1, 7, 0), 0.0, 1.0, 0.5), M::controllerEvent (1, 7, 64),
          std::pow (64 / 127.0, 1.0 / 1.5), false },
        { "falling curve", MappingTest::Midi ("cutoff", id, M::controllerEvent (1, 7, 0), 0.0, 1.0, -0.5), M::controllerEvent (1, 7, 64),
          std::pow (64 / 127.0, 1.5), false },
        { "curve leaves 0 alone", MappingTest::Midi ("cutoff", id, M::controllerEvent (1, 7, 0), 0.1, 1.0, 0.9), M::controllerEvent (1, 7, 0), 0.1, false },
        { "note on: the maximum", MappingTest::Midi ("cutoff", id, M::noteOn (3, 60, (juce::uint8) 1), 0.3, 0.7), M::noteOn (1, 60, (juce::uint8) 64), 0.7, true },
        { "note off: the minimum", MappingTest::Midi ("cutoff", id, M::noteOn (3, 60, (juce::uint8) 1), 0.3, 0.7), M::noteOff (1, 60), 0.3, true },
        { "note on at velocity 0: the minimum", MappingTest::Midi ("cutoff", id, M::noteOn (3, 60, (juce::uint8) 1), 0.3, 0.7),
          M::noteOn (1, 60, (juce::uint8) 0), 0.3, true },
        { "MMC play: the minimum", MappingTest::Midi ("cutoff", id, Mmc (2), 0.4, 0.9), Mmc (2), 0.4, false },
        { "pressure", MappingTest::Midi ("cutoff", id, M::channelPressureChange (1, 0), 0.0, 0.5), M::channelPressureChange (2, 127), 0.5, false },
    };

    for (const auto& c : cases)
    {
        // Each case runs with its own mapping alone; one left from the case before could move the
        // knob as well.
        Manager().ClearMappingList();
        Manager().AddMapping (c.mapping);
        // 0.55 is the expected result of none of the cases, so a mapping that does nothing fails
        // instead of passing by luck.
        knob.SetNormalizedValue (0.55, true, true, true);

        EXPECT_EQ (Manager().HandleMidiMessage (c.message), c.consumed) << c.what;
        EXPECT_NEAR (knob.GetNormalizedValue(), c.value, 1e-9) << c.what;
    }

    // Unmapped messages and unmapped sources leave the knob alone and reach the engine.
    knob.SetNormalizedValue (0.55, true, true, true);
    // The list still holds the pressure mapping of the last case, so this checks messages that
    // match nothing in a list with an entry, not an empty list.
    EXPECT_FALSE (Manager().HandleMidiMessage (M::noteOn (1, 61, (juce::uint8) 90)));
    EXPECT_FALSE (Manager().HandleMidiMessage (M::programChange (1, 3)));
    EXPECT_DOUBLE_EQ (knob.GetNormalizedValue(), 0.55);
}

TEST_F (Mappings, ALatchingToggleSwitchesOnRisingControllerCrossingsAndNoteOns)
{
    auto& toggle = MakeToggle ("bypass");
    auto& grouped = MakeToggle ("grouped", 3);
    Manager().AddMapping (MappingTest::Cc ("bypass", toggle.GetControlId(), 20));

    std::vector<bool> states;

    // Only a rise through the switching point, which lies between 30 and 90 here, flips the
    // toggle: 10 to 100 turns it on, 100 to 120 stays above, 120 to 30 falls without effect, and
    // 30 to 90 turns it off again.
    for (const int value : { 10, 100, 120, 30, 90 })
    {
        Manager().HandleMidiMessage (M::controllerEvent (1, 20, value));
        states.push_back (toggle.IsOn());
    }

    EXPECT_EQ (states, (std::vector<bool> { false, true, true, true, false }));

    // A note on switches it, a note off does nothing.
    Manager().AddMapping (MappingTest::Midi ("bypass", toggle.GetControlId(), M::noteOn (1, 40, (juce::uint8) 1)));
    // The controller steps left the toggle off, so this first note on turns it on. The note off is
    // still consumed although it changes nothing, since its note is mapped.
    EXPECT_TRUE (Manager().HandleMidiMessage (M::noteOn (1, 40, (juce::uint8) 100)));
    EXPECT_TRUE (toggle.IsOn());
    EXPECT_TRUE (Manager().HandleMidiMessage (M::noteOff (1, 40)));
    EXPECT_TRUE (toggle.IsOn());
    EXPECT_TRUE (Manager().HandleMidiMessage (M::noteOn (1, 40, (juce::uint8) 100)));
    EXPECT_FALSE (toggle.IsOn());

    // A toggle of a radio group follows the value as a knob does.
    Manager().AddMapping (MappingTest::Cc ("grouped", grouped.GetControlId(), 21));
    // A single high value is enough here. The member of group 3 is set from the value and not
    // flipped, so sending 127 again would not be expected to turn it off.
    Manager().HandleMidiMessage (M::controllerEvent (1, 21, 127));
    EXPECT_TRUE (grouped.IsOn());
}

TEST_F (Mappings, AMappingWhoseControlIsGoneIsSkippedButItsNoteStillTaken)
{
    auto& knob = MakeKnob ("cutoff");
    // No control made here has the id 999999. This mapping stands first in the list, so the second
    // one is reached only if a missing control doesn't end the search.
    Manager().AddMapping (MappingTest::Midi ("gone", 999999, M::noteOn (1, 50, (juce::uint8) 1)));
    Manager().AddMapping (MappingTest::Midi ("cutoff", knob.GetControlId(), M::noteOn (1, 50, (juce::uint8) 1), 0.0, 0.9));

    EXPECT_TRUE (Manager().HandleMidiMessage (M::noteOn (1, 50, (juce::uint8) 100)));
    // The upper end 0.9 differs from both the starting 0.5 and a full 1.0, which shows that the
    // second mapping's own range was used. The count afterwards shows that the dead mapping is not
    // dropped.
    EXPECT_DOUBLE_EQ (knob.GetNormalizedValue(), 0.9) << "the next mapping of the same source still applies";
    EXPECT_EQ (Manager().GetNumMappings(), 2);
}

//==============================================================================
TEST_F (Mappings, LearningWithoutATargetTakesNothingAndRemovesNothing)
{
    // A mapping with an empty name must not pass for the missing target's.
    NorvaneMappingData nameless = MappingTest::Cc ("", 0, 7);
    Manager().AddMapping (nameless);
    Manager().SetLearnMode (true);

    // With no target set, the event is neither queued nor consumed. The nameless mapping has the
    // same source, CC 7, so a comparison of an empty target name with its empty name would remove
    // it.
    EXPECT_FALSE (Manager().HandleMidiMessage (M::controllerEvent (1, 7, 3)));
    Manager().ProcessLearnedMessages();

    EXPECT_EQ (Manager().GetNumMappings(), 1);
    // Nothing was learned, so there must be no step that a user could undo.
    EXPECT_FALSE (Undo().canUndo());
}

TEST_F (Mappings, LearningForATargetMakesReplacesAndUndoesMappings)
{
    auto& knob = MakeKnob ("cutoff", 0);
    // A learned mapping takes its isGlobal flag from this setting at learning time. The test puts
    // it back to true at the end.
    prefs->bNewMappingsAreGlobal = false;
    // The transaction is opened here so that the learning actions below gather in one step, which
    // can be counted and undone together.
    Undo().beginNewTransaction ("MIDI Learn");
    Manager().SetLearnMode (true);
    ASSERT_TRUE (Manager().SetLearnTarget (&knob, false));

    EXPECT_TRUE (Manager().HandleMidiMessage (M::controllerEvent (9, 7, 100)));
    // HandleMidiMessage only queues the event; the mapping and its undo action come about in this
    // call. Without it the list would still be empty at the next check.
    Manager().ProcessLearnedMessages();
    EXPECT_EQ (Descriptions(), (Texts { "cutoff: MIDI CC 7" }));
    EXPECT_FALSE (Manager().GetMappings()[0].GetData().isGlobal) << "from the setting";
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 1);

    EXPECT_TRUE (Manager().HandleMidiMessage (M::controllerEvent (1, 7, 5))) << "the same source again is still taken";
    Manager().ProcessLearnedMessages();
    EXPECT_EQ (Descriptions(), (Texts { "cutoff: MIDI CC 7" }));
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 1) << "and changes nothing";

    EXPECT_TRUE (Manager().HandleMidiMessage (M::controllerEvent (1, 10, 5)));
    Manager().ProcessLearnedMessages();
    EXPECT_EQ (Descriptions(), (Texts { "cutoff: MIDI CC 10" }));
    // The first learn left one action. Replacing CC 7 by CC 10 adds a removal and an addition to
    // it, which makes three.
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 3) << "a removal and an addition";
    EXPECT_TRUE (Manager().IsLearnMode()) << "learning stays on";

    knob.SetNormalizedValue (0.5, true, true, true);
    EXPECT_DOUBLE_EQ (knob.GetNormalizedValue(), 0.5) << "learning applies nothing";

    Manager().SetLearnMode (false);
    // One undo reverts the whole transaction, so the list goes back to empty and not to CC 7. The
    // redo runs all three actions again and ends at CC 10.
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (Descriptions(), Texts {});
    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (Descriptions(), (Texts { "cutoff: MIDI CC 10" }));

    Manager().HandleMidiMessage (M::controllerEvent (1, 10, 127));
    EXPECT_DOUBLE_EQ (knob.GetNormalizedValue(), 1.0) << "the redone mapping drives the knob";
    prefs->bNewMappingsAreGlobal = true;
}

// Learned events wait for the message thread in a queue of their own: one that finds it full is
// learned from nothing, so it goes on to the engine instead of being lost.
TEST_F (Mappings, AnEventTheFullLearnQueueCannotTakeIsNotConsumed)
{
    auto& knob = MakeKnob ("cutoff", 0);

    // Both ways of learning run on the same knob; they differ in how many events they take before
    // one is refused.
    for (const bool oneShot : { false, true })
    {
        SCOPED_TRACE (oneShot ? "one-shot" : "learning");
        Manager().SetLearnMode (true);
        ASSERT_TRUE (Manager().SetLearnTarget (&knob, oneShot));
        int taken = 0;

        // A one-shot learn takes its first event only; the others are applied as usual.
        for (int i = 0; i < 200 && Manager().HandleMidiMessage (M::controllerEvent (1, 1 + i % 100, 64)); ++i)
            ++taken;

        if (oneShot)
        {
            EXPECT_EQ (taken, 1);
        }
        else
        {
            // The exact size of the queue isn't fixed by the test, only that it fills before 200
            // events. The loop stops at the first event answered with false, and taken counts
            // those before it.
            EXPECT_GT (taken, 0);
            EXPECT_LT (taken, 200) << "every event was answered consumed";
            // Processing empties the queue, which makes room for another event. The loop uses
            // controllers 1 to 100, so 120 is a new source here.
            Manager().ProcessLearnedMessages();
            EXPECT_TRUE (Manager().HandleMidiMessage (M::controllerEvent (1, 120, 64))) << "taken again once there is room";
        }

        Manager().ProcessLearnedMessages();
        // Leaving learn mode ends this round's learning, so the next one starts with a fresh
        // target and an empty queue.
        Manager().SetLearnMode (false);
    }
}

TEST_F (Mappings, OneShotLearningFromANoteStopsLearningAndAppliesTheNoteOnce)
{
    auto& knob = MakeKnob ("cutoff", 0);
    auto& other = MakeKnob ("resonance", 1);
    // Starting from 0.25 makes the jump to 1.0 below attributable to the learned note.
    knob.SetNormalizedValue (0.25, true, true, true);

    Manager().SetLearnMode (true);
    ASSERT_TRUE (Manager().SetLearnTarget (&knob, true));
    EXPECT_TRUE (Manager().HandleMidiMessage (M::noteOn (2, 48, (juce::uint8) 64)));
    // Note 50 comes before the first one is processed. It is not queued, and as no mapping uses
    // it, it isn't consumed either.
    EXPECT_FALSE (Manager().HandleMidiMessage (M::noteOn (2, 50, (juce::uint8) 64))) << "only the first input is learned";
    // For a one-shot learn this call does three things: it adds the mapping, ends learn mode and
    // applies the waiting note to the knob. Without the last, the note that taught the mapping
    // would have no effect on the sound.
    Manager().ProcessLearnedMessages();

    EXPECT_FALSE (Manager().IsLearnMode());
    EXPECT_EQ (Descriptions(), (Texts { "cutoff: MIDI Note C3" }));
    EXPECT_DOUBLE_EQ (knob.GetNormalizedValue(), 1.0) << "applied once: velocity above 0 gives the maximum";

    // A null target is answered with false. The other knob still has the 0.5 it was made with, so
    // the learned note moved only its own target.
    EXPECT_FALSE (Manager().SetLearnTarget (nullptr, false));
    EXPECT_EQ (other.GetNormalizedValue(), 0.5);
}

TEST_F (Mappings, UndoOfALearnedMappingRemovesThatControlsMappingNotAnotherOfTheSameSource)
{
    auto& a = MakeKnob ("a", 0);
    auto& b = MakeKnob ("b", 1);

    Undo().beginNewTransaction ("MIDI Learn");
    Manager().SetLearnMode (true);
    Manager().SetLearnTarget (&a, false);
    Manager().HandleMidiMessage (M::controllerEvent (1, 7, 1));
    // There is no call of ProcessLearnedMessages in this test, so the event for a must have become
    // a mapping by the time learn mode is off; otherwise the undo below would have nothing to
    // revert.
    Manager().SetLearnMode (false);
    Manager().AddMapping (MappingTest::Cc ("b", b.GetControlId(), 7));   // last in the list, same source

    // The list is now a, b with the same source CC 7. An undo that removed the last entry, or
    // matched by source alone from the end, would take b's mapping instead of a's.
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (Descriptions(), (Texts { "b: MIDI CC 7" }));
}

TEST_F (Mappings, UnlearningIsUndoneToTheEndOfTheList)
{
    auto& a = MakeKnob ("a", 0);
    // The order a, b, a lets the test tell which of the control's two mappings goes. The mapping
    // of b names no existing control, and unlearning all must remove it too.
    Manager().AddMapping (MappingTest::Cc ("a", a.GetControlId(), 1));
    Manager().AddMapping (MappingTest::Cc ("b", 0, 2));
    Manager().AddMapping (MappingTest::Cc ("a", a.GetControlId(), 3));

    Undo().beginNewTransaction ("Unlearn MIDI");
    Manager().UnlearnControl (a);
    EXPECT_EQ (Descriptions(), (Texts { "b: MIDI CC 2", "a: MIDI CC 3" })) << "only the first of the control";

    ASSERT_TRUE (Undo().undo());
    // The undone removal appends the mapping and doesn't put it back at index 0, so CC 1 now comes
    // last.
    EXPECT_EQ (Descriptions(), (Texts { "b: MIDI CC 2", "a: MIDI CC 3", "a: MIDI CC 1" }));

    Undo().beginNewTransaction ("Unlearn MIDI");
    Manager().UnlearnAll();
    EXPECT_EQ (Manager().GetNumMappings(), 0);
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 3);
    ASSERT_TRUE (Undo().undo());
    // The undo manager reverts the three removals in reverse order. As a restored mapping goes to
    // the end, the old order comes back only if the removals ran from the last mapping to the
    // first.
    EXPECT_EQ (Descriptions(), (Texts { "b: MIDI CC 2", "a: MIDI CC 3", "a: MIDI CC 1" })) << "in the order they had";
}

TEST_F (Mappings, KeysAreLearnedAndDriveTheirControlsUntilPhysicallyReleased)
{
    auto& knob = MakeKnob ("cutoff", 0);
    juce::Array<int> down;
    // The array takes the place of the physical keyboard: the manager asks this function whether a
    // key is held, and the test decides by adding and removing codes.
    Manager().SetKeyStateSource ([&down] (int code) { return down.contains (code); });

    Manager().SetLearnMode (true);
    Manager().SetLearnTarget (&knob, true);
    down.add ('Q');
    // A key is learned within keyPressed itself, with no ProcessLearnedMessages call between the
    // press and the checks.
    EXPECT_TRUE (Manager().keyPressed (juce::KeyPress ('Q'), nullptr));
    EXPECT_FALSE (Manager().IsLearnMode()) << "one-shot";
    EXPECT_EQ (Descriptions(), (Texts { "cutoff: Keyboard Q" }));
    // The learned key is applied as a press and a release, so the knob ends at the minimum. As it
    // began at 0.5, the 0.0 shows that something was applied, although Q is still in the array.
    EXPECT_DOUBLE_EQ (knob.GetNormalizedValue(), 0.0) << "pressed and released once";

    EXPECT_TRUE (Manager().keyPressed (juce::KeyPress ('Q'), nullptr));
    EXPECT_DOUBLE_EQ (knob.GetNormalizedValue(), 1.0);

    // Another key's release leaves the held one alone.
    down.add ('W');
    down.removeFirstMatchingValue ('W');
    // keyStateChanged doesn't say which key moved, so the manager has to ask the key source. Q is
    // still down there, hence no release is applied and the call isn't consumed.
    EXPECT_FALSE (Manager().keyStateChanged (false, nullptr));
    EXPECT_DOUBLE_EQ (knob.GetNormalizedValue(), 1.0);

    down.removeFirstMatchingValue ('Q');
    // Now the source no longer holds Q, and only this makes the manager apply the release value
    // 0.0.
    EXPECT_TRUE (Manager().keyStateChanged (false, nullptr));
    EXPECT_DOUBLE_EQ (knob.GetNormalizedValue(), 0.0);

    EXPECT_FALSE (Manager().keyPressed (juce::KeyPress ('Z'), nullptr)) << "no mapping, no engine";
}

//==============================================================================
TEST_F (Mappings, SetsAreSavedBySelectorWithListIndexesAndLoadedAfterThePresetOnesGo)
{
    auto& knob = MakeKnob ("cutoff");
    const int id = knob.GetControlId();
    // This mapping has a control name but no source. It takes up index 1 in the list, between a
    // global and a preset mapping.
    NorvaneMappingData unset;
    unset.controlName = "cutoff";

    Manager().AddMapping (MappingTest::Midi ("cutoff", id, M::controllerEvent (1, 1, 0), 0.0, 1.0, 0.0, true));
    Manager().AddMapping (unset);
    Manager().AddMapping (MappingTest::Midi ("cutoff", id, M::controllerEvent (1, 2, 0), 0.0, 1.0, 0.0, false));

    struct Case { int selector; juce::StringArray children; };
    // Children are named by their index in the list, not by a running number: the unset mapping is
    // left out, which leaves a gap between c_0 and c_2.
    const Case cases[] = { { ControlMappingManager::allMappings, { "c_0", "c_2" } },
                           { ControlMappingManager::globalMappings, { "c_0" } },
                           { ControlMappingManager::presetMappings, { "c_2" } } };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("mappings");
        Manager().SaveMappings (tree, c.selector);
        juce::StringArray names;

        for (const auto& child : tree)
            names.add (child.getType().toString());

        EXPECT_EQ (names, c.children) << c.selector;
    }

    juce::ValueTree preset ("mappings");
    juce::ValueTree any ("any");   // children are read whatever their names
    // The tree is written through a NorvaneMapping of its own, which has the format the loader
    // expects without touching the manager's list.
    NorvaneMapping (nullptr, MappingTest::Midi ("cutoff", 0, M::controllerEvent (1, 3, 0), 0.0, 1.0, 0.0, false)).WriteToTree (any);
    preset.appendChild (any, nullptr);
    juce::ValueTree foreign ("c_9");
    NorvaneMapping (nullptr, MappingTest::Cc ("not made by the engine", 0, 4)).WriteToTree (foreign);
    preset.appendChild (foreign, nullptr);

    Manager().LoadMappings (preset, true);
    // Loading first removes the preset mapping CC 2; the global CC 1 and the unset one stay, and
    // the two read ones follow. The mapping whose control doesn't exist is kept by name but loses
    // its source, so its description is empty.
    EXPECT_EQ (Descriptions(), (Texts { "cutoff: MIDI CC 1", "cutoff:", "cutoff: MIDI CC 3", "not made by the engine:" }));

    juce::ValueTree saved ("mappings");
    Manager().SaveMappings (saved, ControlMappingManager::allMappings);
    // Of the four mappings only CC 1 and CC 3 have a source, so two children are written.
    EXPECT_EQ (saved.getNumChildren(), 2) << "unset mappings are not written again";
}

namespace
{
// For tests that write the real global mapping files. Its destructor deletes both, the
// application's and the plug-ins', so no test finds mappings left by another.
class GlobalFiles : public Mappings
{
protected:
    ~GlobalFiles() override
    {
        for (const bool application : { true, false })
            ControlMappingManager::GetGlobalMappingsFile (application).deleteFile();
    }

    static void WriteFile (const juce::MemoryBlock& bytes)
    {
        const auto file = ControlMappingManager::GetGlobalMappingsFile (true);
        // The folder may not exist yet, and the write would then fail. The ASSERT below leaves
        // only this helper, not the calling test, which goes on.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }
};
}

TEST_F (GlobalFiles, GlobalMappingsRoundTripThroughTheirFileAndAreAppended)
{
    auto& knob = MakeKnob ("cutoff");
    const int id = knob.GetControlId();
    // The reversed range, the curve and the note source are all unlike the defaults, so a field
    // lost in the file shows in the comparison below.
    Manager().AddMapping (MappingTest::Midi ("cutoff", id, M::noteOn (1, 60, (juce::uint8) 1), 0.8, 0.1, 0.25, true));
    Manager().AddMapping (MappingTest::Midi ("cutoff", id, M::controllerEvent (1, 2, 0), 0.0, 1.0, 0.0, false));
    Manager().AddMapping (MappingTest::Key ("cutoff", id, 'K'));
    const auto before = Manager().GetMappings();

    ASSERT_TRUE (Manager().SaveGlobalMappings (true));
    // The list is emptied and given one other mapping, which shows both that the data come from
    // the file and that loading doesn't clear the list.
    Manager().ClearMappingList();
    Manager().AddMapping (MappingTest::Cc ("cutoff", id, 9));
    Manager().LoadGlobalMappings (true);

    const auto after = Manager().GetMappings();
    // CC 9 plus the two global mappings make three. The preset mapping at index 1 was not written,
    // so before[2], the key, comes back as after[2] right behind the note.
    ASSERT_EQ (after.size(), 3u);
    EXPECT_EQ (after[0].GetDescription(), "MIDI CC 9") << "appended to what the list held";
    EXPECT_TRUE (after[1].GetData() == before[0].GetData());
    EXPECT_TRUE (after[2].GetData() == before[2].GetData());

    // The plug-ins' file follows its setting.
    prefs->bRememberLastPluginControllerInfo = false;
    // With the setting off, saving answers false and must not even create an empty file. With it
    // on, the same call succeeds.
    EXPECT_FALSE (Manager().SaveGlobalMappings (false));
    EXPECT_FALSE (ControlMappingManager::GetGlobalMappingsFile (false).exists());
    prefs->bRememberLastPluginControllerInfo = true;
    EXPECT_TRUE (Manager().SaveGlobalMappings (false));
    EXPECT_TRUE (ControlMappingManager::GetGlobalMappingsFile (false).existsAsFile());
}

TEST_F (GlobalFiles, AHostileFileLoadsWhatIsSoundAndLogsTheRest)
{
    auto& knob = MakeKnob ("cutoff");
    const int id = knob.GetControlId();

    // Serializes a tree in the binary ValueTree format that the global files use, so that sound
    // and damaged content can be made from the same trees.
    auto binary = [] (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    };

    juce::ValueTree mixed ("mappings");
    // A ValueTree is a handle to shared data: the returned one is the node already appended to
    // mixed, so the setProperty calls below change the file's content after the fact.
    auto child = [&mixed] (const NorvaneMappingData& d) -> juce::ValueTree
    {
        juce::ValueTree c ("c_" + juce::String (mixed.getNumChildren()));
        NorvaneMapping (nullptr, d).WriteToTree (c);
        mixed.appendChild (c, nullptr);
        return c;
    };
    child (MappingTest::Cc ("cutoff", id, 7));
    // The index in the logged text is the child's position, so this one is mapping 1; the two with
    // bad data are 2 and 3.
    child (MappingTest::Cc ("cutoff", id, 8)).setProperty ("controlType", 9, nullptr);
    const juce::uint8 shortNote[] = { 0x90, 60 };
    child (MappingTest::Cc ("cutoff", id, 8)).setProperty ("data", juce::var (shortNote, sizeof (shortNote)), nullptr);
    child (MappingTest::Cc ("cutoff", id, 8)).setProperty ("data", juce::var (juce::MemoryBlock (4096, true)), nullptr);
    // The text "two" converts to the number 0 when read as an int. That is a known type, so this
    // fifth child loads as a mapping without a source and isn't logged.
    child (MappingTest::Key ("cutoff", id, 'K')).setProperty ("controlType", "two", nullptr);

    juce::ValueTree many ("mappings");

    // Five more than the limit: the loader keeps maxMappingsRead of them and logs the rest in one
    // line. Children without properties still count as loaded.
    for (int i = 0; i < ControlMappingManager::maxMappingsRead + 5; ++i)
        many.appendChild (juce::ValueTree ("c"), nullptr);

    // "mappings", no properties, then a child count of 2^31 - 1.
    juce::MemoryBlock hugeCount ("mappings", 9);
    const juce::uint8 counts[] = { 0, 4, 0xFF, 0xFF, 0xFF, 0x7F };
    hugeCount.append (counts, sizeof (counts));

    auto truncated = binary (mixed);
    // Half of a sound file ends in the middle of a child, so the reader runs out of data although
    // the beginning is well formed.
    truncated.setSize (truncated.getSize() / 2);

    struct Case { const char* what; juce::MemoryBlock bytes; int loaded; juce::StringArray logged; };
    // A damaged child costs only itself, and its neighbours load: 2 of 5. Where the stream as a
    // whole can't be read, or its root is of another type, nothing is loaded at all. The last case
    // is a well-formed tree, so it has to be refused by its type.
    const Case cases[] = {
        { "bad types and short data", binary (mixed), 2,
          { "Mapping 1 not read: unknown mapping type 9", "Mapping 2 not read: MIDI mapping data of 2 bytes",
            "Mapping 3 not read: MIDI mapping data of 4096 bytes" } },
        { "more mappings than are read", binary (many), ControlMappingManager::maxMappingsRead,
          { "Mappings after the first 10000 not read (10005 given)" } },
        { "a huge child count", hugeCount, 0, { "Global mappings not read from" } },
        { "cut in half", truncated, 0, { "Global mappings not read from" } },
        { "not a tree", juce::MemoryBlock ("not a tree", 10), 0, { "Global mappings not read from" } },
        { "another tree", binary (juce::ValueTree ("presets")), 0, { "not a mappings file" } },
    };

    for (const auto& c : cases)
    {
        Manager().ClearMappingList();
        WriteFile (c.bytes);
        // A new logger for each case keeps the lines of an earlier file from satisfying this one's
        // expectations. It has to exist before the load, which writes them.
        TestSupport::CapturingLogger log;
        Manager().LoadGlobalMappings (true);

        EXPECT_EQ (Manager().GetNumMappings(), c.loaded) << c.what;

        for (const auto& line : c.logged)
            EXPECT_TRUE (log.Contains (line)) << c.what << ": " << line << "\n" << log.GetLines().joinIntoString ("\n");
    }

    // The sound ones of the mixed file: the controller and the key read as a number.
    Manager().ClearMappingList();
    WriteFile (binary (mixed));
    Manager().LoadGlobalMappings (true);
    // Children 0 and 4 are left. The key's type became 0, so it shows no source, only its control
    // name.
    EXPECT_EQ (Descriptions(), (Texts { "cutoff: MIDI CC 7", "cutoff:" }));
}

//==============================================================================
namespace
{
/** How many pixels of a knob drawn as it is now have exactly that colour. */
int PixelsOf (KxKnob& knob, juce::uint32 argb)
{
    juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    {
        // The Graphics object lives in a block of its own, so drawing is finished before the
        // pixels are read.
        juce::Graphics g (image);
        knob.paintEntireComponent (g, true);
    }

    int n = 0;

    // Only exact matches count: edge pixels blended with what lies beneath have another colour and
    // are left out.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getARGB() == argb ? 1 : 0;

    return n;
}
}

// While learning every learnable control shows its mapping's label, the target's in yellow and
// the others' in light yellow; a one-shot learn from a control's menu marks only its target.
TEST_F (Mappings, TheLearnOverlayLabelsEveryLearnableControlOrInOneShotOnlyTheTarget)
{
    auto& target = MakeKnob ("cutoff", 0);
    auto& other = MakeKnob ("resonance", 1);

    for (auto* knob : { &target, &other })
    {
        // A knob needs a size before it can draw; without one the image would be empty and each
        // count 0.
        knob->setSize (60, 60);
        Manager().AddMapping (MappingTest::Midi (knob->GetName(), knob->GetControlId(), M::controllerEvent (1, 7, 1)));
    }

    constexpr juce::uint32 targetLabel = 0xffffff00, otherLabel = 0xffffffe0;
    // Checks first that the knobs' own drawing has none of these colours, so that pixels found
    // later can come only from the labels.
    EXPECT_EQ (PixelsOf (target, targetLabel) + PixelsOf (other, otherLabel), 0) << "no labels while not learning";

    struct Case { const char* what; bool oneShot; bool otherLabelled; };

    for (const auto& c : { Case { "learning", false, true }, Case { "one-shot", true, false } })
    {
        SCOPED_TRACE (c.what);
        Manager().SetLearnMode (true);
        ASSERT_TRUE (Manager().SetLearnTarget (&target, c.oneShot));

        // Each knob is checked for both colours, so labels with the two colours swapped would fail
        // too. The other knob has a mapping in both rounds; only the way of learning decides
        // whether its label appears.
        EXPECT_GT (PixelsOf (target, targetLabel), 0);
        EXPECT_EQ (PixelsOf (target, otherLabel), 0);
        EXPECT_EQ (PixelsOf (other, otherLabel) > 0, c.otherLabelled);
        EXPECT_EQ (PixelsOf (other, targetLabel), 0);
        Manager().SetLearnMode (false);
    }
}

// The label is at most 25 pixels wide, or a square as wide as a tall area, centred; filled in
// the target's or the others' colour and outlined in black.
TEST (NorvaneMappingLabel, AreaColourAndOutline)
{
    const NorvaneMapping mapping (nullptr, MappingTest::Midi ("k", 1, M::controllerEvent (1, 7, 1)));

    struct Case { juce::Rectangle<int> area; bool target; juce::Rectangle<int> label; };
    // The first area is wider than 25, so the label is 25 wide and starts at (40 - 25) / 2, cut to
    // 7. The second is taller than wide: its label is 20 by 20 and starts at (40 - 20) / 2 = 10.
    // The third is a small square, which the label fills, with its offset of 5 kept.
    const Case cases[] = {
        { { 0, 0, 40, 20 }, true, { 7, 0, 25, 20 } },
        { { 0, 0, 20, 40 }, false, { 0, 10, 20, 20 } },
        { { 5, 5, 20, 20 }, true, { 5, 5, 20, 20 } },
    };

    for (const auto& c : cases)
    {
        // The image starts fully transparent, so an alpha of 0 later means that the label didn't
        // draw there.
        juce::Image image (juce::Image::ARGB, 50, 50, true);
        {
            juce::Graphics g (image);
            mapping.DrawLabel (g, c.area, c.target);
        }

        const auto fill = c.target ? 0xffffff00u : 0xffffffe0u;
        const auto& l = c.label;
        // The first and the last pixel are opposite corners, so together they fix the position and
        // the size. One pixel further in, the fill has begun, so the outline is one pixel wide at
        // that corner.
        EXPECT_EQ (image.getPixelAt (l.getX(), l.getY()).getARGB(), 0xff000000u) << "outlined";
        EXPECT_EQ (image.getPixelAt (l.getRight() - 1, l.getBottom() - 1).getARGB(), 0xff000000u);
        EXPECT_EQ (image.getPixelAt (l.getX() + 1, l.getY() + 1).getARGB(), fill) << "filled";
        // In the second case this x is -1. getPixelAt answers a transparent colour outside the
        // image, so the check holds there without reading a real pixel.
        EXPECT_EQ (image.getPixelAt (l.getX() - 1, l.getY() + 1).getAlpha(), 0) << "nothing beside it";
        EXPECT_EQ (image.getPixelAt (l.getX() + 1, l.getBottom()).getAlpha(), 0) << "nothing below it";
    }
}
