// The look and feel drawn into images: colours sampled where the drawing rules put them.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/KxLookAndFeel.h"
#include "windows/SafeBackground.h"

namespace
{
/** Close enough for anti-aliased edges of vector artwork. */
::testing::AssertionResult Near (juce::Colour actual, juce::uint32 expected, int tolerance = 24)
{
    // Channels are compared one by one as ints, so a darker actual pixel gives a negative
    // difference that abs handles. The limit is inclusive: an expected red of 0x7a (122) with the
    // default 24 accepts 98 to 146. Alpha counts too, so a transparent pixel cannot pass for an
    // opaque colour.
    const juce::Colour e (expected);
    const bool near = std::abs (actual.getRed() - e.getRed()) <= tolerance && std::abs (actual.getGreen() - e.getGreen()) <= tolerance
                      && std::abs (actual.getBlue() - e.getBlue()) <= tolerance
                      && std::abs (actual.getAlpha() - e.getAlpha()) <= tolerance;

    if (near)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "0x" << actual.toDisplayString (true) << " is not near 0x" << e.toDisplayString (true);
}

// The image starts cleared to transparent black, so a pixel that draw never touches reads as 0.
// The resizer bar and rounded corner checks rely on that. A juce::Image is a handle to shared
// pixel data, so returning it by value copies no pixels.
template <class Draw>
juce::Image Render (int w, int h, Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Paints the component and its visible children without a window on screen. The true argument
// makes JUCE ignore the component's own alpha level, so the image holds what the paint code
// produced.
juce::Image Snapshot (juce::Component& c)
{
    return Render (c.getWidth(), c.getHeight(), [&c] (juce::Graphics& g) { c.paintEntireComponent (g, true); });
}

// Exact comparison with no tolerance, for drawings that should follow the very same path. The size
// check comes first so that both images are read inside their bounds.
bool SameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Tests build their own object here instead of calling GetInstance, so a component draws through
// lnf only when a test passes it to a draw method or calls setLookAndFeel on it.
class LookAndFeelTest : public ::testing::Test
{
protected:
    KxLookAndFeel lnf;
};
}

TEST_F (LookAndFeelTest, SetsTheFrameworksColourIds)
{
    struct Case
    {
        int id;
        juce::uint32 argb;
    };

    // Colours are written 0xAARRGGBB. The entry 0xcc282828 is the one that is not opaque: its
    // alpha is 204 of 255.
    const Case cases[] = {
        { 0x1003200, 0xff24192f }, { 0x1002800, 0xff282828 }, { 0x1002810, 0xff7a7a7a }, { 0x1002820, 0xffa188b9 },
        { 0x1000500, 0xff252525 }, { 0x1000100, 0xffd3d3d3 }, { 0x1000101, 0xff896aa8 }, { 0x1000102, 0xff010101 },
        { 0x1000103, 0xff010101 }, { 0x1004013, 0xff896aa8 }, { 0x1005700, 0xff282828 }, { 0x5000000, 0xff282828 },
        { 0x5000001, 0xff896aa8 }, { 0x5000002, 0xff010101 }, { 0x5000003, 0xff7a7a7a }, { 0x5000004, 0xff282828 },
        { 0x5000005, 0xff56566b }, { 1, 0xff282828 },          { 4, 0xff010101 },          { 0x1005701, 0xff010101 },
        { 0x1001800, 0xff7a7a7a }, { 0x1001810, 0xffffffff }, { 0x1001820, 0xff010101 }, { 0x1000281, 0xffffffff },
        { 0x1003800, 0xffd3d3d3 }, { 0x1003810, 0xff282828 }, { 0x1003820, 0xff664f7d }, { 0x1003830, 0xff898958 },
        { 0x1000700, 0xff323232 }, { 0x1000600, 0xffffffff }, { 0x1000601, 0xffffffff }, { 0x1000900, 0xff896aa8 },
        { 0x1000800, 0xffffffff }, { 0x1000200, 0xffd3d3d3 }, { 0x1000201, 0xff010101 }, { 0x1000202, 0xff896aa8 },
        { 0x1000203, 0xff010101 }, { 0x1000205, 0xff666666 }, { 0x1000206, 0xff7a7a7a }, { 0x1000641, 0xff010101 },
        { 0x1000640, 0xffd3d3d3 }, { 0x1000643, 0xffd3d3d3 }, { 0x1000644, 0xff010101 }, { 0x1000300, 0xff282828 },
        { 0x1000400, 0xff7a7a7a }, { 0x1000284, 0xff010101 }, { 0x1005800, 0xff282828 }, { 0x1000af0, 0xcc282828 },
        { 0x1000af1, 0xff7a7a7a }, { 0x1001c00, 0xffa6a6a6 }, { 0x1001900, 0xffd3d3d3 }, { 0x1001a00, 0xff896aa8 },
        { 0x1000b00, 0xff323232 }, { 0x1000a00, 0xff000000 }, { 0x1000c00, 0xffffffff }, { 0x1000d00, 0xff7a7a7a },
        { 0x1000e00, 0xff000000 }, { 0x1000f00, 0xff5a5a5a },
    };

    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists every wrong
    // id, printed in hex to match the table above.
    for (const auto& c : cases)
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << juce::String::toHexString (c.id);

}

TEST_F (LookAndFeelTest, ColourTableHoldsTheButtonColoursAndMissingKeysAreTransparent)
{
    // A key that is absent gives 0x00000000. Its alpha tells it apart from a real black in the
    // table, such as radio-chosen-inside with 0xff000000.
    const std::pair<const char*, juce::uint32> cases[] = {
        { "button-normal", 0xff7a7a7a },
        { "button-disabled", 0xff808080 },
        { "button-hover", 0xff896aa8 },
        { "button-outline-normal", 0xff555555 },
        { "button-outline-focused-normal", 0xff808080 },
        { "button-text-disabled", 0xff555555 },
        { "radio-not-chosen", 0xff666666 },
        { "radio-not-chosen-inside", 0xff282828 },
        { "radio-chosen-outside", 0xffffffff },
        { "radio-chosen-inside", 0xff000000 },
        { "no-such-key", 0x00000000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lnf.GetTableColour (c.first).getARGB(), c.second) << c.first;
}

TEST_F (LookAndFeelTest, ButtonBackgroundFollowsStateAndToggle)
{
    struct Case
    {
        const char* name;
        bool toggledOn, highlighted, down;
        juce::uint32 fill, outline;
    };

    // Fill and outline follow different rules. When the button is off, hover or press turns the
    // fill from grey to purple. When it is on, the fill is purple at rest and pressing turns it
    // back to grey. The outline ignores the toggle: black while the mouse is over or down,
    // 0xff555555 otherwise.
    const Case cases[] = {
        { "normal", false, false, false, 0xff7a7a7a, 0xff555555 },
        { "under the mouse", false, true, false, 0xff896aa8, 0xff000000 },
        { "pressed", false, false, true, 0xff896aa8, 0xff000000 },
        { "on, released", true, false, false, 0xff896aa8, 0xff555555 },
        { "on, pressed", true, false, true, 0xff7a7a7a, 0xff000000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button;
        button.setSize (40, 20);
        button.setToggleState (c.toggledOn, juce::dontSendNotification);

        // Red is passed as the background colour and no case expects it, so a drawing that used
        // this argument instead of the state would fail. Hover and press are also plain arguments,
        // which spares the test from moving a real mouse.
        const auto image = Render (40, 20, [&] (juce::Graphics& g)
                                   { lnf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down); });
        // Three samples: the centre for the fill, the left edge for the outline, and the bottom
        // right corner. The corner must hold the full outline colour, so rounding the button would
        // break this check.
        EXPECT_EQ (image.getPixelAt (20, 10).getARGB(), c.fill);
        EXPECT_EQ (image.getPixelAt (0, 10).getARGB(), c.outline);
        EXPECT_EQ (image.getPixelAt (39, 19).getARGB(), c.outline);
    }
}

TEST_F (LookAndFeelTest, SwitchStyleToggleShowsTheSwitchImages)
{
    // The knob sits on the right when on and on the left when off, so the sample points change
    // sides with it: x 22 for the knob and 6 for the track when on, 8 and 25 when off. Reading one
    // fixed point would hit the knob in one state and the track in the other.
    struct Case
    {
        const char* name;
        bool on, highlighted, down;
        juce::uint32 knob, inside, border;
        int knobX, insideX;
    };

    // A pressed switch has no image of its own: it shows the hover image.
    const Case cases[] = {
        { "on", true, false, false, 0xffdcdcdc, 0xffc747b2, 0xff373737, 22, 6 },
        { "on, under the mouse", true, true, false, 0xffdcdcdc, 0xffc747b2, 0xffffd2fe, 22, 6 },
        { "off, pressed", false, false, true, 0xff79797a, 0xff24192f, 0xffffd2fe, 8, 25 },
        { "off", false, false, false, 0xff79797a, 0xff24192f, 0xff373737, 8, 25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ToggleButton toggle;
        // This property is what selects the switch drawing. A toggle without it, and without a
        // radio group, gets the base class look, as
        // OrdinaryTogglesAndTickBoxesLookAsInTheBaseClass checks.
        toggle.getProperties().set ("style", "custom_checkbox_slider");
        toggle.setSize (31, 17);
        toggle.setToggleState (c.on, juce::dontSendNotification);

        const auto image = Render (31, 17, [&] (juce::Graphics& g) { lnf.drawToggleButton (g, toggle, c.highlighted, c.down); });
        // The switch is scaled artwork with soft edges, so its pixels are compared with Near. The
        // border is read at the top middle, where the knob's position does not matter.
        EXPECT_TRUE (Near (image.getPixelAt (c.knobX, 8), c.knob));
        EXPECT_TRUE (Near (image.getPixelAt (c.insideX, 8), c.inside));
        EXPECT_TRUE (Near (image.getPixelAt (15, 0), c.border));
    }
}

TEST_F (LookAndFeelTest, RadioTickBoxesShowTheRadioImages)
{
    struct Case
    {
        const char* name;
        bool ticked, enabled, highlighted, down;
        juce::uint32 atRing, atInside;   // pixels (7, 0) and (7, 3)
    };

    // The disabled state wins over the mouse: the last case passes both highlighted and down and
    // still expects the disabled colours. When not chosen, hover changes only the ring, while a
    // press also fills the inside.
    const Case cases[] = {
        { "chosen", true, true, false, false, 0xfffbe400, 0xfffbe400 },
        // No hover or pushed image of its own: the normal chosen image.
        { "chosen, under the mouse", true, true, true, false, 0xfffbe400, 0xfffbe400 },
        { "chosen, pressed", true, true, false, true, 0xfffbe400, 0xfffbe400 },
        { "chosen, disabled", true, false, false, false, 0xff9e8f20, 0xff9e8f20 },
        { "not chosen", false, true, false, false, 0xffffffff, 0xff060606 },
        { "not chosen, under the mouse", false, true, true, false, 0xfffbe400, 0xff060606 },
        { "not chosen, pressed", false, true, false, true, 0xfffbe400, 0xfffbe400 },
        { "not chosen, disabled", false, false, true, true, 0xff808285, 0xff060606 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ToggleButton radio;
        // A group id other than 0 is what makes drawTickBox treat the button as a radio button.
        // The number 7 itself has no meaning here.
        radio.setRadioGroupId (7);
        radio.setEnabled (c.enabled);

        // The component's own state counts, whatever the enabled argument says.
        const auto image = Render (15, 15, [&] (juce::Graphics& g)
                                   { lnf.drawTickBox (g, radio, 0.2f, 0.3f, 14.6f, 14.7f, c.ticked, true, c.highlighted, c.down); });
        // The ring pixel lies on the top edge of the circle, where anti-aliasing mixes in the
        // background, so it gets a tolerance of 40 instead of the default 24. The box is passed
        // with fractional bounds that nearly fill the 15 x 15 image.
        EXPECT_TRUE (Near (image.getPixelAt (7, 0), c.atRing, 40));
        EXPECT_TRUE (Near (image.getPixelAt (7, 3), c.atInside));
    }
}

TEST_F (LookAndFeelTest, OrdinaryTogglesAndTickBoxesLookAsInTheBaseClass)
{
    // The reference object gets the same default typeface name, so that a font difference cannot
    // make the images differ. Both objects draw the same toggle, and colours looked up through
    // that component come from its own look and feel, which is the same for both.
    juce::LookAndFeel_V4 plain;
    plain.setDefaultSansSerifTypefaceName ("Arial");

    for (const bool ticked : { false, true })
    {
        juce::ToggleButton toggle;   // no style property, no radio group
        toggle.setSize (60, 20);
        toggle.setToggleState (ticked, juce::dontSendNotification);

        // Highlighted is true here, so the hover drawing is compared as well. In JUCE the V4
        // drawToggleButton calls the virtual drawTickBox, so a change to the tick box override can
        // fail this check as well as the one below.
        const auto ours = Render (60, 20, [&] (juce::Graphics& g) { lnf.drawToggleButton (g, toggle, true, false); });
        const auto base = Render (60, 20, [&] (juce::Graphics& g) { plain.drawToggleButton (g, toggle, true, false); });
        EXPECT_TRUE (SameImages (ours, base)) << "ticked " << ticked;

        const auto ourBox = Render (20, 20, [&] (juce::Graphics& g) { lnf.drawTickBox (g, toggle, 2, 2, 16, 16, ticked, true, false, false); });
        const auto baseBox = Render (20, 20, [&] (juce::Graphics& g) { plain.drawTickBox (g, toggle, 2, 2, 16, 16, ticked, true, false, false); });
        EXPECT_TRUE (SameImages (ourBox, baseBox)) << "ticked " << ticked;
    }
}

TEST_F (LookAndFeelTest, ComboBoxFaceArrowAndDisabledShade)
{
    juce::ComboBox box;
    box.setSize (120, 29);

    // The lambda holds box by reference, so the setEnabled call further down affects later
    // drawings. The four zeros are the button area that JUCE passes in: the arrow must appear at
    // the right edge even though that area is empty.
    const auto draw = [&] (bool down)
    { return Render (120, 29, [&] (juce::Graphics& g) { lnf.drawComboBox (g, 120, 29, down, 0, 0, 0, 0, box); }); };

    auto image = draw (false);
    EXPECT_EQ (image.getPixelAt (5, 14).getARGB(), 0xffa6a6a6u) << "the face";
    // The arrow's square starts at x = 120 - 23 = 97. Sampling at 98 is one pixel inside it, and
    // 95 in the next check is two pixels outside, so a wrong width shows on one side or the other.
    EXPECT_TRUE (Near (image.getPixelAt (120 - 23 + 1, 1), 0xff7a7a7a)) << "the arrow's square, 23 wide at the right edge";
    EXPECT_EQ (image.getPixelAt (120 - 23 - 2, 1).getARGB(), 0xffa6a6a6u) << "left of the arrow";

    image = draw (true);
    EXPECT_TRUE (Near (image.getPixelAt (120 - 23 + 1, 1), 0xfff9e800)) << "pushed arrow";

    box.setEnabled (false);
    image = draw (false);
    // The alpha 0x66 is 102 / 255 = 0.4. Over the face this gives 166 x 0.6 + 60 x 0.4 = 123.6,
    // which rounds to 124, or 0x7c. The tolerance of 3 leaves room for the renderer's rounding.
    EXPECT_TRUE (Near (image.getPixelAt (5, 14), 0xff7c7c7c, 3)) << "0x663c3c3c over the face";
}

TEST_F (LookAndFeelTest, ComboBoxPopupIsAsWideAsTheBoxOrItsLongestItem)
{
    juce::ComboBox box;
    box.setSize (200, 24);
    juce::Label label;
    box.addItem ("a", 1);
    box.addItem ("bb", 2);
    // With short items the box decides: 200 - 2 = 198.
    EXPECT_EQ (lnf.getOptionsForComboBoxPopupMenu (box, label).getMinimumWidth(), 198);

    // Both long items have 80 characters but start with different letters, so in a proportional
    // font their pixel widths normally differ. The expected width is that of the first one, in the
    // label's font, rounded up so the text is not cut.
    const auto longText = juce::String::repeatedString ("W", 80);
    box.addItem (longText, 3);
    box.addItem ("X" + longText.substring (1), 4);   // as long, found later: the first one counts
    const int expected = (int) std::ceil (label.getFont().getStringWidthFloat (longText));
    // Without this the test could pass on the box width alone. The text must be wider than 198 for
    // the next check to say anything about items.
    ASSERT_GT (expected, 198);
    EXPECT_EQ (lnf.getOptionsForComboBoxPopupMenu (box, label).getMinimumWidth(), expected);
}

TEST_F (LookAndFeelTest, TabButtonsRoundTheirOuterCornersAndFillByState)
{
    // A lone tab is checked only as the first one. With three, the middle tab and the last tab
    // each have a shape of their own.
    for (const int tabs : { 1, 3 })
    {
        SCOPED_TRACE (juce::String (tabs) + " tabs");
        juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
        bar.setLookAndFeel (&lnf);

        // The tabs get a transparent colour of their own, so the purple and grey expected below
        // must come from the look and feel and not from the tab.
        for (int i = 0; i < tabs; ++i)
            bar.addTab (juce::String::charToString ('A' + i), juce::Colours::transparentBlack, -1);

        bar.setBounds (0, 0, 90 * tabs, 24);
        // Makes tab 0 the front tab, without sending a change message. That is why the first tab
        // is expected in purple and the others in grey.
        bar.setCurrentTabIndex (0, false);

        const auto first = Snapshot (*bar.getTabButton (0));
        const int w = first.getWidth();
        // An anti-aliased corner pixel may still be partly covered, so the check asks for less
        // than half alpha instead of full transparency. The right edge is read at y = 10, below
        // any rounding at the top.
        EXPECT_LT (first.getPixelAt (0, 0).getAlpha(), 0x80) << "rounded top-left corner";
        EXPECT_TRUE (Near (first.getPixelAt (w - 1, 10), 0xff896aa8, 4)) << "square on the right, front tab pushed";
        EXPECT_EQ (first.getPixelAt (12, 18).getARGB(), 0xff896aa8u);

        if (tabs == 3)
        {
            const auto middle = Snapshot (*bar.getTabButton (1));
            EXPECT_EQ (middle.getPixelAt (12, 18).getARGB(), 0xff7a7a7au);
            EXPECT_EQ (middle.getPixelAt (0, 0).getAlpha(), 0xff) << "plain rectangle";
            EXPECT_LT (middle.getPixelAt (0, 0).getRed(), 0x70) << "with its darker outline";

            const auto last = Snapshot (*bar.getTabButton (2));
            EXPECT_LT (last.getPixelAt (last.getWidth() - 1, 0).getAlpha(), 0x80) << "rounded top-right corner";
            EXPECT_EQ (last.getPixelAt (0, 10).getARGB(), 0xff7a7a7au) << "square on the left";
        }

        bar.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, PopupMenuDrawsInTheMenuColours)
{
    const auto image = Render (120, 60, [&] (juce::Graphics& g)
    {
        // Background and item share one image. The item covers y 30 to 53, so y = 10 shows bare
        // menu and y = 42 the middle of the item. Its text is empty, so no letter can fall on the
        // sampled pixel.
        lnf.drawPopupMenuBackground (g, 120, 60);
        lnf.drawPopupMenuItem (g, { 0, 30, 120, 24 }, false, true, true, false, false, {}, {}, nullptr, nullptr);
    });

    EXPECT_EQ (image.getPixelAt (60, 10).getARGB(), 0xff323232u) << "menu background";
    EXPECT_EQ (image.getPixelAt (60, 42).getARGB(), 0xff896aa8u) << "highlighted item";
    EXPECT_EQ (lnf.getPopupMenuFont().getHeight(), 15.0f);
    EXPECT_EQ (lnf.getPopupMenuFont().getTypefaceName(), "Arial");
}

TEST_F (LookAndFeelTest, ListBoxDrawsInTheListColours)
{
    // The rows paint nothing, so every list colour in the image comes from the list box itself.
    struct Rows : juce::ListBoxModel
    {
        int getNumRows() override { return 2; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    } rows;

    juce::ListBox list ("list", &rows);
    list.setLookAndFeel (&lnf);
    list.setOutlineThickness (1);
    list.setBounds (0, 0, 100, 120);

    const auto image = Snapshot (list);
    // Two rows of JUCE's default height of 22 end at about y = 45, so y = 100 is well below them.
    // The outline can be read at x = 0 only because its thickness was set to 1 above.
    EXPECT_EQ (image.getPixelAt (50, 100).getARGB(), 0xff282828u) << "background below the rows";
    EXPECT_EQ (image.getPixelAt (0, 60).getARGB(), 0xff7a7a7au) << "outline";
    // A scroll bar that was not given a width counts as 11 here, since a short list may leave it
    // without one. The next line asks the look and feel for the value directly.
    EXPECT_EQ (list.getVerticalScrollBar().getWidth() > 0 ? list.getVerticalScrollBar().getWidth() : 11, 11);
    EXPECT_EQ (lnf.getDefaultScrollbarWidth(), 11);
    list.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, ProgressBarResizerBarAndTextEditorBackgrounds)
{
    // Declared before the bar because juce::ProgressBar keeps a reference to this double. The
    // amount drawn is the argument passed to drawProgressBar, not this variable, which stays 0.
    double progress = 0.0;
    juce::ProgressBar bar (progress);
    bar.setLookAndFeel (&lnf);

    auto image = Render (100, 10, [&] (juce::Graphics& g) { lnf.drawProgressBar (g, bar, 100, 10, 0.5, {}); });
    // 100 x 0.5 - 1 = 49 pixels of bar cover x 0 to 48, so 48 is the last purple pixel and 49 the
    // first of the background.
    EXPECT_EQ (image.getPixelAt (48, 5).getARGB(), 0xff896aa8u);
    EXPECT_EQ (image.getPixelAt (49, 5).getARGB(), 0xffd3d3d3u) << "trunc (width x progress) - 1 wide";

    image = Render (100, 10, [&] (juce::Graphics& g) { lnf.drawProgressBar (g, bar, 100, 10, 0.0, {}); });
    EXPECT_EQ (image.getPixelAt (0, 5).getARGB(), 0xffd3d3d3u) << "a width of -1 draws nothing";
    EXPECT_FALSE (lnf.isProgressBarOpaque (bar));
    bar.setLookAndFeel (nullptr);

    // The last two flags are mouse over and dragging. The bar is filled when the mouse is over it;
    // with both false nothing is drawn and the cleared image shows through.
    image = Render (6, 40, [&] (juce::Graphics& g) { lnf.drawStretchableLayoutResizerBar (g, 6, 40, true, true, false); });
    EXPECT_EQ (image.getPixelAt (3, 20).getARGB(), 0xff896aa8u);
    image = Render (6, 40, [&] (juce::Graphics& g) { lnf.drawStretchableLayoutResizerBar (g, 6, 40, true, false, false); });
    EXPECT_EQ (image.getPixelAt (3, 20).getARGB(), 0u);

    juce::TextEditor editor;
    editor.setLookAndFeel (&lnf);
    editor.setSize (50, 20);
    image = Render (50, 20, [&] (juce::Graphics& g) { lnf.fillTextEditorBackground (g, 50, 20, editor); });
    // Read on the bottom row because that is where an alert window's editor gets a line. An editor
    // with no such parent must show plain background there.
    EXPECT_EQ (image.getPixelAt (25, 19).getARGB(), 0xffd3d3d3u);

    editor.setEnabled (false);
    image = Render (50, 20, [&] (juce::Graphics& g) { lnf.fillTextEditorBackground (g, 50, 20, editor); });
    // 0xd3 is 211, and 211 / 1.8 = 117.2, truncated to 117 or 0x75. Alpha is not divided.
    EXPECT_EQ (image.getPixelAt (25, 10).getARGB(), 0xff757575u) << "each channel / 1.8, truncated";
    editor.setEnabled (true);

    juce::AlertWindow alert ("title", "message", juce::MessageBoxIconType::NoIcon);
    // The drawing depends on the parent, so being a child of the alert window is enough: the
    // editor need not be visible. It was enabled again first, or the darker fill would hide the
    // effect.
    alert.addChildComponent (editor);
    image = Render (50, 20, [&] (juce::Graphics& g) { lnf.fillTextEditorBackground (g, 50, 20, editor); });
    EXPECT_EQ (image.getPixelAt (25, 10).getARGB(), 0xffd3d3d3u);
    EXPECT_EQ (image.getPixelAt (25, 19).getARGB(), 0xff666666u) << "the bottom line in an alert window";
    alert.removeChildComponent (&editor);
    editor.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, LabelFillsAndOutlinesWithItsBorder)
{
    juce::Label label;
    label.setLookAndFeel (&lnf);
    label.setSize (60, 20);
    // The order is top, left, bottom, right. The top value of 2 sets the outline's thickness, so
    // row 1 is still green and row 2 is already background.
    label.setBorderSize ({ 2, 1, 2, 1 });
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff102030));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0xff00ff00));

    auto image = Snapshot (label);
    EXPECT_EQ (image.getPixelAt (30, 10).getARGB(), 0xff102030u);
    EXPECT_EQ (image.getPixelAt (30, 1).getARGB(), 0xff00ff00u) << "the outline is as thick as the top border";
    EXPECT_EQ (image.getPixelAt (30, 2).getARGB(), 0xff102030u);

    label.setEnabled (false);
    image = Snapshot (label);
    // At half alpha the green mixes with the background 0x102030: red 16 / 2 = 8, green (255 + 32)
    // / 2 = 143, blue 48 / 2 = 24, which is 0x088f18. The background itself keeps its full alpha.
    EXPECT_TRUE (Near (image.getPixelAt (30, 0), 0xff088f18, 3)) << "half the outline's alpha when disabled";
    label.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, DocumentWindowsHaveOnlyACloseButtonAndAColouredTitleBar)
{
    // The caller owns the button that is returned, so the results go straight into a unique_ptr.
    // The temporaries below would also free a button if one were made by mistake.
    std::unique_ptr<juce::Button> close (lnf.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName(), "Go Away");
    EXPECT_EQ (std::unique_ptr<juce::Button> (lnf.createDocumentWindowButton (juce::DocumentWindow::minimiseButton)), nullptr);
    EXPECT_EQ (std::unique_ptr<juce::Button> (lnf.createDocumentWindowButton (juce::DocumentWindow::maximiseButton)), nullptr);

    // The window asks for all three buttons, so the missing two are the look and feel's doing. It
    // must cope with null from createDocumentWindowButton for them.
    juce::DocumentWindow window ("Velmar", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    window.setLookAndFeel (&lnf);
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);

    // Not on the desktop, so not the active window.
    const auto image = Render (200, 26, [&] (juce::Graphics& g) { lnf.drawDocumentWindowTitleBar (window, g, 200, 26, 30, 140, nullptr, true); });
    // Read in the corner, left of the title area that starts at x = 30, so no text covers the
    // colour.
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xff56566bu);
    window.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, TooltipBoundsKeepClearOfTheMouse)
{
    const juce::Rectangle<int> screen (0, 0, 1000, 800);

    // Near the top left the tip goes right and below: 100 + 24 and 100 + 6. Near the bottom right
    // it flips, and its far edges end 12 left of and 6 above the mouse, whatever the text's size.
    const auto topLeft = lnf.getTooltipBounds ("tip", { 100, 100 }, screen);
    EXPECT_EQ (topLeft.getPosition(), juce::Point<int> (124, 106));

    const auto bottomRight = lnf.getTooltipBounds ("tip", { 900, 700 }, screen);
    EXPECT_EQ (bottomRight.getRight(), 900 - 12);
    EXPECT_EQ (bottomRight.getBottom(), 700 - 6);

    // One pixel from the right edge and two from the top, the tip has little room, so only staying
    // on the screen is checked.
    const auto corner = lnf.getTooltipBounds ("tip", { 999, 2 }, screen);
    EXPECT_TRUE (screen.contains (corner));

    // Empty text leaves the centre free of letters, so that pixel is the plain background colour.
    const auto image = Render (80, 30, [&] (juce::Graphics& g) { lnf.drawTooltip (g, {}, 80, 30); });
    EXPECT_EQ (image.getPixelAt (40, 15), lnf.findColour (juce::TooltipWindow::backgroundColourId));
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x80) << "rounded corners";
}

TEST (LookAndFeelInstance, GetInstanceInstallsTheDefaultAndReleaseRestoresJuces)
{
    // The instance is shared by the whole process. This test needs to start without one, or the
    // component below would not show the change of default.
    ASSERT_EQ (KxLookAndFeel::GetInstanceIfExists(), nullptr);
    juce::Component existing;

    auto* instance = KxLookAndFeel::GetInstance();
    EXPECT_EQ (KxLookAndFeel::GetInstance(), instance);
    EXPECT_EQ (&existing.getLookAndFeel(), instance) << "components made earlier draw through it too";
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), instance);

    // Releasing must put the framework's default back as well as delete the object, because
    // existing finds its look and feel anew at each call and would otherwise reach a deleted one.
    // The second release at the end checks that calling it with no instance does nothing.
    KxLookAndFeel::ReleaseInstance();
    EXPECT_EQ (KxLookAndFeel::GetInstanceIfExists(), nullptr);
    EXPECT_EQ (dynamic_cast<KxLookAndFeel*> (&existing.getLookAndFeel()), nullptr);
    KxLookAndFeel::ReleaseInstance();
}

TEST (SafeBackground, PaintsTheDimGreyAtItsAlpha)
{
    SafeBackground background;
    background.setSize (20, 20);
    // 153 is 0.6 x 255, the alpha in force when SetDimAlpha was never called.
    EXPECT_EQ (Snapshot (background).getPixelAt (10, 10).getAlpha(), 153);

    background.SetDimAlpha (0.25f);
    const auto pixel = Snapshot (background).getPixelAt (10, 10);
    // 0.25 x 255 = 63.75, rounded to 64. ARGB images store colours multiplied by alpha, so 85 is
    // kept as about 21 and reads back as roughly 84. That loss is why red is compared with a
    // margin of 3.
    EXPECT_EQ (pixel.getAlpha(), 64);
    EXPECT_NEAR (pixel.getRed(), 0x55, 3);
}
