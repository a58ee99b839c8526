// The on/off toggle: clicks, radio groups, undo, host-side values and presets.
#include <gtest/gtest.h>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "controls/KxToggle.h"

namespace KxToggleTests
{
using namespace ControlTest;

namespace
{
// Passed as the button state of each simulated click below, both for the press and for the
// release.
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

// Builds toggles through the host, as an engine would, and pairs each with a recording control
// whose journal shows which values reached the engine side. The tests compare the toggle's own
// state with that journal, because the two can change at different moments.
class Toggles : public ControlFixture
{
protected:
    // Group 0 means no radio group; the tests use 5 for members that exclude each other. The size
    // of 40 by 20 matters, since Press and Release aim at point (10, 10), which has to lie inside
    // the toggle.
    KxToggle& MakeToggle (const std::string& name, bool on = false, int group = 0)
    {
        // The shown name differs from the name on purpose: undo texts are expected to use "mute
        // shown", while presets store under plain "a".
        auto& record = Record (name, name + " shown");
        const int id = Host().CreateToggle (&record, on, group);
        Host().SetControlSize (id, 40, 20);
        return *Find<KxToggle> (id);
    }

    // The static_cast is unchecked, so this needs a toggle whose moduleControl came from Record,
    // as MakeToggle arranges.
    static RecordingEngine::RecordingControl& RecordOf (KxToggle& t) { return *static_cast<RecordingEngine::RecordingControl*> (t.moduleControl); }

    // Press and Release are separate so that a test can look at the state between them. Both use
    // the same point for the position and for the place of the press, so no movement is involved.
    static void Press (KxToggle& t) { t.mouseDown (MouseAt (t, { 10, 10 }, left, { 10, 10 })); }
    static void Release (KxToggle& t) { t.mouseUp (MouseAt (t, { 10, 10 }, left, { 10, 10 })); }

    void ClearJournals()
    {
        for (auto& r : records)
            r.journal.Clear();
    }

    // Collects the states in the order given, so one comparison covers a whole group and a failure
    // prints all of its members.
    static std::vector<bool> States (std::initializer_list<KxToggle*> toggles)
    {
        std::vector<bool> states;

        for (auto* t : toggles)
            states.push_back (t->IsOn());

        return states;
    }
};

// a is created on, then b is created on in the same group 5, so a has to go off. loose is on as
// well but has group 0, so it neither loses its state nor takes part.
TEST_F (Toggles, CreationSetsTheStateTheDefaultAndTurnsEarlierGroupMembersOffSilently)
{
    auto& a = MakeToggle ("a", true, 5);
    auto& b = MakeToggle ("b", true, 5);
    auto& loose = MakeToggle ("loose", true, 0);

    EXPECT_EQ (b.GetValue(), 1.0);
    // The state given at creation also becomes the default value: b was made on, hence 1.0.
    EXPECT_EQ (b.defaultValue, 1.0);
    EXPECT_TRUE (b.bHasDefaultValue);
    EXPECT_EQ (States ({ &a, &b, &loose }), (std::vector<bool> { false, true, true }));
    EXPECT_TRUE (b.IsInRadioGroup());
    EXPECT_FALSE (loose.IsInRadioGroup());
    EXPECT_EQ (loose.GetTypeName(), "toggle");
    EXPECT_TRUE (loose.bMappable);
    // a went off because of b, yet its journal is empty and the undo manager holds nothing.
    // Building a panel must not look like user input.
    EXPECT_TRUE (RecordOf (a).ValueCalls().empty());
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 0);
}

// Separates the two halves of a click: the press changes the look, and the release sends the value
// and records the undo step.
TEST_F (Toggles, AToggleWithoutAGroupLooksOnAtThePressAndTellsTheEngineAtTheRelease)
{
    auto& t = MakeToggle ("mute");
    Press (t);

    EXPECT_TRUE (t.IsOn());
    EXPECT_TRUE (RecordOf (t).ValueCalls().empty());
    Release (t);

    EXPECT_EQ (RecordOf (t).ReportedValues(), (std::vector<double> { 1 }));
    EXPECT_EQ (t.GetValue(), 1.0);
    EXPECT_EQ (Undo().getUndoDescription(), "Push mute shown");
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 1);

    // The engine side is set to 1 by hand, so the undo back to 0 starts from an engine that agrees
    // with the toggle.
    RecordOf (t).value = 1.0;   // what the engine holds now
    ASSERT_TRUE (Undo().undo());
    EXPECT_FALSE (t.IsOn());
    // The journal accumulates, so the 1 from the click is still listed before the 0 sent by the
    // undo.
    EXPECT_EQ (RecordOf (t).ReportedValues(), (std::vector<double> { 1, 0 }));
}

// In a group the value goes out at the press, unlike in a toggle without a group. The checks
// before Release rely on this.
TEST_F (Toggles, PressingAnotherGroupMemberIsOneUndoStepThatBringsThePreviousMemberBack)
{
    auto& a = MakeToggle ("a", true, 5);
    auto& b = MakeToggle ("b", false, 5);
    auto& c = MakeToggle ("c", false, 5);
    Press (c);

    EXPECT_EQ (States ({ &a, &b, &c }), (std::vector<bool> { false, false, true }));
    EXPECT_EQ (RecordOf (c).ReportedValues(), (std::vector<double> { 1 }));
    EXPECT_EQ (RecordOf (a).ReportedValues(), (std::vector<double> { 0 }));
    // b was off before and stays off, so the engine hears nothing about it. Only members whose
    // state changes are reported.
    EXPECT_TRUE (RecordOf (b).ValueCalls().empty());
    // Two toggles changed, c going on and a going off, and both actions sit in one transaction.
    // That is why a single undo call below restores the whole group.
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 2);
    EXPECT_EQ (Undo().getUndoDescription(), "Push c shown");
    Release (c);
    // The release adds no second report, because the press already sent the 1.
    EXPECT_EQ (RecordOf (c).ReportedValues(), (std::vector<double> { 1 }));
    RecordOf (c).value = 1.0;   // what the engine holds now

    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (States ({ &a, &b, &c }), (std::vector<bool> { true, false, false }));
    EXPECT_EQ (a.GetValue(), 1.0);
    EXPECT_EQ (c.GetValue(), 0.0);
    EXPECT_EQ (RecordOf (c).ReportedValues(), (std::vector<double> { 1, 0 }));

    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (States ({ &a, &b, &c }), (std::vector<bool> { false, false, true }));
}

// A click cannot switch off the group's active member, which would leave the group empty. The
// press still reports 1 and records one action, and since the value before it was 1 as well,
// undoing it changes nothing visible.
TEST_F (Toggles, PressingTheMemberThatIsOnKeepsItOnAndItsUndoLeavesItOn)
{
    auto& a = MakeToggle ("a", false, 5);
    auto& c = MakeToggle ("c", true, 5);
    Press (c);
    Release (c);

    EXPECT_EQ (States ({ &a, &c }), (std::vector<bool> { false, true }));
    EXPECT_EQ (RecordOf (c).ReportedValues(), (std::vector<double> { 1 }));
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 1);
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (States ({ &a, &c }), (std::vector<bool> { false, true }));
    EXPECT_EQ (c.GetValue(), 1.0);
}

// Switching off undo in the preferences removes the recording only: a still reports 0 and c still
// reports 1.
TEST_F (Toggles, WithUndoForControlsOffAPressTellsTheEngineRecordsNothingAndMarksThePreset)
{
    prefs->AddUndoForControls = false;
    auto& a = MakeToggle ("a", true, 5);
    auto& c = MakeToggle ("c", false, 5);
    // Clears the dirty mark first, so that the mark checked at the end can only come from the
    // click.
    core.guiManager->SetDirty (false, false);
    Press (c);
    Release (c);

    EXPECT_EQ (RecordOf (a).ReportedValues(), (std::vector<double> { 0 }));
    EXPECT_EQ (RecordOf (c).ReportedValues(), (std::vector<double> { 1 }));
    EXPECT_FALSE (Undo().canUndo());
    EXPECT_TRUE (core.guiManager->IsDirty());
}

// Values set from the host follow the group's rule as well: a member that is on cannot be switched
// off directly, only by another member going on.
TEST_F (Toggles, HostSideValuesCannotEmptyAGroupAndTurnTheOthersOff)
{
    auto& a = MakeToggle ("a", true, 5);
    auto& b = MakeToggle ("b", false, 5);
    auto& c = MakeToggle ("c", false, 5);

    struct Case { KxToggle* target; double value; std::vector<bool> states; double aValue; };
    // The rows run in order on the same three toggles, so each starts from the state the row
    // before it left. Values 0.0 and 0.3 leave a on, 1.0 on b turns a off, and a value that is not
    // a number counts as on for c, which turns b off.
    const Case cases[] = {
        { &a, 0.0, { true, false, false }, 1.0 },   // refused: the group keeps its member on
        { &a, 0.3, { true, false, false }, 1.0 },
        { &b, 1.0, { false, true, false }, 0.0 },
        { &c, std::nan (""), { false, false, true }, 0.0 },
    };

    for (const auto& c2 : cases)
    {
        Host().SetControlValue (c2.target->GetControlId(), c2.value, false);
        EXPECT_EQ (States ({ &a, &b, &c }), c2.states) << c2.target->GetName() << " " << c2.value;
        EXPECT_EQ (a.GetValue(), c2.aValue) << c2.target->GetName() << " " << c2.value;
    }

    // b was set to 1 by the host and later pushed out by c, yet its journal holds only the 0. The
    // host's own value is not echoed back; only the side effect on another member is reported.
    EXPECT_EQ (RecordOf (a).ReportedValues(), (std::vector<double> { 0 }));
    EXPECT_EQ (RecordOf (b).ReportedValues(), (std::vector<double> { 0 }));
}

// The same 0.2 is given to both: the group member ignores it, while the loose toggle goes off and
// stores 0.0 rather than 0.2.
TEST_F (Toggles, NormalisedValuesBelowHalfAreIgnoredByGroupMembersOnly)
{
    auto& member = MakeToggle ("member", true, 5);
    auto& loose = MakeToggle ("loose", true, 0);

    member.SetNormalizedValue (0.2, true, false, false);
    loose.SetNormalizedValue (0.2, true, false, false);

    EXPECT_TRUE (member.IsOn());
    EXPECT_FALSE (loose.IsOn());
    EXPECT_EQ (loose.GetValue(), 0.0);
}

TEST_F (Toggles, PresetsStoreTheStateUnderTheNameAndRestoreItWithoutClicks)
{
    auto& a = MakeToggle ("a", true, 5);
    auto& b = MakeToggle ("b", false, 5);
    auto& c = MakeToggle ("c", false, 5);

    juce::ValueTree saved ("pd");
    a.SaveState (saved);
    EXPECT_TRUE ((bool) saved.getProperty ("a"));

    // Describes the group with b on instead of a, so loading has to move the active member.
    juce::ValueTree preset ("pd");
    preset.setProperty ("a", false, nullptr);
    preset.setProperty ("b", true, nullptr);
    preset.setProperty ("c", false, nullptr);

    for (auto* t : { &a, &b, &c })
        t->LoadState (preset);

    EXPECT_EQ (States ({ &a, &b, &c }), (std::vector<bool> { false, true, false }));
    // a is stored as off and b's loading also turns its group on elsewhere, yet a reports 0 just
    // once. c was off and stays off, so it reports nothing.
    EXPECT_EQ (RecordOf (a).ReportedValues(), (std::vector<double> { 0 }));
    EXPECT_EQ (RecordOf (b).ReportedValues(), (std::vector<double> { 1 }));
    EXPECT_TRUE (RecordOf (c).ValueCalls().empty());
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 0);

    // A preset without an entry for c leaves c off.
    c.LoadState (juce::ValueTree ("pd"));
    EXPECT_FALSE (c.IsOn());
}

TEST_F (Toggles, DragPressAndOnColoursFollowTheGroupAndTheLowBits)
{
    auto& member = MakeToggle ("member", false, 5);
    auto& loose = MakeToggle ("loose", false, 0);
    Host().SetButtonDragPress (member.GetControlId(), true);
    Host().SetButtonDragPress (loose.GetControlId(), true);

    // The drag press setting does not take effect on a member of a radio group, only on a toggle
    // without one.
    EXPECT_FALSE (member.IsDragPress());
    EXPECT_TRUE (loose.IsDragPress());

    // Only the low eight bits of each part count: 0x1FF gives FF, 0x102 gives 02, 0x3 gives 03 and
    // 0x180 gives 80. The parts arrive as red, green, blue, alpha and are read back with alpha
    // first, as 0x80FF0203.
    Host().SetToggleOnStateTextColour (loose.GetControlId(), 0x1FF, 0x102, 0x3, 0x180, 1);
    Host().SetToggleOnStateTextColour (loose.GetControlId(), 0xFF, 0xFF, 0xFF, 0xFF, 5);
    EXPECT_EQ (loose.GetOnStateTextColour (1), 0x80FF0203u);
    // The call with index 5 had no effect on the neighbouring slot 4, which still reads 0.
    EXPECT_EQ (loose.GetOnStateTextColour (4), 0u);

    // On: the on colour of the state, else on colour 0, else the button's colour 0.
    Host().SetButtonTextColour (loose.GetControlId(), 0xFF112233);
    loose.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (loose.TextColourForState (1).getARGB(), 0x80FF0203u);
    // State 2 has no on colour of its own, so on colour 0 answers, which at this point is opaque
    // black.
    EXPECT_EQ (loose.TextColourForState (2).getARGB(), 0xFF000000u);
    // An on colour 0 of all zeros counts as not set, which opens the way to the button's own
    // colour in the next check.
    Host().SetToggleOnStateTextColour (loose.GetControlId(), 0, 0, 0, 0, 0);
    EXPECT_EQ (loose.TextColourForState (2).getARGB(), 0xFF112233u);
}

// Here undo is switched off for one control by its id, not by the preference. The click itself
// works as usual.
TEST_F (Toggles, ControlUndoSwitchedOffByTheEngineRecordsNothing)
{
    auto& t = MakeToggle ("mute");
    Host().DisableControlUndo (t.GetControlId());
    Press (t);
    Release (t);

    EXPECT_TRUE (t.IsOn());
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 0);
}
}
}
