// The mapping record: which messages it answers, its texts and its tree form.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "MappingTestSupport.h"
#include "midi/NorvaneMapping.h"

namespace NorvaneMappingTests
{
using MappingTest::Midi;

namespace
{
// Builds a MIDI Machine Control message: F0 7F, the device id, 06, the command, F7. Device 7F
// addresses all devices, so the default suits cases that don't care about it; Mmc (2) is the bytes
// F0 7F 7F 06 02 F7.
juce::MidiMessage Mmc (int command, int device = 0x7F)
{
    const juce::uint8 bytes[] = { 0xF0, 0x7F, (juce::uint8) device, 0x06, (juce::uint8) command, 0xF7 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes));
}

NorvaneMapping Mapping (const juce::MidiMessage& stored)
{
    // The null first argument is enough because these tests ask the record only about itself;
    // control id 5 plays no part in matching.
    return NorvaneMapping (nullptr, Midi ("knob", 5, stored));
}

/** Every control exists, with id 7, but "gone". */
int Lookup (const juce::String& name)
{
    // Id 0 means no such control: ReadFromTree then keeps the name but drops the type and the
    // message.
    return name == "gone" ? 0 : 7;
}
}

// A match needs the same kind of source and the same note, controller or command number; channel,
// velocity, value and MMC device are ignored. Note on and note off count as one kind, so a release
// reaches the control its press was mapped to. Channel pressure has no number, so one pressure
// message matches another whatever its value.
TEST (NorvaneMappingRecord, MatchesBySourceNeverByChannel)
{
    using M = juce::MidiMessage;
    struct Case { const char* what; M stored, incoming; bool matches; };
    // Note 7 against controller 7 guards the kind check: comparing numbers alone would let the
    // controller move a control mapped to the note. A Start byte and a program change get no match
    // even from an identical message, so equal bytes are not what decides.
    const Case cases[] = {
        { "note on, same note other channel", M::noteOn (3, 60, (juce::uint8) 90), M::noteOn (1, 60, (juce::uint8) 10), true },
        { "note off of a learned note on", M::noteOn (3, 60, (juce::uint8) 90), M::noteOff (3, 60), true },
        { "other note", M::noteOn (3, 60, (juce::uint8) 90), M::noteOn (3, 61, (juce::uint8) 90), false },
        { "same controller other channel", M::controllerEvent (2, 7, 0), M::controllerEvent (16, 7, 99), true },
        { "other controller", M::controllerEvent (2, 7, 0), M::controllerEvent (2, 10, 0), false },
        { "controller number equals a note number", M::noteOn (1, 7, (juce::uint8) 90), M::controllerEvent (1, 7, 1), false },
        { "MMC same command other device", Mmc (2, 1), Mmc (2, 0x7F), true },
        { "MMC other command", Mmc (2), Mmc (1), false },
        { "any pressure", M::channelPressureChange (1, 3), M::channelPressureChange (9, 100), true },
        { "pressure against a controller", M::channelPressureChange (1, 3), M::controllerEvent (1, 3, 3), false },
        { "a learned Start byte never matches", M (0xFA), M (0xFA), false },
        { "program change", M::programChange (1, 5), M::programChange (1, 5), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Mapping (c.stored).MatchesMessage (c.incoming), c.matches) << c.what;

    // A record may say MIDI yet hold no message, since midiMessage is optional. Matching must then
    // answer false, and the kind must be unset, without reading the empty optional.
    NorvaneMappingData noMessage;
    noMessage.controlType = NorvaneMappingData::midi;
    EXPECT_FALSE (NorvaneMapping (nullptr, noMessage).MatchesMessage (M::controllerEvent (1, 7, 1)));
    EXPECT_EQ (NorvaneMapping (nullptr, noMessage).GetSourceKind(), NorvaneMapping::kindUnset);
}

// The description is the type text, a space and the short source text, so an unset record gives a
// single space and MMC 8 keeps a trailing one. Pressure is the exception: its type text stands
// alone, as the source would repeat it. Long and short source texts differ for controllers that
// have a name, as in 74 (Sound Brightness).
TEST (NorvaneMappingRecord, TextsOfEverySourceKind)
{
    using M = juce::MidiMessage;
    NorvaneMappingData key = MappingTest::Key ("knob", 5, 'A');
    // A perform mapping has neither message nor key code; its source text is taken from
    // perfControllerName.
    NorvaneMappingData perform;
    perform.controlType = NorvaneMappingData::perform;
    perform.perfControllerName = "Expression";

    struct Case { const char* what; NorvaneMappingData data; int kind; const char* type; const char* shortText; const char* longText; const char* description; };
    // Note 60 lies in octave 60 / 12 - 1 = 4, which makes note 0 C-1 and note 61 C#4.
    const Case cases[] = {
        { "middle C", Midi ("k", 1, M::noteOn (3, 60, (juce::uint8) 9)), NorvaneMapping::kindNote, "MIDI Note", "C4", "C4", "MIDI Note C4" },
        { "note 0", Midi ("k", 1, M::noteOff (1, 0)), NorvaneMapping::kindNote, "MIDI Note", "C-1", "C-1", "MIDI Note C-1" },
        { "sharp", Midi ("k", 1, M::noteOn (1, 61, (juce::uint8) 9)), NorvaneMapping::kindNote, "MIDI Note", "C#4", "C#4", "MIDI Note C#4" },
        { "controller 74", Midi ("k", 1, M::controllerEvent (1, 74, 0)), NorvaneMapping::kindCC, "MIDI CC", "74", "74 (Sound Brightness)", "MIDI CC 74" },
        { "controller 7", Midi ("k", 1, M::controllerEvent (1, 7, 0)), NorvaneMapping::kindCC, "MIDI CC", "7", "7 (Volume (coarse))", "MIDI CC 7" },
        { "controller without a name", Midi ("k", 1, M::controllerEvent (1, 3, 0)), NorvaneMapping::kindCC, "MIDI CC", "3", "3", "MIDI CC 3" },
        { "MMC play", Midi ("k", 1, Mmc (2)), NorvaneMapping::kindMMC, "MIDI MMC", "Play", "Play", "MIDI MMC Play" },
        { "MMC pause", Midi ("k", 1, Mmc (9)), NorvaneMapping::kindMMC, "MIDI MMC", "Pause", "Pause", "MIDI MMC Pause" },
        { "MMC 8 has no name", Midi ("k", 1, Mmc (8)), NorvaneMapping::kindMMC, "MIDI MMC", "", "", "MIDI MMC " },
        { "pressure alone", Midi ("k", 1, M::channelPressureChange (1, 3)), NorvaneMapping::kindPressure, "MIDI Pressure", "Pressure", "Pressure", "MIDI Pressure" },
        { "other MIDI", Midi ("k", 1, M::programChange (1, 5)), NorvaneMapping::kindUnset, "MIDI", "Program change 5 Channel 1", "Program change 5 Channel 1", "MIDI Program change 5 Channel 1" },
        { "key", key, NorvaneMapping::kindKey, "Keyboard", "A", "A", "Keyboard A" },
        { "perform", perform, NorvaneMapping::kindUnset, "Perform", "Expression", "Expression", "Perform Expression" },
        { "unset", NorvaneMappingData(), NorvaneMapping::kindUnset, "", "", "", " " },
    };

    for (const auto& c : cases)
    {
        const NorvaneMapping m (nullptr, c.data);
        EXPECT_EQ (m.GetSourceKind(), c.kind) << c.what;
        EXPECT_EQ (m.GetTypeText(), c.type) << c.what;
        EXPECT_EQ (m.GetSourceText (true), c.shortText) << c.what;
        EXPECT_EQ (m.GetSourceText (false), c.longText) << c.what;
        EXPECT_EQ (m.GetDescription(), c.description) << c.what;
    }
}

// ReadFromTree fills the record step by step and does not roll back on refusal: name and control
// id are set even when it returns false, and type 1 is set when the MIDI data is what failed. A
// caller must go by the return value, not by the record's contents.
TEST (NorvaneMappingRecord, TreeReaderLimitsAndRefuses)
{
    const auto cc = juce::MidiMessage::controllerEvent (1, 7, 0);
    const juce::MemoryBlock ccBytes (cc.getRawData(), (size_t) cc.getRawDataSize());
    // Three ways to break a message: a note on without its velocity byte, a data byte of 0x90
    // above the 7-bit limit 0x7F, and a sysex without its closing F7. The reader must refuse each
    // and leave the record without a message.
    const juce::uint8 shortNote[] = { 0x90, 60 };
    const juce::uint8 badData[] = { 0xB0, 0x90, 1 };
    const juce::uint8 openSysex[] = { 0xF0, 0x7F, 0x7F, 0x06, 0x02 };
    const juce::uint8 mmc[] = { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 };

    struct Case
    {
        const char* what;
        juce::ValueTree tree;
        // What ReadFromTree returns; the fields after it are what the record holds then, on
        // refusal too.
        bool read;
        int type;
        double min, max, curve;
        bool global, hasMessage;
        int id;
    };

    // A property left out of the list is absent from the tree, which is how the cases reach the
    // reader's defaults.
    auto tree = [] (std::initializer_list<juce::NamedValueSet::NamedValue> values)
    {
        juce::ValueTree t ("c_0");

        for (const auto& v : values)
            t.setProperty (v.name, v.value, nullptr);

        return t;
    };
    const juce::var ccData (ccBytes);

    // The range ends are limited one by one, and only upwards: a min above 1 falls back to 0 and a
    // max above 1 to 1, so 1.5 and 1.5 become the full range 0 to 1. Negative ends pass unchanged,
    // and NaN is replaced by the same defaults.
    const Case cases[] = {
        { "a whole controller mapping", tree ({ { "controlName", "knob" }, { "controlType", 1 }, { "data", ccData },
                                                { "controller_min", 0.25 }, { "controller_max", 0.5 }, { "curve", -0.5 }, { "isGlobal", false } }),
          true, 1, 0.25, 0.5, -0.5, false, true, 7 },
        { "min above 1 becomes 0, max above 1 becomes 1", tree ({ { "controlName", "knob" }, { "controlType", 1 }, { "data", ccData },
                                                                  { "controller_min", 1.5 }, { "controller_max", 1.5 } }),
          true, 1, 0.0, 1.0, 0.0, true, true, 7 },
        { "negative values stay", tree ({ { "controlName", "knob" }, { "controlType", 1 }, { "data", ccData },
                                          { "controller_min", -0.25 }, { "controller_max", -0.5 } }),
          true, 1, -0.25, -0.5, 0.0, true, true, 7 },
        { "no isGlobal: global; no curve: linear", tree ({ { "controlName", "knob" }, { "controlType", 2 }, { "keycode", 65 } }),
          true, 2, 0.0, 1.0, 0.0, true, false, 7 },
        { "a missing control keeps only the name", tree ({ { "controlName", "gone" }, { "controlType", 1 }, { "data", ccData } }),
          true, 0, 0.0, 1.0, 0.0, true, false, 0 },
        { "type outside 0..4", tree ({ { "controlName", "knob" }, { "controlType", 7 } }), false, 0, 0.0, 1.0, 0.0, true, false, 7 },
        { "negative type", tree ({ { "controlName", "knob" }, { "controlType", -1 } }), false, 0, 0.0, 1.0, 0.0, true, false, 7 },
        { "MIDI without data", tree ({ { "controlName", "knob" }, { "controlType", 1 } }), false, 1, 0.0, 1.0, 0.0, true, false, 7 },
        { "MIDI data as text", tree ({ { "controlName", "knob" }, { "controlType", 1 }, { "data", "B0 07 00" } }), false, 1, 0.0, 1.0, 0.0, true, false, 7 },
        { "a note of two bytes", tree ({ { "controlName", "knob" }, { "controlType", 1 }, { "data", juce::var (shortNote, sizeof (shortNote)) } }),
          false, 1, 0.0, 1.0, 0.0, true, false, 7 },
        { "a data byte with the top bit", tree ({ { "controlName", "knob" }, { "controlType", 1 }, { "data", juce::var (badData, sizeof (badData)) } }),
          false, 1, 0.0, 1.0, 0.0, true, false, 7 },
        { "sysex without its end", tree ({ { "controlName", "knob" }, { "controlType", 1 }, { "data", juce::var (openSysex, sizeof (openSysex)) } }),
          false, 1, 0.0, 1.0, 0.0, true, false, 7 },
        { "a whole MMC message", tree ({ { "controlName", "knob" }, { "controlType", 1 }, { "data", juce::var (mmc, sizeof (mmc)) } }),
          true, 1, 0.0, 1.0, 0.0, true, true, 7 },
        { "NaN range", tree ({ { "controlName", "knob" }, { "controlType", 2 }, { "controller_min", std::nan ("") }, { "controller_max", std::nan ("") } }),
          true, 2, 0.0, 1.0, 0.0, true, false, 7 },
    };

    for (const auto& c : cases)
    {
        NorvaneMapping m;
        juce::String problem;
        EXPECT_EQ (m.ReadFromTree (c.tree, Lookup, &problem), c.read) << c.what;
        // The problem text and the return value must agree: there is a text exactly when the read
        // is refused.
        EXPECT_EQ (problem.isEmpty(), c.read) << c.what << ": " << problem;

        const auto& d = m.GetData();
        EXPECT_EQ (d.controlName, c.tree["controlName"].toString()) << c.what;
        EXPECT_EQ (d.controlType, c.type) << c.what;
        EXPECT_EQ (d.controlId, c.id) << c.what;
        // Exact comparison works because the values are taken over, not computed. It also catches
        // a NaN that slipped through, since NaN equals nothing.
        EXPECT_EQ (d.controller_min, c.min) << c.what;
        EXPECT_EQ (d.controller_max, c.max) << c.what;
        EXPECT_EQ (d.curve, c.curve) << c.what;
        EXPECT_EQ (d.isGlobal, c.global) << c.what;
        EXPECT_EQ (d.midiMessage.has_value(), c.hasMessage) << c.what;
    }
}

// Numbers from files, presets and host states may be any double: only whole numbers within int's
// range are taken, never converted beyond it.
TEST (NorvaneMappingRecord, TreeReaderTakesNumbersOnlyWithinRange)
{
    // Converting NaN or a double outside int's range to int is undefined in C++, so the range has
    // to be checked first.
    const double huge = 1e300, nan = std::nan ("");
    struct Case { const char* what; juce::var type, keycode; bool read; int readType, readKeycode; };
    // A bad key code becomes 0 and the mapping is still read, while a bad type refuses the
    // mapping. Fractions are cut, so 66.9 gives 66. 2147483648 is int's maximum plus one.
    // 4294967298 is 2^32 + 2: cut to 32 bits it would pass as type 2, so refusing it shows that
    // the check comes before the narrowing.
    const Case cases[] = {
        { "a key mapping", 2, 66, true, 2, 66 },
        { "a fractional key code", 2.0, 66.9, true, 2, 66 },
        { "a key code far beyond int", 2, huge, true, 2, 0 },
        { "a key code far below int", 2, -huge, true, 2, 0 },
        { "a NaN key code", 2, nan, true, 2, 0 },
        { "a key code just past int", 2, 2147483648.0, true, 2, 0 },
        { "a type far beyond int", huge, 66, false, 0, 0 },
        { "a NaN type", nan, 66, false, 0, 0 },
        { "a type just past int", 4294967298.0, 66, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("c_0");
        tree.setProperty ("controlName", "knob", nullptr);
        tree.setProperty ("controlType", c.type, nullptr);
        tree.setProperty ("keycode", c.keycode, nullptr);

        NorvaneMapping m;
        EXPECT_EQ (m.ReadFromTree (tree, Lookup), c.read) << c.what;
        EXPECT_EQ (m.GetData().controlType, c.readType) << c.what;
        EXPECT_EQ (m.GetData().keycode, c.readKeycode) << c.what;
    }
}

TEST (NorvaneMappingRecord, TreeFormRoundTripsEveryType)
{
    NorvaneMappingData perform;
    perform.controlType = NorvaneMappingData::perform;
    perform.perfControllerName = "Expression";
    perform.controlName = "knob";

    // The ranges include a reversed one, 0.9 down to 0.1, and one with a negative min: both must
    // come back unchanged, neither sorted nor clamped.
    const NorvaneMappingData records[] = {
        Midi ("knob", 7, juce::MidiMessage::noteOn (4, 61, (juce::uint8) 100), 0.9, 0.1, 0.75, false),
        Midi ("knob", 7, juce::MidiMessage::channelPressureChange (2, 5), -0.5, 1.0, -1.0),
        Midi ("knob", 7, Mmc (5)),
        MappingTest::Key ("knob", 7, juce::KeyPress::F5Key),
        perform,
    };

    for (const auto& record : records)
    {
        juce::ValueTree tree ("c_3");
        NorvaneMapping (nullptr, record).WriteToTree (tree);

        // Through the binary form, as the files keep it.
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        const auto back = juce::ValueTree::readFromData (out.getData(), out.getDataSize());

        NorvaneMapping read;
        ASSERT_TRUE (read.ReadFromTree (back, Lookup));
        auto expected = record;
        // The tree carries the control's name but no id. Lookup supplies 7 on reading, also for
        // the perform record, whose id was not set above.
        expected.controlId = 7;
        EXPECT_TRUE (read.GetData() == expected) << NorvaneMapping (nullptr, record).GetDescription();
    }

    // Property order and types as the stored forms have them.
    juce::ValueTree tree ("c_0");
    NorvaneMapping (nullptr, MappingTest::Key ("knob", 7, 65)).WriteToTree (tree);
    const char* order[] = { "controlName", "controller_min", "controller_max", "controlType", "curve", "isGlobal", "keycode" };
    // ASSERT and not EXPECT, so that the loop below doesn't ask for properties that aren't there.
    ASSERT_EQ (tree.getNumProperties(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), order[i]);

    // The binary form keeps the type of each value, so a min of 0 must still be written as a
    // double and not as an int.
    EXPECT_TRUE (tree["controller_min"].isDouble());
    EXPECT_TRUE (tree["controlType"].isInt());
    EXPECT_TRUE (tree["isGlobal"].isBool());
}
}
