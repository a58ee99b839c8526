// The multi-position switch as the engine builds it through the host, as its skin shapes it, and as
// the user clicks, drags and wheels it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ControlFixture.h"
#include "controls/KxSwitch.h"
#include "gui/GuiTestControls.h"
#include "gui/ResourceManager.h"
#include "midi/ControlMappingManager.h"

namespace KxSwitchTests
{
using namespace ControlTest;

namespace
{
// The modifier sets handed to MouseAt in place of real input. The alt variant keeps the left
// button down too, because an alt-click is still a left press.
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys leftAlt (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
// Non-finite inputs for the sensitivity and normalised-value tests, which expect them to be
// absorbed rather than reach the slider.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// The five colours are opaque and clearly different, so one pixel tells which image was drawn.
// `none` has a double role: it marks an image a section does not have, and it is what an untouched
// pixel of a cleared ARGB image reads as.
const auto red = juce::Colour (0xffe00000), green = juce::Colour (0xff00c000), blue = juce::Colour (0xff0000e0),
           yellow = juce::Colour (0xffe0e000), grey = juce::Colour (0xff808080), none = juce::Colours::transparentBlack;
// Switches, skin images and the render target all share this size, so one image covers the whole
// control and pixel (6, 6) lies well inside it.
constexpr int side = 12;

/** One "state<i>" section of a test skin: its images by state, a transparent colour for none.
    A section whose normal colour is transparent holds an item the store cannot load. */
struct Position
{
    int index;
    juce::Colour normal;
    juce::Colour hover = none;
    juce::Colour disabled = none;
};

/** A parent that notes the wheel events reaching it. */
class WheelParent : public juce::Component
{
public:
    // Counts without calling the base class, so an event that arrives stops here and shows up in
    // `wheels`.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    int wheels = 0;
};

// Builds switches through the host operations, gives them skins assembled in memory and plays
// mouse input by calling the component's handlers directly. No window or message loop takes part,
// so a test sees the effect of a press or release as soon as the call returns.
class Switches : public ControlFixture
{
protected:
    // The AddUser here is matched by the RemoveUser in TearDown, so each test gives back its own
    // use of the resource store.
    void SetUp() override { ResourceManager::AddUser(); }
    void TearDown() override { ResourceManager::RemoveUser(); }

    /** A switch made by the engine, side x side pixels. */
    KxSwitch& MakeSwitch (int initialPosition, const std::string& name = "mode")
    {
        // The record stands for the engine's side of the control: its journal is what the tests
        // read to learn what the engine was told. The display name is deliberately different from
        // the name, so a test can tell which of the two was used.
        auto& record = Record (name, name + " shown");
        const int id = Host().CreateSwitch (&record, initialPosition);
        Host().SetControlSize (id, side, side);
        // The result is dereferenced at once, so the helper relies on the host having made a
        // KxSwitch under that id.
        return *Find<KxSwitch> (id);
    }

    /** A switch with a skin of count plain positions, horizontal unless asked otherwise. */
    KxSwitch& MakeSkinnedSwitch (int count, int initialPosition = 0, const juce::var& direction = {})
    {
        // Switches made here all carry the default name "mode". Undo looks its control up by name,
        // so a test that undoes on several of them in turn has to rename each one first.
        auto& control = MakeSwitch (initialPosition);
        std::vector<Position> positions;

        // The red part grows by 40 per position: 0, 40, 80 and so on. It fits a byte up to index 6
        // (240). The colours are opaque, so none of them can be taken for the `none` marker.
        for (int i = 0; i < count; ++i)
            positions.push_back ({ i, juce::Colour ((juce::uint8) (40 * i), 100, 100) });

        ApplySkin (control, positions, direction);
        return control;
    }

    // Puts a solid image into the resource store and returns the id under which a skin section can
    // refer to it.
    juce::Uuid AddImage (juce::Colour colour)
    {
        return GuiTest::AddStoredResource (NorvResource::typeImage, GuiTest::SolidPng (side, side, colour));
    }

    /** Stores a switch skin of those positions and applies it to the switch by name. */
    void ApplySkin (KxSwitch& control, const std::vector<Position>& positions, const juce::var& direction = {})
    {
        // A default-constructed juce::Uuid is random, so each call makes a separate skin and a
        // second skin on the same switch cannot be confused with the first.
        const juce::Uuid id;
        juce::ValueTree skin ("skin", { { "ID", id.toString() }, { "Name", "switch skin" } });

        // A void direction leaves the property out altogether, which is how the tests reach the
        // behaviour of a skin that names no direction.
        if (! direction.isVoid())
            skin.setProperty ("direction", direction, nullptr);

        juce::ValueTree sections ("Sections");

        for (const auto& position : positions)
        {
            // The section is named after the given index, not its place in the list, so a caller
            // can leave gaps: indexes 0 and 2 give "state0" and "state2".
            juce::ValueTree section ("state" + juce::String (position.index));
            const std::pair<const char*, juce::Colour> states[] = {
                { "normal", position.normal }, { "hover", position.hover }, { "disabled", position.disabled } };

            for (const auto& [state, colour] : states)
            {
                // Only the normal image can be missing in this sense. A transparent normal colour
                // still writes an item, but with a fresh random id that nothing was stored under,
                // so loading it fails. A transparent hover or disabled colour writes no item at
                // all.
                const bool missing = colour == none && juce::String (state) == "normal";

                if (colour != none || missing)
                    section.appendChild (juce::ValueTree (state, { { "ID", missing ? juce::Uuid().toString() : AddImage (colour).toString() },
                                                                   { "Type", "image" } }), nullptr);
            }

            sections.appendChild (section, nullptr);
        }

        skin.appendChild (sections, nullptr);
        // The skin must be in the store before the switch asks for it, so it is wrapped as a
        // module resource and added first, then made known to the panel by name, and only then
        // applied.
        juce::ValueTree resources ("resources");
        resources.appendChild (GuiTest::ResourceChild (id, NorvResource::typeSkin, GuiTest::ToBinary (skin)), nullptr);
        ResourceManager::AddModuleResources (resources);

        // The name is taken from the skin's own id, so lookups added earlier in the same test keep
        // pointing at their own skins.
        const auto name = "skin " + id.toString().substring (0, 8);
        Panel().AddSkinLookup (name, id.toString(), "switch");
        Host().SetControlSkin (control.GetControlId(), name.toRawUTF8());
    }

    // Valid for switches whose moduleControl came from Record, as MakeSwitch arranges. A control
    // built by hand has to be given such a record before this is used.
    RecordingEngine::RecordingControl& RecordOf (KxSwitch& control)
    {
        return *static_cast<RecordingEngine::RecordingControl*> (control.moduleControl);
    }

    static void Click (KxSwitch& control, juce::ModifierKeys button = left)
    {
        // Press and release share one point, so the gesture has no drag distance and counts as a
        // click.
        const juce::Point<float> at (5.0f, 5.0f);
        control.mouseDown (MouseAt (control, at, button, at));
        control.mouseUp (MouseAt (control, at, button, at));
    }

    /** Press at (50, 50), drag by (dx, dy), release there. */
    static void Drag (KxSwitch& control, float dx, float dy, juce::ModifierKeys button = left)
    {
        // The press point lies outside a 12-pixel switch. That does no harm, since the handlers
        // are called directly without hit testing and only the distance from the press matters.
        const juce::Point<float> press (50.0f, 50.0f), to (50.0f + dx, 50.0f + dy);
        control.mouseDown (MouseAt (control, press, button, press));
        control.mouseDrag (MouseAt (control, to, button, press));
        control.mouseUp (MouseAt (control, to, button, press));
    }

    static juce::Image Render (KxSwitch& control)
    {
        // The image starts cleared, so a switch that paints nothing leaves its pixels equal to
        // `none`.
        juce::Image image (juce::Image::ARGB, side, side, true);
        juce::Graphics g (image);
        control.paint (g);
        return image;
    }
};
}

//==============================================================================
TEST_F (Switches, CreateRegistersANamedSwitchAtItsInitialPositionUntilASkinGivesTheRange)
{
    // Before a skin is loaded the number of positions is unknown, so the range is left wide, up to
    // 1000000. That lets an initial position of 3 stand unclamped until a skin supplies the real
    // limit.
    auto& control = MakeSwitch (3, "wave");
    const int id = control.GetControlId();

    EXPECT_EQ (control.GetName(), "wave");
    EXPECT_EQ (control.GetDisplayName(), "wave shown");
    EXPECT_EQ (control.getParentComponent(), &Panel());
    EXPECT_EQ (control.GetTypeName(), "switch");
    EXPECT_EQ (control.GetValue(), 3.0);
    EXPECT_EQ (control.getMaximum(), 1000000.0);
    EXPECT_EQ (control.getInterval(), 1.0);
    EXPECT_TRUE (control.bHasDefaultValue);
    EXPECT_EQ (control.defaultValue, 3.0);
    EXPECT_EQ (control.getDoubleClickReturnValue(), 3.0);
    EXPECT_EQ (Host().GetSwitchPositionCount (id), 0);
    EXPECT_EQ (control.GetNumSteps(), 0);
    EXPECT_TRUE (control.IsStepped());
    EXPECT_FALSE (control.IsContinuous());
    EXPECT_EQ (control.getMouseDragSensitivity(), 40);
    EXPECT_TRUE (RecordOf (control).ReportedValues().empty());

    Click (control);
    EXPECT_EQ (control.GetValue(), 3.0) << "no positions yet: a click steps nothing";
    EXPECT_FALSE (Undo().canUndo());
}

// The host operations take a bare id, so they must check that it belongs to a switch. The test
// tries an id owned by another kind of control and one that is not in use.
TEST_F (Switches, SwitchOperationsOnAnotherKindOfControlOrAnUnknownIdDoNothing)
{
    GuiTest::TestControl other (&core);
    Panel().RegisterControl (&other);
    // The real switch is there to show that calls with the wrong id do not spill over onto it. Had
    // the factor 2.0 reached it, its drag extent would be 80 instead of 40, and its default would
    // be 2 instead of 0.
    auto& control = MakeSkinnedSwitch (3);

    for (const int id : { other.GetControlId(), control.GetControlId() + 1000 })
    {
        EXPECT_EQ (Host().GetSwitchPositionCount (id), 0) << id;
        Host().SetSwitchSensitivity (id, 2.0);
        Host().SetSwitchDefaultPosition (id, 2);
    }

    EXPECT_TRUE (other.applied.empty());
    EXPECT_EQ (Host().GetSwitchPositionCount (control.GetControlId()), 3) << "the switch itself answers";
    EXPECT_EQ (control.getMouseDragSensitivity(), 40);
    EXPECT_EQ (control.defaultValue, 0.0);
    // `other` lives on the stack, so the panel has to forget it before it goes out of scope.
    Panel().UnregisterControl (&other);
}

//==============================================================================
TEST_F (Switches, TheSkinsLoadedStateSectionsAreThePositionsAndItsDirectionTheStyle)
{
    struct Case
    {
        const char* name;
        std::vector<Position> positions;
        juce::var direction;
        int count;
        bool vertical;
        double maximum;
    };

    // With two or more positions the maximum is the count minus one. Counting starts at state0 and
    // stops at the first absent section, so indexes 0 and 2 give one position. With fewer than two
    // positions the range is not touched, hence the 1000000 left from creation. The direction is
    // compared with case: "Vertical" gives a horizontal switch.
    const Case cases[] = {
        { "three, vertical", { { 0, red }, { 1, green }, { 2, blue } }, "vertical", 3, true, 2.0 },
        { "capital V", { { 0, red }, { 1, green }, { 2, blue } }, "Vertical", 3, false, 2.0 },
        { "no direction", { { 0, red }, { 1, green }, { 2, blue } }, {}, 3, false, 2.0 },
        { "a gap ends the positions", { { 0, red }, { 2, blue } }, "vertical", 1, true, 1000000.0 },
        { "an unloadable section leaves no gap", { { 0, red }, { 1, none }, { 2, blue } }, {}, 2, false, 1.0 },
        { "no state0", { { 1, green }, { 2, blue } }, "vertical", 0, true, 1000000.0 },
    };

    for (const auto& c : cases)
    {
        auto& control = MakeSwitch (0);
        ApplySkin (control, c.positions, c.direction);

        EXPECT_EQ (Host().GetSwitchPositionCount (control.GetControlId()), c.count) << c.name;
        EXPECT_EQ (control.GetNumSteps(), c.count) << c.name;
        EXPECT_EQ (control.getSliderStyle() == juce::Slider::LinearVertical, c.vertical) << c.name;
        EXPECT_EQ (control.getMaximum(), c.maximum) << c.name;
    }

    // The unloadable section is skipped: the second position shows the third section's image.
    auto& gap = MakeSwitch (1);
    ApplySkin (gap, { { 0, red }, { 1, none }, { 2, blue } });
    EXPECT_EQ (Render (gap).getPixelAt (6, 6), blue);
}

TEST_F (Switches, ASkinLoadKeepsTheValueInsideTheNewRangeOrResetsItToTheFirstPosition)
{
    // With at least two positions the value is clamped and the default is left alone, so 5 on
    // three positions gives value 2 and default 5. With one position or none, both go back to 0.
    struct Case { int initial; int count; double value; double defaultValue; };
    const Case cases[] = {
        { 5, 3, 2.0, 5.0 },   // clamped, and the default stays: alt-click then acts as a plain click
        { 1, 4, 1.0, 1.0 },
        { 1, 1, 0.0, 0.0 },
        { 3, 0, 0.0, 0.0 },
        { 0, 0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto& control = MakeSkinnedSwitch (c.count, c.initial);
        EXPECT_EQ (control.GetValue(), c.value) << c.initial << " on " << c.count;
        EXPECT_EQ (control.getValue(), c.value);
        EXPECT_EQ (control.defaultValue, c.defaultValue) << c.initial << " on " << c.count;
        EXPECT_EQ (control.getDoubleClickReturnValue(), c.defaultValue);
        // Clamping or resetting on a skin load is silent: the engine is not told, even when the
        // value changed from 5 to 2.
        EXPECT_TRUE (RecordOf (control).ReportedValues().empty()) << "no notification";
    }

    // A single position keeps the range the switch had.
    auto& control = MakeSkinnedSwitch (3, 0);
    // The count drops from 3 to 1 while the maximum stays at 2, so code that needs the number of
    // positions must ask for the count and not derive it from the slider's range.
    ApplySkin (control, { { 0, red } });
    EXPECT_EQ (control.getMaximum(), 2.0);
    EXPECT_EQ (control.GetPositionCount(), 1);
}

//==============================================================================
TEST_F (Switches, ClicksStepBackAndForthBetweenTheEnds)
{
    // The switch remembers its direction between clicks and turns at either end. With four
    // positions it climbs 1, 2, 3, comes back 2, 1, 0 and climbs again to 1. With two it simply
    // toggles, and with one it stays at 0.
    struct Case { int count; std::vector<double> values; };
    const Case cases[] = {
        { 4, { 1, 2, 3, 2, 1, 0, 1 } },
        { 3, { 1, 2, 1, 0, 1, 2 } },
        { 2, { 1, 0, 1, 0 } },
        { 1, { 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // Clearing the history first makes canUndo speak for this case's clicks alone.
        Undo().clearUndoHistory();
        auto& control = MakeSkinnedSwitch (c.count);
        std::vector<double> seen;

        for (size_t i = 0; i < c.values.size(); ++i)
        {
            Click (control);
            seen.push_back (control.GetValue());
        }

        EXPECT_EQ (seen, c.values) << c.count << " positions";
        EXPECT_EQ (Undo().canUndo(), c.count > 1) << "a click that cannot move leaves no empty step";
    }
}

TEST_F (Switches, AClickTellsTheEngineOnceAndIsOneUndoStepWhateverTheUndoSetting)
{
    for (const bool addUndo : { true, false })
    {
        prefs->AddUndoForControls = addUndo;
        Undo().clearUndoHistory();
        // The flag is cleared before the click so that the later check shows what the click itself
        // did to it.
        core.guiManager->SetDirty (false, false);
        // Undo finds its control by name: each round has its own.
        auto& control = MakeSkinnedSwitch (3);
        control.SetName (addUndo ? "recorded" : "unrecorded");
        auto& record = RecordOf (control);

        Click (control);
        EXPECT_EQ (control.GetValue(), 1.0);
        ASSERT_EQ (record.ValueCalls().size(), 1u) << addUndo;
        EXPECT_EQ (record.ValueCalls()[0].numbers, (std::vector<double> { 1.0, 0.0, 1.0, 1.0 }));
        // The description carries the display name, which is why it still says "mode shown" after
        // the control was renamed.
        EXPECT_EQ (Undo().getUndoDescription(), "Set mode shown") << addUndo;
        EXPECT_EQ (core.guiManager->IsDirty(), ! addUndo) << "without recorded edits the preset is marked as changed";

        // Emptied so that the values read next come from the undo alone and not from the click.
        record.journal.Clear();
        ASSERT_TRUE (Undo().undo());
        EXPECT_EQ (control.GetValue(), 0.0) << addUndo;
        EXPECT_FALSE (Undo().canUndo()) << "one undo restores the old position";
        // With edits recorded the gesture's end adds its own action (the same change) to the
        // click's step, so the engine hears the old position once per action.
        const auto actions = addUndo ? 2u : 1u;
        EXPECT_EQ (record.ReportedValues(), std::vector<double> (actions, 0.0));

        record.journal.Clear();
        ASSERT_TRUE (Undo().redo());
        EXPECT_EQ (control.GetValue(), 1.0);
        EXPECT_EQ (record.ReportedValues(), std::vector<double> (actions, 1.0));
    }
}

TEST_F (Switches, ADragMovesAlongTheDirectionByTheDragExtentAsOneUndoStep)
{
    // The movement is distance / extent * (count - 1), where the extent is 40 pixels times the
    // factor. Three positions over 20 pixels give 20 / 40 * 2 = 1; 9 pixels give 0.45, which stays
    // at 0. Five positions over 5 pixels give exactly 0.5, which rounds up to 1. Factor 2.0 makes
    // the extent 80, so 20 pixels give 0.5 and 19 give 0.475. Up and right increase; movement
    // across the direction is ignored.
    struct Case { int count; const char* direction; double factor; float dx, dy; double expected; };
    const Case cases[] = {
        { 3, "vertical", 1.0, 0, -20, 1 },  { 3, "vertical", 1.0, 0, -40, 2 },   { 3, "vertical", 1.0, 0, -9, 0 },
        { 3, "vertical", 1.0, 30, 0, 0 },   { 3, "vertical", 1.0, 0, 20, 0 },    { 5, "horizontal", 1.0, 5, 0, 1 },
        { 5, "horizontal", 1.0, 4, 0, 0 },  { 5, "horizontal", 1.0, 15, 0, 2 },  { 5, "horizontal", 1.0, 0, -40, 0 },
        { 3, "vertical", 2.0, 0, -20, 1 },  { 3, "vertical", 2.0, 0, -19, 0 },   { 3, "vertical", 2.0, 0, -60, 2 },
    };

    for (const auto& c : cases)
    {
        Undo().clearUndoHistory();
        auto& control = MakeSkinnedSwitch (c.count, 0, c.direction);
        // The id makes the name unique, so the undo below finds this switch and not one left from
        // an earlier case.
        control.SetName ("drag " + juce::String (control.GetControlId()));
        Host().SetSwitchSensitivity (control.GetControlId(), c.factor);

        Drag (control, c.dx, c.dy);
        EXPECT_EQ (control.GetValue(), c.expected) << c.count << " " << c.direction << " x" << c.factor << " by " << c.dx << "," << c.dy;
        // This also covers drags too short to move. If the release of the 9-pixel drag were
        // treated as a click, the switch would end at 1 with something to undo.
        EXPECT_EQ (Undo().canUndo(), c.expected != 0.0) << "a drag does not also step as a click";

        if (c.expected != 0.0)
        {
            EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 1);
            ASSERT_TRUE (Undo().undo());
            EXPECT_EQ (control.GetValue(), 0.0);
        }
    }
}

TEST_F (Switches, TheSwitchRecordsItsGesturesEvenWhenTheEngineSwitchedItsUndoOff)
{
    auto& control = MakeSkinnedSwitch (3, 0, "vertical");
    // Turned off before the gesture starts, so the undo that follows can only come from the
    // switch's own recording.
    Host().DisableControlUndo (control.GetControlId());

    Drag (control, 0, -20);
    EXPECT_EQ (control.GetValue(), 1.0);
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (control.GetValue(), 0.0);
}

TEST_F (Switches, SensitivityFactorsGiveADragExtentWithinFiveToAThousandPixels)
{
    auto& control = MakeSkinnedSwitch (3);

    struct Case { double factor; int pixels; };

    // The extent is 40 times the factor, cut to a whole number and kept within 5 to 1000: 0.26
    // gives 10.4 and so 10, 0.149 gives 5.96 and so 5, 0.1 gives 4 and is raised to 5. Non-finite
    // factors fall to the minimum. 1e308 is finite but overflows a double when multiplied by 40,
    // and must still end at 1000 as a very large factor.
    for (const auto& c : { Case { 1.0, 40 }, { 0.1, 5 }, { 30.0, 1000 }, { 0.5, 20 }, { 0.149, 5 }, { 0.26, 10 }, { 0.0, 5 },
                           { -2.0, 5 }, { notANumber, 5 }, { infinity, 5 }, { 1e308, 1000 } })
    {
        Host().SetSwitchSensitivity (control.GetControlId(), c.factor);
        EXPECT_EQ (control.getMouseDragSensitivity(), c.pixels) << c.factor;
    }
}

//==============================================================================
TEST_F (Switches, TheWheelStepsOnlyWhileTheSettingAllowsItAndNeverReachesTheParent)
{
    // A small delta still moves one whole position and a large one several: 5.0 moves three on
    // five positions, but one while Ctrl is held. A downward step at position 0 changes nothing
    // and leaves no undo step. The parent's count is 0 in the refused cases too, so a wheel the
    // switch will not act on is swallowed rather than passed on.
    struct Case { bool allowed; bool enabled; bool ctrl; float delta; double expected; int wheelsAtParent; };
    const Case cases[] = {
        { true, true, false, 0.5f, 1.0, 0 },  { true, true, false, 5.0f, 3.0, 0 }, { true, true, true, 5.0f, 1.0, 0 },
        { true, true, false, -0.5f, 0.0, 0 }, { false, true, false, 0.5f, 0.0, 0 }, { true, false, false, 0.5f, 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        prefs->bMouseWheelingOverControlsAdjustsValue = c.allowed;
        Undo().clearUndoHistory();
        auto& control = MakeSkinnedSwitch (5);
        control.setInterceptsMouseClicks (true, true);
        control.setEnabled (c.enabled);
        RecordOf (control).journal.Clear();
        // Forwarding of mouse events is switched on here, otherwise the check that the journal
        // holds none would prove nothing.
        Host().SetControlInterceptsMouse (control.GetControlId(), true);

        WheelParent parent;
        // This takes the switch out of the panel, since a component has one parent at a time. With
        // the counter as its direct parent, a wheel event passed upwards would be seen.
        parent.addAndMakeVisible (control);

        // Value-initialised, so the horizontal delta and the flags are zero and the vertical delta
        // is the only input.
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.delta;
        const auto mods = c.ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();
        control.mouseWheelMove (MouseAt (control, { 5, 5 }, mods, { 5, 5 }), wheel);

        EXPECT_EQ (control.GetValue(), c.expected) << c.allowed << c.enabled << c.ctrl << " " << c.delta;
        EXPECT_EQ (parent.wheels, c.wheelsAtParent);
        EXPECT_EQ (Undo().canUndo(), c.expected != 0.0) << "each wheel step is a gesture";
        EXPECT_EQ (RecordOf (control).journal.Count ("MouseMove") + RecordOf (control).journal.Count ("MouseDown"), 0u)
            << "the wheel is not forwarded";
        // Back to the panel before `parent` is destroyed at the end of the round, or the switch
        // would be left without a parent.
        Panel().addAndMakeVisible (control);
    }
}

//==============================================================================
TEST_F (Switches, TheDefaultPositionIsTheAltClickValueAndAnAltClickThenStepsOnce)
{
    // The press applies the default when it lies inside the range, and the release then steps on
    // from there like any click. That is why the result is one position away from the default
    // rather than the default itself.
    struct Case { int count; int initial; int defaultPosition; double afterSetting; double afterAltClick; };
    const Case cases[] = {
        { 4, 0, 2, 0.0, 3.0 },   // returns to 2, the release steps on to 3
        { 4, 1, 3, 1.0, 2.0 },   // returns to 3 at the end, the release turns back
        { 4, 0, 7, 0.0, 1.0 },   // outside the range: a plain click
        { 3, 5, -1, 2.0, 1.0 },  // the clamped initial position: a plain click from the end
    };

    for (const auto& c : cases)
    {
        auto& control = MakeSkinnedSwitch (c.count, c.initial);

        // A negative entry means the setter is not called, so the default remains the initial
        // position given at creation, here 5 on a switch with three positions.
        if (c.defaultPosition >= 0)
            Host().SetSwitchDefaultPosition (control.GetControlId(), c.defaultPosition);

        EXPECT_EQ (control.GetValue(), c.afterSetting) << "the current position stays";
        EXPECT_EQ (control.defaultValue, c.defaultPosition >= 0 ? c.defaultPosition : c.initial);

        Click (control, leftAlt);
        EXPECT_EQ (control.GetValue(), c.afterAltClick) << c.count << " " << c.initial << " " << c.defaultPosition;
    }
}

TEST_F (Switches, ADoubleClickIsTwoStepsAndOnlyForwardedAsSuch)
{
    auto& control = MakeSkinnedSwitch (4);
    Host().SetControlInterceptsMouse (control.GetControlId(), true);
    Click (control);
    Click (control);
    // JUCE sliders can jump to their double-click return value, which is 0 here. The value staying
    // at 2 shows that the event neither resets the switch nor adds a third step.
    control.mouseDoubleClick (MouseAt (control, { 5, 5 }, left, { 5, 5 }, 2));

    EXPECT_EQ (control.GetValue(), 2.0);
    EXPECT_EQ (RecordOf (control).journal.Count ("MouseDoubleClick"), 1u);
}

//==============================================================================
TEST_F (Switches, HostSideValuesRoundToAPositionAndReachTheEngineOnce)
{
    // Halves go to the even neighbour: 1.5 and 2.5 both become 2, and 3.5 becomes 4. Values
    // outside the five positions are clamped, so 9.0 becomes 4 and -3.0 becomes 0.
    struct Case { double set; double expected; };

    for (const auto& c : { Case { 1.5, 2.0 }, { 2.5, 2.0 }, { 0.4, 0.0 }, { 3.5, 4.0 }, { 9.0, 4.0 }, { -3.0, 0.0 } })
    {
        auto& control = MakeSkinnedSwitch (5, 1);
        auto& record = RecordOf (control);

        control.SetValue (c.set, true, true, false);
        EXPECT_EQ (control.GetValue(), c.expected) << c.set;
        ASSERT_EQ (record.ValueCalls().size(), 1u) << c.set << ": the widget's notification is not sent back";
        // The engine hears the position after rounding and clamping, so a request for 9.0 is
        // reported as 4.
        EXPECT_EQ (record.ValueCalls()[0].numbers, (std::vector<double> { c.expected, 0.0, 1.0, 0.0 })) << "the position shown";
    }

    // The engine's own value operation moves the switch without telling the engine.
    auto& control = MakeSkinnedSwitch (5, 1);
    Host().SetControlValue (control.GetControlId(), 3.0, false);
    EXPECT_EQ (control.GetValue(), 3.0);
    EXPECT_TRUE (RecordOf (control).ReportedValues().empty());
}

TEST_F (Switches, NormalisedValuesRoundToAPositionAndAnnounceOnlyWhenAsked)
{
    struct Notifications : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++count; }
        int count = 0;
    };

    // The proportion is scaled by the maximum of 4 and rounded with halves to even: 0.375 gives
    // 1.5 and so 2, 0.625 gives 2.5 and also 2. 0.3 gives 1.2 and lands on the current position 1,
    // so listeners hear nothing although the engine is still told. NaN is dropped before it
    // reaches either.
    struct Case { double proportion; bool announce; double expected; int notifications; };
    const Case cases[] = {
        { 0.5, true, 2.0, 1 },   { 0.3, true, 1.0, 0 },   { 0.375, true, 2.0, 1 },  { 0.625, true, 2.0, 1 },  { 0.5, false, 2.0, 0 },
        { 1.0, true, 4.0, 1 },   { 1.7, true, 4.0, 1 },   { notANumber, true, 1.0, 0 },
    };

    for (const auto& c : cases)
    {
        auto& control = MakeSkinnedSwitch (5, 1);
        Notifications notifications;
        control.addListener (&notifications);
        control.SetNormalizedValue (c.proportion, true, true, c.announce);
        // The listener is a local that dies before the switch does, so it has to be taken off
        // again.
        control.removeListener (&notifications);

        EXPECT_EQ (control.GetValue(), c.expected) << c.proportion << c.announce;
        EXPECT_EQ (notifications.count, c.notifications) << c.proportion << c.announce;
        const auto told = std::isnan (c.proportion) ? std::vector<double>() : std::vector<double> { c.expected };
        EXPECT_EQ (RecordOf (control).ReportedValues(), told) << "told once, by the setter";
    }

    auto& control = MakeSkinnedSwitch (5, 1);
    Host().SetControlEnabled (control.GetControlId(), false);
    control.SetNormalizedValue (1.0, true, true, true);
    EXPECT_EQ (control.GetValue(), 1.0) << "a disabled switch ignores normalised values";
    EXPECT_TRUE (RecordOf (control).ReportedValues().empty());

    // This conversion does not round as the setter does: 0.99 * 4 is 3.96 and yields 3, where
    // SetNormalizedValue would settle on 4. The reverse direction divides by 4 and is capped at
    // 1.0.
    EXPECT_EQ (control.ProportionToValue (0.99), 3.0) << "truncated toward zero";
    EXPECT_EQ (control.ValueToProportion (3.0), 0.75);
    EXPECT_EQ (control.ValueToProportion (9.0), 1.0);
    EXPECT_EQ (control.GetNormalizedValue(), 0.25);
}

TEST_F (Switches, AHeldSwitchIgnoresValuesFromTheHostSide)
{
    auto& control = MakeSkinnedSwitch (5, 1);
    const juce::Point<float> at (5.0f, 5.0f);
    // The press is left open so that the following calls arrive while the user holds the switch.
    // They are dropped, not queued: neither the position nor the engine sees them afterwards.
    control.mouseDown (MouseAt (control, at, left, at));

    control.SetValue (1.5, true, true, false);
    control.SetValue (2.5, true, true, false);
    control.SetNormalizedValue (1.0, true, true, true);
    EXPECT_EQ (control.GetValue(), 1.0);
    EXPECT_TRUE (RecordOf (control).ReportedValues().empty());

    // This release completes a click and steps the switch from 1 to 2. The next value, 3.5, then
    // moves it to 4.
    control.mouseUp (MouseAt (control, at, left, at));
    control.SetValue (3.5, true, false, false);
    EXPECT_EQ (control.GetValue(), 4.0) << "released: values arrive again";

    // Disabled between press and release: the release changes nothing but still lets go.
    control.mouseDown (MouseAt (control, at, left, at));
    control.setEnabled (false);
    // An enabled release would have stepped from the end at 4 back to 3. The value set further
    // down being accepted is the proof that the switch no longer counts as held.
    control.mouseUp (MouseAt (control, at, left, at));
    EXPECT_EQ (control.GetValue(), 4.0);
    control.setEnabled (true);
    control.SetValue (1.0, true, false, false);
    EXPECT_EQ (control.GetValue(), 1.0);

    // The press opened the host's gesture; the release while disabled closes it.
    control.SetAutomationIndex (0);
    HostEar ear (control);
    control.mouseDown (MouseAt (control, at, left, at));
    EXPECT_EQ (ear.begun, 1);
    control.setEnabled (false);
    control.mouseUp (MouseAt (control, at, left, at));
    EXPECT_EQ (ear.ended, 1);
    EXPECT_FALSE (control.IsMouseButtonHeld());
}

TEST_F (Switches, WhileTheEnginesFileDialogIsOpenChangesDoNotReachTheEngine)
{
    auto& control = MakeSkinnedSwitch (3);
    auto& record = RecordOf (control);

    // While this flag is set a change stays on the surface: the switch moves and the undo step is
    // kept, but the engine gets no call.
    core.guiManager->bFileChooserOpen = true;
    Click (control);
    EXPECT_EQ (control.GetValue(), 1.0);
    EXPECT_TRUE (record.ValueCalls().empty());
    EXPECT_TRUE (Undo().canUndo()) << "the click is still recorded";

    core.guiManager->bFileChooserOpen = false;
    Click (control);
    // The position missed while the dialog was open is not sent later. The single call carries
    // 2.0, from the second click.
    ASSERT_EQ (record.ValueCalls().size(), 1u);
    EXPECT_EQ (record.ValueCalls()[0].numbers, (std::vector<double> { 2.0, 0.0, 1.0, 1.0 }));
}

//==============================================================================
TEST_F (Switches, AClickInLearnModeMakesTheSwitchTheTargetInsteadOfSteppingIt)
{
    auto& control = MakeSkinnedSwitch (3);
    // The index is what makes the switch learnable. Without it the press would reach the widget
    // and step it.
    control.SetAutomationIndex (0);
    core.mappingManager->SetLearnMode (true);

    Click (control);
    EXPECT_EQ (control.GetValue(), 0.0);
    // The target is known by the control's name, not by its display name "mode shown".
    EXPECT_EQ (core.mappingManager->GetLearnTargetName(), "mode");
    EXPECT_FALSE (Undo().canUndo());

    core.mappingManager->SetLearnMode (false);
    // If the press taken by learn mode had left the switch marked as held, this value would be
    // ignored.
    Host().SetControlValue (control.GetControlId(), 2.0, false);
    EXPECT_EQ (control.GetValue(), 2.0) << "learn mode over: values move the switch at once";
    // From 2, the last of three positions, the click turns back to 1.
    Click (control);
    EXPECT_EQ (control.GetValue(), 1.0);
}

TEST_F (Switches, AReleaseInLearnModeClosesTheGestureAPressOpened)
{
    // Not learnable (no automation index): the press reaches the widget and opens a gesture.
    auto& control = MakeSkinnedSwitch (3, 0, "vertical");
    core.mappingManager->SetLearnMode (true);

    // Half the 40-pixel extent on three positions moves one step. Press and release both happen in
    // learn mode, so the release must take the normal path as well, or the gesture would stay open
    // and its step would not be recorded.
    Drag (control, 0, -20);
    core.mappingManager->SetLearnMode (false);
    EXPECT_EQ (control.GetValue(), 1.0);
    EXPECT_TRUE (Undo().canUndo()) << "the drag's step is recorded at the release";
}

TEST_F (Switches, ARightClickOpensTheMenuWithoutSteppingAndMouseEventsReachTheEngineOnlyWhenEnabled)
{
    // Made by hand because the host would create a plain KxSwitch, without the menu counter.
    // Registering, adding to the panel and sizing are therefore done here, and moduleControl is
    // set further down.
    auto* control = new MenuCounting<KxSwitch> (&core);
    Panel().RegisterControl (control);
    Panel().addAndMakeVisible (control);
    control->setSize (side, side);
    ApplySkin (*control, { { 0, red }, { 1, green } });

    Click (*control, right);
    EXPECT_EQ (control->menus, 1);
    EXPECT_EQ (control->GetValue(), 0.0);
    EXPECT_FALSE (Undo().canUndo());

    auto& record = Record ("forwarded");
    control->moduleControl = &record;
    Host().SetControlInterceptsMouse (control->GetControlId(), true);
    // Even with mouse events requested for the disabled state, a disabled switch must forward
    // none. Setting both options makes the empty journal below meaningful.
    Host().SetControlMouseWhenDisabled (control->GetControlId(), true);
    // Removes whatever the setup left in the journal, so that it holds mouse traffic only.
    record.journal.Clear();
    control->setEnabled (false);
    Click (*control);
    control->mouseExit (MouseAt (*control, { 5, 5 }, {}, { 5, 5 }));
    EXPECT_TRUE (record.journal.All().empty()) << "a disabled switch does nothing at all";
    EXPECT_EQ (control->GetValue(), 0.0);

    control->setEnabled (true);
    Click (*control);
    EXPECT_EQ (control->GetValue(), 1.0);
    EXPECT_EQ (record.journal.Count ("MouseDown"), 1u);
    EXPECT_EQ (record.journal.Count ("MouseUp"), 1u);
}

//==============================================================================
TEST_F (Switches, ThePresetKeepsThePositionUnderTheNameAndLoadingTellsTheEngine)
{
    auto& control = MakeSkinnedSwitch (4, 1);
    juce::ValueTree pd ("pd");
    control.SaveState (pd);
    // The property is keyed by the control's name, so renaming a switch changes where its position
    // is stored.
    EXPECT_EQ ((double) pd.getProperty ("mode"), 1.0);

    pd.setProperty ("mode", 3.0, nullptr);
    control.LoadState (pd);
    EXPECT_EQ (control.GetValue(), 3.0);
    EXPECT_EQ (RecordOf (control).ReportedValues(), (std::vector<double> { 3.0 }));

    // A preset without an entry for this switch leaves the position as it is instead of resetting
    // it.
    control.LoadState (juce::ValueTree ("pd"));
    EXPECT_EQ (control.GetValue(), 3.0);

    auto& unnamed = MakeSkinnedSwitch (4, 2);
    // The name is the only key into the preset, so a switch that has none writes nothing.
    unnamed.SetName ({});
    juce::ValueTree empty ("pd");
    unnamed.SaveState (empty);
    EXPECT_EQ (empty.getNumProperties(), 0);
}

//==============================================================================
TEST_F (Switches, TheShownPositionsImageIsDrawnInTheHoverOrDisabledStateAndFallsBackToNormal)
{
    // Only the middle position has hover and disabled images. Disabled takes precedence over
    // hover, so a hovered, disabled switch shows grey. The outer positions have just a normal
    // image and show it in both states.
    struct Case { double value; bool hover; bool enabled; juce::Colour expected; };
    const Case cases[] = {
        { 0, false, true, red },    { 1, false, true, green },  { 2, false, true, blue },
        { 1, true, true, yellow },  { 1, false, false, grey },  { 1, true, false, grey },
        { 0, true, true, red },     { 2, true, true, blue },
    };

    for (const auto& c : cases)
    {
        auto& control = MakeSwitch (0);
        ApplySkin (control, { { 0, red }, { 1, green, yellow, grey }, { 2, blue } });
        control.SetValue (c.value, true, false, false);
        const auto at = MouseAt (control, { 5, 5 }, {}, { 5, 5 });

        // The pointer enters while the switch is still enabled, so the disabled cases test a hover
        // that was already in place when the switch was turned off.
        if (c.hover)
            control.mouseEnter (at);

        control.setEnabled (c.enabled);
        EXPECT_EQ (Render (control).getPixelAt (6, 6), c.expected) << c.value << c.hover << c.enabled;
    }

    // Without a skin nothing is drawn.
    auto& bare = MakeSwitch (0);
    EXPECT_EQ (Render (bare).getPixelAt (6, 6), none);

    // Leaving takes the hover image away again.
    auto& control = MakeSwitch (1);
    ApplySkin (control, { { 0, red }, { 1, green, yellow } });
    const auto at = MouseAt (control, { 5, 5 }, {}, { 5, 5 });
    control.mouseEnter (at);
    // The section does have a hover image, so green here can only mean that the hover state was
    // cleared and not that the drawing fell back to normal.
    control.mouseExit (at);
    EXPECT_EQ (Render (control).getPixelAt (6, 6), green);
}

TEST_F (Switches, AHiddenSwitchLetsItsSkinGoAndGetsItBackByNameWhenShown)
{
    // The preference has to be on for hiding to release the images. The position count and the
    // value are kept apart from them, so showing the switch again brings back position 1 with its
    // green image.
    prefs->bUnloadSkinsWhenControlsAreHidden = true;
    auto& control = MakeSwitch (1);
    ApplySkin (control, { { 0, red }, { 1, green }, { 2, blue } }, "vertical");

    Host().SetControlVisible (control.GetControlId(), false);
    EXPECT_FALSE (control.HasSkin());
    EXPECT_EQ (control.GetPositionCount(), 3) << "the positions outlive the images";

    Host().SetControlVisible (control.GetControlId(), true);
    EXPECT_TRUE (control.HasSkin());
    EXPECT_EQ (Render (control).getPixelAt (6, 6), green);
}
}
