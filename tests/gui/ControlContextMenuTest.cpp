// A control's right-click menu: which entries it holds for each kind of control and state, what
// each choice does, and that it is shown without waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "GuiTestControls.h"
#include "KxModuleOpcode.h"
#include "MenuLines.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/ControlContextMenu.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/KxToolTip.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEAssignmentManager.h"
#include "midi/MappingTestSupport.h"

using namespace GuiTest;
using ControlContextMenu::Entry;

namespace
{
/** Gives its context items and value text, and notes the item chosen. */
class MenuEngine : public KxModule
{
public:
    // Both requests are answered with 0, as is every other opcode. The item list goes back through
    // the struct behind p, and a chosen item leaves a line in chosen that the action tests read.
    int Dispatch (KxModuleControl*, int opcode, double, int, int b, int, const void* p) override
    {
        if (opcode == (int) KxModuleOpcode::GetContextMenuItems && setsItems)
        {
            // The struct arrives as const void*, so the const is cast away to write the reply into
            // it. The reply points into the items vector without copying, so the vector must stay
            // unchanged while the caller reads the list.
            auto* out = static_cast<KxContextMenuItems*> (const_cast<void*> (p));
            out->items = items.data();
            out->count = (int) items.size();
        }
        else if (opcode == (int) KxModuleOpcode::ContextMenuItemChosen)
        {
            // b is the chosen item's index: choosing firstEngineItem + 1 leaves the line "51 b=1".
            // The rest of the text is fixed, and the tests compare it whole.
            chosen.add ("51 b=" + juce::String (b));
        }

        return 0;
    }

    // The pointer belongs to valueText and holds until that string is changed or the engine is
    // destroyed.
    const char* GetValueText (KxModuleControl*) override { return valueText.c_str(); }

    // When false, the caller's struct is left untouched. That is a different answer from an empty
    // items vector, which still writes a count of 0, and the separator test depends on the
    // difference.
    bool setsItems = true;
    std::vector<const char*> items { "Copy", "Paste" };
    std::string valueText = "440 Hz";
    juce::StringArray chosen;
};

/** A test control that is continuous, stepped or button-like. */
class MenuControl : public TestControl
{
public:
    // A button answers false to both IsContinuous and IsStepped, so its two steps are what sets it
    // apart: GetNumSteps gives 4 for stepped, 2 for button and 0 for continuous.
    enum class Kind { continuous, stepped, button };

    MenuControl (KxCore* core, Kind k) : TestControl (core), kind (k) {}

    bool IsContinuous() const override { return kind == Kind::continuous; }
    bool IsStepped() const override { return kind == Kind::stepped; }
    int GetNumSteps() const override { return kind == Kind::stepped ? 4 : (kind == Kind::button ? 2 : 0); }

    const Kind kind;
};

/** One line per entry: "id text|beside", with " off" when disabled and " on" when ticked;
    separators are "---", submenu entries are indented below their submenu. */
void Describe (const std::vector<Entry>& entries, const std::string& indent, std::vector<std::string>& out)
{
    // Walks the tree depth first, so a submenu's entries follow directly below its own line, two
    // spaces further in.
    for (const auto& e : entries)
    {
        if (e.kind == Entry::Kind::separator)
        {
            // A separator has no id, text or state worth comparing, so the rest of the line is
            // skipped.
            out.push_back (indent + "---");
            continue;
        }

        // A submenu shows ">" in place of its id, so the expected lines do not depend on what id
        // it was given.
        auto line = indent + (e.kind == Entry::Kind::submenu ? ">" : std::to_string (e.id)) + " " + e.text.toStdString();

        if (e.besideText.isNotEmpty())
            line += "|" + e.besideText.toStdString();

        // The usual state prints nothing: a line without a suffix stands for an entry that is
        // enabled and not ticked. "6 Unlearn off" is a disabled one.
        line += std::string (e.enabled ? "" : " off") + (e.ticked ? " on" : "");
        out.push_back (line);
        // For an entry with an empty submenu the call adds no lines, so the kind need not be
        // checked here.
        Describe (e.submenu, indent + "  ", out);
    }
}

// Starts the recursion without indentation and returns the lines, so that a whole menu can be
// compared with one EXPECT_EQ.
std::vector<std::string> Describe (const std::vector<Entry>& entries)
{
    std::vector<std::string> out;
    Describe (entries, "", out);
    return out;
}

// Gives each test its own core with an engine bound and a presenter that holds menus and dialogs
// instead of showing them. The preferences are shared by the whole process, so their MPE flags are
// saved and put back.
class ContextMenuFixture : public ::testing::Test
{
protected:
    ContextMenuFixture()
    {
        BindInProcess (core, &engine);
        // The GUI manager takes ownership of the presenter; the raw pointer is kept so that tests
        // can read the held menus and choose from them. It must not be used once the manager has
        // let the presenter go.
        auto held = std::make_unique<HeldPresenter>();
        presenter = held.get();
        Root().SetDialogPresenter (std::move (held));
        // Has to be asked before GetInstance below, after which an instance exists in any case and
        // the answer would be lost.
        ownsPrefs = KxPrefs::GetInstanceIfExists() == nullptr;
        auto* prefs = KxPrefs::GetInstance();
        savedMpe = { prefs->bMPEFeature, prefs->bMPEMode };
    }

    // The flags go back before the instance may be deleted, because an instance that was there
    // before this fixture outlives it. The engine is unbound here because members are destroyed in
    // reverse order: engine goes before core, which would otherwise still be bound to it.
    ~ContextMenuFixture() override
    {
        auto* prefs = KxPrefs::GetInstance();
        prefs->bMPEFeature = savedMpe.first;
        prefs->bMPEMode = savedMpe.second;
        BindInProcess (core, nullptr);

        if (ownsPrefs)
            KxPrefs::DeleteInstance();
    }

    // Builds a control that meets the conditions for a full menu, from which a test then takes one
    // away. Its value of 0.5 differs from the default of 0.2, so "Return To Default Value" starts
    // out enabled. The caller owns the control, while the container merely has it registered.
    std::unique_ptr<MenuControl> MakeControl (MenuControl::Kind kind, const juce::String& name = "Cutoff")
    {
        auto control = std::make_unique<MenuControl> (&core, kind);
        control->SetName (name);
        control->SetDisplayName (name);
        // Controls made by one test share this record, so its value calls and its mpeCapable flag
        // are common to them.
        control->moduleControl = &record;
        control->bStandardValueControl = true;
        control->bMappable = true;   // as knobs, sliders, switches and buttons are
        // A slot of 0 or above is not enough to tell what is needed, but -1 is known to leave the
        // menu empty, as a test below shows.
        control->SetAutomationIndex (3);
        control->bHasDefaultValue = true;
        control->defaultValue = 0.2;
        control->defaultValueText = "0.2";
        control->widgetValue = 0.5;
        Root().GetContainer()->RegisterControl (control.get());
        return control;
    }

    // Sets both preferences and the record's own flag together, so the tests cover the cases where
    // MPE is fully on or fully off, not the mixed ones.
    void SetMpeOffered (bool offered)
    {
        auto* prefs = KxPrefs::GetInstance();
        prefs->bMPEFeature = prefs->bMPEMode = offered;
        record.mpeCapable = offered;
    }

    GuiManager& Root() { return *core.guiManager; }
    ControlMappingManager& Mappings() { return *core.mappingManager; }
    MPEAssignmentManager& Mpe() { return *core.mpeManager; }

    // Declared first so that it is destroyed last, after the engine and the record its controls
    // refer to.
    KxCore core { nullptr };
    MenuEngine engine;
    FakeModuleControl record;
    HeldPresenter* presenter = nullptr;
    std::pair<bool, bool> savedMpe;
    bool ownsPrefs = false;
};

using Kind = MenuControl::Kind;
using Lines = std::vector<std::string>;
}

//==============================================================================
class ControlContextMenuModel : public ContextMenuFixture {};

TEST_F (ControlContextMenuModel, EntriesPerControlKindAndState)
{
    // One row sets up the control, the engine binding, learn mode, mappings and MPE, then names
    // the complete menu expected, in order.
    struct Case
    {
        const char* what;
        Kind kind;
        bool learnItemsOnly, withEngine, learning, mapped, mpe;
        Lines expected;
    };

    // Engine items are numbered from 10000 in the order the engine lists them, and a separator
    // closes the group.
    const Lines engineItems { "10000 Copy", "10001 Paste", "---" };
    // Puts the engine's lines before the given tail. Rows without an engine list their lines
    // directly.
    auto with = [&] (Lines tail) { Lines all = engineItems; all.insert (all.end(), tail.begin(), tail.end()); return all; };

    // Some rows set a flag to show that it has no effect: "learn items only" offers MPE yet
    // expects no MPE submenu, and "no engine" has mappings yet expects no description beside MIDI
    // Learn. Without an engine the value text is gone as well, while the default's text stays
    // because it comes from the control.
    const std::vector<Case> cases {
        { "continuous", Kind::continuous, false, true, false, false, false,
          with ({ "1 Edit Value| (440 Hz)", "2 Return To Default Value| (0.2)", "---", "5 MIDI Learn", "6 Unlearn", "---",
                  "8 Unlearn All" }) },
        { "stepped: no value items", Kind::stepped, false, true, false, false, false,
          with ({ "5 MIDI Learn", "6 Unlearn", "---", "8 Unlearn All" }) },
        { "button-like: no value items", Kind::button, false, true, false, false, false,
          with ({ "5 MIDI Learn", "6 Unlearn", "---", "8 Unlearn All" }) },
        { "learn items only", Kind::continuous, true, true, false, false, true,
          with ({ "5 MIDI Learn", "6 Unlearn", "8 Unlearn All" }) },
        { "learn mode", Kind::continuous, false, true, true, false, false,
          with ({ "1 Edit Value| (440 Hz)", "2 Return To Default Value| (0.2)", "---", "5 Stop Learning", "6 Unlearn off",
                  "---", "8 Unlearn All off" }) },
        { "mapped: the last mapping's description", Kind::continuous, false, true, false, true, false,
          with ({ "1 Edit Value| (440 Hz)", "2 Return To Default Value| (0.2)", "---", "5 MIDI Learn| (MIDI CC 74)",
                  "6 Unlearn", "---", "8 Unlearn All" }) },
        { "no engine", Kind::continuous, false, false, false, true, false,
          { "1 Edit Value off", "2 Return To Default Value| (0.2)", "---", "5 MIDI Learn off", "6 Unlearn off", "---",
            "8 Unlearn All off" } },
        { "MPE offered, not assigned", Kind::stepped, false, true, false, false, true,
          with ({ "> MPE Assign", "  1000 None on", "  ---", "  1002 X (Pitch)", "  1003 Y (Timbre)", "  1004 Z (Pressure)",
                  "  ---", "  1006 Absolute", "  1007 Bipolar", "5 MIDI Learn", "6 Unlearn", "---", "8 Unlearn All" }) },
    };

    for (const auto& c : cases)
    {
        auto control = MakeControl (c.kind);
        // Bound again for each row, since the "no engine" row leaves the core without one and the
        // next row needs it back.
        BindInProcess (core, c.withEngine ? &engine : nullptr);
        // The mappings belong to the core and outlive the row's control, so those of an earlier
        // row have to be cleared.
        Mappings().ClearMappingList();
        Mappings().SetLearnMode (c.learning);
        SetMpeOffered (c.mpe);

        if (c.mapped)
        {
            // The control gets CC 71 and then CC 74, with another control's CC 72 between them.
            // The menu must show 74: the first match would give 71, and ignoring the control id
            // would not be noticed if 72 came last.
            Mappings().AddMapping (MappingTest::Cc ("Cutoff", control->GetControlId(), 71));
            Mappings().AddMapping (MappingTest::Cc ("Other", control->GetControlId() + 1, 72));
            Mappings().AddMapping (MappingTest::Cc ("Cutoff", control->GetControlId(), 74));
        }

        EXPECT_EQ (Describe (ControlContextMenu::Build (*control, c.learnItemsOnly)), c.expected) << c.what;
    }

    Mappings().SetLearnMode (false);
}

TEST_F (ControlContextMenuModel, MpeSubmenuTicksTheCurrentAssignment)
{
    auto control = MakeControl (Kind::continuous);
    SetMpeOffered (true);
    // The arguments are dimension, polarity and relative mode. Dimension 1 ticks Y, polarity 1
    // ticks Bipolar and relative mode 1 ticks Absolute, so three entries of the submenu differ
    // from the unassigned state, where None is ticked.
    Mpe().AssignControl (*control, 1, 1, 1);

    const auto entries = ControlContextMenu::Build (*control, false);
    // Searched by kind because the engine's items and the value entries come before the submenu,
    // so its position depends on the control.
    const auto sub = std::find_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.kind == Entry::Kind::submenu; });
    ASSERT_NE (sub, entries.end());
    EXPECT_EQ (Describe (sub->submenu), (Lines { "1000 None", "---", "1002 X (Pitch)", "1003 Y (Timbre) on", "1004 Z (Pressure)",
                                                 "---", "1006 Absolute on", "1007 Bipolar on" }));
}

TEST_F (ControlContextMenuModel, ReturnToDefaultNeedsMoreThanAThousandthAway)
{
    // The distance from the default of 0.2 decides, on either side: 0.2009 is 0.0009 away and
    // stays disabled, while 0.2011 and 0.1989 are both 0.0011 away and enable the entry. The
    // values keep clear of exactly 0.001, where rounding would decide.
    const std::vector<std::pair<double, bool>> cases { { 0.2, false }, { 0.2009, false }, { 0.2011, true }, { 0.1989, true } };
    auto control = MakeControl (Kind::continuous);

    for (const auto& [value, enabled] : cases)
    {
        control->widgetValue = value;
        const auto entries = ControlContextMenu::Build (*control, false);
        const auto item = std::find_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.id == 2; });
        ASSERT_NE (item, entries.end());
        EXPECT_EQ (item->enabled, enabled) << value;
    }

    // With the value far off at 0.9, the missing default is the one reason left for the entry to
    // be disabled. Index 4 follows two engine items, their separator and "Edit Value".
    control->bHasDefaultValue = false;
    control->widgetValue = 0.9;
    EXPECT_FALSE (ControlContextMenu::Build (*control, false)[4].enabled) << "no default value";
}

TEST_F (ControlContextMenuModel, EngineItemsSeparatorFollowsEvenAnEmptyList)
{
    auto control = MakeControl (Kind::stepped);

    // The engine still writes its reply, now with a count of 0, and the separator appears. Below,
    // with setsItems off, it writes nothing and the menu begins at MIDI Learn.
    engine.items.clear();
    EXPECT_EQ (Describe (ControlContextMenu::Build (*control, false)),
               (Lines { "---", "5 MIDI Learn", "6 Unlearn", "---", "8 Unlearn All" }));

    engine.setsItems = false;
    EXPECT_EQ (Describe (ControlContextMenu::Build (*control, false)),
               (Lines { "5 MIDI Learn", "6 Unlearn", "---", "8 Unlearn All" }));
}

TEST_F (ControlContextMenuModel, ControlsWithoutAnAutomationSlotOrNotStandardOpenNoMenu)
{
    // Each of the three components lacks something different, and each must give an empty list.
    auto unslotted = MakeControl (Kind::continuous);
    unslotted->SetAutomationIndex (-1);
    EXPECT_TRUE (ControlContextMenu::Build (*unslotted, false).empty());

    auto notStandard = MakeControl (Kind::continuous);
    notStandard->bStandardValueControl = false;
    EXPECT_TRUE (ControlContextMenu::Build (*notStandard, false).empty());

    // This one has both a slot and the standard flag, so neither of the two conditions above
    // explains its empty list.
    KxComponent noWidget (&core, nullptr);
    noWidget.bStandardValueControl = true;
    noWidget.SetAutomationIndex (1);
    EXPECT_TRUE (ControlContextMenu::Build (noWidget, false).empty());

    // An empty list must stop before the presenter, or an empty menu would be opened.
    unslotted->ShowContextMenu ({ 10, 10 }, false);
    EXPECT_TRUE (presenter->menus.empty());
}

TEST_F (ControlContextMenuModel, MenuCarriesTheTextsBesideTheItems)
{
    auto control = MakeControl (Kind::continuous);
    // Goes through the real popup menu and back to lines, which checks the conversion that the
    // tests on Build alone do not reach.
    const auto lines = Flatten (ControlContextMenu::ToPopupMenu (ControlContextMenu::Build (*control, false)));
    // Guards the fixed indexes below: the two engine items and the separator take 0 to 2, so the
    // value entries are at 3 and 4.
    ASSERT_GE (lines.size(), 5u);
    EXPECT_EQ (lines[3], (MenuLine { "Edit Value", 1, false, true, false, 0, " (440 Hz)" }));
    EXPECT_EQ (lines[4], (MenuLine { "Return To Default Value", 2, false, true, false, 0, " (0.2)" }));
}

//==============================================================================
class ControlContextMenuActions : public ContextMenuFixture {};

TEST_F (ControlContextMenuActions, ReturnToDefaultIsOneUndoStepNamedForTheControl)
{
    auto control = MakeControl (Kind::continuous);
    // Acts as if the entry had been chosen, without a menu. The value goes from 0.5 to 0.2 on the
    // control and is passed on to the record.
    ControlContextMenu::Act (*control, ControlContextMenu::returnToDefault);
    EXPECT_EQ (control->widgetValue, 0.2);
    EXPECT_EQ (record.GetValueCalls().back().value, 0.2) << "the engine hears it";
    EXPECT_EQ (Root().GetUndoManager().getUndoDescription(), "Edit Cutoff");

    // A single undo leads all the way back to 0.5, which shows that the change was not split into
    // several steps.
    ASSERT_TRUE (Root().GetUndoManager().undo());
    EXPECT_EQ (control->widgetValue, 0.5);

    control->bHasDefaultValue = false;
    control->widgetValue = 0.7;
    ControlContextMenu::Act (*control, ControlContextMenu::returnToDefault);
    EXPECT_EQ (control->widgetValue, 0.7) << "no default value: nothing";
}

TEST_F (ControlContextMenuActions, MidiLearnTogglesLearnModeAndTargetsTheControl)
{
    auto control = MakeControl (Kind::continuous);

    ControlContextMenu::Act (*control, ControlContextMenu::midiLearn);
    EXPECT_TRUE (Mappings().IsLearnMode());
    EXPECT_EQ (Mappings().GetLearnTargetId(), control->GetControlId());

    // A different control is used on purpose: while learn mode is on, the entry means stop, so the
    // second choice must neither keep learning nor move the target to "Resonance". The target id
    // returns to 0.
    auto other = MakeControl (Kind::continuous, "Resonance");
    ControlContextMenu::Act (*other, ControlContextMenu::midiLearn);
    EXPECT_FALSE (Mappings().IsLearnMode()) << "Stop Learning only switches learn mode off";
    EXPECT_EQ (Mappings().GetLearnTargetId(), 0);
}

TEST_F (ControlContextMenuActions, UnlearnRemovesTheControlsMappingsUndoably)
{
    auto control = MakeControl (Kind::continuous);
    Mappings().AddMapping (MappingTest::Cc ("Cutoff", control->GetControlId(), 74));
    // A mapping for another id shows that Unlearn goes by control and does not empty the list.
    Mappings().AddMapping (MappingTest::Cc ("Other", control->GetControlId() + 1, 75));

    ControlContextMenu::Act (*control, ControlContextMenu::unlearn);
    ASSERT_EQ (Mappings().GetMappings().size(), 1u);
    EXPECT_EQ (Mappings().GetMappings()[0].GetData().controlName, "Other");
    EXPECT_EQ (Root().GetUndoManager().getUndoDescription(), "Unlearn MIDI");

    // One undo brings the removed mapping back beside the one that stayed, giving two again.
    ASSERT_TRUE (Root().GetUndoManager().undo());
    EXPECT_EQ (Mappings().GetMappings().size(), 2u);
}

TEST_F (ControlContextMenuActions, UnlearnAllAsksFirst)
{
    auto control = MakeControl (Kind::stepped);
    // The choice leads to a yes/no request held by the presenter. No answer is given here, so the
    // test covers the question alone.
    ControlContextMenu::Act (*control, ControlContextMenu::unlearnAll);
    ASSERT_EQ (presenter->dialogs.size(), 1u);
    EXPECT_EQ (presenter->dialogs[0].request.dialogId, "unlearnall");
    EXPECT_EQ (presenter->dialogs[0].request.title, "Are You Sure?");
    EXPECT_EQ (presenter->dialogs[0].request.kind, DialogPresenter::Request::Kind::yesNo);
}

TEST_F (ControlContextMenuActions, MpeChoicesKeepTheOtherPartsOfTheAssignment)
{
    // The last three fields are the parts expected afterwards and count only when assignedAfter is
    // true.
    struct Case
    {
        const char* what;
        bool assignedBefore;
        MPEAssignment before;
        int chosen;
        bool assignedAfter;
        int dimension, polarity, relativeMode;
    };

    // Takes dimension, polarity and relative mode in the order AssignControl takes them, so the
    // rows can be read against that call.
    auto make = [] (int d, int p, int r) { MPEAssignment a; a.paramType = d; a.polarity = p; a.relativeMode = r; return a; };

    // Bipolar and Absolute each change one part and keep the other two: (2, 1, 1) becomes (2, 0,
    // 1) on Bipolar, and (1, 0, 0) becomes (1, 0, 1) on Absolute. A dimension is chosen by adding
    // its number to mpeFirstDimension. Bipolar on an unassigned control creates an assignment from
    // zeros, whereas None creates nothing.
    const std::vector<Case> cases {
        { "Bipolar without an assignment", false, {}, ControlContextMenu::mpeBipolar, true, 0, 1, 0 },
        { "Bipolar again switches it off", true, make (2, 1, 1), ControlContextMenu::mpeBipolar, true, 2, 0, 1 },
        { "Absolute", true, make (1, 0, 0), ControlContextMenu::mpeAbsolute, true, 1, 0, 1 },
        { "a dimension", true, make (0, 1, 1), ControlContextMenu::mpeFirstDimension + 2, true, 2, 1, 1 },
        { "None removes", true, make (1, 1, 1), ControlContextMenu::mpeNone, false, 0, 0, 0 },
        { "None without an assignment", false, {}, ControlContextMenu::mpeNone, false, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        auto control = MakeControl (Kind::continuous);

        if (c.assignedBefore)
            Mpe().AssignControl (*control, c.before.paramType, c.before.polarity, c.before.relativeMode);

        ControlContextMenu::Act (*control, c.chosen);

        MPEAssignment after;
        // The call also fills in after, which is why it comes before the comparison. When no
        // assignment is expected there are no parts to compare.
        ASSERT_EQ (Mpe().GetAssignmentForControl (*control, after), c.assignedAfter) << c.what;

        if (c.assignedAfter)
            EXPECT_EQ (std::make_tuple (after.paramType, after.polarity, after.relativeMode),
                       std::make_tuple (c.dimension, c.polarity, c.relativeMode)) << c.what;

        // Removes the assignment while the control still exists, so the next row starts without
        // one.
        Mpe().RemoveAssignment (*control, false);
    }
}

TEST_F (ControlContextMenuActions, EngineItemsAreReportedByIndexWhileAnEngineIsBound)
{
    auto control = MakeControl (Kind::continuous);
    // The id is turned back into an index by taking firstEngineItem off. Index 3 is reported
    // although the engine lists two items, so Act does not compare it with the list.
    ControlContextMenu::Act (*control, ControlContextMenu::firstEngineItem + 3);
    // A JUCE popup menu gives 0 when it is dismissed without a choice, so 0 must do nothing.
    ControlContextMenu::Act (*control, 0);
    // With the engine unbound the next choice must go nowhere; the one line in chosen is from the
    // first call.
    BindInProcess (core, nullptr);
    ControlContextMenu::Act (*control, ControlContextMenu::firstEngineItem + 1);
    EXPECT_EQ (engine.chosen, juce::StringArray { "51 b=3" });
}

TEST_F (ControlContextMenuActions, ShowingReturnsAtOnceAndActsWhenTheMenuCloses)
{
    TestSupport::CapturingLogger log;
    auto control = MakeControl (Kind::continuous);

    // The call comes back with the menu merely held by the presenter. "Before popup" is already
    // logged, and "Exit popup" must wait until Choose supplies the result.
    control->ShowContextMenu ({ 30, 40 }, false);
    ASSERT_EQ (presenter->menus.size(), 1u);
    EXPECT_TRUE (presenter->modalMenus.empty());
    EXPECT_EQ (presenter->menus[0].at, juce::Point<int> (30, 40));
    EXPECT_TRUE (log.Contains ("Before popup"));
    EXPECT_FALSE (log.Contains ("Exit popup"));

    presenter->Choose (ControlContextMenu::firstEngineItem + 1);
    EXPECT_EQ (engine.chosen, juce::StringArray { "51 b=1" });
    EXPECT_TRUE (log.Contains ("Exit popup"));

    // The control goes while its menu is open: the choice does nothing.
    control->ShowContextMenu ({ 30, 40 }, false);
    // Deleted between opening and choosing, so the pending callback may not rely on the control.
    // The size of 1 below is the earlier choice.
    control.reset();
    presenter->Choose (ControlContextMenu::firstEngineItem);
    EXPECT_EQ (engine.chosen.size(), 1);
}

TEST_F (ControlContextMenuActions, EditValueOpensTheValueEditorOfTheControlsBubble)
{
    auto control = MakeControl (Kind::continuous);
    Root().GetContainer()->addAndMakeVisible (*control);

    EXPECT_FALSE (Root().GetToolTipManager().IsValueEditorOpen());
    ControlContextMenu::Act (*control, ControlContextMenu::editValue);
    EXPECT_TRUE (Root().GetToolTipManager().IsValueEditorOpen());
    EXPECT_NE (Root().GetToolTipManager().FindTooltip (control.get()), nullptr);
    // Closes the bubble and its editor while the control they refer to still exists; it is
    // destroyed when the test ends.
    Root().GetToolTipManager().HideAll();
}
