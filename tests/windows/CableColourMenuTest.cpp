// The jack and platter menus' cable colour: the palette in the submenu, a press on a swatch and
// the menu's answer colour the cables (one undo step) or set the global colour.
#include <gtest/gtest.h>

#include "controls/PlatterFixture.h"
#include "gui/GuiManager.h"
#include "gui/MenuLines.h"
#include "windows/ColorPicker.h"

using namespace ControlTest;

namespace
{
juce::MouseEvent PressOn (juce::Component& component, juce::Point<int> pos)
{
    // One time serves for both the event and its mouse-down, and the two positions are equal too,
    // so this is a plain first press without a drag.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, pos.toFloat(), now, 1, false);
}

class CableColourMenu : public PlatterFixture
{
protected:
    CableColourMenu()
    {
        PlainSettings();
        // The presenter's ownership moves to the GuiManager; the raw pointer kept here stays
        // usable as long as that presenter is installed.
        auto held = std::make_unique<GuiTest::HeldPresenter>();
        presenter = held.get();
        core.guiManager->SetDialogPresenter (std::move (held));
        // Every test begins with random colours off and a grey global colour that differs from
        // both the red cables and the swatch.
        Mgr().SetCableColour (false, old);
    }

    juce::UndoManager& Undo() { return core.guiManager->GetUndoManager(); }

    /** The title of the menu's first entry and the palette inside its submenu. */
    std::pair<juce::String, PopupColorPicker*> ShownPalette()
    {
        // Exactly one menu must have been shown. With none or several the result is an empty title
        // and a null pointer, so a test that opens a second menu clears the list first.
        if (presenter->menus.size() != 1)
            return {};

        juce::PopupMenu::MenuItemIterator items (presenter->menus.back().menu);

        if (! items.next() || items.getItem().subMenu == nullptr)
            return {};

        // The title comes from the outer entry, while the palette has to be the first entry of its
        // submenu and carry the jack's colour id.
        const auto title = items.getItem().text;
        juce::PopupMenu::MenuItemIterator inner (*items.getItem().subMenu);

        if (! inner.next() || inner.getItem().itemID != KxJack::colourItem)
            return {};

        // The cast gives null for another kind of component. The pointer does not own the palette,
        // which belongs to the menu's item, so use it before the menu list is cleared.
        return { title, dynamic_cast<PopupColorPicker*> (inner.getItem().customComponent.get()) };
    }

    /** Presses at that palette point, then the menu answers as it does on the release. */
    void PressAndRelease (PopupColorPicker& item, juce::Point<int> at, int answer = KxJack::colourItem)
    {
        // The press alone only changes the picker. The cables or the global colour follow when the
        // presenter hands over the answer, where 0 stands for a dismissed menu.
        item.GetPicker().mouseDown (PressOn (item.GetPicker(), at));
        presenter->Choose (answer);
    }

    GuiTest::HeldPresenter* presenter = nullptr;
    const juce::Colour old { 0xff808080 }, red { 0xffff0000 };
    // Swatch (column 9, row 2) and a point on it.
    const juce::Point<int> onSwatch { 5 + 18 * 9 + 8, 4 + 18 * 2 + 8 };
    // The point above works out to x 175 and y 48, which is 8 pixels into the swatch both ways, so
    // this is the colour a press there must give.
    const juce::Colour swatch { 0xff0772ba };
};
}

TEST_F (CableColourMenu, AConnectedSubJackColoursItsCableAsOneUndoStep)
{
    // Undo finds cables again by their platters, so the jack sits on one.
    auto& outs = MakePlatter (1, 100, 100);
    auto& ins = MakePlatter (0, 500, 300);
    auto* cable = Mgr().ConnectJacks (outs.GetJack (0)->GetControlId(), ins.GetJack (2)->GetControlId(), false, &red);
    ASSERT_NE (cable, nullptr);
    // Connecting may leave its own undo step; with the history cleared, the description and the
    // undo below can only concern the colour.
    Undo().clearUndoHistory();

    ins.GetJack (2)->ShowMenu ({ 4, 4 });
    const auto [title, item] = ShownPalette();
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (title, "Set Cable Color");
    EXPECT_EQ (item->GetPicker().GetColour(), juce::Colour (0xffffa500)) << "a fresh palette per menu";

    PressAndRelease (*item, onSwatch);
    EXPECT_EQ (cable->GetBaseColour(), swatch);
    EXPECT_EQ (Mgr().GetCableColour(), old) << "the global colour stays";
    EXPECT_EQ (Undo().getUndoDescription(), "Set Cable Color");

    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (cable->GetBaseColour(), red);
    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (cable->GetBaseColour(), swatch);
    // Undo and redo must recolour the existing cable and not replace it, so the pointer from the
    // connection still has to be the jack's cable.
    EXPECT_EQ (cable, ins.GetJack (2)->GetCable());
}

TEST_F (CableColourMenu, AFreeJackSetsTheGlobalColourWithoutUndo)
{
    struct Case
    {
        const char* what;
        bool randomBefore;
        juce::Point<int> press;
        int answer;
        juce::Colour colour;
        bool random;
    };

    // Each row gives the state before, the press and answer, and the state expected after.
    // Swatches are 17 pixels wide, so x 22 is just past the first one (5 to 21) and picks nothing.
    // The last row presses a swatch but answers 0, so even the random setting must survive.
    const Case cases[] = {
        { "a swatch", false, onSwatch, KxJack::colourItem, swatch, false },
        { "a swatch ends random colours", true, onSwatch, KxJack::colourItem, swatch, false },
        { "a gap: the palette's own starting colour", false, { 5 + 17, 12 }, KxJack::colourItem, juce::Colour (0xffffa500), false },
        { "dismissed: nothing changes", true, onSwatch, 0, old, true },
    };

    auto& jack = MakeJack ("free", 0, 10, 10);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The rows share one jack and one cable manager, so colour, history and menu list are all
        // reset before each.
        Mgr().SetCableColour (c.randomBefore, old);
        Undo().clearUndoHistory();
        presenter->menus.clear();

        jack.ShowMenu ({ 4, 4 });
        const auto [title, item] = ShownPalette();
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (title, "Set Global Cable Color");

        PressAndRelease (*item, c.press, c.answer);
        EXPECT_EQ (Mgr().GetCableColour(), c.colour);
        EXPECT_EQ (Mgr().IsRandomColour(), c.random);
        EXPECT_FALSE (Undo().canUndo());
    }
}

TEST_F (CableColourMenu, APlatterColoursAllItsCablesInOneStepOrSetsTheGlobalColour)
{
    auto& outs = MakePlatter (1, 100, 100);
    auto& ins = MakePlatter (0, 500, 300);

    // No cable is connected yet, so the platter offers the global colour; the same call after the
    // connections below offers the cables' colour.
    outs.ShowMenu ({ 4, 4 });
    auto shown = ShownPalette();
    ASSERT_NE (shown.second, nullptr);
    EXPECT_EQ (shown.first, "Set Global Cable Color");
    PressAndRelease (*shown.second, onSwatch);
    EXPECT_EQ (Mgr().GetCableColour(), swatch);

    for (int i = 0; i < 2; ++i)
        ASSERT_NE (Mgr().ConnectJacks (outs.GetJack (i)->GetControlId(), ins.GetJack (i)->GetControlId(), false, &red), nullptr);

    // This drops the undo steps of the connections, which the one-step check relies on, and the
    // first menu, since ShownPalette accepts a single one.
    Undo().clearUndoHistory();
    presenter->menus.clear();
    outs.ShowMenu ({ 4, 4 });
    shown = ShownPalette();
    ASSERT_NE (shown.second, nullptr);
    EXPECT_EQ (shown.first, "Set Cable Color");

    // This is a y coordinate: 4 + 72 + 3 = 79. With x = 5 + 324 + 3 = 332 the press lands 3 pixels
    // inside the last swatch of the last row.
    const auto darkBrown = 4 + 18 * 4 + 3;   // row 4, column 18
    PressAndRelease (*shown.second, { 5 + 18 * 18 + 3, darkBrown });

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (outs.GetJack (i)->GetCable()->GetBaseColour(), juce::Colour (0xff613919));

    EXPECT_EQ (Undo().getUndoDescription(), "Set Cable Color");
    ASSERT_TRUE (Undo().undo());
    // The history was empty before the colour was chosen, so if one undo empties it again, both
    // cables were changed in the same step.
    EXPECT_FALSE (Undo().canUndo()) << "one step for the whole platter";

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (outs.GetJack (i)->GetCable()->GetBaseColour(), red);
}
