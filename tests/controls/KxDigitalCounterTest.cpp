// The digital counter: the range a digit count gives, values and segments, and the cells paint
// draws (their areas and the skin sections layered in each).
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ControlFixture.h"
#include "DisplaySkin.h"
#include "controls/KxDigitalCounter.h"

using namespace ControlTest;

namespace
{
using Layers = std::vector<juce::StringArray>;

// Each test runs between one AddUser and one RemoveUser, so the two calls must stay paired or a
// use of the resource manager would leak into the next test.
class Counters : public ControlFixture
{
protected:
    void SetUp() override { ResourceManager::AddUser(); }
    void TearDown() override { ResourceManager::RemoveUser(); }

    // The control is sized 100 x 40 here, and the tests pass the same two numbers to PlanCells by
    // hand. Change one and the other has to follow, or the planned cells no longer match what
    // paint draws.
    KxDigitalCounter& MakeCounter (int digits)
    {
        const int id = Host().CreateDigitalCounter (&Record ("counter"), digits);
        Host().SetControlSize (id, 100, 40);
        return *Find<KxDigitalCounter> (id);
    }

    // Keeps the layers and drops the areas, so the layer tests don't depend on placement. Cells
    // run from left to right, and the names within a cell run from the bottom layer up.
    static Layers LayersOf (const KxDigitalCounter& counter, const KxDigitalCounter::Pictures& pictures)
    {
        Layers layers;

        for (const auto& cell : counter.PlanCells (pictures, 100, 40))
            layers.push_back (cell.layers);

        return layers;
    }

    /** Unlit cells and the minus segment, without optional leftmost pictures. */
    static KxDigitalCounter::Pictures Plain()
    {
        KxDigitalCounter::Pictures p;
        p.unlit = true;
        p.minus = true;
        p.unlitHeight = 40;
        return p;
    }
};

// One counter takes all the counts in turn, so the order of the rows matters: 0, 10 and -1 are
// refused and leave the 9 of the row before them, together with its range.
TEST_F (Counters, TheDigitCountSetsTheRangeAndACountOutsideOneToNineIsRefused)
{
    auto& counter = MakeCounter (3);
    // The minus sign needs a cell of its own, which is why 3 digits reach 999 upwards but only -99
    // downwards. A single digit has no cell to spare, so its minimum is 0.
    const struct { int digits; int kept; int min, max; } cases[] = {
        { 1, 1, 0, 9 }, { 3, 3, -99, 999 }, { 9, 9, -99999999, 999999999 }, { 0, 9, -99999999, 999999999 }, { 10, 9, -99999999, 999999999 },
        { -1, 9, -99999999, 999999999 },
    };

    for (const auto& c : cases)
    {
        counter.SetDigits (c.digits);
        EXPECT_EQ (counter.GetDigits(), c.kept) << c.digits;
        EXPECT_EQ (counter.GetMinimum(), c.min) << c.digits;
        EXPECT_EQ (counter.GetMaximum(), c.max) << c.digits;
    }
}

TEST_F (Counters, ValuesAreTruncatedAndKeptInTheRange)
{
    auto& counter = MakeCounter (3);
    const int id = counter.GetControlId();
    // The fraction is cut towards zero, so -2.9 gives -2. Values far beyond an int end at the
    // nearer limit, and NaN ends at the minimum. Infinity has to stay last, because the check
    // after the loop expects its 999 to be still there.
    const struct { double set; double value; } cases[] = {
        { 42, 42 }, { 1000, 999 }, { 2.9, 2 }, { -2.9, -2 }, { -150, -99 }, { 1.0e300, 999 }, { -1.0e300, -99 },
        { std::numeric_limits<double>::quiet_NaN(), -99 }, { std::numeric_limits<double>::infinity(), 999 },
    };

    for (const auto& c : cases)
    {
        Host().SetControlValue (id, c.set, false);
        EXPECT_EQ (counter.GetValue(), c.value) << c.set;
    }

    // 5 is inside the range, so only the missing flag can explain that the old 999 stays.
    counter.SetValue (5, false, false, false);   // without the widget flag
    EXPECT_EQ (counter.GetValue(), 999);
}

TEST_F (Counters, NumberCellsShowLeadingUnlitCellsTheMinusAndTheDigits)
{
    // The leftmost cell can have pictures of its own, one for unlit and one for each digit. Both
    // are switched on here so that the rows can show when they replace the ordinary ones.
    auto withLead = Plain();
    withLead.unlitLead = true;
    withLead.lead.fill (true);
    auto noMinus = Plain();
    noMinus.minus = false;

    // For -7 in three cells, the 7 goes to the right, the minus into the cell just before it, and
    // the cell left over stays unlit. -150 is first limited to -99, which puts the minus in the
    // leftmost cell; that cell then uses plain "numoff" even with leftmost pictures. Zero still
    // shows one digit.
    const struct { int digits; double value; KxDigitalCounter::Pictures pictures; Layers layers; } cases[] = {
        { 3, 42, Plain(), { { "numoff" }, { "num4" }, { "num2" } } },
        { 3, -7, Plain(), { { "numoff" }, { "numoff", "bar-middle" }, { "num7" } } },
        { 3, -7, withLead, { { "numoffLead" }, { "numoff", "bar-middle" }, { "num7" } } },
        { 3, -150, withLead, { { "numoff", "bar-middle" }, { "num9" }, { "num9" } } },
        { 3, -7, noMinus, { { "numoff" }, { "numoff" }, { "num7" } } },
        { 3, 0, Plain(), { { "numoff" }, { "numoff" }, { "num0" } } },
        { 3, 1000, Plain(), { { "num9" }, { "num9" }, { "num9" } } },
        { 3, 1000, withLead, { { "numLead9" }, { "num9" }, { "num9" } } },
        { 3, 105, Plain(), { { "num1" }, { "num0" }, { "num5" } } },
        { 1, -5, Plain(), { { "num0" } } },
        { 4, 9, withLead, { { "numoffLead" }, { "numoff" }, { "numoff" }, { "num9" } } },
    };

    for (const auto& c : cases)
    {
        auto& counter = MakeCounter (c.digits);
        Host().SetControlValue (counter.GetControlId(), c.value, false);
        EXPECT_EQ (LayersOf (counter, c.pictures), c.layers) << c.digits << " digits, " << c.value;
    }
}

// Positions count from the right, while the expected layers are listed from the left, so position
// 0 is the last entry.
TEST_F (Counters, SegmentCellsLayerTheLitSegmentsOverUnlitCells)
{
    auto& counter = MakeCounter (3);
    const int id = counter.GetControlId();
    Host().SetDigitalCounterSegments (id, 0, 127);
    // 37 is 1 + 4 + 32, which lights the top, top right and bottom right segments. Position 7
    // doesn't exist on three digits and ends up at position 2.
    Host().SetDigitalCounterSegments (id, 7, 37);   // beyond the left end: the leftmost digit
    Host().SetDigitalCounterSegments (id, -1, 8);   // nothing
    EXPECT_FALSE (counter.IsNumberMode());

    EXPECT_EQ (LayersOf (counter, Plain()),
               (Layers { { "numoff", "bar-top", "bar-top-right", "bar-bottom-right" }, { "numoff" },
                         { "numoff", "bar-top", "bar-top-left", "bar-top-right", "bar-middle", "bar-bottom-left", "bar-bottom-right", "bar-bottom" } }));

    Host().SetDigitalCounterSegments (id, 1, 8 | 0x100);   // higher bits are ignored
    Host().ClearDigitalCounterSegments (id, 0);
    // Clearing differs from setting here: a position past the left end is not moved to the
    // leftmost digit. -1 differs too, as it sets nothing but clears every position.
    Host().ClearDigitalCounterSegments (id, 5);             // beyond: no mask changes
    EXPECT_EQ (LayersOf (counter, Plain()), (Layers { { "numoff", "bar-top", "bar-top-right", "bar-bottom-right" }, { "numoff", "bar-middle" }, { "numoff" } }));
    Host().ClearDigitalCounterSegments (id, -1);
    EXPECT_EQ (LayersOf (counter, Plain()), (Layers { { "numoff" }, { "numoff" }, { "numoff" } }));

    // The next value shows numbers again; the masks stay stored.
    Host().SetDigitalCounterSegments (id, 2, 1);
    Host().SetControlValue (id, 5, false);
    EXPECT_TRUE (counter.IsNumberMode());
    EXPECT_EQ (counter.GetMask (2), 1);
}

TEST_F (Counters, CellsArePlacedByTheJustificationAndScaledByTheBackImage)
{
    auto& counter = MakeCounter (4);
    auto scaled = Plain();
    scaled.back = true;
    scaled.backHeight = 200;
    scaled.unlitHeight = 100;

    // Four cells 24 wide take 96 of the 100 pixels, which leaves 2 on each side. With a back image
    // the scale is 40 / 200 = 0.2, so an unlit picture 100 high becomes 20 high and is centred at
    // y = 10. At the top or bottom one pixel stays free: y = 1, or 40 - 20 - 1 = 19.
    const struct { int code; KxDigitalCounter::Pictures pictures; juce::Rectangle<int> first; } cases[] = {
        { 7, Plain(), { 2, 0, 24, 40 } },
        { 7, scaled, { 2, 10, 24, 20 } },
        { 3, scaled, { 2, 1, 24, 20 } },        // top: with left, not centred
        { 15, scaled, { 2, 19, 24, 20 } },      // bottom right
        { 2, Plain(), { 2, 0, 24, 40 } },
    };

    for (const auto& c : cases)
    {
        Host().SetDigitalCounterJustification (counter.GetControlId(), c.code);
        const auto cells = counter.PlanCells (c.pictures, 100, 40);
        ASSERT_EQ (cells.size(), 4u);
        EXPECT_EQ (cells[0].area, c.first) << c.code;
        // The fourth cell starts three widths after the first, 3 x 24 = 72, so the cells touch
        // without gaps.
        EXPECT_EQ (cells[3].area.getX(), c.first.getX() + 72) << c.code;
    }

    Host().SetDigitalCounterJustification (counter.GetControlId(), 3);
    // In JUCE's flags 9 is left (1) plus top (8).
    EXPECT_EQ (counter.GetJustification().getFlags(), 9);
    EXPECT_TRUE (counter.PlanCells ({}, 100, 40).empty());   // no unlit pictures: no cells
}

// Digit d has a red value of 20 * d + 10, so the pixel in the middle of a cell tells which digit
// was drawn: 70 for the 3 and 150 for the 7.
TEST_F (Counters, ASkinGivesThePicturesAndPaintDrawsTheDigitsInTheirCells)
{
    auto& counter = MakeCounter (2);
    std::vector<DisplaySkin::Section> sections { DisplaySkin::Picture ("numoff", juce::Colours::black, 10, 40),
                                                 DisplaySkin::Picture ("bar-middle", juce::Colours::green, 10, 40) };

    for (int d = 0; d < 10; ++d)
        sections.push_back (DisplaySkin::Picture ("num" + juce::String (d), juce::Colour ((juce::uint8) (20 * d + 10), 0, 0), 10, 40));

    DisplaySkin::Apply (Panel(), Host(), counter, sections);
    const auto pictures = counter.GetPictures();
    EXPECT_TRUE (pictures.unlit);
    EXPECT_TRUE (pictures.minus);
    EXPECT_FALSE (pictures.unlitLead);
    EXPECT_FALSE (pictures.back);

    Host().SetControlValue (counter.GetControlId(), 37, false);
    const auto image = DisplaySkin::Render (counter);
    const auto cells = counter.PlanCells (pictures, 100, 40);
    ASSERT_EQ (cells.size(), 2u);
    EXPECT_EQ (image.getPixelAt (cells[0].area.getCentreX(), 20).getARGB(), juce::Colour ((juce::uint8) 70, 0, 0).getARGB());
    EXPECT_EQ (image.getPixelAt (cells[1].area.getCentreX(), 20).getARGB(), juce::Colour ((juce::uint8) 150, 0, 0).getARGB());
}

TEST_F (Counters, SegmentsSetFromAnEngineThreadAreThereForThePaint)
{
    auto& counter = MakeCounter (3);
    const int id = counter.GetControlId();
    GuiTest::OnOtherThread ([&]
    {
        for (int i = 0; i < 200; ++i)
            Host().SetDigitalCounterSegments (id, i % 3, i & 127);
    });

    EXPECT_FALSE (counter.IsNumberMode());
    // The last write to position 0 comes from i = 198 and the last to position 2 from i = 197,
    // giving masks 70 and 69. They are read before any message is handled, so the masks must not
    // wait for the message thread as the repaint does.
    EXPECT_EQ (counter.GetMask (0), 198 & 127);
    EXPECT_EQ (counter.GetMask (2), 197 & 127);
    GuiTest::Tick();   // the queued repaint
}
}
