// The small cell components of the mapping and MPE tables: the flat drop-down list, the cell
// holder, and the range knob with its percentage texts and menu.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "controls/ControlFixture.h"
#include "gui/RecordingPresenter.h"
#include "midi/ControlMappingManager.h"
#include "midi/ControllerMinMaxKnob.h"
#include "midi/MPEAssignmentManager.h"
#include "midi/TableCells.h"

using namespace ControlTest;

namespace
{
/** Whether any pixel of the box's drawing is not transparent. */
bool DrawsAnything (juce::Component& c)
{
    // For a component that is not opaque the snapshot has an alpha channel, and pixels nothing was
    // painted on stay at zero. An opaque component would count as drawing whatever it paints.
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;

    return false;
}
}

TEST (MyComboBox, ShowsItsFrameOnlyWhileTheMouseIsOver)
{
    // The box gets a pointer to its parent, so the parent is declared first and destroyed last.
    juce::Component parent;
    MyComboBox box ("param", &parent, 1, 0);
    box.setSize (40, 16);

    EXPECT_FALSE (DrawsAnything (box)) << "no frame, no arrow, and no text to show";

    // The handlers are called directly with made-up events, so the result does not depend on where
    // the real pointer is.
    box.mouseEnter (MouseAt (box, { 5.0f, 5.0f }, {}, { 5.0f, 5.0f }));
    EXPECT_TRUE (box.IsMouseOver());
    EXPECT_TRUE (DrawsAnything (box));

    box.mouseExit (MouseAt (box, { 50.0f, 5.0f }, {}, { 50.0f, 5.0f }));
    EXPECT_FALSE (DrawsAnything (box));
}

TEST (MyComboBox, ThePopupIsAsWideAsTheWidestItemAndTheLabelLeavesRoomForTheArrow)
{
    juce::Component parent;
    MyComboBox box ("param", &parent, 3, 0);
    box.setSize (40, 16);

    // Item ids start at 1 because a juce::ComboBox uses 0 for no selection.
    for (int dimension = 0; dimension < 3; ++dimension)
        box.addItem (MPEAssignmentManager::GetDimensionName (dimension, true), dimension + 1);

    EXPECT_EQ (box.GetWidestItemText(), "Z (Pressure)");

    juce::Label label;
    // The label takes the box's own font, so the width measured below is that of the text as the
    // box would show it.
    label.setFont (box.getComboBoxFont (box));
    const auto options = box.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_GE (options.getMinimumWidth(), (int) label.getFont().getStringWidthFloat ("Z (Pressure)"));
    EXPECT_GT (options.getMinimumWidth(), 38) << "wider than the box itself";
    EXPECT_EQ (options.getMinimumNumColumns(), 3);
    // With a parent component set, the popup opens inside that component and not in a desktop
    // window of its own.
    EXPECT_EQ (options.getParentComponent(), &parent);

    // The label gets the box's width less 7 pixels, and never less than nothing: 40 gives 33, 7
    // gives 0, and 5 gives 0 where the plain subtraction would give -2.
    struct Case { int width; int labelWidth; };
    for (const auto& c : { Case { 40, 33 }, Case { 7, 0 }, Case { 5, 0 } })
    {
        box.setSize (c.width, 16);
        juce::Label text;
        box.positionComboBoxText (box, text);
        EXPECT_EQ (text.getBounds(), juce::Rectangle<int> (0, 0, c.labelWidth, 16)) << c.width;
    }
}

TEST (CellContainer, CentresItsComponentAndStretchesItWhenAsked)
{
    // A stretched component is 4 pixels narrower than its cell but not below the minimum: a cell
    // of 30 gives 26 at x = 2, and a cell of 10 gives 20 at x = -5, overhanging both sides
    // equally. Without stretching the minimum is ignored and the width of 20 stays, centred at x =
    // 10 in a cell of 40. The height stays 16, so y is (36 - 16) / 2 = 10.
    struct Case { bool stretch; int minimum; int cellWidth; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { true, 20, 30, { 2, 10, 26, 16 } },
        { true, 20, 20, { 0, 10, 20, 16 } },   // the minimum
        { true, 20, 10, { -5, 10, 20, 16 } },
        { false, 40, 40, { 10, 10, 20, 16 } },
    };

    for (const auto& c : cases)
    {
        auto* held = new juce::Component();
        // The size is set before the cell takes the component, because the height, and without
        // stretching the width too, are kept from it.
        held->setSize (20, 16);
        CellContainer cell (held, c.stretch, c.minimum);
        EXPECT_EQ (held->getParentComponent(), &cell);
        EXPECT_TRUE (held->isVisible());
        cell.setSize (c.cellWidth, 36);
        EXPECT_EQ (held->getBounds(), c.bounds) << c.cellWidth;
    }

    // A cell may hold nothing; being resized must then work without a component to lay out.
    CellContainer empty (nullptr, true, 20);
    empty.setSize (30, 36);
    EXPECT_EQ (empty.GetHeldComponent(), nullptr);
}

//==============================================================================
class RangeKnob : public ControlFixture
{
};

TEST_F (RangeKnob, ShowsAndTakesPercentages)
{
    ControllerMinMaxKnob plain (core, false, 0.0);
    ControllerMinMaxKnob named (core, true, 0.0);
    named.SetName ("Amount");
    // The wider range is what sets the two knobs apart in the last case: -0.25 shows as -25.0%
    // here, while the plain knob stops at its lower end and shows 0.0%.
    named.SetRange (-1.0, 1.0, 0.0, true, 0);

    struct Case { double value; const char* plain; const char* named; };
    const Case cases[] = {
        { 0.333, "33.3%", "Amount: 33.3%" }, { 0.5, "50.0%", "Amount: 50.0%" }, { 0.0, "0.0%", "Amount: 0.0%" },
        { 1.0, "100.0%", "Amount: 100.0%" }, { -0.25, "0.0%", "Amount: -25.0%" },
    };

    for (const auto& c : cases)
    {
        plain.SetValue (c.value, true, false, false);
        named.SetValue (c.value, true, false, false);
        EXPECT_EQ (plain.GetValueText(), c.plain) << c.value;
        EXPECT_EQ (named.GetValueText(), c.named) << c.value;
    }

    // Typed numbers are percentages, so 75 becomes 0.75, and 250 would be 2.5 and is held at 1.0.
    plain.OnValueTextEntered (75.0, "75");
    EXPECT_DOUBLE_EQ (plain.getValue(), 0.75);
    plain.OnValueTextEntered (250.0, "250");
    EXPECT_DOUBLE_EQ (plain.getValue(), 1.0) << "kept in the range";
    EXPECT_TRUE (core.guiManager->IsDirty()) << "a typed value marks the preset modified";
}

TEST_F (RangeKnob, IsNeitherLearnableNorOpensThePanelsMenu)
{
    ControlKnobContainer cell (core);
    auto& knob = cell.GetKnob();

    EXPECT_FALSE (knob.bMappable);
    EXPECT_FALSE (knob.HasContextMenu());
    EXPECT_EQ (knob.GetTypeName(), "knob");
    // Two things are checked: the knob is refused as a target, and the refused request does not
    // leave learn mode switched on.
    EXPECT_FALSE (core.mappingManager->SetLearnTarget (&knob, true));
    EXPECT_FALSE (core.mappingManager->IsLearnMode());

    // The knob is 27 pixels square. The 8 spare pixels of width split into 4 and 4, the 9 of
    // height into 5 above and 4 below.
    cell.setSize (35, 36);
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (4, 5, 27, 27));
}

TEST_F (RangeKnob, ItsMenuReturnsToTheDefaultOnlyWhenAwayFromIt)
{
    auto presenter = std::make_unique<RecordingPresenter>();
    // The pointer is taken before ownership moves to the GuiManager, so the test can still set the
    // answer and read the recorded menus.
    auto* recording = presenter.get();
    core.guiManager->SetDialogPresenter (std::move (presenter));

    ControllerMinMaxKnob knob (core, false, 0.0);
    knob.SetReturnValue (0.5);
    knob.SetValue (0.5, true, false, false);

    // Returns a copy of the item, because the menus passed in are temporaries that are gone once
    // the expectation has run. The iterator looks at the top level only, not into submenus.
    auto item = [] (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem();

        return juce::PopupMenu::Item();
    };

    EXPECT_EQ (item (knob.BuildMenu(), ControllerMinMaxKnob::editValueItem).text, "Edit Value");
    EXPECT_FALSE (item (knob.BuildMenu(), ControllerMinMaxKnob::returnToDefaultItem).isEnabled) << "at its default";

    // The menu is built anew for each check, so its enabled state follows the value the knob has
    // at that moment.
    knob.SetValue (0.2, true, false, false);
    EXPECT_TRUE (item (knob.BuildMenu(), ControllerMinMaxKnob::returnToDefaultItem).isEnabled);

    // A right click that does not move opens it; the choice returns to the default.
    recording->menuAnswer = ControllerMinMaxKnob::returnToDefaultItem;
    knob.setBounds (0, 0, 33, 33);
    const juce::Point<float> at (10.0f, 10.0f);
    // Press and release share one position, so the gesture is a click and not a drag. The answer
    // had to be set before it, since the release opens the menu.
    knob.mouseDown (MouseAt (knob, at, juce::ModifierKeys::rightButtonModifier, at));
    knob.mouseUp (MouseAt (knob, at, juce::ModifierKeys::rightButtonModifier, at));
    EXPECT_EQ (recording->menus.size(), 1u);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
}

TEST_F (RangeKnob, RemembersWhereADragBegan)
{
    ControllerMinMaxKnob knob (core, false, 0.0);
    knob.SetValue (0.3, true, false, false);
    // These are the callbacks a juce::Slider makes around a drag, called by hand. The first one
    // has to note the value before setValue() changes it from 0.3 to 0.9.
    knob.startedDragging();
    knob.setValue (0.9, juce::sendNotificationSync);
    knob.stoppedDragging();

    EXPECT_DOUBLE_EQ (knob.GetDragStartValue(), 0.3);
    EXPECT_EQ (Undo().getUndoDescriptions().size(), 0) << "the table records the step, not the knob";
    EXPECT_TRUE (core.guiManager->IsDirty());
}

TEST_F (RangeKnob, DrawsItsOwnDiscAndValueRing)
{
    ControllerMinMaxKnob knob (core, false, 0.0);
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 33, 33));

    // Counts the nearly opaque pixels that are strong in red and blue and weak in green, which is
    // how the lit part of the ring is told from the rest. Limits are used instead of one exact
    // colour because smoothed edges blend with what lies beneath.
    auto litPixels = [&knob] (double value)
    {
        knob.SetValue (value, true, false, false);
        const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
        int lit = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 200 && c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() > 130)
                    ++lit;

        return lit;
    };

    EXPECT_EQ (litPixels (0.0), 0) << "nothing lit at 0";
    // Kept so that the full value can be compared with it: the lit area has to grow with the
    // value, whatever the exact pixel counts are.
    const int half = litPixels (0.5);
    EXPECT_GT (half, 0);
    EXPECT_GT (litPixels (1.0), half);

    const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
    // This point lies below the knob's centre, inside the disc. Only its opacity is checked, not
    // its colour.
    EXPECT_GT (image.getPixelAt (16, 24).getAlpha(), 200) << "the disc";
}
