// The value controls of the demo engine's panel in a real editor window (under Xvfb in the test
// command): a right-click from the window system opens the control's menu, its "MIDI Learn"
// arms learning, and the mouse resting on a knob brings up the knob's value bubble.
#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>

#include "DemoEngineProbe.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "TestSupport.h"
#include "UserInput.h"
#include "controls/DemoEditor.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"
#include "gui/KxToolTip.h"
#include "midi/ControlMappingManager.h"

namespace
{
using UserInput::OpenMenu;

/** The texts of the open menu's items, top to bottom, separators left out. */
juce::StringArray ItemTexts (juce::Component& menu)
{
    juce::StringArray texts;

    for (auto* item : menu.getChildren())
        if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
            texts.add (handler->getTitle());

    return texts;
}

class DemoControlMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        ASSERT_TRUE (demo.WaitUntilShowing());
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        TestSupport::PumpMessages (50);
    }

    KxComponent& Control (const char* name)
    {
        auto control = demo.Core().guiManager->GetContainer()->FindControlByName (name);
        EXPECT_NE (control, nullptr) << name;
        return *control;
    }

    /** The window system reports the mouse at the middle of the control with these buttons. */
    void SendAt (KxComponent& control, juce::ModifierKeys buttons, TestSupport::MouseEventKind kind = TestSupport::MouseEventKind::other)
    {
        auto& widget = *control.GetComponent();
        const auto at = demo.editor->getLocalPoint (&widget, widget.getLocalBounds().getCentre()).toFloat();
        demo.editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                                  buttons.isAnyMouseButtonDown() ? 1.0f : 0.0f,
                                                  juce::MouseInputSource::defaultOrientation, TestSupport::NextMouseEventTime (kind));
    }

    /** A right-click of its own, or, quickly, one that follows the click before at once. */
    juce::Component* RightClick (KxComponent& control, bool quickly = false)
    {
        SendAt (control, {});
        SendAt (control, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                quickly ? TestSupport::MouseEventKind::pressInQuickly : TestSupport::MouseEventKind::press);
        SendAt (control, {});
        TestSupport::PumpMessagesUntil ([] { return OpenMenu() != nullptr; });
        return OpenMenu();
    }

    /** Moves the display's own pointer, which the display reports to the window under it, and
        waits until the editor has it over the component (over nothing of the editor for null). */
    bool MovePointerTo (juce::Point<int> onScreen, juce::Component* over)
    {
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        juce::Desktop::setMousePosition (onScreen);
        return TestSupport::PumpMessagesUntil ([&]
        {
            auto* under = mouse.getComponentUnderMouse();
            const bool arrived = over == nullptr ? under == nullptr : (under == over || over->isParentOf (under));
            return arrived && juce::Desktop::getMousePosition() == onScreen;
        }, 10000);
    }

    bool MovePointerOnto (juce::Component& widget)
    {
        return MovePointerTo (widget.localPointToGlobal (widget.getLocalBounds().getCentre()), &widget);
    }

    int MenuItemRequests()
    {
        DemoEngineProbe::Counters counters {};
        demo.Core().module->Dispatch (nullptr, DemoEngineProbe::readCounters, 0.0, 0, 0, 0, &counters);
        return counters.dispatchCounts[(int) KxModuleOpcode::GetContextMenuItems];
    }

    ControlTest::DemoEditor demo;
};
}

TEST_F (DemoControlMenu, ARightClickOnEachKindOfValueControlOpensItsMenu)
{
    const juce::StringArray valueItems { "Edit Value", "Return To Default Value", "MIDI Learn", "Unlearn", "Unlearn All" };
    const juce::StringArray learnItems { "MIDI Learn", "Unlearn", "Unlearn All" };

    struct Case
    {
        const char* name;
        bool continuous;   // only continuous controls offer value entry
    };

    for (const auto& c : { Case { "attack", true }, Case { "level", true }, Case { "wave", false }, Case { "panic", false },
                          Case { "octave down", false } })
    {
        SCOPED_TRACE (c.name);
        auto& control = Control (c.name);
        const int asked = MenuItemRequests();

        auto* menu = RightClick (control);
        ASSERT_NE (menu, nullptr) << "a right-click opens the control's menu";
        EXPECT_EQ (ItemTexts (*menu), c.continuous ? valueItems : learnItems);
        EXPECT_EQ (MenuItemRequests(), asked + 1) << "the engine is asked for its own items";

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] { return OpenMenu() == nullptr; }));
        EXPECT_FALSE (demo.Core().mappingManager->IsLearnMode()) << "dismissing the menu does nothing";
    }
}

TEST_F (DemoControlMenu, MidiLearnFromAKnobsMenuArmsLearningForThatKnob)
{
    auto& knob = Control ("cutoff");
    auto& mappings = *demo.Core().mappingManager;
    auto* menu = RightClick (knob);
    ASSERT_NE (menu, nullptr);

    ASSERT_TRUE (UserInput::ChooseMenuItem (*menu, "MIDI Learn"));
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&mappings] { return mappings.IsLearnMode(); }));
    EXPECT_EQ (mappings.GetLearnTargetId(), knob.GetControlId());

    // In learn mode the menu offers to stop.
    menu = RightClick (knob);
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (ItemTexts (*menu).contains ("Stop Learning"));
    ASSERT_TRUE (UserInput::ChooseMenuItem (*menu, "Stop Learning"));
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&mappings] { return ! mappings.IsLearnMode(); }));
}

TEST_F (DemoControlMenu, TheMouseRestingOnAKnobShowsItsValueBubbleAfterTheDelay)
{
    auto& knob = Control ("tune");
    auto& widget = *knob.GetComponent();
    auto& tooltips = demo.Core().guiManager->GetToolTipManager();
    const auto shown = [&] { auto* tip = tooltips.FindTooltip (&knob); return tip != nullptr && tip->IsShowing(); };

    // The hover follows the display's own pointer, wherever earlier tests left it: the pointer
    // itself is moved, off the editor first and then onto the knob.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const auto outside = screen.getBottomRight() - juce::Point<int> (1, 1);
    ASSERT_FALSE (demo.editor->getScreenBounds().contains (outside));
    ASSERT_TRUE (MovePointerTo (outside, nullptr)) << "the pointer left the editor";
    ASSERT_FALSE (shown());

    const auto movedOn = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (MovePointerOnto (widget)) << "the pointer reached the knob";
    TestSupport::PumpMessages (tooltips.GetHoverDelay() / 2);

    // A loaded machine may have let the whole delay pass meanwhile.
    if (juce::Time::getMillisecondCounter() - movedOn < (juce::uint32) tooltips.GetHoverDelay())
        EXPECT_FALSE (shown()) << "not before the delay";

    ASSERT_TRUE (TestSupport::PumpMessagesUntil (shown, 10000));
    EXPECT_TRUE (tooltips.FindTooltip (&knob)->IsHoverMode());
    // The knob's name and the engine's text for its value.
    auto* tip = tooltips.FindTooltip (&knob);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return tip->GetBubbleText() == "tune \n0.0 ct"; }))
        << "[" << tip->GetBubbleText() << "]";
}

//==============================================================================
// Typing a value: the control's bubble turns into a one-line editor that takes the keys at once,
// and what Return commits reaches the control, the engine and the host's parameter.
namespace
{
class DemoValueEntry : public DemoControlMenu
{
protected:
    KxToolTipManager& Tooltips() { return demo.Core().guiManager->GetToolTipManager(); }
    juce::UndoManager& Undo() { return demo.Core().guiManager->GetUndoManager(); }

    /** The text editor of the control's open value editor, or null. */
    juce::TextEditor* OpenEditor (KxComponent& control)
    {
        auto* tip = Tooltips().FindTooltip (&control);
        auto* label = tip != nullptr && tip->IsEditing() ? tip->GetLabel() : nullptr;
        return label != nullptr ? label->getCurrentTextEditor() : nullptr;
    }

    /** The editor has the keys and a caret to type at. */
    static bool TakesTheKeys (juce::TextEditor& editor)
    {
        return editor.hasKeyboardFocus (false) && editor.isCaretVisible() && ! editor.isReadOnly();
    }

    /** "Edit Value" from the control's menu. With focusTakenByPopUp the window loses its focus to
        the pop-up and gets it back after the editor opened, as under a window manager. */
    juce::TextEditor* EditFromMenu (KxComponent& control, bool focusTakenByPopUp)
    {
        auto* menu = RightClick (control);
        EXPECT_NE (menu, nullptr);

        if (menu == nullptr)
            return nullptr;

        auto* peer = demo.editor->getPeer();

        if (focusTakenByPopUp)
            peer->handleFocusLoss();

        EXPECT_TRUE (UserInput::ChooseMenuItem (*menu, "Edit Value"));
        EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return OpenMenu() == nullptr && OpenEditor (control) != nullptr; }));

        if (focusTakenByPopUp)
            peer->handleFocusGain();

        TestSupport::PumpMessages (50);
        return OpenEditor (control);
    }

    juce::TextEditor* EditByDoubleClick (KxComponent& control)
    {
        UserInput::DoubleClick (*control.GetComponent());
        TestSupport::PumpMessagesUntil ([&] { return OpenEditor (control) != nullptr; });
        TestSupport::PumpMessages (50);
        return OpenEditor (control);
    }

    /** Selects what the editor shows, types text over it and presses key. */
    void Enter (const juce::String& text, int key = juce::KeyPress::returnKey)
    {
        UserInput::PressKey (*demo.editor, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        UserInput::Type (*demo.editor, text);
        UserInput::PressKey (*demo.editor, juce::KeyPress (key));
        TestSupport::PumpMessages (50);
    }

    double EngineKnobValue (DemoEngineProbe::Knob knob)
    {
        DemoEngineProbe::KnobState state {};
        demo.Core().module->Dispatch (nullptr, DemoEngineProbe::readKnobs, 0.0, 0, 0, 0, &state);
        return state.values[knob];
    }

    double EngineControlValue (DemoEngineProbe::Control control) { return TestSupport::ReadEngineControl (*demo.processor, control); }

    float ParameterOf (KxComponent& control)
    {
        return demo.processor->getParameters()[control.GetAutomationIndex()]->getValue();
    }
};
}

TEST_F (DemoValueEntry, EditValueFromTheMenuTakesTheTypedNumberIntoKnobEngineAndHost)
{
    auto& knob = Control ("attack");

    // The pop-up's case first, on the editor as it opened: the window's focus then goes back to
    // the control that had it before the menu.
    for (const bool focusTakenByPopUp : { true, false })
    {
        SCOPED_TRACE (focusTakenByPopUp ? "the pop-up took the window's focus" : "the window kept its focus");
        knob.SetValue (0.3, true, true, true);
        TestSupport::PumpMessages (50);
        const auto zoom = demo.Core().guiManager->GetZoom();
        const auto stepsBefore = Undo().getUndoDescriptions();

        auto* editor = EditFromMenu (knob, focusTakenByPopUp);
        ASSERT_NE (editor, nullptr) << "the value editor opens";
        EXPECT_TRUE (TakesTheKeys (*editor)) << "the editor holds the focus with a caret";

        Enter ("0.7 s");
        EXPECT_EQ (OpenEditor (knob), nullptr) << "Return closes the editor";
        EXPECT_DOUBLE_EQ (knob.GetValue(), 0.7);
        EXPECT_DOUBLE_EQ (EngineKnobValue (DemoEngineProbe::attackKnob), 0.7);
        EXPECT_FLOAT_EQ (ParameterOf (knob), (float) knob.ValueToProportion (0.7));
        EXPECT_EQ (demo.Core().guiManager->GetZoom(), zoom) << "no key reached the editor's commands";

        auto steps = stepsBefore;
        steps.insert (0, "Edit attack");
        EXPECT_EQ (Undo().getUndoDescriptions(), steps) << "one undo step, named for the knob";
        ASSERT_TRUE (Undo().undo());
        EXPECT_DOUBLE_EQ (knob.GetValue(), 0.3);
    }
}

// While the field is open every key typed is its own, wherever the focus goes meanwhile: the
// window, activated late (a busy machine) and more than once, hands it back to the control it had
// before the menu; a key may even come before the field has taken the focus back.
TEST_F (DemoValueEntry, EveryKeyTypedWhileTheFieldIsOpenGoesToIt)
{
    auto& knob = Control ("attack");
    auto* peer = demo.editor->getPeer();
    // The window, told again that it has the display's focus, gives it to the control it had
    // when the pop-up took it.
    const auto windowReturnsTheFocus = [peer] { peer->handleFocusGain(); };

    const struct
    {
        const char* name;
        int returns;
        bool keysAtOnce;   // the next keys come before the loop runs again
    } cases[] = {
        { "the window returns the focus twice", 2, false },
        { "keys come before the field took the focus back", 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        knob.SetValue (0.3, true, true, true);
        const auto zoom = demo.Core().guiManager->GetZoom();
        ASSERT_NE (EditFromMenu (knob, true), nullptr);

        UserInput::PressKey (*demo.editor, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        UserInput::Type (*demo.editor, "0.7");

        for (int i = 0; i < c.returns; ++i)
        {
            windowReturnsTheFocus();

            if (! c.keysAtOnce)
                TestSupport::PumpMessages (20);
        }

        // The control shows ms: the seconds are typed.
        if (c.keysAtOnce)
            for (auto key : juce::String ("0 s"))
                demo.editor->getPeer()->handleKeyPress (juce::KeyPress ((int) key, 0, key));
        else
            UserInput::Type (*demo.editor, "0 s");

        UserInput::PressKey (*demo.editor, juce::KeyPress (juce::KeyPress::returnKey));
        TestSupport::PumpMessages (50);

        EXPECT_EQ (OpenEditor (knob), nullptr) << "Return closes the editor";
        EXPECT_DOUBLE_EQ (knob.GetValue(), 0.7);
        EXPECT_EQ (demo.Core().guiManager->GetZoom(), zoom) << "a \"0\" reached the editor's commands";
    }
}

TEST_F (DemoValueEntry, ADoubleClickOpensTheEditorWhenTheSettingAsksForIt)
{
    auto& knob = Control ("release");
    knob.SetValue (0.5, true, true, true);
    ASSERT_TRUE (GetControlEditPrefs().doubleClickToEdit);

    auto* editor = EditByDoubleClick (knob);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (TakesTheKeys (*editor));
    const auto stepsBefore = Undo().getUndoDescriptions();

    Enter ("700");   // shown in ms
    EXPECT_DOUBLE_EQ (knob.GetValue(), 0.7);
    EXPECT_DOUBLE_EQ (EngineKnobValue (DemoEngineProbe::releaseKnob), 0.7);
    EXPECT_FLOAT_EQ (ParameterOf (knob), (float) knob.ValueToProportion (0.7));
    auto steps = stepsBefore;
    steps.insert (0, "Edit release");
    EXPECT_EQ (Undo().getUndoDescriptions(), steps);
}

TEST_F (DemoValueEntry, TypedTextIsReadInTheUnitsTheControlShows)
{
    using namespace DemoEngineProbe;

    struct Case
    {
        const char* control;
        int knob;        // the engine's knob, or -1 for the level slider
        double before;
        const char* typed;
        double after;    // the value before: the entry changes nothing
    };

    const Case cases[] = {
        { "cutoff", cutoffKnob, 1000.0, "440 Hz", 440.0 },
        { "cutoff", cutoffKnob, 1000.0, "1,5 kHz", 1500.0 },
        { "cutoff", cutoffKnob, 1000.0, "50000", 20000.0 },      // kept in range
        { "cutoff", cutoffKnob, 1000.0, "5 s", 1000.0 },         // not a unit the knob shows
        { "tune", tuneKnob, 0.0, "-12.0 ct", -12.0 },
        { "tune", tuneKnob, 0.0, "+30", 30.0 },
        { "attack", attackKnob, 0.5, "250 ms", 0.25 },
        { "release", releaseKnob, 0.5, "1.5 s", 1.5 },
        { "release", releaseKnob, 0.5, "loud", 0.5 },             // no number
        { "level", -1, 1.0, "50 %", 0.5 },
        { "level", -1, 1.0, "25", 0.25 },                         // a bare number in the unit shown, "100 %"
        { "attack", attackKnob, 0.005, "100", 0.1 },              // "5 ms"
        { "attack", attackKnob, 0.005, "1.5 s", 1.5 },            // the typed unit wins
        { "release", releaseKnob, 1.5, "100", 4.0 },              // "1.50 s", kept in range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.control) + " <- " + c.typed);
        auto& control = Control (c.control);
        control.SetValue (c.before, true, true, true);

        // From the menu: a click on a slider's track would move it first.
        ASSERT_NE (EditFromMenu (control, false), nullptr);
        const auto stepsBefore = Undo().getUndoDescriptions();
        Enter (c.typed);

        EXPECT_NEAR (control.GetValue(), c.after, 1e-9);
        const double engine = c.knob < 0 ? EngineControlValue (levelSlider) : EngineKnobValue ((Knob) c.knob);
        EXPECT_NEAR (engine, c.after, 1e-9);
        if (c.after == c.before)
        {
            EXPECT_EQ (Undo().getUndoDescriptions(), stepsBefore) << "an entry that changes nothing is no undo step";
            continue;
        }

        // The history keeps a bounded number of steps: the newest one tells.
        EXPECT_EQ (Undo().getUndoDescriptions()[0], juce::String ("Edit ") + c.control);
        ASSERT_TRUE (Undo().undo());
        EXPECT_NEAR (control.GetValue(), c.before, 1e-9) << "the step undoes the entry";
    }
}

// The toolbar's volume knob has no undo step of its own: the engine records every volume change.
TEST_F (DemoValueEntry, AVolumeTypedIntoTheToolbarKnobIsTheEnginesOwnUndoStep)
{
    DemoEngineProbe::PanelIds ids {};
    ASSERT_EQ (demo.Core().module->Dispatch (nullptr, DemoEngineProbe::readPanelIds, 0.0, 0, 0, 0, &ids), 1);
    auto knob = demo.Core().guiManager->GetContainer()->FindControlById (ids.volumeKnob);
    ASSERT_NE (knob.get(), nullptr);
    ASSERT_TRUE (knob->GetComponent()->isShowing());
    Undo().clearUndoHistory();

    ASSERT_NE (EditByDoubleClick (*knob), nullptr);
    Enter ("25 %");

    EXPECT_DOUBLE_EQ (knob->GetValue(), 0.25);
    DemoEngineProbe::Counters counters {};
    demo.Core().module->Dispatch (nullptr, DemoEngineProbe::readCounters, 0.0, 0, 0, 0, &counters);
    EXPECT_DOUBLE_EQ (counters.volume, 0.25);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([this] { return Undo().canUndo(); }));
    EXPECT_EQ (Undo().getUndoDescriptions(), juce::StringArray (DemoEngineProbe::volumeUndoName)) << "one step, the engine's";
}

// A user who right-clicks again at once (the menu went before the second click) gets the menu
// again and no value editor: a double-click that edits is the left button's.
TEST_F (DemoValueEntry, TwoQuickRightClicksOpenTheMenuTwiceAndNoEditor)
{
    for (const char* name : { "cutoff", "level" })
    {
        SCOPED_TRACE (name);
        auto& control = Control (name);
        ASSERT_TRUE (GetControlEditPrefs().doubleClickToEdit);

        ASSERT_NE (RightClick (control), nullptr);
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] { return OpenMenu() == nullptr; }));

        EXPECT_NE (RightClick (control, true), nullptr) << "the menu opens again";
        TestSupport::PumpMessages (50);
        EXPECT_EQ (OpenEditor (control), nullptr) << "no value editor opened";
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] { return OpenMenu() == nullptr; }));
    }
}

TEST_F (DemoValueEntry, EscapeClosesTheEditorWithoutAChange)
{
    auto& knob = Control ("tune");
    knob.SetValue (10.0, true, true, true);
    TestSupport::PumpMessages (20);

    ASSERT_NE (EditFromMenu (knob, true), nullptr);
    const auto stepsBefore = Undo().getUndoDescriptions();
    Enter ("-50", juce::KeyPress::escapeKey);

    EXPECT_EQ (OpenEditor (knob), nullptr);
    EXPECT_FALSE (Tooltips().IsValueEditorOpen());
    EXPECT_NEAR (knob.GetValue(), 10.0, 1e-9);
    EXPECT_NEAR (EngineKnobValue (DemoEngineProbe::tuneKnob), 10.0, 1e-9);
    EXPECT_EQ (Undo().getUndoDescriptions(), stepsBefore);
}

// The bubble a typed value brings back stays only while the pointer rests on its knob, however
// the field was opened and wherever the pointer went while it was open: the next knob the
// pointer rests on shows its own bubble, with nothing over it.
TEST_F (DemoValueEntry, AfterATypedValueTheBubbleGoesWithThePointerAndTheNextKnobShowsItsOwn)
{
    struct Case
    {
        const char* name;
        bool fromMenu;
        bool leftBeforeReturn;   // the pointer went on to the next knob while the field was open
    };

    const Case cases[] = {
        { "double-click, the pointer leaves before Return", false, true },
        { "double-click, the pointer leaves after Return", false, false },
        { "menu, the pointer leaves before Return", true, true },
        { "menu, the pointer leaves after Return", true, false },
    };

    auto& edited = Control ("cutoff");
    auto& next = Control ("tune");
    juce::Component& root = *demo.Core().guiManager;
    const auto shown = [this] (KxComponent& control)
    {
        auto* tip = Tooltips().FindTooltip (&control);
        return tip != nullptr && tip->IsShowing();
    };
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const auto outside = screen.getBottomRight() - juce::Point<int> (1, 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        edited.SetValue (1000.0, true, true, true);
        ASSERT_TRUE (MovePointerTo (outside, nullptr));
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! shown (edited) && ! shown (next); }));
        ASSERT_TRUE (MovePointerOnto (*edited.GetComponent()));

        ASSERT_NE (c.fromMenu ? EditFromMenu (edited, false) : EditByDoubleClick (edited), nullptr);
        UserInput::PressKey (*demo.editor, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        UserInput::Type (*demo.editor, "440");

        if (c.leftBeforeReturn)
            ASSERT_TRUE (MovePointerOnto (*next.GetComponent()));

        UserInput::PressKey (*demo.editor, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_EQ (OpenEditor (edited), nullptr);
        EXPECT_DOUBLE_EQ (edited.GetValue(), 440.0);

        if (! c.leftBeforeReturn)
        {
            // Resting on the knob, the user sees the value taken; moving on takes the bubble away.
            EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&]
            {
                return shown (edited) && Tooltips().FindTooltip (&edited)->GetBubbleText() == "cutoff \n440 Hz";
            }));
            ASSERT_TRUE (MovePointerOnto (*next.GetComponent()));
            ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! shown (edited); }));
        }

        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&]
        {
            auto* tip = Tooltips().FindTooltip (&next);
            return shown (next) && tip->isVisible() && ! tip->getBounds().isEmpty();
        })) << "the next knob's bubble after the hover delay";
        EXPECT_FALSE (shown (edited)) << "the edited knob's bubble is gone";

        // Nothing shown in front of it where it lies.
        auto* tip = Tooltips().FindTooltip (&next);
        ASSERT_EQ (tip->getParentComponent(), &root);

        for (int i = root.getIndexOfChildComponent (tip) + 1; i < root.getNumChildComponents(); ++i)
            if (auto* over = root.getChildComponent (i); over->isVisible() && over->getBounds().intersects (tip->getBounds()))
                ADD_FAILURE() << "\"" << over->getName() << "\" at " << over->getBounds().toString() << " lies over the bubble";
    }

    ASSERT_TRUE (MovePointerTo (outside, nullptr));
}

TEST_F (DemoValueEntry, TheEditorTakesThePlaceOfTheValueTextInTheBubble)
{
    auto& knob = Control ("tune");
    knob.SetValue (-88.0, true, true, true);
    TestSupport::PumpMessages (20);
    ASSERT_NE (EditFromMenu (knob, false), nullptr);
    auto* tip = Tooltips().FindTooltip (&knob);
    ASSERT_NE (tip, nullptr);

    // The bubble alone, without the editor over it: light text pixels per half.
    juce::Image image (juce::Image::ARGB, tip->getWidth(), tip->getHeight(), true);
    {
        juce::Graphics g (image);
        tip->paint (g);
    }

    const auto lightPixels = [&image] (int fromY, int toY)
    {
        int count = 0;

        for (int y = fromY; y < toY; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                    ++count;

        return count;
    };

    const int valueLineTop = tip->GetLabel()->getY();
    EXPECT_GT (lightPixels (0, valueLineTop), 0) << "the name stays";
    EXPECT_EQ (lightPixels (valueLineTop, image.getHeight()), 0) << "the old value text is not drawn";

    Enter ("", juce::KeyPress::escapeKey);
}
