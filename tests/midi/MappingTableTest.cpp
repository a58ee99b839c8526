// The MIDI tab's mapping table: what its cells offer and make of a mapping, its rows and cells
// per source kind, edits with their undo steps, sorting and the value meters.
#include <gtest/gtest.h>

#include <cstdlib>

#include "MappingTestSupport.h"
#include "TestSupport.h"
#include "gui/RecordingPresenter.h"
#include "controls/ControlFixture.h"
#include "controls/KxKnob.h"
#include "controls/MyCurveControl.h"
#include "midi/ControlMappingManager.h"
#include "midi/ControllerMinMaxKnob.h"
#include "midi/MappingTableCells.h"
#include "midi/SideTabs.h"
#include "midi/TableCells.h"

using namespace ControlTest;
using M = juce::MidiMessage;
using Bytes = std::vector<int>;

namespace
{
// Tests the mapping table in two layers. The first tests call the MappingTableCells functions
// directly, with mapping data in and new data or item lists out. The MappingTable tests build the
// real tab, work its cell components, and follow each edit into the ControlMappingManager's list,
// the undo history and the value a control takes from an incoming message. Rows and cells only
// catch up with the list after Refresh, so a test calls it between changing a mapping and looking
// up the cells that should show it.
M Mmc (int device, int command)
{
    // A machine control command is a system exclusive message: the device sits in the third byte
    // and the command in the fifth, between fixed framing bytes.
    const juce::uint8 bytes[] = { 0xF0, 0x7F, (juce::uint8) device, 0x06, (juce::uint8) command, 0xF7 };
    return M (bytes, (int) sizeof (bytes));
}

// Gives an empty list when there is no message, so unset and keyboard mappings can be compared
// with {} in the same tables as MIDI ones.
Bytes BytesOf (const NorvaneMappingData& d)
{
    if (! d.midiMessage)
        return {};

    return Bytes (d.midiMessage->getRawData(), d.midiMessage->getRawData() + d.midiMessage->getRawDataSize());
}

TEST (MappingTableCells, TheTypeBoxGivesAFreshSourceOfTheChosenKind)
{
    // Channel, controller, range, curve and scope are all given unusual values, so a field that is
    // wrongly kept or wrongly reset shows up in the checks below.
    const auto learned = MappingTest::Midi ("cutoff", 7, M::controllerEvent (5, 20, 3), 0.2, 0.7, 0.4, false);
    struct Case { int id; int type; Bytes bytes; int keycode; };
    // Nothing of the old source survives: controller 20 on channel 5 becomes number 48 (0x30) with
    // value 100 (0x64) on channel 1, the same numbers for a note and a controller. Key code 65 is
    // the letter A.
    const Case cases[] = {
        { NorvaneMapping::kindUnset, NorvaneMappingData::unset, {}, 0 },
        { NorvaneMapping::kindNote, NorvaneMappingData::midi, { 0x90, 0x30, 0x64 }, 0 },
        { NorvaneMapping::kindCC, NorvaneMappingData::midi, { 0xB0, 0x30, 0x64 }, 0 },
        { NorvaneMapping::kindMMC, NorvaneMappingData::midi, { 0xF0, 0x7F, 0x00, 0x06, 0x02, 0xF7 }, 0 },
        { NorvaneMapping::kindPressure, NorvaneMappingData::midi, { 0xD0, 0x64 }, 0 },
        { NorvaneMapping::kindKey, NorvaneMappingData::keyboard, {}, 65 },
    };

    for (const auto& c : cases)
    {
        const auto d = MappingTableCells::WithSourceKind (learned, c.id);
        EXPECT_EQ (d.controlType, c.type) << c.id;
        EXPECT_EQ (BytesOf (d), c.bytes) << c.id;
        EXPECT_EQ (d.keycode, c.keycode) << c.id;
        // The kind is worked out from the data alone, so a mapping with no manager is enough to
        // read it back.
        EXPECT_EQ (NorvaneMapping (nullptr, d).GetSourceKind(), c.id) << "the box then shows the choice";

        // The control part and the scope stay.
        EXPECT_EQ (d.controlName, "cutoff");
        EXPECT_EQ (d.controller_max, 0.7);
        EXPECT_EQ (d.curve, 0.4);
        EXPECT_FALSE (d.isGlobal);
    }

    EXPECT_EQ (MappingTableCells::WithSourceKind (learned, 9), learned) << "no such item";
}

TEST (MappingTableCells, TheValueBoxSetsTheDetailOnChannelOne)
{
    struct Case { NorvaneMappingData from; int detail; Bytes bytes; int keycode; };
    // The message is built anew rather than patched: a note on channel 9 with velocity 5 comes out
    // on channel 1 with velocity 100, and device 5 becomes 0. Details are cut to seven bits, so
    // 200 becomes 72. Pressure has no detail, so the one passed in is ignored.
    const Case cases[] = {
        { MappingTest::Midi ("k", 1, M::noteOn (9, 60, (juce::uint8) 5)), 48, { 0x90, 48, 0x64 }, 0 },
        { MappingTest::Midi ("k", 1, M::controllerEvent (3, 7, 9)), 74, { 0xB0, 74, 0x64 }, 0 },
        { MappingTest::Midi ("k", 1, M::controllerEvent (3, 7, 9)), 200, { 0xB0, 200 & 0x7F, 0x64 }, 0 },
        { MappingTest::Midi ("k", 1, Mmc (5, 2)), 9,
          { 0xF0, 0x7F, 0x00, 0x06, 9, 0xF7 }, 0 },
        { MappingTest::Midi ("k", 1, M::channelPressureChange (4, 3)), 0, { 0xD0, 0x64 }, 0 },
        { MappingTest::Key ("k", 1, 65), '7', {}, '7' },
    };

    for (const auto& c : cases)
    {
        const auto kind = NorvaneMapping (nullptr, c.from).GetSourceKind();
        const auto d = MappingTableCells::WithSourceDetail (c.from, kind, c.detail);
        EXPECT_EQ (BytesOf (d), c.bytes) << kind << " " << c.detail;
        EXPECT_EQ (d.keycode, c.keycode) << kind;
    }
}

TEST (MappingTableCells, TheValueBoxListsWhatTheKindOffersWithTheMappingsItemSelected)
{
    const auto notes = MappingTableCells::DetailItems (NorvaneMapping::kindNote);
    ASSERT_EQ (notes.size(), 128u);
    EXPECT_EQ (notes[60].text, "C4") << "middle C in octave 4";
    EXPECT_EQ (notes[61].text, "C#4");
    // Item ids are the detail plus one, note 48 having id 49, because a JUCE combo box keeps id 0
    // for "nothing selected".
    EXPECT_EQ (notes[48].id, 49);

    const auto controllers = MappingTableCells::DetailItems (NorvaneMapping::kindCC);
    ASSERT_EQ (controllers.size(), 128u);
    EXPECT_EQ (controllers[7].text, "7 (Volume (coarse))");
    EXPECT_EQ (controllers[3].text, "3") << "no standard name";

    const auto commands = MappingTableCells::DetailItems (NorvaneMapping::kindMMC);
    // The commands run from 1 to 9 without 8, so there are eight items with ids from 2 to 10. A
    // position in the list is therefore not a command number.
    ASSERT_EQ (commands.size(), 8u) << "command 8 has no name";
    EXPECT_EQ (commands.front().text, "Stop");
    EXPECT_EQ (commands.front().id, 2);
    EXPECT_EQ (commands.back().text, "Pause");
    EXPECT_EQ (commands.back().id, 10);

    const auto keys = MappingTableCells::DetailItems (NorvaneMapping::kindKey);
    // 26 letters and then 10 digits, so the digits start at index 26. The ids are still the
    // character code plus one.
    ASSERT_EQ (keys.size(), 36u);
    EXPECT_EQ (keys.front().text, "A");
    EXPECT_EQ (keys[25].text, "Z");
    EXPECT_EQ (keys[26].text, "0") << "letters before digits";
    EXPECT_EQ (keys.back().id, '9' + 1);

    EXPECT_TRUE (MappingTableCells::DetailItems (NorvaneMapping::kindPressure).empty());
    EXPECT_TRUE (MappingTableCells::DetailItems (NorvaneMapping::kindUnset).empty());

    struct Case { NorvaneMappingData d; int selected; int columns; };
    // The selected id follows the same plus-one rule: controller 74 gives 75 and command 5 gives
    // 6. Pressure has no items, so its id is 0. Notes use 11 popup columns and commands one; the
    // other kinds here use 7.
    const Case cases[] = {
        { MappingTest::Midi ("k", 1, M::noteOn (1, 48, (juce::uint8) 5)), 49, 11 },
        { MappingTest::Midi ("k", 1, M::controllerEvent (1, 74, 1)), 75, 7 },
        { MappingTest::Midi ("k", 1, Mmc (0x7F, 5)), 6, 1 },
        { MappingTest::Key ("k", 1, 'Q'), 'Q' + 1, 7 },
        { MappingTest::Midi ("k", 1, M::channelPressureChange (1, 3)), 0, 7 },
    };

    for (const auto& c : cases)
    {
        const NorvaneMapping mapping (nullptr, c.d);
        EXPECT_EQ (MappingTableCells::DetailSelectedId (mapping), c.selected);
        EXPECT_EQ (MappingTableCells::DetailPopupColumns (mapping.GetSourceKind()), c.columns);
    }
}

//==============================================================================
class MappingTable : public ControlFixture
{
protected:
    MappingTable()
    {
        tab = std::make_unique<ControllerMapTab> (core);
        tab->setSize (400, 500);
    }

    // The tab goes before the list is cleared, so no table is left showing rows while they are
    // removed. Learn mode is switched off first so that it does not outlast the test.
    ~MappingTable() override
    {
        Manager().SetLearnMode (false);
        tab.reset();
        Manager().ClearMappingList();
    }

    // Every knob starts at 0.5 in a range of 0 to 1, which the meter test below counts on. The
    // shown name differs from the plain name, so a test can tell which of the two a row displays.
    KxKnob& MakeKnob (const std::string& name)
    {
        auto& record = Record (name, name + " shown");
        return *Find<KxKnob> (Host().CreateKnob (&record, 0.0, 1.0, 0.5));
    }

    ControlMappingManager& Manager() { return *core.mappingManager; }
    // The lookup is used unchecked, so the control must have been made before its id is asked for.
    int Id (const juce::String& name) { return Panel().FindControlByName (name)->GetControlId(); }
    juce::TableListBox& Table() { return tab->GetTable(); }

    /** Shows the list as the table does after a change. */
    void Refresh()
    {
        // The manager posts its list update asynchronously; this delivers a pending one at once,
        // without running the message loop, and the table then rebuilds its rows from the new
        // list.
        Manager().handleUpdateNowIfNeeded();
        Table().updateContent();
    }

    // Looks through the two holder components to the control inside them. A null result means
    // either that the cell has no component or that it holds another kind, so tests use it both to
    // reach a control and to show that it is absent.
    template <class Kind>
    Kind* Cell (int column, int row)
    {
        auto* cell = Table().getCellComponent (column, row);

        if (auto* holder = dynamic_cast<CellContainer*> (cell))
            return dynamic_cast<Kind*> (holder->GetHeldComponent());

        if (auto* knobs = dynamic_cast<ControlKnobContainer*> (cell))
            return dynamic_cast<Kind*> (&knobs->GetKnob());

        return dynamic_cast<Kind*> (cell);
    }

    // Counts the steps that can still be undone, so the number also drops after an undo. Tests
    // compare it with a count taken earlier, as adding mappings may leave steps of its own.
    int Steps() { return Undo().getUndoDescriptions().size(); }

    /** A drag of a range knob as the slider reports it. */
    void Drag (ControllerMinMaxKnob& knob, double to)
    {
        // The order matters: the start comes before the value moves, so the value from before the
        // drag can serve as the undo state, and the manager is told of the end last.
        knob.startedDragging();
        knob.setValue (to, juce::sendNotificationSync);
        knob.stoppedDragging();
        Manager().sliderDragEnded (&knob);
    }

    // Returns a copy, so a result does not follow later edits; call it again after each change.
    NorvaneMappingData Data (int row) { return Manager().GetMappings()[(size_t) row].GetData(); }

    std::unique_ptr<ControllerMapTab> tab;
};
}

TEST_F (MappingTable, EachKindShowsItsCells)
{
    const char* names[] = { "a", "b", "c", "d", "e" };

    for (const auto* name : names)
        MakeKnob (name);

    // One row per source kind, each mapped to its own knob, in the same order as the expected
    // cells below.
    const NorvaneMappingData rows[] = {
        MappingTest::Midi ("a", Id ("a"), M::noteOn (1, 60, (juce::uint8) 1)), MappingTest::Midi ("b", Id ("b"), M::controllerEvent (1, 7, 1)),
        MappingTest::Midi ("c", Id ("c"), Mmc (0x7F, 2)), MappingTest::Midi ("d", Id ("d"), M::channelPressureChange (1, 1)),
        MappingTest::Key ("e", Id ("e"), 'A'),
    };

    for (const auto& row : rows)
        Manager().AddMapping (row);

    Refresh();
    ASSERT_EQ (Table().getNumRows(), 5);

    // Columns: Type, Value, Preset, Min, Max, Curve.
    struct Case { const char* kind; bool value, range, curve; };
    // Each flag says whether the cell exists at all. Pressure has no number to choose, so no Value
    // box; a machine control command has neither range nor curve; notes and keys have a range but
    // no curve.
    const Case cases[] = {
        { "Note", true, true, false }, { "CC", true, true, true }, { "MMC", true, false, false },
        { "Pressure", false, true, true }, { "Key", true, true, false },
    };

    for (int row = 0; row < 5; ++row)
    {
        const auto& c = cases[row];
        // The table may rebuild cells on Refresh, so each one is looked up again by column and row
        // instead of being kept from an earlier pass.
        auto* type = Cell<MyComboBox> (ControlMappingManager::typeColumn, row);
        ASSERT_NE (type, nullptr) << c.kind;
        EXPECT_EQ (type->getText(), c.kind);
        EXPECT_EQ (Cell<MyComboBox> (ControlMappingManager::valueColumn, row) != nullptr, c.value) << c.kind;
        EXPECT_NE (Cell<juce::ToggleButton> (ControlMappingManager::presetColumn, row), nullptr) << c.kind;
        EXPECT_EQ (Cell<ControllerMinMaxKnob> (ControlMappingManager::minColumn, row) != nullptr, c.range) << c.kind;
        EXPECT_EQ (Cell<ControllerMinMaxKnob> (ControlMappingManager::maxColumn, row) != nullptr, c.range) << c.kind;
        EXPECT_EQ (Cell<MyCurveControl> (ControlMappingManager::curveColumn, row) != nullptr, c.curve) << c.kind;
    }

    // A row whose kind changes loses the cells it no longer has, and gets those it now has.
    auto* type = Cell<MyComboBox> (ControlMappingManager::typeColumn, 1);
    // The synchronous notification makes the manager change the mapping before this call returns.
    // The new source starts at command 2, which is why the Value box reads "Play" afterwards.
    type->setSelectedId (NorvaneMapping::kindMMC, juce::sendNotificationSync);
    Refresh();
    EXPECT_EQ (Cell<ControllerMinMaxKnob> (ControlMappingManager::minColumn, 1), nullptr);
    EXPECT_EQ (Cell<MyCurveControl> (ControlMappingManager::curveColumn, 1), nullptr);
    ASSERT_NE (Cell<MyComboBox> (ControlMappingManager::valueColumn, 1), nullptr);
    EXPECT_EQ (Cell<MyComboBox> (ControlMappingManager::valueColumn, 1)->getText(), "Play");
}

TEST_F (MappingTable, ARowWithoutItsControlShowsNoNameNoMeterAndNoType)
{
    MakeKnob ("a");
    Manager().AddMapping (MappingTest::Cc ("a", Id ("a"), 7));
    // Id 0 matches no control on the panel, which gives a mapping whose control is missing.
    Manager().AddMapping (MappingTest::Cc ("gone", 0, 8));
    auto unset = MappingTest::Cc ("a", Id ("a"), 9);
    // Both the type and the message have to be cleared; the helper only builds mappings with a
    // source.
    unset.controlType = NorvaneMappingData::unset;
    unset.midiMessage.reset();
    Manager().AddMapping (unset);
    Refresh();
    Manager().UpdateMeters();

    EXPECT_EQ (Table().getNumRows(), 3);
    EXPECT_EQ (Manager().GetMappings()[0].GetControlDisplayName(), "a shown");
    EXPECT_EQ (Manager().GetMappings()[1].GetControlDisplayName(), "");
    // The knob stands at 0.5, and 0.5 * 35 = 17.5 is cut to 17.
    EXPECT_EQ (Manager().GetRowLevel (0), 17);
    EXPECT_EQ (Manager().GetRowLevel (1), 0) << "no control: no level";
    EXPECT_EQ (Cell<MyComboBox> (ControlMappingManager::typeColumn, 2)->getSelectedId(), 0) << "unset shows nothing";
    EXPECT_EQ (Cell<MyComboBox> (ControlMappingManager::typeColumn, 2)->getText(), "");
}

TEST_F (MappingTable, TypeAndValueChoicesChangeTheSourceWithOneNamedUndoStepEach)
{
    MakeKnob ("a");
    Manager().AddMapping (MappingTest::Cc ("a", Id ("a"), 7));
    Refresh();

    const int before = Steps();
    Cell<MyComboBox> (ControlMappingManager::typeColumn, 0)->setSelectedId (NorvaneMapping::kindNote, juce::sendNotificationSync);
    // The number 7 is not carried over from the controller: a change of kind starts at the default
    // note 48.
    EXPECT_EQ (BytesOf (Data (0)), (Bytes { 0x90, 48, 0x64 }));
    EXPECT_EQ (Steps(), before + 1);
    EXPECT_EQ (Undo().getUndoDescription(), "Mapped MIDI Control Type Changed");

    Refresh();
    auto* value = Cell<MyComboBox> (ControlMappingManager::valueColumn, 0);
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getNumItems(), 128);
    EXPECT_EQ (value->getSelectedId(), 49);
    EXPECT_EQ (value->GetMinPopupColumns(), 11);

    // Id 61 stands for note 60, by the plus-one rule.
    value->setSelectedId (61, juce::sendNotificationSync);
    EXPECT_EQ (BytesOf (Data (0)), (Bytes { 0x90, 60, 0x64 }));
    EXPECT_EQ (Steps(), before + 2);
    EXPECT_EQ (Undo().getUndoDescription(), "Mapped MIDI Control Changed");
    // True means the message is used up, which holds for a mapped note; a mapped controller
    // returns false and still goes on to the engine.
    EXPECT_EQ (Manager().HandleMidiMessage (M::noteOn (1, 60, (juce::uint8) 90)), true) << "the audio side follows";

    // The first undo takes back the note number, the second the change of kind. The old message
    // returns whole: its value byte is 0 again, not the 100 that the boxes write.
    Undo().undo();
    Undo().undo();
    EXPECT_EQ (BytesOf (Data (0)), (Bytes { 0xB0, 7, 0 })) << "back to the learned controller";

    // Key: the key A, and letters before digits in the Value box.
    Refresh();
    Cell<MyComboBox> (ControlMappingManager::typeColumn, 0)->setSelectedId (NorvaneMapping::kindKey, juce::sendNotificationSync);
    EXPECT_EQ (Data (0).controlType, NorvaneMappingData::keyboard);
    EXPECT_EQ (Data (0).keycode, 65);
    Refresh();
    value = Cell<MyComboBox> (ControlMappingManager::valueColumn, 0);
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getItemText (0), "A");
    EXPECT_EQ (value->getItemText (26), "0");
    EXPECT_EQ (value->getText(), "A");

    // The same kind again changes nothing.
    const int steps = Steps();
    // Called directly because a JUCE combo box sends no notification when its current id is
    // selected again.
    Manager().comboBoxChanged (Cell<MyComboBox> (ControlMappingManager::typeColumn, 0));
    EXPECT_EQ (Steps(), steps);
}

TEST_F (MappingTable, AKnobDragIsOneUndoStepAndReachesThePlugInsMappingFile)
{
    auto& knob = MakeKnob ("a");
    Manager().AddMapping (MappingTest::Cc ("a", knob.GetControlId(), 7));
    Refresh();

    auto* max = Cell<ControllerMinMaxKnob> (ControlMappingManager::maxColumn, 0);
    auto* min = Cell<ControllerMinMaxKnob> (ControlMappingManager::minColumn, 0);
    ASSERT_NE (max, nullptr);
    ASSERT_NE (min, nullptr);
    EXPECT_EQ (max->getValue(), 1.0);
    EXPECT_EQ (max->GetName(), "max");

    const auto file = ControlMappingManager::GetGlobalMappingsFile (false);
    // Deleted first, so that finding the file afterwards proves the drag wrote it.
    file.deleteFile();
    const int before = Steps();

    Drag (*max, 0.6);
    EXPECT_EQ (Data (0).controller_max, 0.6);
    EXPECT_EQ (Steps(), before + 1);
    EXPECT_EQ (Undo().getUndoDescription(), "Mapped MIDI Control Changed");
    EXPECT_TRUE (file.existsAsFile()) << "range edits are kept for the next plug-in";
    // Controller value 127 is the full end of the range, so the knob lands exactly on the new
    // maximum of 0.6. The false result only says that the controller is passed on.
    EXPECT_EQ (Manager().HandleMidiMessage (M::controllerEvent (1, 7, 127)), false);
    EXPECT_NEAR (knob.GetNormalizedValue(), 0.6, 1e-9) << "the audio side follows";

    Drag (*max, 0.6);
    EXPECT_EQ (Steps(), before + 1) << "a drag that does not move leaves no step";

    Undo().undo();
    EXPECT_EQ (Data (0).controller_max, 1.0);
    Refresh();
    // The same cell pointer is read after Refresh: a row that keeps its kind keeps its knob and
    // only gets the new value.
    EXPECT_EQ (max->getValue(), 1.0) << "the cell shows the undone value";

    // While learning the knobs change nothing.
    const int steps = Steps();
    // Learn mode is set after the step count is taken, and the drag runs in full, so both the data
    // and the undo history must stay as they were.
    Manager().SetLearnMode (true);
    Drag (*min, 0.3);
    EXPECT_EQ (Data (0).controller_min, 0.0);
    EXPECT_EQ (Steps(), steps);
}

TEST_F (MappingTable, PresetToggleAndCurveEditsAreUndoable)
{
    MakeKnob ("a");
    Manager().AddMapping (MappingTest::Cc ("a", Id ("a"), 7));
    Refresh();

    const int before = Steps();
    auto* toggle = Cell<juce::ToggleButton> (ControlMappingManager::presetColumn, 0);
    ASSERT_NE (toggle, nullptr);
    // The toggle shows the opposite of isGlobal: on means that the mapping belongs to the preset.
    EXPECT_FALSE (toggle->getToggleState()) << "a global mapping";
    toggle->setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (Data (0).isGlobal);
    EXPECT_EQ (Steps(), before + 1);

    // A curve drag: the announcements during the drag change the mapping, the one after the
    // release records one step from where the drag began.
    auto* curve = Cell<MyCurveControl> (ControlMappingManager::curveColumn, 0);
    ASSERT_NE (curve, nullptr);
    // A fixed size keeps the drag coordinates meaningful: (20, 14) is about the middle of 41 by
    // 29, and the drag goes straight up from there to y = 2.
    curve->setBounds (0, 0, 41, 29);
    const juce::Point<float> from (20.0f, 14.0f), to (20.0f, 2.0f);
    curve->mouseDown (MouseAt (*curve, from, juce::ModifierKeys::leftButtonModifier, from));
    curve->mouseDrag (MouseAt (*curve, { 20.0f, 8.0f }, juce::ModifierKeys::leftButtonModifier, from));
    // The curve control announces changes asynchronously. Dispatching after each movement makes
    // the manager see the intermediate value as well as the last one, as it would in a running
    // message loop.
    curve->dispatchPendingMessages();
    curve->mouseDrag (MouseAt (*curve, to, juce::ModifierKeys::leftButtonModifier, from));
    curve->dispatchPendingMessages();
    EXPECT_EQ (Steps(), before + 1) << "nothing recorded during the drag";
    curve->mouseUp (MouseAt (*curve, to, juce::ModifierKeys(), from));
    curve->dispatchPendingMessages();

    // The amount passes through a float on its way into the mapping. The same cast here allows an
    // exact comparison, which the plain double could fail by a rounding error.
    const double expected = (double) (float) MyCurveControl::CurveAmountFromValue (curve->GetValue());
    EXPECT_NE (expected, 0.0);
    EXPECT_EQ (Data (0).curve, expected);
    EXPECT_EQ (Steps(), before + 2);

    // One undo goes back past the value at y = 8 to the one from before the mouse went down, so
    // the intermediate announcements left no steps.
    Undo().undo();
    EXPECT_EQ (Data (0).curve, 0.0) << "back to where the drag began";

    // A typed amount is a step of its own that undoes to the value before it.
    curve->OnValueTextEntered (30.0, "30 log");
    curve->dispatchPendingMessages();
    EXPECT_NEAR (Data (0).curve, 0.3, 1e-6);
    Undo().undo();
    EXPECT_EQ (Data (0).curve, 0.0);
}

TEST_F (MappingTable, SortingIsStableAndFollowsEachColumnsDirection)
{
    for (const auto* name : { "b", "a", "c" })
        MakeKnob (name);

    // The values are chosen for ties: b and c share minimum and curve, a and b share the maximum.
    // Only a stable sort gives the expected orders.
    Manager().AddMapping (MappingTest::Midi ("b", Id ("b"), M::controllerEvent (1, 1, 0), 0.5, 1.0, 0.2));
    Manager().AddMapping (MappingTest::Midi ("a", Id ("a"), M::controllerEvent (1, 2, 0), 0.1, 1.0, -0.4, false));
    Manager().AddMapping (MappingTest::Midi ("c", Id ("c"), M::controllerEvent (1, 3, 0), 0.5, 0.3, 0.2));

    auto order = [this]
    {
        juce::String names;

        for (const auto& m : Manager().GetMappings())
            names << m.GetData().controlName;

        return names;
    };

    struct Case { int column; bool forwards; const char* order; };
    // Each case sorts the order left by the one before, so the rows of this table cannot be moved
    // freely. For example, b and c tie on the minimum and come out as "bca" because they already
    // stood in that order. Column 99 does not exist and leaves the list alone.
    const Case cases[] = {
        { ControlMappingManager::nameColumn, true, "cba" },    // Z-A first
        { ControlMappingManager::nameColumn, false, "abc" },
        { ControlMappingManager::presetColumn, true, "abc" },  // the preset mapping first, the others keep their order
        { ControlMappingManager::presetColumn, false, "bca" },
        { ControlMappingManager::minColumn, true, "bca" },     // larger first; b and c are equal and stay
        { ControlMappingManager::minColumn, false, "abc" },
        { ControlMappingManager::maxColumn, true, "abc" },
        { ControlMappingManager::curveColumn, true, "abc" },   // smaller first
        { ControlMappingManager::curveColumn, false, "bca" },
        { ControlMappingManager::curveColumn, false, "bca" },  // again: unchanged
        { 99, true, "bca" },
    };

    for (const auto& c : cases)
    {
        Manager().sortOrderChanged (c.column, c.forwards);
        EXPECT_EQ (order(), c.order) << c.column << " " << c.forwards;
    }

    // The audio side follows the new order: mapping "a" (controller 2) still drives "a".
    EXPECT_FALSE (Manager().HandleMidiMessage (M::controllerEvent (1, 2, 127)));
    EXPECT_NEAR (Find<KxKnob> (Id ("a"))->GetNormalizedValue(), 1.0, 1e-9);
}

TEST_F (MappingTable, MetersFollowTheControlsNormalisedValues)
{
    auto& knob = MakeKnob ("a");
    Manager().AddMapping (MappingTest::Cc ("a", knob.GetControlId(), 7));
    Refresh();

    struct Case { double value; int level; };
    // The level is the value times 35 with the fraction cut off: 0.999 gives 34.965 and so 34, and
    // of these values only 1.0 lights all 35 steps.
    for (const auto& c : { Case { 0.5, 17 }, Case { 1.0, 35 }, Case { 0.0, 0 }, Case { 0.999, 34 } })
    {
        knob.SetNormalizedValue (c.value, true, false, false);
        Manager().UpdateMeters();
        EXPECT_EQ (Manager().GetRowLevel (0), c.level) << c.value;
    }

    // A row past the end gives -1, unlike the 0 of a row whose control is missing.
    EXPECT_EQ (Manager().GetRowLevel (1), -1);
}

// A click on a row's name flashes the mapped control on the panel; a right-click opens that
// control's own menu of learn items.
TEST_F (MappingTable, AClickOnARowFlashesItsControlAndARightClickOpensItsMenu)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    // The recording presenter collects the menus in a list, so the right-click can be checked
    // without a popup waiting for input.
    auto* presenter = UseRecordingPresenter (*core.guiManager);
    auto& knob = MakeKnob ("a");
    // A value control the host answers for, with a place in host automation: it has a menu.
    knob.bStandardValueControl = true;
    knob.SetAutomationIndex (0);
    Manager().AddMapping (MappingTest::Midi ("a", Id ("a"), M::controllerEvent (1, 7, 1)));
    Refresh();

    juce::Component window;
    // The tab is placed in a real desktop window, because the clicks below are sent to the window
    // and have to find their way to the row under them.
    window.setSize (450, 520);
    window.addAndMakeVisible (*tab);
    tab->setBounds (0, 0, 440, 500);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return window.isShowing(); }));

    // The cell position is relative to the table, while the click is given in window coordinates,
    // hence the conversion. Column 1, row 0 is the name of the only mapping.
    const auto name = window.getLocalPoint (&Table(), Table().getCellPosition (1, 0, true).getCentre()).toFloat();
    TestSupport::ClickInWindow (window, name, juce::ModifierKeys::leftButtonModifier);
    // Checked before any messages are pumped: the click itself makes the knob transparent, and the
    // fade back needs the message loop to run.
    EXPECT_EQ (knob.getAlpha(), 0.0f) << "made transparent";
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return knob.getAlpha() == 1.0f; })) << "and faded in again";
    EXPECT_TRUE (presenter->menus.empty());

    TestSupport::ClickInWindow (window, name, juce::ModifierKeys::rightButtonModifier);
    // Fatal on a wrong count, since the loop below reads the first menu.
    ASSERT_EQ (presenter->menus.size(), 1u);
    bool unlearn = false;

    for (juce::PopupMenu::MenuItemIterator item (presenter->menus[0]); item.next();)
        unlearn = unlearn || item.getItem().text.contains ("Unlearn");

    EXPECT_TRUE (unlearn) << "the control's learn items";
    // The right-click opens the menu without starting another flash.
    EXPECT_EQ (knob.getAlpha(), 1.0f);

    window.removeFromDesktop();
    // The window is a local that does not own the tab; the tab is detached here and later
    // destroyed by the fixture.
    window.removeChildComponent (tab.get());
}
