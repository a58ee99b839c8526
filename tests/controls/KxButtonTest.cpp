// The push button as the engine builds and drives it through the host, and as the user presses it.
#include <gtest/gtest.h>

#include <deque>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "controls/KxButton.h"
#include "controls/KxKnob.h"
#include "gui/GuiTestControls.h"
#include "gui/ResourceManager.h"

namespace KxButtonTests
{
using namespace ControlTest;

namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

/** One dispatch: to which record, the code and the record it points at. */
struct Sent
{
    std::string to;
    int code;
    const void* pointer;
    // The pointer is compared by identity, which tells which record was passed on and not merely
    // an equal one.
    bool operator== (const Sent& o) const { return to == o.to && code == o.code && pointer == o.pointer; }
};

/** Writes its dispatches into a log that several records share, so their order shows. */
class DispatchRecord : public RecordingEngine::RecordingControl
{
public:
    // The base gets the name and a separate display name, so a test can tell which of the two a
    // button took over.
    DispatchRecord (const std::string& name, std::vector<Sent>& sharedLog)
        : RecordingControl (name, name + " shown"), label (name), log (sharedLog) {}

    int Dispatch (int opcode, double v, int a, int b, int c, const void* p) override
    {
        // Logged before the base handles it, so the shared log keeps the order in which the
        // dispatches arrive.
        log.push_back ({ label, opcode, p });
        return RecordingControl::Dispatch (opcode, v, a, b, c, p);
    }

    std::string label;
    std::vector<Sent>& log;
};

class Buttons : public ControlFixture
{
protected:
    // Wide enough for four 40-pixel buttons placed 50 pixels apart, as the drag test lays them
    // out.
    Buttons() { (void) Panel().setSize (600, 400); }

    /** A 40 x 20 button at (x, y) made by the engine, on a clock the test drives. */
    KxButton& MakeButton (const std::string& name = "play", int x = 0, int y = 0)
    {
        // The button keeps a pointer to its record. A deque does not move its elements when one is
        // added at the end, so the records of earlier buttons stay where they are.
        auto& record = dispatchRecords.emplace_back (name, dispatched);
        const int id = Host().CreateButton (&record);
        Host().SetControlSize (id, 40, 20);
        Host().SetControlPosition (id, x, y);
        auto& button = *Find<KxButton> (id);
        // Time stands still for the button until a test changes now.
        button.SetClock ([this] { return now; });
        return button;
    }

    // The cast holds only for buttons from MakeButton, which binds each one to a DispatchRecord.
    static DispatchRecord& RecordOf (KxButton& button) { return *static_cast<DispatchRecord*> (button.moduleControl); }

    static void Press (KxButton& b, juce::ModifierKeys mods = left, juce::Point<float> at = { 10, 10 })
    {
        // Calls the handler directly, without a window or the message loop. The point is given
        // twice, as position and as the place where the press began.
        b.mouseDown (MouseAt (b, at, mods, at));
    }

    static void Release (KxButton& b, juce::ModifierKeys mods = left, juce::Point<float> at = { 10, 10 }, juce::Point<float> from = { 10, 10 })
    {
        b.mouseUp (MouseAt (b, at, mods, from));
    }

    juce::int64 now = 10000;
    // Declared before the records, which hold a reference to it, so it is destroyed after them.
    std::vector<Sent> dispatched;
    std::deque<DispatchRecord> dispatchRecords;
};

TEST_F (Buttons, CreateRegistersANamedButtonThatIsNeitherPressedNorShowingContent)
{
    auto& button = MakeButton ("play");

    EXPECT_EQ (button.GetName(), "play");
    EXPECT_EQ (button.GetDisplayName(), "play shown");
    EXPECT_EQ (button.GetTypeName(), "button");
    EXPECT_TRUE (button.bMappable);
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (button.getParentComponent(), &Panel());
    EXPECT_EQ (button.GetValue(), 0.0);
    EXPECT_FALSE (button.IsShowingContent());
    EXPECT_FALSE (button.HasState());
    EXPECT_TRUE (RecordOf (button).ValueCalls().empty());
}

TEST_F (Buttons, ButtonOperationsOnAnUnknownIdOrAnotherKindDoNothing)
{
    auto& knobRecord = Record ("knob");
    const int knob = Host().CreateKnob (&knobRecord, 0, 1, 0);
    const juce::String path = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();

    // The knob's id exists but is of another kind; the second id is far beyond those handed out.
    for (const int id : { knob, knob + 100000 })
    {
        Host().SetButtonText (id, "x");
        Host().SetButtonDragPress (id, true);
        Host().SetButtonAutoRepeat (id, true);
        EXPECT_FALSE (Host().DragFileFromButton (id, path.toRawUTF8())) << id;
    }

    EXPECT_NE (Find<KxKnob> (knob), nullptr);
}

// A press reports 1 and a release 0, in that order, and nothing more: the click that follows a
// release must not add a third report. Without drag-press the click sends no dispatch either.
TEST_F (Buttons, AClickTellsTheEngineOneThenZeroAndTheReleaseClickSendsNothing)
{
    auto& button = MakeButton();
    Press (button);

    EXPECT_TRUE (button.IsPressed());
    EXPECT_EQ (button.GetValue(), 1.0);
    now += 100;
    Release (button);

    EXPECT_FALSE (button.IsPressed());
    EXPECT_EQ (button.GetValue(), 0.0);
    ASSERT_EQ (RecordOf (button).ValueCalls().size(), 2u);
    EXPECT_EQ (RecordOf (button).ValueCalls()[0].numbers, (std::vector<double> { 1, 0, 1, 0 }));
    EXPECT_EQ (RecordOf (button).ValueCalls()[1].numbers, (std::vector<double> { 0, 0, 1, 0 }));
    EXPECT_EQ (RecordOf (button).journal.Count ("Dispatch"), 0u);
}

TEST_F (Buttons, AHeldButtonRepeatsOnlyWithAutoRepeatOn)
{
    // The repeat timer ticks every 50 ms of the test's clock for one second of holding.
    struct Case { bool autoRepeat; std::vector<double> sent; };
    // The press sends 1, each repeat sends 0 and then 1, and the release sends the last 0. Three
    // repeats therefore give eight values, and without repeating there are just the two of a plain
    // click.
    const Case cases[] = {
        { true, { 1, 0, 1, 0, 1, 0, 1, 0 } },   // nothing at 500; pairs at 650, 800, 950
        { false, { 1, 0 } },
    };

    for (const auto& c : cases)
    {
        auto& button = MakeButton (c.autoRepeat ? "repeat" : "single");
        Host().SetButtonAutoRepeat (button.GetControlId(), c.autoRepeat);
        // The clock is not reset between the cases, so times are measured from this press.
        const auto pressedAt = now;
        Press (button);
        // A delay of 0 means that the repeat timer is not running.
        EXPECT_EQ (button.GetRepeatTimerDelay(), c.autoRepeat ? 500 : 0);

        std::vector<juce::int64> repeats;

        // The loop variable is the clock itself, and the tick is called by hand, so a second of
        // holding takes no real time. A tick counts as a repeat when the record has gained calls.
        for (now = pressedAt + 50; now < pressedAt + 1000; now += 50)
        {
            const auto before = RecordOf (button).ValueCalls().size();
            button.RepeatTick();

            if (RecordOf (button).ValueCalls().size() != before)
                repeats.push_back (now - pressedAt);
        }

        Release (button);
        EXPECT_EQ (RecordOf (button).ReportedValues(), c.sent) << c.autoRepeat;

        if (c.autoRepeat)
            EXPECT_EQ (repeats, (std::vector<juce::int64> { 650, 800, 950 }));

        // Letting go has to stop the timer, or the button would go on repeating after the release.
        EXPECT_EQ (button.GetRepeatTimerDelay(), 0);
    }
}

TEST_F (Buttons, RepeatsPauseWhileThePointerIsOffTheHeldButton)
{
    auto& button = MakeButton();
    Host().SetButtonAutoRepeat (button.GetControlId(), true);
    Press (button);
    button.mouseDrag (MouseAt (button, { 100, 100 }, left, { 10, 10 }));   // off the button
    // 900 ms is past the first repeat at 650, so a tick would repeat if the pointer were still on
    // the button. The single 1 in the record is from the press.
    now += 900;
    button.RepeatTick();
    button.RepeatTick();

    EXPECT_EQ (RecordOf (button).ReportedValues(), (std::vector<double> { 1 }));
}

TEST_F (Buttons, DragPressButtonsAreEnteredAndLeftByTheDragRectangle)
{
    // With A at the origin its local coordinates are also the panel's, so x 70 lies over B, 120
    // over C and 170 over the plain button.
    auto& a = MakeButton ("a", 0, 0);
    auto& b = MakeButton ("b", 50, 0);
    auto& c = MakeButton ("c", 100, 0);
    auto& plain = MakeButton ("plain", 150, 0);

    for (auto* button : { &a, &b, &c })
        Host().SetButtonDragPress (button->GetControlId(), true);

    const juce::Point<float> from (10, 10);
    Press (a, left, from);

    // Over B, over C, over the plain one, then back across C and B to A.
    for (const float x : { 70.0f, 120.0f, 170.0f, 120.0f, 70.0f, 20.0f })
        a.mouseDrag (MouseAt (a, { x, 10 }, left, from));

    // After the way back only one button is left in the list, since B and C have been left again.
    EXPECT_EQ (a.GetDragList().size(), 1);
    Release (a, left, { 20, 10 }, from);

    const void* fromA = a.moduleControl;
    // A is told of its press (13) and release (16). B and C are told when the rectangle from the
    // press point to the pointer reaches them (14) and when it shrinks off them (15), with A's
    // record as the pointer. B gets no 15 on the way to C, because the rectangle still covers it;
    // on the way back C is left first. The plain button gets nothing.
    EXPECT_EQ (dispatched, (std::vector<Sent> { { "a", 13, nullptr }, { "b", 14, fromA }, { "c", 14, fromA },
                                                { "c", 15, fromA }, { "b", 15, fromA }, { "a", 16, nullptr } }));
    // Only the pressed button reports values; those the drag passes over get dispatches alone.
    EXPECT_EQ (RecordOf (a).ReportedValues(), (std::vector<double> { 1, 0 }));
    EXPECT_TRUE (RecordOf (b).ValueCalls().empty());
}

TEST_F (Buttons, TheSettingSlotsStoreWhatTheEngineGives)
{
    auto& button = MakeButton();
    const int id = button.GetControlId();

    const int area[] = { 2, 3, 30, 10 };
    Host().SetButtonContentArea (id, area);
    EXPECT_TRUE (button.UsesContentArea());
    // The numbers are x, y, width and height. A width of 0 switches the area off but keeps the
    // former rectangle. The null pointer further down must simply be accepted.
    const int noWidth[] = { 0, 0, 0, 50 };
    Host().SetButtonContentArea (id, noWidth);
    EXPECT_FALSE (button.UsesContentArea());
    EXPECT_EQ (button.GetContentArea(), juce::Rectangle<int> (2, 3, 30, 10));
    Host().SetButtonContentArea (id, nullptr);

    struct Justify { int code; int flags; };
    // Codes 7 and 15 have a meaning of their own, whereas 0 and the unknown 42 both end up as
    // left.
    for (const auto& j : { Justify { 7, juce::Justification::centred }, Justify { 42, juce::Justification::left },
                           Justify { 0, juce::Justification::left }, Justify { 15, juce::Justification::bottomRight } })
    {
        Host().SetButtonTextJustification (id, j.code);
        EXPECT_EQ (button.GetTextJustification().getFlags(), j.flags) << j.code;
    }

    // The states run from 0 to 4, so 5 and -1 must be ignored and must not write beside the array.
    // The loop sees the initial colours: opaque black for state 0 and 0, meaning unset, for the
    // others.
    Host().SetButtonStateTextColour (id, 0xFF00FF00, 5);
    Host().SetButtonStateTextColour (id, 0xFF00FF00, -1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (button.GetStateTextColour (i), i == 0 ? 0xFF000000u : 0u) << i;

    Host().SetButtonTextColour (id, 0xFF112233);
    Host().SetButtonStateTextColour (id, 0x00FF0000, 1);   // alpha 0: the normal colour
    Host().SetButtonStateTextColour (id, 0x80FF0000, 2);
    // A state colour with alpha 0 counts as not set and gives way to the normal colour, while a
    // half transparent one is used as it stands.
    EXPECT_EQ (button.TextColourForState (1).getARGB(), 0xFF112233u);
    EXPECT_EQ (button.TextColourForState (2).getARGB(), 0x80FF0000u);

    Host().SetButtonText (id, "Play");
    Host().SetButtonFont (id, "Sans", 14, true, false);
    Host().SetButtonShowContent (id, true);
    EXPECT_EQ (button.GetText(), "Play");
    EXPECT_EQ (button.GetFont().getHeight(), 14.0f);
    EXPECT_TRUE (button.GetFont().isBold());
    EXPECT_FALSE (button.GetFont().isItalic());
    EXPECT_TRUE (button.IsShowingContent());
}

TEST_F (Buttons, HostSideValuesPressAndReleaseAndReachTheEngineOnlyWhenItsValueDiffers)
{
    struct Case { double sent; bool widget, tell; double engineHas; bool pressed; std::vector<double> told; };
    // Values from 0.5 up become 1 and lower ones 0, so 0.7 is reported as 1. The report is skipped
    // when the engine already has that value, even if telling was asked for. In the last row NaN
    // counts as 1 and is reported, but the button does not look pressed because the widget was
    // left out.
    const Case cases[] = {
        { 0.7, true, false, 0.0, true, {} },
        { 0.7, true, true, 0.0, true, { 1 } },
        { 0.7, true, true, 1.0, true, {} },
        { 0.2, true, true, 1.0, false, { 0 } },
        { std::nan (""), false, true, 0.0, false, { 1 } },
    };

    for (const auto& c : cases)
    {
        auto& button = MakeButton();
        // Sets what the engine claims to hold, against which the button compares before it
        // reports.
        RecordOf (button).value = c.engineHas;
        button.SetValue (c.sent, c.widget, c.tell, false);

        EXPECT_EQ (button.IsPressed(), c.pressed) << c.sent;
        EXPECT_EQ (button.GetValue(), c.sent >= 0.5 || std::isnan (c.sent) ? 1.0 : 0.0) << c.sent;
        EXPECT_EQ (RecordOf (button).ReportedValues(), c.told) << c.sent << " " << c.tell << " " << c.engineHas;
    }
}

TEST_F (Buttons, ARightClickSendsNoValue)
{
    auto& button = MakeButton();
    Press (button, right);
    Release (button, right);

    EXPECT_TRUE (RecordOf (button).ValueCalls().empty());
    EXPECT_FALSE (button.IsPressed());
}

TEST_F (Buttons, ADisabledButtonTakesNoPress)
{
    auto& button = MakeButton();
    Host().SetControlEnabled (button.GetControlId(), false);
    // The handler is called directly, so the window system does not filter the event; the refusal
    // has to come from the button itself.
    Press (button);
    Release (button);

    EXPECT_TRUE (RecordOf (button).ValueCalls().empty());
    EXPECT_FALSE (button.IsPressed());
}

TEST_F (Buttons, AFileDragIsRefusedForAMissingFileAndWaitsForTheNextDragOtherwise)
{
    auto& button = MakeButton();
    const int id = button.GetControlId();
    // A folder name not yet in use, so no file from an earlier run can make the first call
    // succeed.
    const auto folder = TestSupport::GetTestRoot().getNonexistentChildFile ("drag", "");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("take.wav");

    EXPECT_FALSE (Host().DragFileFromButton (id, file.getFullPathName().toRawUTF8()));
    EXPECT_FALSE (Host().DragFileFromButton (id, nullptr));
    EXPECT_FALSE (button.HasPendingFileDrag());

    // The same path is accepted once the file exists. No gesture is under way, so the drag is only
    // remembered.
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    EXPECT_TRUE (Host().DragFileFromButton (id, file.getFullPathName().toRawUTF8()));
    EXPECT_TRUE (button.HasPendingFileDrag());
}

// The window system's own drag, in a real window: the waiting drag starts with the next drag
// gesture, and a drag asked for during a gesture starts at once.
TEST_F (Buttons, AWaitingFileDragStartsWithTheNextDragGestureInARealWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the window system's drag needs a display";

    const auto folder = TestSupport::GetTestRoot().getNonexistentChildFile ("drag", "");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("take.wav");
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    const auto path = file.getFullPathName();

    struct Case { const char* name; bool askedBeforeTheGesture; };

    for (const auto c : { Case { "asked before", true }, Case { "asked during", false } })
    {
        SCOPED_TRACE (c.name);
        // A window of its own each time: the window system keeps one drag per window.
        juce::Component window;
        window.setSize (200, 100);
        // Being on the desktop gives the window its peer, which the simulated mouse events and the
        // system drag both need.
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);

        auto& button = MakeButton (c.name);
        // Moves the button from the fixture's panel into this window.
        window.addAndMakeVisible (button);
        button.setBounds (20, 20, 40, 20);
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        // The window appears through the message loop, so events are held back until it is really
        // showing.
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return window.isShowing(); }));

        const int id = button.GetControlId();
        auto send = [peer] (juce::Point<float> at, juce::ModifierKeys mods)
        {
            TestSupport::SendMouse (peer->getComponent(), at, mods);
        };

        if (c.askedBeforeTheGesture)
        {
            ASSERT_TRUE (Host().DragFileFromButton (id, path.toRawUTF8()));
            EXPECT_TRUE (button.HasPendingFileDrag());
        }

        // The button covers 20 to 60 across and 20 to 40 down in the window. The press at (30, 30)
        // is on it, (50, 34) is a move of 20 pixels still on it, and (90, 40) is off it.
        send ({ 30, 30 }, left);

        if (! c.askedBeforeTheGesture)
        {
            // The mouse is already down, so the drag starts within the call, before any movement.
            EXPECT_TRUE (Host().DragFileFromButton (id, path.toRawUTF8()));
            EXPECT_TRUE (button.LastFileDragStarted());
        }

        send ({ 50, 34 }, left);
        send ({ 90, 40 }, left);

        EXPECT_FALSE (button.HasPendingFileDrag());
        EXPECT_TRUE (button.LastFileDragStarted());
        // Sending no modifiers means the mouse button is up, which ends the gesture before the
        // next case.
        send ({ 90, 40 }, {});
        // The window is a local and is about to go, while the button was created through the host
        // and lives on, so it is detached first.
        window.removeChildComponent (&button);
    }
}
}


//==============================================================================
namespace
{
class ButtonContent : public Buttons
{
protected:
    void SetUp() override { ResourceManager::AddUser(); }
    void TearDown() override { ResourceManager::RemoveUser(); }

    /** The colour at the button's centre as it paints itself. */
    static juce::Colour Centre (KxButton& button)
    {
        // Paints into an image without a window. A button that draws nothing at its centre gives
        // alpha 0 there.
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), false, 1.0f);
        return image.getPixelAt (button.getWidth() / 2, button.getHeight() / 2);
    }
};
}

TEST_F (ButtonContent, HoverAndPressedStatesDrawTheirOwnContentImagesAndFallBackToTheNormalOne)
{
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::lime, juce::Colours::blue };
    juce::Uuid ids[3];

    for (int i = 0; i < 3; ++i)
        ids[i] = GuiTest::AddStoredResource (NorvResource::typeImage, GuiTest::SolidPng (8, 8, colours[i]));

    struct Case { bool ownHover, ownPressed; juce::Colour normal, hover, pressed; };
    // Image 0 is the normal state, 1 hover and 2 pressed. Where a case sets no image of its own,
    // the expected colour is the normal red: with no hover image, red also shows under the
    // pointer.
    const Case cases[] = {
        { true, true, colours[0], colours[1], colours[2] },
        { false, true, colours[0], colours[0], colours[2] },
        { true, false, colours[0], colours[1], colours[0] },
    };

    for (const auto& c : cases)
    {
        auto& button = MakeButton();
        button.SetStateContentImage (ids[0], 0);

        if (c.ownHover)
            button.SetStateContentImage (ids[1], 1);

        if (c.ownPressed)
            button.SetStateContentImage (ids[2], 2);

        const auto where = ::testing::Message() << "own hover " << c.ownHover << ", own pressed " << c.ownPressed;
        // The images are set by now but not switched on, so the centre must still be empty.
        EXPECT_EQ (Centre (button).getAlpha(), 0) << "content is drawn only when shown; " << where;
        button.SetShowContent (true);

        EXPECT_EQ (Centre (button), c.normal) << where;
        // Hovering is set directly as a state, as no real pointer is over the button.
        button.setState (juce::Button::buttonOver);
        EXPECT_EQ (Centre (button), c.hover) << where;
        Press (button);
        ASSERT_TRUE (button.IsPressed()) << where;
        EXPECT_EQ (Centre (button), c.pressed) << where;
        Release (button);
        // The state is put back by hand, so the last check does not depend on which one the
        // release leaves.
        button.setState (juce::Button::buttonNormal);
        EXPECT_EQ (Centre (button), c.normal) << where;
        // Removed so that the next case starts with a new button that has no images from this one.
        Host().DeleteControl (button.GetControlId());
    }
}
}
