// The cable-colour palette: what a press on each place picks, closing, the swatches that open it,
// showing popups inside the editor, and the palette as a popup-menu item.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "windows/ColorPicker.h"
#include "windows/ColorSquare.h"
#include "windows/PopupInEditor.h"

namespace ColorPickerTests
{
namespace
{
// The palette as the product shows it: rows light to dark, 19 columns each.
const char* const paletteRows[ColorPicker::rows] = {
    "fff79979 fffaac82 fffdca8b fff8f49f ffc2de9d ffa2d399 ff88cba0 ff7bccc7 ff6ecff5 ff7aa8d9 ff8596ca ff8882bd "
    "ff9d85be ffb288b9 fff49dc3 fff5989e ffc2c0c2 ff707072 ffc59c68",
    "fff1694e fff69058 fffbb15e fff6f171 ffaad371 ff78c474 ff32b777 ff0dbbb3 ff32c3f1 ff3e8ecc ff5675b9 ff5f5ca8 "
    "ff895ea8 ffa462a4 fff06ca9 fff06c74 ffadadac ff525353 ffa37b50",
    "ffec222b fff26824 fff79721 fff0eb26 ff90c744 ff3bb54a ff16a84b ff12ad9b ff26b6e9 ff0772ba ff0d56a6 ff2b3891 "
    "ff642e8f ff8e298d ffeb098e ffec195c ff979694 ff464647 ff8d6438",
    "ff9d1d21 ff9f4423 ffa36428 ffada535 ff58893d ff147b3e ff0c723c ff0e746c ff1078a7 ff084f79 ff193866 ff26235c "
    "ff40225d ff60205e ff9f1f5f ff9d1b39 ff8b8c89 ff343533 ff774e24",
    "ff751113 ff7b3219 ff7e4c1f ff837e31 ff3f6731 ff105e31 ff115b30 ff0b5b51 ff125b87 ff1a3867 ff1c2553 ff181145 "
    "ff2e1347 ff491449 ff7a1648 ff77102a ff6d7172 ff090909 ff613919",
};

juce::Colour Expected (int column, int row)
{
    // Each row is two adjacent literals joined by the compiler. The first ends in a space, so the
    // split gives 19 separate words, 12 and 7.
    const auto words = juce::StringArray::fromTokens (paletteRows[row], " ", "");
    // With alpha ff the eight digits exceed a signed 32-bit number, so they are parsed as 64 bits
    // and then narrowed. Expected (4, 1), for example, is ffaad371.
    return juce::Colour ((juce::uint32) words[column].getHexValue64());
}

/** Swatch (column, row) covers x 5 + 18c .. 21 + 18c and y 4 + 18r .. 20 + 18r. */
juce::Point<int> SwatchCorner (int column, int row) { return { 5 + 18 * column, 4 + 18 * row }; }

/** A press at pos in the event component's coordinates, as the desktop hands it on. */
juce::MouseEvent PressOn (juce::Component& component, juce::Point<int> pos)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, pos.toFloat(), now, 1, false);
}

struct ChangeCounter : juce::ChangeListener
{
    // Which broadcaster called does not matter; the tests compare how many notifications arrived.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** An editor root with a palette open inside it, as a swatch opens it. */
class OpenPalette : public ::testing::Test
{
protected:
    OpenPalette()
    {
        Gui().setBounds (0, 0, 600, 400);
        picker.addChangeListener (&changes);
    }

    // The counter is declared after the picker and so destroyed before it, which is why it has to
    // be unregistered here.
    ~OpenPalette() override { picker.removeChangeListener (&changes); }

    GuiManager& Gui() { return *core.guiManager; }

    void Open()
    {
        // The fixture's root has no zoom unless a test sets one, so the palette normally stands at
        // (20, 30) in the editor.
        ShowPopupInEditor (picker, Gui(), { 20, 30 });
        ASSERT_TRUE (picker.IsOpen());
    }

    void Press (juce::Point<int> pos)
    {
        // Change messages are asynchronous in JUCE. Dispatching the pending one at once lets the
        // tests read the counter right after a press, without running the message loop.
        picker.mouseDown (PressOn (picker, pos));
        picker.dispatchPendingMessages();
    }

    // The core is declared first and outlives the picker, so a palette that is still open is
    // destroyed before the root that shows it.
    KxCore core { nullptr };
    ColorPicker picker;
    ChangeCounter changes;
};
}

//==============================================================================
TEST (ColorPalette, TheImageHoldsTheSwatchesOnAnAlmostOpaqueGrey)
{
    const auto image = ColorPicker::GetPaletteImage();
    // Width: the last column starts at 5 + 18 * 18 = 329 and is 17 wide, which with a margin of 5
    // makes 351. Height: the last row ends before 93, and the 32 pixels below hold the Random
    // button.
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (351, 125));
    // Comparing two JUCE images asks whether they share the same pixel data, not whether they look
    // alike.
    EXPECT_EQ (ColorPicker::GetPaletteImage(), image) << "shared through the image cache";

    for (int row = 0; row < ColorPicker::rows; ++row)
        for (int column = 0; column < ColorPicker::columns; ++column)
        {
            SCOPED_TRACE (juce::String (column) + "," + juce::String (row));
            const auto corner = SwatchCorner (column, row);

            // The four corners and the centre show that a swatch fills its 17 pixels both ways
            // without a blended edge.
            for (const auto offset : { juce::Point<int> (0, 0), { 16, 0 }, { 0, 16 }, { 16, 16 }, { 8, 8 } })
                EXPECT_EQ (image.getPixelAt (corner.x + offset.x, corner.y + offset.y), Expected (column, row));

            // The gap to the right and below belongs to the background.
            EXPECT_EQ (image.getPixelAt (corner.x + 17, corner.y + 8).getAlpha(), 0xfe);
            // Only the alpha is compared here: fe marks the background, while the swatches are
            // fully opaque.
            EXPECT_EQ (image.getPixelAt (corner.x + 8, corner.y + 17).getAlpha(), 0xfe);
        }

    // These points lie in the margins and in the strip below the swatches; (346, 50) and (200, 93)
    // are the first pixels past the last column and the last row.
    for (const auto p : { juce::Point<int> (0, 0), { 4, 4 }, { 350, 124 }, { 346, 50 }, { 200, 93 }, { 100, 110 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), 0xfe282827u) << p.toString();
}

TEST (ColorPalette, DrawsThePaletteUnscaledWithTheRandomButtonAndTheMenuItemHidesTheButton)
{
    ColorPicker picker;
    ASSERT_EQ (picker.getBounds(), juce::Rectangle<int> (351, 125));
    const auto shot = picker.createComponentSnapshot (picker.getLocalBounds(), false);
    EXPECT_EQ (shot.getPixelAt (5 + 18 * 4 + 8, 4 + 18 * 1 + 8), Expected (4, 1));
    // The background's alpha is fe, so it is set to 255 before the comparison with an opaque grey.
    EXPECT_EQ (shot.getPixelAt (350, 124).withAlpha ((juce::uint8) 255), juce::Colour (0xff282827));

    // The button's face differs from the background around it.
    int drawn = 0;

    // The 75 pixels from x 6 to 80 lie inside the button, which covers 5 to 81, on a line near its
    // top edge.
    for (int x = 6; x < 81; ++x)
        drawn += shot.getPixelAt (x, 103).withAlpha ((juce::uint8) 255) != juce::Colour (0xff282827) ? 1 : 0;

    // More than 60 of the 75 must differ, which leaves room for pixels at the ends that match the
    // background.
    EXPECT_GT (drawn, 60);

    PopupColorPicker item;
    // The menu item is 25 pixels lower than the full palette. The button starts at y 101, so a
    // height of 100 leaves it out.
    item.setSize (351, 100);
    const auto inMenu = item.createComponentSnapshot (item.getLocalBounds(), false);
    ASSERT_EQ (inMenu.getHeight(), 100);
    // The last swatch, at x 337 and y 84, must still be drawn in full and unscaled at the reduced
    // height.
    EXPECT_EQ (inMenu.getPixelAt (5 + 18 * 18 + 8, 4 + 18 * 4 + 8), Expected (18, 4));
}

TEST_F (OpenPalette, APressOnEverySwatchPicksItsColourClearsRandomAndCloses)
{
    for (int row = 0; row < ColorPicker::rows; ++row)
        for (int column = 0; column < ColorPicker::columns; ++column)
            for (const auto offset : { juce::Point<int> (0, 0), { 8, 8 }, { 16, 16 } })
            {
                SCOPED_TRACE (juce::String (column) + "," + juce::String (row) + " +" + offset.toString());
                // Random is on and the colour is one the palette does not contain, so a press that
                // did nothing could not pass the checks below.
                picker.SetRandom (true);
                picker.SetColour (juce::Colour (0xff123456));
                Open();
                // The count is taken after opening, so the difference covers just the press.
                const int before = changes.count;

                Press (SwatchCorner (column, row) + offset);

                EXPECT_EQ (picker.GetColour(), Expected (column, row));
                EXPECT_FALSE (picker.IsRandom());
                EXPECT_FALSE (picker.IsOpen());
                // One press changes the colour, clears random and closes the palette, yet the
                // listeners hear of it once.
                EXPECT_EQ (changes.count, before + 1);
            }

    // Closed, it no longer listens to presses elsewhere.
    const int closedCount = changes.count;
    TestSupport::PressInAnotherWindow();
    picker.dispatchPendingMessages();
    EXPECT_EQ (changes.count, closedCount);
}

TEST_F (OpenPalette, APressOffTheSwatchesClosesAndKeepsTheChoice)
{
    struct Case
    {
        const char* where;
        juce::Point<int> pos;
    };

    // Each position misses by the palette's geometry: x 22 is 5 + 17, y 21 is 4 + 17, x 348 is
    // past the last column's end at 345, y 94 is below the last row's end at 92, and x 200 is
    // right of the button.
    const Case cases[] = {
        { "gap between columns", { 22, 10 } },     { "gap between rows", { 10, 21 } },
        { "top-left margin", { 2, 2 } },           { "right margin", { 348, 40 } },
        { "strip below the swatches", { 10, 94 } }, { "strip beside Random", { 200, 110 } },
        { "outside the palette", { 400, 300 } },   { "above and left", { -5, -5 } },
    };

    // Both random states are tried, since a press without a choice must leave the flag as it was
    // and not merely clear it.
    for (const bool random : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.where) + (random ? " random" : ""));
            picker.SetColour (juce::Colour (0xff0772ba));
            picker.SetRandom (random);
            Open();
            const int before = changes.count;

            Press (c.pos);

            EXPECT_EQ (picker.GetColour(), juce::Colour (0xff0772ba));
            EXPECT_EQ (picker.IsRandom(), random);
            EXPECT_FALSE (picker.IsOpen());
            EXPECT_EQ (changes.count, before + 1) << "closing without a choice still tells the listeners";
        }
}

TEST_F (OpenPalette, RandomIsTheButtonsAndASwatchAfterwardsClearsIt)
{
    // These are the values of a picker that nobody has touched: orange, and random off. The menu
    // tests rely on the same orange.
    EXPECT_EQ (picker.GetColour(), juce::Colour (0xffffa500));
    EXPECT_FALSE (picker.IsRandom());
    // The button ends at y 120, which leaves 5 pixels to the palette's lower edge, like the margin
    // at its left.
    EXPECT_EQ (picker.GetRandomButton().getBounds(), juce::Rectangle<int> (5, 101, 77, 19));

    Open();
    Press ({ 20, 110 });   // on the button: the press is the button's
    // The palette has to stay open here, because the button inside it still needs its release to
    // become a click.
    EXPECT_TRUE (picker.IsOpen());
    EXPECT_EQ (changes.count, 0);

    picker.GetRandomButton().triggerClick();
    // triggerClick works through a posted message, so the message loop has to run; dispatching the
    // picker's pending change alone would not be enough.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([this] { return changes.count == 1; }));
    EXPECT_TRUE (picker.IsRandom());
    // Random is a separate flag and does not overwrite the colour chosen before.
    EXPECT_EQ (picker.GetColour(), juce::Colour (0xffffa500));
    EXPECT_FALSE (picker.IsOpen());
    TestSupport::PressInAnotherWindow();
    picker.dispatchPendingMessages();
    EXPECT_EQ (changes.count, 1) << "no longer listening once closed";

    Open();
    // The press is at x 64 and y 45, in the swatch whose colour is fff0eb26.
    Press (SwatchCorner (3, 2) + juce::Point<int> (5, 5));
    EXPECT_FALSE (picker.IsRandom());
    EXPECT_EQ (picker.GetColour(), juce::Colour (0xfff0eb26));
}

TEST_F (OpenPalette, PressesElsewhereInTheZoomedEditorAreSeenThroughTheDesktop)
{
    // The editor at zoom 2 with a control deep in the panel: a press there reaches the palette as
    // a global listener and lands on the palette pixel under it, or closes it outside.
    Gui().setTransform (juce::AffineTransform::scale (2.0f));
    // Both are destroyed at the end of the test, before the fixture's root, and a JUCE component
    // leaves its parent when it is destroyed.
    juce::Component outer, inner;
    Gui().GetContainer()->addAndMakeVisible (outer);
    outer.setBounds (30, 40, 300, 300);
    outer.addAndMakeVisible (inner);
    inner.setBounds (10, 10, 200, 200);

    // A real press in another window reaches the open palette and closes it.
    Open();
    TestSupport::PressInAnotherWindow();
    picker.dispatchPendingMessages();
    EXPECT_FALSE (picker.IsOpen());
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (picker.GetColour(), juce::Colour (0xffffa500));

    Open();
    ASSERT_EQ (picker.getParentComponent(), &Gui());

    // Swatch (2, 1) in palette coordinates, expressed in the inner component's coordinates.
    const auto onSwatch = inner.getLocalPoint (&picker, SwatchCorner (2, 1) + juce::Point<int> (8, 8));
    // The event names the inner component, so the palette has to convert the position into its own
    // coordinates before it looks for a swatch.
    picker.mouseDown (PressOn (inner, onSwatch));
    EXPECT_EQ (picker.GetColour(), Expected (2, 1));
    EXPECT_FALSE (picker.IsOpen());

    Open();
    // x 400 is beyond the palette's width of 351, so the press counts as outside and the colour
    // chosen just before must remain.
    picker.mouseDown (PressOn (inner, inner.getLocalPoint (&picker, juce::Point<int> (400, 10))));
    EXPECT_EQ (picker.GetColour(), Expected (2, 1));
    EXPECT_FALSE (picker.IsOpen());
    Gui().setTransform ({});
}

TEST_F (OpenPalette, APaletteDeletedWhileOpenLeavesTheDesktopsListeners)
{
    auto doomed = std::make_unique<ColorPicker>();
    ShowPopupInEditor (*doomed, Gui(), { 0, 0 });
    // It is destroyed while it is still a child of the root and registered with the desktop, so
    // its destruction has to undo both.
    doomed.reset();
    TestSupport::PressInAnotherWindow();   // would reach freed memory if it were still listening
    EXPECT_FALSE (picker.IsOpen());
}

//==============================================================================
TEST (PopupInEditor, TheHostIsTheNearestEditorRootElseTheTopLevelComponent)
{
    KxCore core { nullptr };
    auto& gui = *core.guiManager;
    juce::Component editor;   // the plug-in's editor window holds the root
    editor.setBounds (0, 0, 800, 600);
    editor.addAndMakeVisible (gui);
    gui.setBounds (20, 30, 500, 400);
    // The offset and the scale make the root's coordinates differ from those of the editor around
    // it, so a position worked out for the wrong host would not match.
    gui.setTransform (juce::AffineTransform::scale (1.5f));

    juce::Component outer, anchor;
    gui.GetContainer()->addAndMakeVisible (outer);
    outer.setBounds (40, 60, 200, 200);
    outer.addAndMakeVisible (anchor);
    anchor.setBounds (15, 25, 30, 20);

    // The root gets another child so that being front-most means something for the popup.
    juce::Component sibling;
    gui.addAndMakeVisible (sibling);
    sibling.setBounds (0, 0, 10, 10);

    struct Popup : juce::Component
    {
        // Presses are only counted and never close this popup, so it stays registered through all
        // the cases.
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    } popup;
    popup.setSize (70, 30);

    struct Case
    {
        const char* what;
        juce::Component* anchor;
        juce::Point<int> point;
    };

    // This chain has no editor root in it, so the search must end at the outermost component, two
    // levels above the anchor.
    juce::Component lonelyTop, lonelyMiddle, lonelyAnchor;
    lonelyTop.setBounds (0, 0, 300, 300);
    lonelyTop.addAndMakeVisible (lonelyMiddle);
    lonelyMiddle.setBounds (50, 50, 100, 100);
    lonelyMiddle.addAndMakeVisible (lonelyAnchor);
    lonelyAnchor.setBounds (5, 6, 10, 10);

    const Case cases[] = {
        { "deep in the editor", &anchor, { 0, 20 } },
        { "the editor root itself", &gui, { 33, 44 } },
        { "no editor among the ancestors", &lonelyAnchor, { 0, 10 } },
    };

    // The hosts stand in the same order as the cases and are read by a running index, so a new
    // case needs its host at the same place.
    juce::Component* const hosts[] = { &gui, &gui, &lonelyTop };
    int i = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* host = hosts[i++];
        ShowPopupInEditor (popup, *c.anchor, c.point);

        EXPECT_EQ (popup.getParentComponent(), host);
        EXPECT_EQ (host->getIndexOfChildComponent (&popup), host->getNumChildComponents() - 1) << "front-most";
        EXPECT_TRUE (popup.isVisible());
        // The given point is in the anchor's coordinates and has to be converted to the host's,
        // whatever lies between the two.
        EXPECT_EQ (popup.getPosition(), host->getLocalPoint (c.anchor, c.point));
        // Showing the popup moves it but must keep its own size, in the scaled root as well.
        EXPECT_EQ (popup.getBounds().getWidth(), 70);
        EXPECT_EQ (popup.getBounds().getHeight(), 30);
    }

    // The popup has been shown three times by now. If each showing had registered it again, this
    // one press would be counted more than once.
    TestSupport::PressInAnotherWindow();
    EXPECT_EQ (popup.presses, 1) << "a global listener, registered once however often shown";

    // A fixed number backs up the conversion used above: 50 + 5 + 0 = 55 and 50 + 6 + 10 = 66.
    EXPECT_EQ (lonelyTop.getLocalPoint (&lonelyAnchor, juce::Point<int> (0, 10)), juce::Point<int> (55, 66));
    // The popup is a local object, so it has to leave the desktop's list before the test returns.
    juce::Desktop::getInstance().removeGlobalMouseListener (&popup);
}

//==============================================================================
TEST (ColorSwatch, AClickOpensThePaletteBelowWithTheSwatchsValueAndTakesTheChoice)
{
    KxCore core { nullptr };
    auto& gui = *core.guiManager;
    gui.setBounds (0, 0, 600, 400);
    ColorSquare square (juce::Colour (0xff336699), juce::Colour (0xffffffff));
    gui.addAndMakeVisible (square);
    square.setBounds (40, 50, 16, 16);
    ChangeCounter changes;
    square.addChangeListener (&changes);

    // Random is set on the swatch before it opens, to show that the flag is handed to the palette
    // together with the colour.
    square.SetRandom (true);
    square.mouseUp (PressOn (square, { 4, 4 }));
    auto& picker = square.GetPicker();
    ASSERT_EQ (picker.getParentComponent(), &gui);
    // The swatch is at (40, 50) and 16 high, so the palette starts right below it at y 66.
    EXPECT_EQ (picker.getPosition(), juce::Point<int> (40, 66));
    EXPECT_EQ (picker.GetColour(), juce::Colour (0xff336699));
    EXPECT_TRUE (picker.IsRandom());

    picker.mouseDown (PressOn (picker, SwatchCorner (8, 3) + juce::Point<int> (3, 3)));
    // The order matters: the picker's message first brings the choice to the square, and only then
    // does the square have a change to pass to the counter.
    picker.dispatchPendingMessages();
    square.dispatchPendingMessages();
    EXPECT_EQ (square.GetColour(), Expected (8, 3));
    EXPECT_FALSE (square.IsRandom());
    EXPECT_EQ (changes.count, 1);

    // Reopened: the same palette, and a press outside keeps the value but still reports.
    square.mouseUp (PressOn (square, { 4, 4 }));
    EXPECT_EQ (&square.GetPicker(), &picker);
    // The event is in the root's coordinates. The palette reaches from (40, 66) to about (391,
    // 191), so (590, 390) is well outside.
    picker.mouseDown (PressOn (gui, { 590, 390 }));
    picker.dispatchPendingMessages();
    square.dispatchPendingMessages();
    EXPECT_EQ (square.GetColour(), Expected (8, 3));
    EXPECT_EQ (changes.count, 2);
    // The counter is declared after the square and would otherwise be destroyed while still
    // registered with it.
    square.removeChangeListener (&changes);
}

TEST (ColorSwatch, SquareAndCircleDrawColourCheckerboardIconAndOutline)
{
    // Each call paints into a new, cleared image with an alpha channel, so a pixel the swatch
    // leaves out stays transparent. The circle checks depend on that.
    auto render = [] (ColorSquare& swatch)
    {
        juce::Image image (juce::Image::ARGB, swatch.getWidth(), swatch.getHeight(), true);
        juce::Graphics g (image);
        swatch.paintEntireComponent (g, true);
        return image;
    };

    ColorSquare square (juce::Colour (0xff20a0f0), juce::Colour (0xffff00ff));
    square.setSize (20, 20);
    EXPECT_EQ (square.GetOutlineThickness(), 2);
    EXPECT_EQ (square.GetOutlineColour(), juce::Colour (0xff000000));

    auto image = render (square);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xff20a0f0));
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (19, 10), juce::Colour (0xff000000));

    square.mouseEnter (PressOn (square, { 5, 5 }));
    EXPECT_TRUE (square.IsMouseOverSwatch());
    image = render (square);
    // x 1 is still within the outline of 2 pixels, and hovering replaces its black by the second
    // colour given to the constructor.
    EXPECT_EQ (image.getPixelAt (1, 10), juce::Colour (0xffff00ff));
    square.mouseExit (PressOn (square, { 50, 5 }));
    EXPECT_FALSE (square.IsMouseOverSwatch());

    // Without an outline the pattern reaches the edges, so corner pixels can be checked too.
    square.SetOutlineThickness (0);
    square.SetRandom (true);
    image = render (square);

    // The cells are 5 pixels wide, and one is white when its column and row add up to an even
    // number: (12, 3) is cell 2, 0 and white, (17, 3) is cell 3, 0 and black.
    for (const auto& [x, y, white] : { std::tuple { 0, 0, true }, { 4, 4, true }, { 5, 0, false }, { 0, 5, false },
                                        { 7, 7, true }, { 12, 3, true }, { 17, 3, false }, { 19, 19, true } })
        EXPECT_EQ (image.getPixelAt (x, y), juce::Colour (white ? 0xffffffff : 0xff000000)) << x << "," << y;

    ColorCircle circle;
    circle.setSize (17, 17);
    EXPECT_EQ (circle.GetColour(), juce::Colour (0xffff0000));
    EXPECT_EQ (circle.GetHoverOutlineColour(), juce::Colour (0xffffffff));
    circle.SetOutlineThickness (0);
    image = render (circle);
    EXPECT_EQ (image.getPixelAt (8, 8), juce::Colour (0xffff0000));
    // The corner of the square bounds lies outside the disc and must not be painted at all.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "outside the disc";

    circle.SetRandom (true);
    image = render (circle);
    // The random pattern must keep to the disc as well and not fill the square bounds.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (11, 3).getRed(), 200) << "red segment at the top right";
    EXPECT_GT (image.getPixelAt (5, 13).getBlue(), 200) << "light blue segment at the bottom left";

    circle.SetOutlineThickness (2);
    circle.mouseEnter (PressOn (circle, { 5, 5 }));
    image = render (circle);
    // This is the topmost pixel on the disc's middle column, where the hover outline has to show
    // in white.
    EXPECT_EQ (image.getPixelAt (8, 0), juce::Colour (0xffffffff));
}

//==============================================================================
TEST (PopupColorPickerItem, ShowsOnlyTheSwatchesAndTheMenuAnswersWithItsItem)
{
    // Menu items are reference counted in JUCE, so the test holds the item in a counted pointer
    // and does not delete it.
    juce::ReferenceCountedObjectPtr<PopupColorPicker> item (new PopupColorPicker());
    int w = 0, h = 0;
    item->getIdealSize (w, h);
    EXPECT_EQ (w, 351);
    // The item asks for the swatches' part of the palette, 25 pixels less than the full 125.
    EXPECT_EQ (h, 100);
    EXPECT_EQ (item->GetPicker().getHeight(), 100);
    EXPECT_TRUE (item->isTriggeredAutomatically());

    KxCore core { nullptr };
    auto& gui = *core.guiManager;
    gui.setBounds (0, 0, 600, 400);

    struct Case
    {
        const char* what;
        juce::Point<int> press;
        juce::Colour colour;
    };

    const Case cases[] = {
        { "a swatch", SwatchCorner (14, 2) + juce::Point<int> (9, 2), juce::Colour (0xffeb098e) },
        { "a gap: the colour the picker had", { 5 + 17, 12 }, juce::Colour (0xffffa500) },
    };

    for (const auto& c : cases)
    {
        // Each case gets a new item, because the second expects the colour of a picker in which
        // nothing has been chosen.
        SCOPED_TRACE (c.what);
        juce::ReferenceCountedObjectPtr<PopupColorPicker> picker (new PopupColorPicker());
        juce::PopupMenu menu;
        // The menu turns the unique pointer into a counted reference, so it shares the item with
        // the pointer above. That one keeps the palette readable after the menu has closed.
        menu.addCustomItem (7, std::unique_ptr<juce::PopupMenu::CustomComponent> (picker.get()), nullptr, "Cable Color");

        // The value -1 means no answer yet, since a dismissed menu would answer 0.
        int result = -1;
        // With a parent component the menu opens inside the root and not as a window of its own on
        // the desktop.
        menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&gui).withTargetScreenArea (gui.getScreenBounds().withSize (1, 1)),
                            [&result] (int r) { result = r; });
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return picker->getParentComponent() != nullptr; }))
            << "the menu shows the item";

        auto& palette = picker->GetPicker();
        // In a menu the palette stays inside its item, unlike a palette opened by a swatch, which
        // moves to the editor root.
        ASSERT_EQ (palette.getParentComponent(), picker.get());
        palette.mouseDown (PressOn (palette, c.press));
        EXPECT_FALSE (palette.IsOpen()) << "the press closes the palette inside the menu too";
        picker->triggerMenuItem();   // what the menu does on the release
        // The callback writes to a local variable, so the test waits for the answer before the
        // variable goes out of scope.
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return result != -1; }));

        EXPECT_EQ (result, 7);
        // The colour is read after the menu has answered. In the gap case it is still the picker's
        // starting orange, although the menu reports the item as chosen.
        EXPECT_EQ (palette.GetColour(), c.colour);
        EXPECT_FALSE (palette.IsRandom());
    }
}
}
